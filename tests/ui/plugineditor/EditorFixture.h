#pragma once

#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/ui/support/MessagePump.h"
#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

#include <cmath>

namespace velmora::ui::test
{
/** A real processor (private pool and effect worker, prepared at 48 kHz, no audio device) with an
    instrument written by the test, and its editor with the timer left to the test. */
class EditorTest : public plugin::test::VelmoraAudioProcessorRender
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    /** A mono sine of the frequency, looped over whole cycles, as a 32-bit float WAV. */
    juce::File writeSine (const juce::String& name, double frequency, int frames = 48000)
    {
        const auto file = files.getFolder().getChildFile (name);
        file.deleteFile();
        juce::AudioBuffer<float> audio (1, frames);
        for (int i = 0; i < frames; ++i)
            audio.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 32, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, frames);
        }
        return file;
    }

    /** Writes the SFZ text and activates it in the processor (no audio runs, so at once). */
    void loadSfz (plugin::VelmoraAudioProcessor& processor, const juce::String& text,
                  InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone)
    {
        const auto file = files.writeText ("instrument.sfz", text);
        juce::String loadError, loadWarnings;
        ASSERT_TRUE (processor.prepareSfzFileForDeferredActivation (file, mode, &loadError, &loadWarnings, {}, {}, {}))
            << loadError;
        ASSERT_TRUE (processor.activatePendingSfzLoadDirectly());
        processor.consumeDeferredSfzActivationFlag();
        processor.applyInitialFxStateForLoadedDocument();
    }

    std::unique_ptr<VelmoraAudioProcessorEditor> makeEditor (plugin::VelmoraAudioProcessor& processor,
                                                             juce::Rectangle<int> display = { 0, 0, 1920, 1200 })
    {
        VelmoraAudioProcessorEditor::Options options;
        options.startTimer = false;
        options.displayArea = [display] { return display; };
        return std::make_unique<VelmoraAudioProcessorEditor> (processor, options);
    }

    /** The average frequency of the left channel from its interpolated rising zero crossings. */
    static double measuredFrequency (const juce::AudioBuffer<float>& audio)
    {
        const auto* x = audio.getReadPointer (0);
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (int i = 1; i < audio.getNumSamples(); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                const double at = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
                if (first < 0.0)
                    first = at;
                else
                    ++crossings;
                last = at;
            }
        return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
    }

    /** The note held for 60 blocks, then released until silent: the frequency after the first 4096
        frames (the attack passed over). */
    static double playedFrequency (plugin::VelmoraAudioProcessor& processor, int note)
    {
        auto audio = renderBlocks (processor, 60, midiOf ({ { 0, noteOn (note) } }));
        render (processor, blockSize, midiOf ({ { 0, noteOff (note) } }));
        for (int i = 0; i < 400 && processor.getEngine().voiceManager.getActiveVoiceCount() > 0; ++i)
            render (processor, blockSize);
        juce::AudioBuffer<float> tail (2, audio.getNumSamples() - 4096);
        for (int c = 0; c < 2; ++c)
            tail.copyFrom (c, 0, audio, c, 4096, tail.getNumSamples());
        return measuredFrequency (tail);
    }

    static double cents (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }

    /** The largest difference between two renders, sample by sample over both channels. */
    static float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
                worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return worst;
    }

    /** Blocks of the processor's output, joined. */
    static juce::AudioBuffer<float> renderBlocks (plugin::VelmoraAudioProcessor& processor, int blocks,
                                                  juce::MidiBuffer firstMidi = {})
    {
        juce::AudioBuffer<float> joined (2, blocks * blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            auto block = render (processor, blockSize, b == 0 ? firstMidi : juce::MidiBuffer{});
            for (int c = 0; c < 2; ++c)
                joined.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return joined;
    }
};
} // namespace velmora::ui::test

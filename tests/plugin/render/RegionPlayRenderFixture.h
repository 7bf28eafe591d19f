#pragma once

#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"
#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace velmora::plugin::test
{
/** SFZ files of other players rendered through the audio processor at 48 kHz from a score of MIDI
    events, with the samples they need: "dc.wav" (a constant 0.5), "noise.wav" (white noise) and
    "tone.wav" (a 1 kHz sine), each looped whole, "click.wav" (one 0.5 frame then silence) and
    "ramp.wav" (rising from 0 to 1 over a second), and "stereo.wav" (0.5 left, -0.25 right, looped). */
class RegionPlayRenderTest : public OfflineRenderTest
{
protected:
    static constexpr double rate = 48000.0;

    struct Rendered
    {
        bool loaded = false;
        juce::String warnings;
        std::vector<float> left, right;

        /** The mean magnitude of a channel (0 left, 1 right) over frames [start, start + length). */
        double level (int start, int length = 480, int channel = 0) const
        {
            const auto& samples = channel == 0 ? left : right;
            double sum = 0.0;
            for (int i = start; i < start + length && i < (int) samples.size(); ++i)
                sum += std::abs (samples[(size_t) i]);
            return sum / (double) length;
        }

        /** The largest magnitude of the left channel. */
        double peak() const
        {
            double loudest = 0.0;
            for (const auto x : left)
                loudest = std::max (loudest, (double) std::abs (x));
            return loudest;
        }

        /** The largest difference of a sample, either channel, from the same sample of other (which is
            as long). */
        double largestDifference (const Rendered& other) const
        {
            double largest = 0.0;
            for (std::size_t i = 0; i < left.size(); ++i)
                largest = std::max ({ largest, (double) std::abs (left[i] - other.left[i]),
                                      (double) std::abs (right[i] - other.right[i]) });
            return largest;
        }

        /** The first frame whose magnitude is above threshold, or -1. */
        int firstAbove (float threshold, int from = 0) const
        {
            for (int i = from; i < (int) left.size(); ++i)
                if (std::abs (left[(size_t) i]) > threshold)
                    return i;
            return -1;
        }

        /** The spectral centroid in Hz of 2048 frames of the left channel from start on (a Hann window). */
        double centroid (int start) const
        {
            return velmora::test::spectralCentroidHz (left.data() + start, rate);
        }
    };

    using Score = std::vector<std::pair<int, juce::MidiMessage>>;

    RegionPlayRenderTest()
    {
        writeMonoWav ("samples/dc.wav", 64, rate, [] (int) { return 0.5f; });
        juce::Random random (7);
        std::vector<float> noise (48000);
        for (auto& v : noise)
            v = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
        writeMonoWav ("samples/noise.wav", 48000, rate, [&noise] (int i) { return noise[(size_t) i]; });
        writeMonoWav ("samples/tone.wav", 48, rate,
                      [] (int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 48.0); });
        writeMonoWav ("samples/click.wav", 9600, rate, [] (int i) { return i == 0 ? 0.5f : 0.0f; });
        writeMonoWav ("samples/ramp.wav", 48000, rate, [] (int i) { return (float) i / 48000.0f; });
        writeStereoConstant ("samples/stereo.wav", 64, 0.5f, -0.25f);
    }

    void writeStereoConstant (const juce::String& path, int frames, float left, float right)
    {
        juce::AudioBuffer<float> audio (2, frames);
        juce::FloatVectorOperations::fill (audio.getWritePointer (0), left, frames);
        juce::FloatVectorOperations::fill (audio.getWritePointer (1), right, frames);
        const auto file = folder.getFolder().getChildFile (path);
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, frames));
    }

    /** A file of another player: the text after a control header naming the samples folder. */
    juce::File writeSfz (const juce::String& name, const juce::String& text)
    {
        return folder.writeText (name, "<control> default_path=samples/\n" + text);
    }

    /** A region over every key that loops the whole of one of the samples above, its last frame given,
        with a blank after it for more opcodes. */
    static juce::String loopedRegion (const juce::String& sample, int lastFrame)
    {
        return "<region> sample=" + sample + " lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous "
               "loop_start=0 loop_end=" + juce::String (lastFrame) + " ";
    }

    static juce::MidiMessage cc (int controller, int value)
    {
        return juce::MidiMessage::controllerEvent (1, controller, value);
    }

    Rendered render (const juce::File& sfz, const Score& score, int frames, juce::String* savedText = nullptr)
    {
        Rendered rendered;
        OfflineRenderer renderer ({ rate, 512, 0.0 }, processorOptions());
        juce::String error;
        rendered.loaded = renderer.loadSfzFile (sfz, &error, &rendered.warnings);
        EXPECT_TRUE (rendered.loaded) << error;

        if (savedText != nullptr)
            *savedText = renderer.getProcessor().getEngine().capturePluginDocument (fx::FxState(), {}, nullptr);

        engine::MidiScore midi;
        for (const auto& [frame, message] : score)
        {
            engine::MidiScore::Event event;
            event.samplePosition = frame;
            event.numBytes = message.getRawDataSize();
            std::copy_n (message.getRawData(), event.numBytes, event.bytes.begin());
            midi.events.push_back (event);
        }
        midi.lengthInSamples = frames;

        const auto result = renderer.render (midi, appendTo (rendered.left, rendered.right));
        EXPECT_TRUE (result.success) << result.error;
        return rendered;
    }

    Rendered renderText (const juce::String& text, const Score& score, int frames)
    {
        return render (writeSfz ("play-" + juce::String (++files) + ".sfz", text), score, frames);
    }

    /** The load report's "Not played by Velmora" line, or empty. */
    static juce::String notPlayed (const juce::String& warnings)
    {
        for (const auto& line : juce::StringArray::fromLines (warnings))
            if (line.startsWith ("Not played by Velmora"))
                return line;
        return {};
    }

    static double decibels (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-12)); }

private:
    int files = 0;
};
} // namespace velmora::plugin::test

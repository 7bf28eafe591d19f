#pragma once

#include "fx/engine/FxPreparationWorker.h"
#include "tests/plugin/processor/VelmoraAudioProcessorFixture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWav.h"
#include "tests/support/VoiceFixtures.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <utility>

namespace velmora::plugin::test
{
/** Processors on a private sample pool and a private effect worker that only runs when the test steps
    it, prepared for a rate, block size and channel count, with helpers that play blocks of MIDI and
    write small SFZ instruments to load. */
class VelmoraAudioProcessorRender : public VelmoraAudioProcessorTest
{
protected:
    std::unique_ptr<VelmoraAudioProcessor> makePrepared (double sampleRate, int blockSize, int numChannels = 2,
                                                         engine::SamplerEngine::BuildFunction build = {})
    {
        VelmoraAudioProcessor::Options options;
        options.pool = &pool;
        options.temporaryRoot = root.getChildFile ("Temp");
        options.fxWorker = worker;
        options.build = std::move (build);
        auto processor = std::make_unique<VelmoraAudioProcessor> (options);

        if (numChannels == 1)
        {
            VelmoraAudioProcessor::BusesLayout layout;
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (processor->setBusesLayout (layout));
        }

        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    /** Publishes an instrument whose one region holds the value on every frame of both channels (the
        right negated) on every key, long enough to sound through any test. */
    static void publishConstant (VelmoraAudioProcessor& processor, float value)
    {
        auto region = velmora::test::makePlaybackRegion (velmora::test::makeGeneratedSample (
            96000, 2, 48000.0, [value] (int c, int) { return c == 0 ? value : -value; }));
        region.region.keyLow = 0;
        region.region.keyHigh = 127;
        processor.getEngine().publishInstrument (velmora::test::makeInstrument ({ region }));
    }

    static juce::MidiBuffer midiOf (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
    {
        juce::MidiBuffer midi;
        for (const auto& [position, message] : events)
            midi.addEvent (message, position);
        return midi;
    }

    static juce::MidiMessage noteOn (int note = 60) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }
    static juce::MidiMessage noteOff (int note = 60) { return juce::MidiMessage::noteOff (1, note); }
    static juce::MidiMessage pedal (bool down) { return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0); }

    /** One block through the processor, from a buffer full of garbage (the callback must overwrite it). */
    static juce::AudioBuffer<float> render (VelmoraAudioProcessor& processor, int numSamples,
                                            juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), numSamples);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 123.0f, numSamples);
        processor.processBlock (buffer, midi);
        return buffer;
    }

    /** One block as a device calls it, no sooner than the last block lasts after the call before: the
        processor then never takes its calls for a faster-than-real-time bounce's (whose blocks wait for
        streamed pages), however fast or loaded the machine, so tests that compare what two runs of the
        callback do compare the same path. */
    static void processAtDevicePace (VelmoraAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                     juce::MidiBuffer& midi)
    {
        const auto sampleRate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
        std::this_thread::sleep_for (std::chrono::microseconds ((std::int64_t) (1.0e6 * buffer.getNumSamples() / sampleRate)));
        processor.processBlock (buffer, midi);
    }

    /** An SFZ file of this program (marked as such, so it brings no mode defaults) with one region on a
        short sample, written with its sample into the test's folder. */
    juce::File writeInstrument (const juce::String& name)
    {
        velmora::test::writeTestWav (files, name + ".wav", {});
        return files.writeText (name + ".sfz", "// Velmora: Tone\n<region> sample=" + name + ".wav\n");
    }

    bool prepareDeferred (VelmoraAudioProcessor& processor, const juce::File& file)
    {
        error.clear();
        return processor.prepareSfzFileForDeferredActivation (file, InstrumentPlaybackMode::tone, &error, &warnings, {},
                                                              {}, {});
    }

    engine::SharedSamplePool pool{ engine::SharedSamplePool::ThreadMode::steppedByCaller };
    std::shared_ptr<fx::FxPreparationWorker> worker =
        std::make_shared<fx::FxPreparationWorker> (&fx::FxPreparationWorker::createProcessor, false);
    velmora::test::TempFolder files;
    juce::String error, warnings;
};
} // namespace velmora::plugin::test

#pragma once

#include "engine/state/PluginStateSerializer.h"
#include "tests/plugin/processor/VelmoraAudioProcessorFixture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::plugin::test
{
/** Processors on a private sample pool with SFZ instruments written by the test: each instrument file
    sits in a temporary folder beside the one sample its regions play ("tone.wav"). */
class VelmoraAudioProcessorInstrumentTest : public VelmoraAudioProcessorTest
{
protected:
    VelmoraAudioProcessorInstrumentTest()
    {
        velmora::test::TestWavSpec spec;
        spec.numFrames = 4800;
        spec.waveform = velmora::test::TestWaveform::sine;
        velmora::test::writeTestWav (files, "tone.wav", spec);
    }

    std::unique_ptr<VelmoraAudioProcessor> makeProcessorOnPool()
    {
        VelmoraAudioProcessor::Options options;
        options.pool = &pool;
        options.temporaryRoot = root.getChildFile ("Temp");
        return std::make_unique<VelmoraAudioProcessor> (options);
    }

    /** The SFZ text as a file of the temporary folder (relative path), its samples found beside it. */
    juce::File writeSfz (const juce::String& relativePath, const juce::String& text) const
    {
        return files.writeText (relativePath, text);
    }

    /** Loads the file into the processor's engine as the editor's open command would; fails the test
        when it does not load. */
    static void load (VelmoraAudioProcessor& processor, const juce::File& file,
                      InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone)
    {
        juce::String error;
        auto prepared = processor.getEngine().prepareSfzLoad (file, mode, &error, nullptr, {}, {}, {});
        ASSERT_NE (prepared, nullptr) << error;
        processor.getEngine().activatePreparedSfzLoad (prepared, true);
    }

    /** The state as a host would hand it back. */
    static juce::MemoryBlock stateBlock (const engine::PluginStateSerializer::Snapshot& snapshot)
    {
        juce::MemoryBlock block;
        engine::PluginStateSerializer::writeToMemoryBlock (snapshot, block);
        return block;
    }

    static void restore (VelmoraAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    static engine::PluginStateSerializer::Snapshot savedState (VelmoraAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto read =
            engine::PluginStateSerializer::readFromData (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_TRUE (read.has_value());
        return read.value_or (engine::PluginStateSerializer::Snapshot{});
    }

    velmora::test::TempFolder files;
    engine::SharedSamplePool pool{ engine::SharedSamplePool::ThreadMode::steppedByCaller };
};
} // namespace velmora::plugin::test

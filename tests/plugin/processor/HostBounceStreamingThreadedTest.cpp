// A host's bounce in real-time mode, far faster than real time, against the pool's streaming thread: the
// audio thread waits for the pages its voices ask for while the streaming thread serves them, and what it
// plays is what a load of every sample plays.
#include "engine/instrument/SharedSamplePool.h"
#include "plugin/processor/VelmoraAudioProcessor.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::plugin::test
{
namespace
{
constexpr double bounceRate = 48000.0;
constexpr int bounceBlock = 8192;

class HostBounceStreamingThreaded : public ::testing::Test
{
protected:
    HostBounceStreamingThreaded()
    {
        // Two seconds: far past the 4096 frames the fast-disk mode keeps in memory.
        velmora::test::TestWavSpec spec;
        spec.numFrames = 2 * (int) bounceRate;
        spec.waveform = velmora::test::TestWaveform::sine;
        for (const auto* name : { "streamed.wav", "whole.wav" })
            velmora::test::writeTestWav (files, name, spec);
    }

    /** Left channel of a bounce in real-time mode, each block straight after the one before: a note a second
        in, held for a second. */
    std::vector<float> bounce (engine::SampleLoadingMode mode, const char* sample, std::uint64_t& fastBlocks,
                               std::uint64_t& waits)
    {
        VelmoraAudioProcessor::Options options;
        options.pool = &pool;
        options.temporaryRoot = files.getFolder().getChildFile ("Temp");
        VelmoraAudioProcessor processor (options);
        EXPECT_TRUE (processor.setSampleLoadingMode (mode, nullptr));
        processor.setRateAndBufferSizeDetails (bounceRate, bounceBlock);
        processor.prepareToPlay (bounceRate, bounceBlock);

        juce::String error;
        const auto file = files.writeText (juce::String (sample) + ".sfz",
                                           "// Velmora: Tone\n<group> group_label=Tone\n<region> sample=" +
                                               juce::String (sample) + " pitch_keycenter=60\n");
        auto prepared = processor.getEngine().prepareSfzLoad (file, InstrumentPlaybackMode::tone, &error, nullptr, {}, {}, {});
        EXPECT_NE (prepared, nullptr) << error;
        if (prepared == nullptr)
            return {};
        processor.getEngine().activatePreparedSfzLoad (prepared, true);

        std::vector<float> left;
        juce::AudioBuffer<float> block (2, bounceBlock);
        for (int start = 0; start < 3 * (int) bounceRate; start += bounceBlock)
        {
            juce::MidiBuffer events;
            for (const auto& [at, message] : { std::pair{ (int) bounceRate, juce::MidiMessage::noteOn (1, 60, 0.8f) },
                                               std::pair{ 2 * (int) bounceRate, juce::MidiMessage::noteOff (1, 60) } })
                if (at >= start && at < start + bounceBlock)
                    events.addEvent (message, at - start);
            processor.processBlock (block, events);
            left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + bounceBlock);
        }
        processor.releaseResources();
        fastBlocks = processor.getFastHostBlockCount();
        waits = processor.getStreamingWaitCount();
        return left;
    }

    velmora::test::TempFolder files;
    engine::SharedSamplePool pool;
};

TEST_F (HostBounceStreamingThreaded, AFastBounceInRealTimeModePlaysWhatAWholeLoadPlays)
{
    // Whether a chunk finds a page still on its way depends on how the streaming thread is scheduled;
    // what holds every time is that the calls count as a fast host's, so that every chunk would wait.
    std::uint64_t streamedFastBlocks = 0, wholeFastBlocks = 0, streamedWaits = 0, wholeWaits = 0;
    const auto streamed =
        bounce (engine::SampleLoadingMode::fastDisk, "streamed.wav", streamedFastBlocks, streamedWaits);
    const auto whole = bounce (engine::SampleLoadingMode::fullLoad, "whole.wav", wholeFastBlocks, wholeWaits);
    ASSERT_EQ (streamed.size(), whole.size());
    EXPECT_GT (streamedFastBlocks, 0u);
    EXPECT_GT (wholeFastBlocks, 0u);
    EXPECT_EQ (wholeWaits, 0u) << "nothing streams";

    double largest = 0.0, peak = 0.0;
    for (std::size_t i = 0; i < whole.size(); ++i)
    {
        largest = std::max (largest, (double) std::abs (streamed[i] - whole[i]));
        peak = std::max (peak, (double) std::abs (whole[i]));
    }
    EXPECT_GT (peak, 0.05);
    EXPECT_LT (largest, 1.0e-6);
}
} // namespace
} // namespace velmora::plugin::test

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

/** How the host calls: its blocks, where the note starts and ends, and for how long. */
struct HostCalls
{
    int blockSize = bounceBlock;
    int noteOnAt = (int) bounceRate, noteOffAt = 2 * (int) bounceRate, length = 3 * (int) bounceRate;
    // Each call a block's time after the one before, as a device calls; otherwise straight after it.
    bool atRealTimePace = false;
    // The streaming thread stops once the instrument is loaded: no page asked for ever arrives.
    bool streamStalls = false;
};

struct Bounce
{
    std::vector<float> left;
    std::uint64_t fastBlocks = 0, waits = 0, stalls = 0;
};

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

    /** Left channel of a bounce in real-time mode, prepared for blocks of bounceBlock: the note held
        from noteOnAt to noteOffAt. */
    Bounce bounce (engine::SampleLoadingMode mode, const char* sample, const HostCalls& calls = {})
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
        if (calls.streamStalls)
        {
            const auto streaming = processor.getEngine().sampleStore.getStreamingManager();
            EXPECT_NE (streaming, nullptr);
            if (streaming != nullptr)
                streaming->stopStreaming (2000);
        }

        Bounce result;
        juce::AudioBuffer<float> block (2, calls.blockSize);
        for (int start = 0; start < calls.length; start += calls.blockSize)
        {
            juce::MidiBuffer events;
            for (const auto& [at, message] : { std::pair{ calls.noteOnAt, juce::MidiMessage::noteOn (1, 60, 0.8f) },
                                               std::pair{ calls.noteOffAt, juce::MidiMessage::noteOff (1, 60) } })
                if (at >= start && at < start + calls.blockSize)
                    events.addEvent (message, at - start);
            processor.processBlock (block, events);
            if (calls.atRealTimePace)
                juce::Thread::sleep ((int) std::ceil (1000.0 * calls.blockSize / bounceRate));
            result.left.insert (result.left.end(), block.getReadPointer (0),
                                block.getReadPointer (0) + calls.blockSize);
        }
        processor.releaseResources();
        result.fastBlocks = processor.getFastHostBlockCount();
        result.waits = processor.getStreamingWaitCount();
        result.stalls = processor.getStreamingStallCount();
        return result;
    }

    /** The largest difference between two bounces of one length, and the peak of the second. */
    static std::pair<double, double> differenceOf (const std::vector<float>& a, const std::vector<float>& b)
    {
        EXPECT_EQ (a.size(), b.size());
        double largest = 0.0, peak = 0.0;
        for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        {
            largest = std::max (largest, (double) std::abs (a[i] - b[i]));
            peak = std::max (peak, (double) std::abs (b[i]));
        }
        return { largest, peak };
    }

    velmora::test::TempFolder files;
    engine::SharedSamplePool pool;
};

TEST_F (HostBounceStreamingThreaded, AFastBounceInRealTimeModePlaysWhatAWholeLoadPlays)
{
    // Whether a chunk finds a page still on its way depends on how the streaming thread is scheduled;
    // what holds every time is that the calls count as a fast host's, so that every chunk would wait.
    const auto streamed = bounce (engine::SampleLoadingMode::fastDisk, "streamed.wav");
    const auto whole = bounce (engine::SampleLoadingMode::fullLoad, "whole.wav");
    EXPECT_GT (streamed.fastBlocks, 0u);
    EXPECT_GT (whole.fastBlocks, 0u);
    EXPECT_EQ (whole.waits, 0u) << "nothing streams";

    const auto [largest, peak] = differenceOf (streamed.left, whole.left);
    EXPECT_GT (peak, 0.05);
    EXPECT_LT (largest, 1.0e-6);
}

// A block longer than a streamed sample's head plays a note that starts early in it past the head within
// the one call, so it waits for its pages at any pace: also in the first blocks of a bounce, before the
// host's pace is known, and at a device's pace.
TEST_F (HostBounceStreamingThreaded, ALongBlockWaitsForItsPagesBeforeTheHostsPaceIsKnown)
{
    struct Case
    {
        const char* name;
        HostCalls calls;
    };
    const Case cases[]{
        { "a note at the start of the first block", { bounceBlock, 0, (int) bounceRate, (int) (1.5 * bounceRate) } },
        { "a note early in the second block", { bounceBlock, bounceBlock + 100, (int) bounceRate, (int) (1.5 * bounceRate) } },
        { "at a device's pace",
          { bounceBlock, 100, (int) bounceRate / 2, (int) bounceRate, true } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sample = juce::String ("long-") + juce::String ((int) (&c - cases)) + ".wav";
        velmora::test::TestWavSpec spec;
        spec.numFrames = 2 * (int) bounceRate;
        spec.waveform = velmora::test::TestWaveform::sine;
        velmora::test::writeTestWav (files, sample.toRawUTF8(), spec);

        const auto streamed = bounce (engine::SampleLoadingMode::fastDisk, sample.toRawUTF8(), c.calls);
        const auto whole = bounce (engine::SampleLoadingMode::fullLoad, "whole.wav", c.calls);
        EXPECT_EQ (whole.waits, 0u) << "nothing streams";
        const auto [largest, peak] = differenceOf (streamed.left, whole.left);
        EXPECT_GT (peak, 0.05);
        EXPECT_LT (largest, 1.0e-6);
    }
}

// Blocks shorter than a streamed sample's head never wait at a device's pace: the streaming thread has a
// block's time to bring each page.
TEST_F (HostBounceStreamingThreaded, ShortBlocksAtADevicesPaceNeverWait)
{
    HostCalls calls;
    calls.blockSize = 512;
    calls.noteOnAt = 1000;
    calls.noteOffAt = (int) bounceRate / 2;
    calls.length = (int) bounceRate;
    calls.atRealTimePace = true;
    const auto streamed = bounce (engine::SampleLoadingMode::fastDisk, "streamed.wav", calls);
    EXPECT_EQ (streamed.fastBlocks, 0u);
    EXPECT_EQ (streamed.waits, 0u);
}

// At real-time pace a long block waits no longer than a share of its own time: a stream that does not
// bring its pages within it counts as stalled, and no later chunk waits for it until it catches up.
TEST_F (HostBounceStreamingThreaded, ALongBlockAtRealTimePaceGivesUpOnAStalledStream)
{
    HostCalls calls;
    calls.noteOnAt = 0;
    calls.noteOffAt = 2 * bounceBlock;
    calls.length = 4 * bounceBlock;
    calls.atRealTimePace = true;
    calls.streamStalls = true;
    const auto stalled = bounce (engine::SampleLoadingMode::fastDisk, "streamed.wav", calls);
    EXPECT_EQ (stalled.fastBlocks, 0u);
    EXPECT_EQ (stalled.waits, 1u) << "only the first chunk that found pages on their way waited";
    EXPECT_EQ (stalled.stalls, 1u);
    double peak = 0.0;
    for (int i = 0; i < 4096; ++i)
        peak = std::max (peak, (double) std::abs (stalled.left[(size_t) i]));
    EXPECT_GT (peak, 0.05) << "the head in memory plays";
}
} // namespace
} // namespace velmora::plugin::test

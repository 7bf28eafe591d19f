#include "fx/eq/EqFftAnalyzer.h"
#include "fx/eq/EqDsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvik::dsp
{
namespace
{
std::vector<float> tone (int numSamples, double cyclesPerSample, float amplitude = 0.5f)
{
    std::vector<float> samples ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * i);

    return samples;
}

void push (EqFftAnalyzer& analyzer, const std::vector<float>& before, const std::vector<float>& after)
{
    analyzer.pushSamples (before.data(), after.data(), (int) before.size());
}

// The thread's work, stepped: pending samples are consumed in hops of 512, at most 2048 new ones per
// frame, the oldest beyond that discarded.
TEST (EqFftAnalyzerThreaded, ConsumesPendingSamplesInHopsOf512)
{
    struct Case
    {
        int pushed, pendingBeforeStep, pendingAfterStep;
    };

    const Case cases[]{
        { 1300, 1300, 276 },  // one hop of 1024
        { 5000, 5000, 392 },  // 4608 due: 2560 discarded, 2048 consumed
        { 400, 400, 400 },    // below one hop: waits
        { 10000, 8191, 511 }, // only the newest 8192 fit, less the slot kept free
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pushed);
        EqFftAnalyzer analyzer (11);
        analyzer.setEnabled (true);
        const auto samples = tone (c.pushed, 0.01);
        push (analyzer, samples, samples);
        EXPECT_EQ (analyzer.getPendingCount(), c.pendingBeforeStep);
        EXPECT_EQ (analyzer.analyseOnce(), c.pendingBeforeStep >= 512);
        EXPECT_EQ (analyzer.getPendingCount(), c.pendingAfterStep);
    }
}

TEST (EqFftAnalyzerThreaded, DisabledInputWritesNothing)
{
    EqFftAnalyzer analyzer (11);
    const auto samples = tone (4096, 0.01);
    push (analyzer, samples, samples);
    EXPECT_EQ (analyzer.getPendingCount(), 0);
    EXPECT_FALSE (analyzer.analyseOnce());
}

// A frame holds 1024 "before" bins then 1024 "after" bins; a tone on bin k peaks at k in each half.
TEST (EqFftAnalyzerThreaded, FramesPairTheSignalBeforeAndAfter)
{
    EqFftAnalyzer analyzer (11);
    analyzer.setEnabled (true);
    int callbacks = 0;
    analyzer.setFrameCallback ([&callbacks] { ++callbacks; });
    push (analyzer, tone (2048, 100.0 / 2048.0), tone (2048, 300.0 / 2048.0, 0.1f));
    ASSERT_TRUE (analyzer.analyseOnce());
    EXPECT_EQ (callbacks, 1);

    std::vector<float> frame;
    analyzer.copyFrame (frame);
    ASSERT_EQ (frame.size(), 2048u);
    const auto peak = [&frame] (int from)
    { return (int) (std::max_element (frame.begin() + from, frame.begin() + from + 1024) - frame.begin()) - from; };
    EXPECT_EQ (peak (0), 100);
    EXPECT_EQ (peak (1024), 300);
    EXPECT_GT (frame[100], 4.0f * frame[1024 + 300]);

    analyzer.requestReset();
    push (analyzer, tone (1024, 0.01), tone (1024, 0.01));
    ASSERT_TRUE (analyzer.analyseOnce());
    analyzer.copyFrame (frame);
    EXPECT_TRUE (std::all_of (frame.begin(), frame.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (analyzer.getPendingCount(), 0);
    EXPECT_EQ (callbacks, 2);
}

TEST (EqFftAnalyzerThreaded, RunningThreadPublishesAndStops)
{
    EqFftAnalyzer never (11);
    never.stop(); // never started: returns at once
    EXPECT_FALSE (never.isThreadRunning());

    // The running thread sleeps until it has work: a frame's worth of samples, or a reset request.
    EqFftAnalyzer analyzer (11);
    juce::WaitableEvent published;
    analyzer.setFrameCallback ([&published] { published.signal(); });
    analyzer.start();
    const auto samples = tone (2048, 0.05);
    push (analyzer, samples, samples);
    EXPECT_TRUE (published.wait (10000));
    analyzer.requestReset();
    EXPECT_TRUE (published.wait (10000)) << "the reset's frame of zeros";

    analyzer.stop();
    EXPECT_FALSE (analyzer.isThreadRunning());
    EXPECT_FALSE (analyzer.isEnabled());
}

// The EQ core feeds its analyser with channel 0 before and after filtering and raises the owner's
// flags when a frame is published; prepared as its owners do, it stays stopped and writes nothing.
TEST (EqFftAnalyzerThreaded, EqCoreFeedsItsAnalyserAndRaisesTheFlags)
{
    EqDsp eq (11);
    eq.prepare (48000.0, 512, 2);
    eq.stopAnalyzer();
    eq.setFrameReadyFlags (nullptr, nullptr);
    eq.reset();

    EqDsp::Params params;
    params.bandEnabled.fill (false);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    eq.process (buffer, 2, 2, params);
    EXPECT_EQ (eq.getAnalyzer().getPendingCount(), 0);

    std::atomic<bool> first{ false }, second{ false };
    eq.setFrameReadyFlags (&first, &second);
    eq.getAnalyzer().setEnabled (true);
    eq.getAnalyzer().analyseOnce(); // the reset request publishes zeros
    EXPECT_TRUE (first.load());
    EXPECT_TRUE (second.load());

    eq.process (buffer, 2, 2, params);
    EXPECT_EQ (eq.getAnalyzer().getPendingCount(), 512);
}
} // namespace
} // namespace morvik::dsp

#include "fx/reverb/BrevontFftAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace brevont::dsp
{
namespace
{
void pushTone (BrevontFftAnalyzer& analyzer, int numSamples, double cyclesPerSample)
{
    for (int i = 0; i < numSamples; ++i)
        analyzer.pushSample (0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * i));
}

// Frames of 2048 do not overlap; of several pending, only the newest complete one is analysed.
TEST (BrevontFftAnalyzerThreaded, AnalysesOnlyTheNewestCompleteFrame)
{
    struct Case
    {
        int pushed, pendingAfterStep;
    };

    // 7000 pending: 4096 discarded, 2048 analysed. 9000 pushed: 8191 fit, three frames, the newest analysed.
    for (const auto& c : { Case{ 7000, 856 }, Case{ 2048, 0 }, Case{ 2047, 2047 }, Case{ 9000, 2047 } })
    {
        SCOPED_TRACE (c.pushed);
        BrevontFftAnalyzer analyzer (11);
        analyzer.setEnabled (true);
        pushTone (analyzer, c.pushed, 0.01);
        EXPECT_EQ (analyzer.getPendingCount(), std::min (c.pushed, 8191)); // one slot stays free
        EXPECT_EQ (analyzer.analyseOnce(), c.pushed >= 2048);
        EXPECT_EQ (analyzer.getPendingCount(), c.pendingAfterStep);
    }
}

TEST (BrevontFftAnalyzerThreaded, PublishesMagnitudesAndResetsToZeros)
{
    BrevontFftAnalyzer analyzer (11);
    int callbacks = 0;
    analyzer.setFrameCallback ([&callbacks] { ++callbacks; });

    pushTone (analyzer, 2048, 0.1); // disabled: nothing is written
    EXPECT_EQ (analyzer.getPendingCount(), 0);

    analyzer.setEnabled (true);
    pushTone (analyzer, 2048, 200.0 / 2048.0);
    ASSERT_TRUE (analyzer.analyseOnce());
    EXPECT_TRUE (analyzer.getFrameReadyFlag().exchange (false));

    std::vector<float> frame;
    analyzer.getMailbox().copyFrame (frame);
    ASSERT_EQ (frame.size(), 1024u);
    EXPECT_EQ (std::max_element (frame.begin(), frame.end()) - frame.begin(), 200);

    analyzer.requestReset();
    ASSERT_TRUE (analyzer.analyseOnce());
    analyzer.getMailbox().copyFrame (frame);
    EXPECT_TRUE (std::all_of (frame.begin(), frame.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (analyzer.getFrameReadyFlag().load());
    EXPECT_EQ (callbacks, 2);
}

TEST (BrevontFftAnalyzerThreaded, RunningThreadPublishesAndStops)
{
    BrevontFftAnalyzer analyzer (11);
    juce::WaitableEvent published;
    analyzer.setFrameCallback ([&published] { published.signal(); });
    analyzer.start();
    pushTone (analyzer, 2048, 0.05);
    EXPECT_TRUE (published.wait (10000));

    analyzer.stop();
    EXPECT_FALSE (analyzer.isThreadRunning());
}
} // namespace
} // namespace brevont::dsp

#include "plugin/processor/DeferredSwapFade.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace velmora::plugin::test
{
namespace
{
using Phase = DeferredSwapFade::Phase;

/** Runs blocks of ones through the fade and records every output sample of channel 1 (channel 0 must be
    identical), and the blocks in which the swap ran. */
struct FadeRun
{
    std::vector<float> samples;
    std::vector<int> swapBlocks;
};

FadeRun runFade (DeferredSwapFade& fade, int fadeLength, int blockSize, int numBlocks, bool pending,
                 const std::function<bool (int block)>& quietIn)
{
    FadeRun run;
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);

        fade.process (buffer, fadeLength, pending, quietIn (b), [&] { run.swapBlocks.push_back (b); });

        for (int i = 0; i < blockSize; ++i)
        {
            EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
            run.samples.push_back (buffer.getSample (1, i));
        }
    }
    return run;
}

TEST (DeferredSwapFade, FadeLengthIsTenMillisecondsAnd441WithoutARate)
{
    const std::pair<double, int> cases[] = { { 44100.0, 441 }, { 48000.0, 480 }, { 96000.0, 960 }, { 8000.0, 80 },
                                             { 44150.0, 442 }, { 50.0, 1 },      { 0.0, 441 },     { -1.0, 441 } };
    for (const auto& [rate, length] : cases)
        EXPECT_EQ (DeferredSwapFade::getFadeLength (rate), length) << rate;
}

TEST (DeferredSwapFade, FadesOutOverSevenBlocksOf64SwapsAndFadesBackIn)
{
    DeferredSwapFade fade;
    const auto run = runFade (fade, 441, 64, 14, true, [] (int) { return true; });

    ASSERT_EQ (run.swapBlocks, std::vector<int> ({ 6 })) << "the swap lands in the seventh block";
    EXPECT_EQ (run.samples[0], 1.0f) << "the fade starts at full gain";
    for (int i = 1; i < 441; ++i)
        ASSERT_LT (run.samples[(size_t) i], run.samples[(size_t) i - 1]) << i;
    EXPECT_GT (run.samples[440], 0.0f) << "the 57th sample of the seventh block is the last one heard";
    EXPECT_NEAR (run.samples[440], 1.0f / 441.0f, 1e-5f);
    for (int i = 441; i < 448; ++i)
        EXPECT_EQ (run.samples[(size_t) i], 0.0f) << "the rest of the seventh block is silent";

    // The fade-in starts with the next block, from silence, over the same 441 samples.
    EXPECT_EQ (run.samples[448], 0.0f);
    for (int i = 449; i < 448 + 441; ++i)
        ASSERT_GT (run.samples[(size_t) i], run.samples[(size_t) i - 1]) << i;
    EXPECT_EQ (run.samples[448 + 441], 1.0f);
    EXPECT_EQ (fade.getPhase(), Phase::idle);
    EXPECT_EQ (fade.getGain(), 1.0f);
}

TEST (DeferredSwapFade, AKeyHalfWayThroughTurnsTheFadeRoundOverTheDistanceGone)
{
    // 48 kHz: 480 samples; the key comes after 240 of them (gain 0.5) and the fade returns over 240.
    DeferredSwapFade fade;
    const auto run = runFade (fade, 480, 120, 4, true, [] (int block) { return block < 2; });

    EXPECT_TRUE (run.swapBlocks.empty()) << "no swap while a key is held";
    EXPECT_NEAR (run.samples[239], 0.5f + 0.5f / 240.0f, 1e-5f);
    EXPECT_NEAR (run.samples[240], 0.5f, 1e-5f) << "the way back starts where the fade stood";
    for (int i = 241; i < 480; ++i)
        ASSERT_GT (run.samples[(size_t) i], run.samples[(size_t) i - 1]) << i;
    EXPECT_EQ (fade.getPhase(), Phase::idle) << "back at full gain after 240 samples";
    EXPECT_EQ (fade.getGain(), 1.0f);
}

TEST (DeferredSwapFade, WaitsForAPendingLoadAndQuietAndMultipliesNoClearBuffer)
{
    struct Case
    {
        const char* name;
        bool pending;
        bool quiet;
        Phase phaseAfter;
    };
    const Case cases[] = { { "nothing pending", false, true, Phase::idle },
                           { "a key held", true, false, Phase::idle },
                           { "pending and quiet", true, true, Phase::fadingOut } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DeferredSwapFade fade;
        const auto run = runFade (fade, 441, 64, 1, c.pending, [&] (int) { return c.quiet; });
        EXPECT_EQ (fade.getPhase(), c.phaseAfter);
        EXPECT_EQ (run.samples[0], 1.0f);
    }

    // A buffer marked clear is left as it is (no multiply), while the fade still advances.
    DeferredSwapFade fade;
    juce::AudioBuffer<float> cleared (2, 64);
    cleared.clear();
    fade.process (cleared, 441, true, true, [] {});
    EXPECT_TRUE (cleared.hasBeenCleared());
    EXPECT_EQ (fade.getSamplesLeft(), 441 - 64);

    // A fade as long as the block completes in it: the swap, then a whole fade-in from the next block.
    DeferredSwapFade turning;
    int swaps = 0;
    juce::AudioBuffer<float> block (1, 441);
    block.clear();
    turning.process (block, 441, true, true, [&] { ++swaps; });
    EXPECT_EQ (swaps, 1);
    EXPECT_EQ (turning.getPhase(), Phase::fadingIn);
    EXPECT_EQ (turning.getSamplesLeft(), 441);
}
} // namespace
} // namespace velmora::plugin::test

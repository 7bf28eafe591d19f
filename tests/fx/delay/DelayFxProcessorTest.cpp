#include "fx/delay/DelayFxProcessor.h"

#include "tests/fx/FxRenderFixture.h"

#include <gtest/gtest.h>

namespace velmora::fx
{
namespace
{
using test::valuesWith;

// A plain echo: no feedback, warmth or modulation, fully wet.
FxParameterValues plainEcho (float timeMs, float stereoMs, float feedback = 0.0f)
{
    return valuesWith (EffectType::delay,
                       { { 0, timeMs }, { 1, stereoMs }, { 2, feedback }, { 3, 0.0f }, { 4, 0.0f }, { 5, 100.0f } });
}

TEST (DelayFxProcessor, EchoesAtTheSetTimesOnEachSide)
{
    struct Case
    {
        double sampleRate;
        float timeMs, stereoMs;
        int leftFrame, rightFrame;
    };

    const Case cases[]{
        { 48000.0, 500.0f, 10.0f, 24000, 24480 },
        { 44100.0, 500.0f, 10.0f, 22050, 22491 },
        { 96000.0, 250.0f, 30.0f, 24000, 26880 },
        // 4 s plus 30 ms at 192 kHz is more than the line holds: both reads stop at its end.
        { 192000.0, 4000.0f, 30.0f, 767998, 767998 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.timeMs << " + " << c.stereoMs << " ms");
        DelayFxProcessor delay;
        delay.prepare (c.sampleRate, 512, 2);
        auto buffer = test::makeImpulse (2, c.rightFrame + 600);
        test::renderInBlocks (delay, buffer, plainEcho (c.timeMs, c.stereoMs));

        EXPECT_EQ (test::firstFrameAbove (buffer.getReadPointer (0), buffer.getNumSamples(), 1.0e-3f), c.leftFrame);
        EXPECT_EQ (test::firstFrameAbove (buffer.getReadPointer (1), buffer.getNumSamples(), 1.0e-3f), c.rightFrame);
        EXPECT_GT (buffer.getMagnitude (0, c.leftFrame, 8), 0.2f); // the 20 kHz band limit spreads it
    }
}

// Successive echoes of a 1 kHz burst, where the band limits are transparent, shrink by the feedback.
TEST (DelayFxProcessor, FeedbackSetsTheEchoDecayAndIsHeldBelowOne)
{
    struct Case
    {
        float feedbackPercent;
        double expectedRatio;
    };

    const Case cases[]{ { 50.0f, 0.5 }, { 100.0f, 0.98 }, { 120.0f, 0.98 }, { -10.0f, 0.0 } };
    constexpr double sampleRate = 48000.0;
    constexpr int echoFrames = 4800; // 100 ms
    constexpr int burstFrames = 960;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.feedbackPercent);
        DelayFxProcessor delay;
        delay.prepare (sampleRate, 512, 2);
        auto buffer = test::makeSine (2, 4 * echoFrames, 1000.0, sampleRate);

        for (int c2 = 0; c2 < 2; ++c2)
            buffer.clear (c2, burstFrames, buffer.getNumSamples() - burstFrames);

        test::renderInBlocks (delay, buffer, plainEcho (100.0f, 0.0f, c.feedbackPercent));

        const auto* out = buffer.getReadPointer (0);
        const auto first = test::rms (out + echoFrames + 100, burstFrames - 200);
        const auto second = test::rms (out + 2 * echoFrames + 100, burstFrames - 200);
        EXPECT_NEAR (first, 0.5 / std::sqrt (2.0), 0.01);
        EXPECT_NEAR (second / first, c.expectedRatio, 0.005);
    }
}

TEST (DelayFxProcessor, MixZeroIsTheDryInput)
{
    DelayFxProcessor delay;
    delay.prepare (48000.0, 512, 2);
    const auto input = test::makeNoise (2, 20000, 7);
    auto buffer = input;
    test::renderInBlocks (delay, buffer, valuesWith (EffectType::delay, { { 0, 50.0f }, { 2, 90.0f }, { 5, 0.0f } }));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << "channel " << c << " frame " << i;
}

TEST (DelayFxProcessor, MonoBufferFeedsBothSidesAndGetsTheLeftResult)
{
    const auto params = valuesWith (EffectType::delay, { { 0, 20.0f }, { 1, 5.0f }, { 2, 60.0f }, { 3, 7.0f } });
    const auto input = test::makeNoise (1, 6000, 3);

    DelayFxProcessor mono;
    mono.prepare (48000.0, 512, 2);
    auto monoBuffer = input;
    test::renderInBlocks (mono, monoBuffer, params);

    DelayFxProcessor stereo;
    stereo.prepare (48000.0, 512, 2);
    auto stereoBuffer = test::bothSidesOf (input);
    test::renderInBlocks (stereo, stereoBuffer, params);

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (monoBuffer.getSample (0, i), stereoBuffer.getSample (0, i)) << "frame " << i;
}

// Warmth darkens and softens each repeat; at the lowest setting the stage is skipped altogether.
TEST (DelayFxProcessor, WarmthDarkensTheEchoesAndOffBypassesIt)
{
    constexpr double sampleRate = 48000.0;
    const auto echoLevelAt = [] (float warmth, double hz)
    {
        DelayFxProcessor delay;
        delay.prepare (sampleRate, 512, 2);
        auto buffer = test::makeSine (2, 9600, hz, sampleRate, 0.001f);
        test::renderInBlocks (
            delay, buffer, valuesWith (EffectType::delay, { { 0, 50.0f }, { 2, 0.0f }, { 3, warmth }, { 4, 0.0f } }));
        return test::rms (buffer.getReadPointer (0, 4800), 4800) / (0.001 / std::sqrt (2.0));
    };

    EXPECT_NEAR (echoLevelAt (0.0001f, 8000.0), echoLevelAt (0.0f, 8000.0), 1.0e-9);
    EXPECT_NEAR (test::gainToDb (echoLevelAt (0.0f, 8000.0)), 0.0, 0.2);

    // Small signals pass the saturator close to unity (its normaliser leaves -0.32 dB at warmth 10),
    // then get the 1.5 dB trim.
    EXPECT_NEAR (test::gainToDb (echoLevelAt (10.0f, 100.0)), 1.18, 0.1);
    EXPECT_LT (test::gainToDb (echoLevelAt (10.0f, 8000.0)), -12.0);
    EXPECT_NEAR (echoLevelAt (25.0f, 8000.0), echoLevelAt (10.0f, 8000.0), 1.0e-9);
}

TEST (DelayFxProcessor, ModulationSwingsTheReadPositions)
{
    // With full modulation the read swings by up to 20 ms at 0.7 Hz: a held tone's echo changes pitch.
    constexpr double sampleRate = 48000.0;
    DelayFxProcessor delay;
    delay.prepare (sampleRate, 512, 2);
    auto buffer = test::makeSine (2, 48000, 1000.0, sampleRate);
    test::renderInBlocks (
        delay, buffer,
        valuesWith (EffectType::delay, { { 0, 100.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f }, { 5, 100.0f } }));

    // Left: d = t + D sin (phase), so the read runs slow by 2 pi 0.7 x 0.02 cos (phase); the right side
    // uses cos, a quarter cycle apart. The window is centred on 0.15 s.
    const auto phase = juce::MathConstants<double>::twoPi * 0.7 * 0.15;
    const auto leftHz = test::zeroCrossingHz (buffer.getReadPointer (0), 6000, 8400, sampleRate);
    const auto rightHz = test::zeroCrossingHz (buffer.getReadPointer (1), 6000, 8400, sampleRate);
    EXPECT_NEAR (leftHz, 1000.0 * (1.0 - 0.0880 * std::cos (phase)), 5.0);
    EXPECT_NEAR (rightHz, 1000.0 * (1.0 + 0.0880 * std::sin (phase)), 5.0);
}

TEST (DelayFxProcessor, ZeroRateRunsAtOneHertzWithoutNaN)
{
    DelayFxProcessor delay;
    delay.prepare (0.0, 512, 2);
    EXPECT_EQ (delay.getSampleRate(), 1.0);

    auto buffer = test::makeNoise (2, 512, 11);
    delay.process (buffer, valuesWith (EffectType::delay, {}));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}
} // namespace
} // namespace velmora::fx

#include "fx/phaser/PhaserFxProcessor.h"

#include "tests/fx/FxRenderFixture.h"

#include <gtest/gtest.h>

namespace velmora::fx
{
namespace
{
using test::valuesWith;

constexpr double sampleRate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

// Half dry plus four first-order allpasses at one corner fc cancel where each stage turns the phase by
// 45 degrees (the chain by 180): below fc at f = (sr / pi) atan (tan (22.5 degrees) tan (pi fc / sr)).
double firstNotchHz (double cornerHz, double rate = sampleRate)
{
    return rate / pi * std::atan (std::tan (pi / 8.0) * std::tan (pi * cornerHz / rate));
}

// The level (dB) of a tone through the phaser per side, measured after it settles.
std::pair<double, double> toneGainDb (const FxParameterValues& params, double hz, double rate = sampleRate)
{
    PhaserFxProcessor phaser;
    phaser.prepare (rate, 512, 2);
    const auto frames = (int) (0.1 * rate);
    auto buffer = test::makeSine (2, frames, hz, rate, 0.25f);
    test::renderInBlocks (phaser, buffer, params);
    const auto reference = 0.25 / std::sqrt (2.0);
    return { test::gainToDb (test::rms (buffer.getReadPointer (0, frames / 2), frames / 2) / reference),
             test::gainToDb (test::rms (buffer.getReadPointer (1, frames / 2), frames / 2) / reference) };
}

// With depth 0 the corner rests at the geometric mean of the limits: a deep notch below it and the
// tone passing whole at the corner itself, where the chain turns by a full cycle.
TEST (PhaserFxProcessor, DepthZeroHoldsTheCornerAtTheGeometricMean)
{
    struct Case
    {
        float lowHz, highHz;
        double rate;
        double cornerHz;
    };

    const Case cases[]{
        { 150.0f, 3600.0f, 48000.0, std::sqrt (150.0 * 3600.0) }, // 734.8 Hz, the defaults
        { 300.0f, 8000.0f, 96000.0, std::sqrt (300.0 * 8000.0) },
        { 500.0f, 500.0f, 48000.0, std::sqrt (500.0 * 501.0) }, // the high limit moves above the low one
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.lowHz << " .. " << c.highHz << " Hz at " << c.rate);
        const auto params =
            valuesWith (EffectType::phaser, { { 1, 0.0f }, { 2, c.lowHz }, { 3, c.highHz }, { 4, 0.0f } });
        EXPECT_LT (toneGainDb (params, firstNotchHz (c.cornerHz, c.rate), c.rate).first, -40.0);
        EXPECT_NEAR (toneGainDb (params, c.cornerHz, c.rate).first, 0.0, 0.05);
    }
}

// The LFO starts at the bottom of its triangle; with width 1 the right side is half a cycle ahead, at
// the top. At the slowest rate the corners stay put for the measurement: exactly low and high.
TEST (PhaserFxProcessor, FullDepthSweepsFromTheLowToTheHighLimit)
{
    const auto params = valuesWith (
        EffectType::phaser, { { 0, 0.0f }, { 1, 1.0f }, { 2, 200.0f }, { 3, 5000.0f }, { 4, 0.0f }, { 5, 1.0f } });
    EXPECT_LT (toneGainDb (params, firstNotchHz (200.0)).first, -30.0);
    EXPECT_GT (toneGainDb (params, firstNotchHz (5000.0)).first, -3.0);
    EXPECT_LT (toneGainDb (params, firstNotchHz (5000.0)).second, -30.0);
    EXPECT_GT (toneGainDb (params, firstNotchHz (200.0)).second, -3.0);

    EXPECT_NEAR (PhaserFxProcessor::cornerHz (200.0f, 5000.0f, 1.0f, 0.0f), 200.0f, 0.01f);
    EXPECT_NEAR (PhaserFxProcessor::cornerHz (200.0f, 5000.0f, 1.0f, 0.5f), 5000.0f, 0.5f);
}

TEST (PhaserFxProcessor, ZeroWidthTreatsBothSidesAlike)
{
    PhaserFxProcessor phaser;
    phaser.prepare (sampleRate, 512, 2);
    auto buffer = test::makeNoise (1, 9600, 37);
    buffer.setSize (2, 9600, true);
    buffer.copyFrom (1, 0, buffer, 0, 0, 9600);
    test::renderInBlocks (phaser, buffer, valuesWith (EffectType::phaser, { { 4, 0.8f }, { 5, 0.0f } }));

    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
}

TEST (PhaserFxProcessor, HotInputIsLimitedToFullScale)
{
    PhaserFxProcessor phaser;
    phaser.prepare (sampleRate, 512, 2);
    auto buffer = test::makeSine (2, 9600, 440.0, sampleRate, 3.0f);
    test::renderInBlocks (phaser, buffer, valuesWith (EffectType::phaser, { { 4, 0.99f } }));

    EXPECT_LE (buffer.getMagnitude (0, 9600), 1.0f + 1.0e-6f);
    EXPECT_GT (buffer.getMagnitude (0, 9600), 0.5f);
}

TEST (PhaserFxProcessor, LfoRunsAtLeastAtTheFloorRate)
{
    struct Case
    {
        float rateHz, heldAsHz;
    };

    for (const auto& c : { Case{ 0.0f, 0.01f }, Case{ 1.5f, 1.5f }, Case{ 50.0f, 20.0f },
                           Case{ std::numeric_limits<float>::quiet_NaN(), 0.0f } })
    {
        SCOPED_TRACE (c.rateHz);
        PhaserFxProcessor phaser;
        phaser.prepare (sampleRate, 512, 2);
        auto buffer = test::makeNoise (2, 4800, 41);
        test::renderInBlocks (phaser, buffer, valuesWith (EffectType::phaser, { { 0, c.rateHz } }));
        const auto expected = std::fmod (2.0 * pi * c.heldAsHz * 0.1, 2.0 * pi);
        const auto difference = std::remainder (phaser.getLfoPhase() - expected, 2.0 * pi);
        EXPECT_NEAR (difference, 0.0, 1.0e-3);
    }
}
} // namespace
} // namespace velmora::fx

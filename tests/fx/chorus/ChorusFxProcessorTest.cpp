#include "fx/chorus/ChorusFxProcessor.h"

#include "tests/fx/FxRenderFixture.h"

#include <gtest/gtest.h>

namespace velmora::fx
{
namespace
{
using test::valuesWith;

constexpr double sampleRate = 48000.0;

juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const FxParameterValues& params,
                                 ChorusFxProcessor* reused = nullptr)
{
    ChorusFxProcessor fresh;

    if (reused == nullptr)
        fresh.prepare (sampleRate, 512, 2);

    auto buffer = input;
    test::renderInBlocks (reused != nullptr ? *reused : fresh, buffer, params);
    return buffer;
}

// The crossover split adds back to the input at mix 0, whatever the other settings; the first 5 ms
// after prepare glide from fully wet.
TEST (ChorusFxProcessor, MixZeroReassemblesTheDryInput)
{
    const auto input = test::makeNoise (2, 12000, 5);
    const auto output =
        render (input, valuesWith (EffectType::chorus, { { 0, 6.0f }, { 1, 8.0f }, { 4, 10.0f }, { 5, 0.0f } }));

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 480; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i), 1.0e-6f) << "channel " << c << " frame " << i;

        EXPECT_GT (std::abs (output.getSample (c, 100) - input.getSample (c, 100)), 1.0e-3f);
    }
}

TEST (ChorusFxProcessor, PhaseChangesNothing)
{
    const auto input = test::makeNoise (2, 6000, 9);
    const auto a = render (input, valuesWith (EffectType::chorus, { { 3, 0.0f } }));
    const auto b = render (input, valuesWith (EffectType::chorus, { { 3, 360.0f } }));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));
}

// Rate 0 freezes the sweep at its start: the left delay at delay + depth, the right at delay - depth,
// which here asks for less than a sample and is held at one sample whatever the depth.
TEST (ChorusFxProcessor, SweptDelayNeverGoesBelowOneSample)
{
    const auto input = test::makeNoise (2, 4800, 13);
    const auto depth7 = render (input, valuesWith (EffectType::chorus, { { 0, 0.0f }, { 1, 7.0f }, { 2, 1.0f } }));
    const auto depth8 = render (input, valuesWith (EffectType::chorus, { { 0, 0.0f }, { 1, 8.0f }, { 2, 1.0f } }));

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        ASSERT_TRUE (std::isfinite (depth8.getSample (1, i)));
        ASSERT_EQ (depth7.getSample (1, i), depth8.getSample (1, i)) << "frame " << i;
    }

    EXPECT_GT (test::rms (depth7.getReadPointer (0), 4800), 0.0);
    EXPECT_NE (depth7.getSample (0, 4000), depth8.getSample (0, 4000));
}

// A 2 kHz tone read through a line whose delay grows by 45 ms over 50 ms comes out at a tenth of its
// pitch during the glide, then at its own pitch again.
TEST (ChorusFxProcessor, DelayChangeGlidesOverFiftyMilliseconds)
{
    const auto params5 = valuesWith (EffectType::chorus, { { 0, 0.0f }, { 1, 0.0f }, { 2, 5.0f }, { 5, 100.0f } });
    auto params50 = params5;
    params50[2] = 50.0f;

    ChorusFxProcessor chorus;
    chorus.prepare (sampleRate, 512, 2);
    auto before = test::makeSine (2, 4800, 2000.0, sampleRate, 0.2f);
    test::renderInBlocks (chorus, before, params5);

    auto after = test::makeSine (2, 9600, 2000.0, sampleRate, 0.2f);
    test::renderInBlocks (chorus, after, params50);

    const auto* out = after.getReadPointer (0);
    EXPECT_NEAR (test::zeroCrossingHz (out, 240, 2160, sampleRate), 200.0, 20.0);
    EXPECT_NEAR (test::zeroCrossingHz (out, 2880, 4800, sampleRate), 2000.0, 20.0);
}

TEST (ChorusFxProcessor, MonoBufferGetsTheLeftResult)
{
    const auto input = test::makeNoise (1, 6000, 17);
    auto stereo = test::bothSidesOf (input);
    const auto params = valuesWith (EffectType::chorus, { { 5, 80.0f } });

    const auto mono = render (input, params);
    const auto both = render (stereo, params);

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), both.getSample (0, i));
}

TEST (ChorusFxProcessor, RateIsHeldWithinZeroToTwentyHertz)
{
    const auto input = test::makeNoise (2, 9600, 19);
    const auto check = [&input] (float rate, float equivalent)
    {
        SCOPED_TRACE (rate);
        const auto a = render (input, valuesWith (EffectType::chorus, { { 0, rate } }));
        const auto b = render (input, valuesWith (EffectType::chorus, { { 0, equivalent } }));

        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
    };

    check (30.0f, 20.0f);
    check (-1.0f, 0.0f);
    check (std::numeric_limits<float>::quiet_NaN(), 0.4f);
}

// After prepare the mix glides from fully wet; a reset holds it where it stood, so a dry chorus stays
// dry from the first sample.
TEST (ChorusFxProcessor, ResetHoldsTheMixWhereItStood)
{
    const auto params = valuesWith (EffectType::chorus, { { 5, 0.0f } });
    ChorusFxProcessor chorus;
    chorus.prepare (sampleRate, 512, 2);
    auto warmUp = test::makeNoise (2, 2048, 23);
    test::renderInBlocks (chorus, warmUp, params);
    chorus.reset();

    const auto input = test::makeNoise (2, 512, 29);
    const auto output = render (input, params, &chorus);

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i), 1.0e-6f) << "frame " << i;
}
} // namespace
} // namespace velmora::fx

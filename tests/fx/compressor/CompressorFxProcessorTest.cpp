/*
 * Checks the compressor's gain curve, timing, channel linking, mix and make-up on levels whose
 * result can be worked out by hand. A test prepares a processor, renders a buffer in place with
 * test::renderInBlocks, then reads the samples or getEnvelopeDb. Parameters go by index: 0
 * threshold, 1 ratio, 2 attack, 3 release, 4 make-up, 5 mix. The envelope carries over between
 * renders, so consecutive buffers act as one signal.
 */
#include "fx/compressor/CompressorFxProcessor.h"

#include "tests/fx/FxRenderFixture.h"

#include <gtest/gtest.h>

namespace velmora::fx
{
namespace
{
using test::valuesWith;

juce::AudioBuffer<float> constantLevel (int numChannels, int numFrames, float leftDb, float rightDb)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    buffer.clear();

    for (int i = 0; i < numFrames; ++i)
    {
        // Alternating sign: a steady peak level the detector reads sample by sample.
        const auto sign = (i % 2 == 0) ? 1.0f : -1.0f;
        buffer.setSample (0, i, sign * juce::Decibels::decibelsToGain (leftDb, -200.0f));

        if (numChannels > 1)
            buffer.setSample (1, i, sign * juce::Decibels::decibelsToGain (rightDb, -200.0f));
    }

    return buffer;
}

// Once the envelope settles, a steady level comes out by the soft-knee curve.
TEST (CompressorFxProcessor, SteadyLevelsFollowTheStaticCurve)
{
    struct Case
    {
        float thresholdDb, ratio, inputDb, expectedGainDb;
    };

    // The gain is -(1 - 1/ratio) times the overshoot. Within 3 dB of the threshold the overshoot
    // is (input - threshold + 3)^2 / 12, which gives 9/12 at the knee centre.
    const Case cases[]{
        { -20.0f, 3.0f, -8.0f, -8.0f },    // above the knee: (2/3) x 12
        { -20.0f, 3.0f, -20.0f, -0.5f },   // knee centre: (2/3) x 9 / 12
        { -20.0f, 3.0f, -23.0f, 0.0f },    // knee start
        { -20.0f, 3.0f, -40.0f, 0.0f },    // below
        { -20.0f, 1.0f, 0.0f, 0.0f },      // ratio 1 never compresses
        { -30.0f, 50.0f, -10.0f, -19.0f }, // ratio held at 20: (19/20) x 20
        { -30.0f, 20.0f, -10.0f, -19.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.thresholdDb << " dB, ratio " << c.ratio << ", input " << c.inputDb);
        CompressorFxProcessor compressor;
        compressor.prepare (48000.0, 512, 2);
        auto buffer = constantLevel (2, 48000, c.inputDb, c.inputDb);
        test::renderInBlocks (compressor, buffer,
                              valuesWith (EffectType::compressor, { { 0, c.thresholdDb }, { 1, c.ratio } }));

        const auto outputDb = test::gainToDb (std::abs (buffer.getSample (0, 47999)));
        EXPECT_NEAR (outputDb - c.inputDb, c.expectedGainDb, 0.02);
        EXPECT_NEAR (compressor.getEnvelopeDb(), c.expectedGainDb, 0.02);
    }
}

// The time constants cover 90 % of a step in the set time, whatever the rate.
TEST (CompressorFxProcessor, AttackAndReleaseCoverNinetyPercentInTheirTime)
{
    struct Case
    {
        double sampleRate;
        float attackMs, releaseMs;
    };

    const Case cases[]{
        { 48000.0, 10.0f, 100.0f }, { 44100.0, 2.0f, 200.0f }, { 96000.0, 50.0f, 20.0f }, { 100000.0, 0.0f, 0.0f }
    }; // the floors: 0.05 ms and 1 ms, whole samples at 100 kHz

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.attackMs << " / " << c.releaseMs << " ms");
        const auto params =
            valuesWith (EffectType::compressor, { { 0, -40.0f }, { 1, 20.0f }, { 2, c.attackMs }, { 3, c.releaseMs } });
        // 10 ms at 48 kHz is 480 frames; 2 ms at 44.1 kHz is 88.2, rounded to 88.
        const auto framesIn = [&c] (float ms) { return std::max (1, (int) std::lround (c.sampleRate * ms / 1000.0)); };
        const auto attackFrames = framesIn (std::max (c.attackMs, 0.05f));
        const auto releaseFrames = framesIn (std::max (c.releaseMs, 1.0f));
        // A 0 dB input is 40 dB over the threshold, clear of the knee, so at ratio 20 the envelope
        // heads for -38 dB.
        const auto targetDb = -(19.0f / 20.0f) * 40.0f;

        CompressorFxProcessor compressor;
        compressor.prepare (c.sampleRate, 512, 2);
        auto loud = constantLevel (2, attackFrames, 0.0f, 0.0f);
        test::renderInBlocks (compressor, loud, params);
        EXPECT_NEAR (compressor.getEnvelopeDb() / targetDb, 0.9, 0.02);

        // The release has to start from the full -38 dB, so another second at the loud level
        // finishes the attack first.
        auto settle = constantLevel (2, (int) c.sampleRate, 0.0f, 0.0f);
        test::renderInBlocks (compressor, settle, params);
        // -90 dB is under the threshold, so the envelope heads for 0 and a tenth, about -3.8 dB,
        // is left after the release time.
        auto quiet = constantLevel (2, releaseFrames, -90.0f, -90.0f);
        test::renderInBlocks (compressor, quiet, params);
        EXPECT_NEAR (compressor.getEnvelopeDb() / targetDb, 0.1, 0.02);
    }
}

TEST (CompressorFxProcessor, LeftTransientTurnsTheRightChannelDown)
{
    CompressorFxProcessor compressor;
    compressor.prepare (48000.0, 512, 2);
    auto buffer = constantLevel (2, 4800, -60.0f, -40.0f);

    for (int i = 2400; i < 4800; ++i)
        buffer.setSample (0, i, i % 2 == 0 ? 1.0f : -1.0f);

    test::renderInBlocks (compressor, buffer, valuesWith (EffectType::compressor, { { 0, -20.0f }, { 1, 3.0f } }));

    EXPECT_NEAR (test::gainToDb (std::abs (buffer.getSample (1, 2000))), -40.0, 0.01);
    // The right channel alone stays below the threshold. The left is 20 dB over it, and its (2/3)
    // x 20 = 40/3 dB of reduction applies to both.
    EXPECT_NEAR (test::gainToDb (std::abs (buffer.getSample (1, 4799))), -40.0 - 40.0 / 3.0, 0.05);
}

TEST (CompressorFxProcessor, MixZeroIsTheInputOnceSettledAndMakeupScalesTheWetPart)
{
    CompressorFxProcessor compressor;
    compressor.prepare (48000.0, 512, 2);
    const auto input = test::makeNoise (2, 4800, 31, 0.9f);
    auto buffer = input;
    test::renderInBlocks (compressor, buffer, valuesWith (EffectType::compressor, { { 0, -40.0f }, { 5, 0.0f } }));

    // The first 480 frames, 10 ms at 48 kHz, are left out while the mix settles; after that the
    // match must be exact.
    for (int i = 480; i < input.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << "frame " << i;

    // Below threshold the wet part is the input times the make-up, which glides over 10 ms.
    compressor.reset();
    auto quiet = constantLevel (2, 960, -50.0f, -50.0f);
    test::renderInBlocks (compressor, quiet, valuesWith (EffectType::compressor, { { 4, 6.0f } }));
    EXPECT_NEAR (test::gainToDb (std::abs (quiet.getSample (0, 959))), -44.0, 0.01);
    // Frame 240 is halfway through the glide. 6 dB is a gain of 1.9953, so a linear glide from 1
    // has reached 1.4977, about 3.5 dB up; a glide in decibels would give 3 dB and fail.
    EXPECT_NEAR (test::gainToDb (std::abs (quiet.getSample (0, 240))), -50.0 + test::gainToDb (1.0 + 0.5 * 0.9953),
                 0.02);
}
} // namespace
} // namespace velmora::fx

#include "fx/reverb/ReverbFxProcessor.h"

#include "tests/fx/FxRenderFixture.h"

#include <gtest/gtest.h>

namespace velmora::fx
{
namespace
{
using halvane::dsp::ReverbDsp;
using test::valuesWith;

constexpr double sampleRate = 48000.0;

FxParameterValues wetOnly (float predelayMs, float timeSeconds = 3.3f)
{
    return valuesWith (EffectType::reverb, { { 0, predelayMs }, { 1, timeSeconds }, { 4, 0.0f }, { 5, 100.0f } });
}

// After prepare the network lines glide from their base lengths to the scaled ones (a time constant of
// 1000 samples); a second of silence first lets them settle, so responses differ only by what is set.
juce::AudioBuffer<float> impulseResponse (const FxParameterValues& params, int numFrames, double rate = sampleRate)
{
    ReverbFxProcessor reverb;
    reverb.prepare (rate, 512, 2);
    juce::AudioBuffer<float> silence (2, (int) rate);
    silence.clear();
    test::renderInBlocks (reverb, silence, params);
    auto buffer = test::makeImpulse (2, numFrames);
    test::renderInBlocks (reverb, buffer, params);
    return buffer;
}

TEST (ReverbFxProcessor, LoopGainSetsSixtyDecibelsInTheDecayTime)
{
    struct Case
    {
        float seconds, gain;
    };

    for (const auto& c : { Case{ 12.0f, 0.9534f }, Case{ 3.3f, 0.8408f }, Case{ 0.1f, 0.0033f }, Case{ 0.05f, 0.0033f },
                           Case{ 1000.0f, 0.9534f } })
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_NEAR (ReverbDsp::loopGain (c.seconds), c.gain, 0.00015f);
        EXPECT_LE (ReverbDsp::loopGain (c.seconds), 0.9995f);
    }
}

// Schroeder's backward integration of the squared impulse response, fitted from -5 to -25 dB and
// extrapolated to 60 dB.
double measuredRt60Seconds (const juce::AudioBuffer<float>& response)
{
    const auto* samples = response.getReadPointer (0);
    const auto numFrames = response.getNumSamples();
    std::vector<double> energy ((size_t) numFrames + 1, 0.0);

    for (int i = numFrames - 1; i >= 0; --i)
        energy[(size_t) i] = energy[(size_t) i + 1] + (double) samples[i] * samples[i];

    const auto frameAt = [&] (double db)
    {
        for (int i = 0; i < numFrames; ++i)
            if (10.0 * std::log10 (energy[(size_t) i] / energy[0]) <= db)
                return i;

        return numFrames;
    };

    return (frameAt (-25.0) - frameAt (-5.0)) / sampleRate * 3.0;
}

// The loop gain assumes the network lines' mean length of 82.85 ms. The loop allpasses add their own
// ringing to each trip round the loop, which matters most for short tails: measured, 0.5 s lasts about
// 1.7 times as long, 1.5 s about 1.3 times and 4 s about as long as set.
TEST (ReverbFxProcessor, TailDecaysInAboutTheSetTime)
{
    double previous = 0.0;

    for (float seconds : { 0.5f, 1.5f, 4.0f })
    {
        SCOPED_TRACE (seconds);
        auto params = wetOnly (0.0f, seconds);
        params[2] = 0.0f; // least damping
        const auto rt60 = measuredRt60Seconds (impulseResponse (params, (int) (sampleRate * seconds * 0.8) + 24000));
        EXPECT_GT (rt60, seconds * 0.9);
        EXPECT_LT (rt60, seconds * 1.9);
        EXPECT_GT (rt60, previous * 1.8);
        previous = rt60;
    }
}

TEST (ReverbFxProcessor, PredelayMovesTheWetOnset)
{
    constexpr int frames = 30000;
    const auto onset = [] (const juce::AudioBuffer<float>& buffer)
    { return test::firstFrameAbove (buffer.getReadPointer (0), buffer.getNumSamples(), 1.0e-6f); };

    const auto none = impulseResponse (wetOnly (0.0f), frames);
    const auto full = impulseResponse (wetOnly (500.0f), frames);
    const auto beyond = impulseResponse (wetOnly (600.0f), frames);
    const auto negative = impulseResponse (wetOnly (-20.0f), frames);

    ASSERT_GT (onset (none), 0);
    EXPECT_EQ (onset (full) - onset (none), 24000);
    EXPECT_EQ (onset (beyond), onset (full));
    EXPECT_EQ (onset (negative), onset (none));
}

TEST (ReverbFxProcessor, MixSetsTheDryAndWetParts)
{
    ReverbFxProcessor reverb;
    reverb.prepare (sampleRate, 512, 2);
    const auto input = test::makeNoise (2, 9600, 61);
    auto dry = input;
    test::renderInBlocks (reverb, dry, valuesWith (EffectType::reverb, { { 5, 0.0f } }));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (dry.getSample (c, i), input.getSample (c, i));

    // Fully wet, nothing comes out before the predelay; silence in gives silence out.
    reverb.reset();
    auto wet = test::makeImpulse (2, 4800);
    test::renderInBlocks (reverb, wet, wetOnly (50.0f));
    EXPECT_EQ (wet.getMagnitude (0, 0, 2400), 0.0f);
    EXPECT_GT (wet.getMagnitude (0, 2400, 2400), 1.0e-3f);

    reverb.reset();
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    test::renderInBlocks (reverb, silence, valuesWith (EffectType::reverb, {}));
    EXPECT_EQ (silence.getMagnitude (0, 4800), 0.0f);
}

TEST (ReverbFxProcessor, MonoBufferRunsBothChainsFromChannelZero)
{
    const auto input = test::makeNoise (1, 9600, 63);
    auto stereo = test::bothSidesOf (input);
    const auto params = valuesWith (EffectType::reverb, { { 0, 5.0f } });

    ReverbFxProcessor mono, both;
    mono.prepare (sampleRate, 512, 2);
    both.prepare (sampleRate, 512, 2);
    auto monoBuffer = input;
    test::renderInBlocks (mono, monoBuffer, params);
    test::renderInBlocks (both, stereo, params);

    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (monoBuffer.getSample (0, i), stereo.getSample (0, i));
}

TEST (ReverbFxProcessor, RateBelowFourCountsAsFortyFourPointOneKilohertz)
{
    for (double rate : { 0.0, 3.0, std::numeric_limits<double>::quiet_NaN() })
    {
        ReverbFxProcessor reverb;
        reverb.prepare (rate, 512, 2);
        EXPECT_EQ (reverb.getDsp().getSampleRate(), 44100.0);
    }
}
} // namespace
} // namespace velmora::fx

#include "fx/eq/EqDsp.h"
#include "fx/eq/EqFxProcessor.h"

#include "tests/fx/FxRenderFixture.h"

#include <gtest/gtest.h>

#include <complex>

namespace velmora::fx
{
namespace
{
using morvik::dsp::EqDsp;
using test::valuesWith;

constexpr double sampleRate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;

enum class Shape
{
    lowShelf,
    peak,
    highShelf
};

// The audio-EQ cookbook response, in double: the reference the filters are held to.
double cookbookDb (Shape shape, double f0, double gainDb, double q, double hz, double rate = sampleRate)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto w0 = 2.0 * pi * f0 / rate;
    const auto c = std::cos (w0), s = std::sin (w0);
    double b0, b1, b2, a0, a1, a2;

    if (shape == Shape::peak)
    {
        const auto alpha = s / (2.0 * q);
        b0 = 1 + alpha * a, b1 = -2 * c, b2 = 1 - alpha * a, a0 = 1 + alpha / a, a1 = -2 * c, a2 = 1 - alpha / a;
    }
    else
    {
        const auto beta = s * std::sqrt (a) / q;
        const auto sign = shape == Shape::lowShelf ? 1.0 : -1.0;
        b0 = a * ((a + 1) - sign * (a - 1) * c + beta);
        b1 = sign * 2 * a * ((a - 1) - sign * (a + 1) * c);
        b2 = a * ((a + 1) - sign * (a - 1) * c - beta);
        a0 = (a + 1) + sign * (a - 1) * c + beta;
        a1 = -sign * 2 * ((a - 1) + sign * (a + 1) * c);
        a2 = (a + 1) + sign * (a - 1) * c - beta;
    }

    const auto z = std::polar (1.0, -2.0 * pi * hz / rate);
    return 20.0 * std::log10 (std::abs ((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z)));
}

// The measured response of a channel's impulse response at one frequency (its Fourier sum).
double responseDb (const juce::AudioBuffer<float>& impulseResponse, double hz, int channel = 0)
{
    std::complex<double> sum;

    for (int n = 0; n < impulseResponse.getNumSamples(); ++n)
        sum += (double) impulseResponse.getSample (channel, n) * std::polar (1.0, -2.0 * pi * hz * n / sampleRate);

    return 20.0 * std::log10 (std::abs (sum));
}

juce::AudioBuffer<float> impulseResponse (EqDsp& eq, const EqDsp::Params& params, int numFrames = 16384)
{
    auto buffer = test::makeImpulse (2, numFrames);

    for (int start = 0; start < numFrames; start += 512)
    {
        float* channels[2]{ buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
        juce::AudioBuffer<float> block (channels, 2, std::min (512, numFrames - start));
        eq.process (block, 2, 2, params);
    }

    return buffer;
}

EqDsp::Params allBandsOff()
{
    EqDsp::Params params;
    params.bandEnabled.fill (false);
    return params;
}

std::unique_ptr<EqDsp> preparedEq (double rate = sampleRate)
{
    auto eq = std::make_unique<EqDsp> (11);
    eq->prepare (rate, 512, 2);
    eq->stopAnalyzer();
    eq->setFrameReadyFlags (nullptr, nullptr);
    eq->reset();
    return eq;
}

// Each band type through the effect's own mapping, including its clamps, against the formula.
TEST (EqFxProcessor, BandResponsesFollowTheCookbookShapes)
{
    struct Case
    {
        const char* name;
        int band;
        float hz, gainDb, q;
        Shape shape;
        double expectedHz, expectedGainDb, expectedQ;
    };

    const Case cases[]{
        { "low shelf", 0, 200.0f, 9.0f, 0.7f, Shape::lowShelf, 200.0, 9.0, 0.7 },
        { "peak", 2, 1000.0f, -12.0f, 2.0f, Shape::peak, 1000.0, -12.0, 2.0 },
        { "high shelf", 5, 6000.0f, 6.0f, 0.63f, Shape::highShelf, 6000.0, 6.0, 0.63 },
        { "10 Hz is 20 Hz", 1, 10.0f, 12.0f, 0.5f, Shape::peak, 20.0, 12.0, 0.5 },
        { "25 kHz is 20 kHz", 4, 25000.0f, -6.0f, 1.0f, Shape::peak, 20000.0, -6.0, 1.0 },
        { "Q 12 is 10, 40 dB is 24", 3, 2000.0f, 40.0f, 12.0f, Shape::peak, 2000.0, 24.0, 10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto params = valuesWith (EffectType::eq, {});

        for (int band = 0; band < 6; ++band)
            params[(size_t) (4 * band)] = band == c.band ? 1.0f : 0.0f;

        params[(size_t) (4 * c.band + 1)] = c.hz;
        params[(size_t) (4 * c.band + 2)] = c.gainDb;
        params[(size_t) (4 * c.band + 3)] = c.q;

        EqFxProcessor eq;
        eq.prepare (sampleRate, 512, 2);
        auto buffer = test::makeImpulse (2, 16384);
        test::renderInBlocks (eq, buffer, params);

        for (double ratio : { 0.25, 0.5, 1.0, 2.0, 4.0 })
        {
            const auto hz = std::min (c.expectedHz * ratio, 23000.0);
            SCOPED_TRACE (hz);
            const auto expected = cookbookDb (c.shape, c.expectedHz, c.expectedGainDb, c.expectedQ, hz);
            EXPECT_NEAR (responseDb (buffer, hz, 0), expected, 0.1);
            EXPECT_NEAR (responseDb (buffer, hz, 1), expected, 0.1);
        }
    }
}

TEST (EqDsp, DesignIsClampedToTheRateAndRanges)
{
    auto eq = preparedEq();
    auto params = allBandsOff();
    params.bandEnabled[2] = true;
    params.frequencyHz[2] = 30000.0f; // above 0.49 x 48000
    params.gainDb[2] = 6.0f;
    params.q[2] = 0.05f;
    const auto response = impulseResponse (*eq, params);

    for (double hz : { 5000.0, 12000.0, 20000.0, 23000.0 })
        EXPECT_NEAR (responseDb (response, hz), cookbookDb (Shape::peak, 23520.0, 6.0, 0.2, hz), 0.1) << hz;
}

TEST (EqFxProcessor, DefaultsPassAudioThroughUnchanged)
{
    EqFxProcessor eq;
    eq.prepare (sampleRate, 512, 2);
    const auto input = test::makeNoise (2, 4096, 51);
    auto buffer = input;
    test::renderInBlocks (eq, buffer, getDefaultParameterValues (EffectType::eq));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

TEST (EqFxProcessor, BandSwitchesOnAtOneHalf)
{
    for (const auto& [onValue, isOn] : { std::pair{ 0.49f, false }, std::pair{ 0.5f, true } })
    {
        SCOPED_TRACE (onValue);
        EqFxProcessor eq;
        eq.prepare (sampleRate, 512, 2);
        auto buffer = test::makeSine (2, 4800, 1000.0, sampleRate, 0.1f);
        test::renderInBlocks (eq, buffer,
                              valuesWith (EffectType::eq, { { 12, onValue }, { 13, 1000.0f }, { 14, 12.0f } }));
        const auto gainDb =
            test::gainToDb (test::rms (buffer.getReadPointer (0, 2400), 2400) / (0.1 / std::sqrt (2.0)));
        EXPECT_NEAR (gainDb, isOn ? 12.0 : 0.0, 0.05);
    }
}

// Cut slopes 0 to 3 are all 3 dB down at the requested corner (the steeper ones by moving their
// sections' corner) and fall ever faster beyond it (6, 12, 24 and 48 dB per octave far out; two octaves
// out the cascades' soft knees have not reached their full rate yet).
TEST (EqDsp, CutSlopesMeetTheirCornerAndFallAtTheirRate)
{
    struct Case
    {
        int slope;
        double twoOctavesOutDb; // at most this far down, two octaves outside the corner
    };

    for (const auto& c : { Case{ 0, -11.0 }, Case{ 1, -23.0 }, Case{ 2, -38.0 }, Case{ 3, -65.0 } })
    {
        for (bool isLowCut : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "slope " << c.slope << (isLowCut ? " low cut" : " high cut"));
            auto eq = preparedEq();
            auto params = allBandsOff();
            params.lowCutEnabled = isLowCut;
            params.highCutEnabled = ! isLowCut;
            params.lowCutHz = 1000.0f;
            params.highCutHz = 1000.0f;
            params.lowCutSlope = c.slope;
            params.highCutSlope = c.slope;
            const auto response = impulseResponse (*eq, params, 32768);

            EXPECT_NEAR (responseDb (response, 1000.0), -3.0, 0.1);
            EXPECT_LT (responseDb (response, isLowCut ? 250.0 : 4000.0), c.twoOctavesOutDb);
            EXPECT_NEAR (responseDb (response, isLowCut ? 12000.0 : 80.0), 0.0, 0.1);
        }
    }
}

TEST (EqDsp, ProcessBeforePrepareLeavesTheBufferAlone)
{
    EqDsp eq (11);
    const auto input = test::makeNoise (2, 256, 53);
    auto buffer = input;
    auto params = allBandsOff();
    params.bandEnabled[0] = true;
    params.gainDb[0] = 12.0f;
    eq.process (buffer, 2, 2, params);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
}

// After reset the output gain ramps linearly from unity to its target over 10 ms, block by block.
TEST (EqDsp, OutputGainRampsOverTenMillisecondsAfterReset)
{
    auto eq = preparedEq();
    auto params = allBandsOff();
    params.outputGainDb = -24.0f;
    juce::AudioBuffer<float> buffer (2, 960);
    buffer.clear();

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 960);

    for (int start = 0; start < 960; start += 32)
    {
        float* channels[2]{ buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
        juce::AudioBuffer<float> block (channels, 2, 32);
        eq->process (block, 2, 2, params);
    }

    const auto target = std::pow (10.0, -24.0 / 20.0);

    for (int n : { 0, 100, 240, 479, 480, 700, 959 })
    {
        const auto expected = n < 480 ? 1.0 + (target - 1.0) * n / 480.0 : target;
        EXPECT_NEAR (buffer.getSample (0, n), expected, 1.0e-4) << n;
        EXPECT_NEAR (buffer.getSample (1, n), expected, 1.0e-4) << n;
    }
}

// A frequency or gain change glides linearly (in Hz, in dB) over 20 ms; a band switched off passes audio
// from the next block on, once its two state values have run out.
TEST (EqDsp, ChangesGlideAndSwitchesActAtTheNextBlock)
{
    struct Case
    {
        const char* name;
        float fromHz, toHz, fromDb, toDb, halfwayHz, halfwayDb;
    };

    const Case cases[]{ { "frequency", 100.0f, 1000.0f, 12.0f, 12.0f, 550.0f, 12.0f },
                        { "gain", 1000.0f, 1000.0f, 0.0f, 12.0f, 1000.0f, 6.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto eq = preparedEq();
        auto params = allBandsOff();
        params.bandEnabled[2] = true;
        params.frequencyHz[2] = c.fromHz;
        params.gainDb[2] = c.fromDb;
        params.q[2] = 1.0f;
        auto noise = test::makeNoise (2, 512, 55);
        eq->process (noise, 2, 2, params);

        params.frequencyHz[2] = c.toHz;
        params.gainDb[2] = c.toDb;
        auto half = test::makeNoise (2, 480, 56); // 10 ms: 15 chunks into the 960-sample glide
        eq->process (half, 2, 2, params);

        const auto expected = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
            sampleRate, c.halfwayHz, 1.0f, std::pow (10.0f, c.halfwayDb / 20.0f));
        const auto actual = eq->getBandCoefficients (2);

        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (actual[(size_t) i], expected[(size_t) i] / expected[3], 1.0e-5f) << i;

        params.bandEnabled[2] = false;
        const auto input = test::makeNoise (2, 64, 57);
        auto buffer = input;
        eq->process (buffer, 2, 2, params);
        EXPECT_NE (buffer.getSample (0, 0), input.getSample (0, 0));

        for (int i = 2; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << i;
    }
}
} // namespace
} // namespace velmora::fx

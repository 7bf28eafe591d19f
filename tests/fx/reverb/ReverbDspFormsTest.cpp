#include "fx/reverb/ReverbDsp.h"

#include "tests/fx/FxRenderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace halvane::dsp
{
namespace
{
using Values = std::array<float, 6>; // predelay ms, time s, damping, diffusion, modulation, mix percent

constexpr Values defaults{ 20.0f, 3.3f, 0.5f, 0.7f, 0.3f, 35.0f };

/** What a case plays: sound, then silence long enough to compare the tail. */
enum class Signal
{
    impulse,
    noise,
    noiseWithNonFinite, // noise with NaN and infinities scattered through it
};

struct Case
{
    const char* name;
    double rate;
    int channels;
    int blockLength; // 0: lengths from 1 to 600 frames, changing every block
    Signal signal;
    bool valuesChangeEachBlock;
    Values values = defaults;
    double soundSeconds = 1.5, tailSeconds = 2.0;
};

juce::AudioBuffer<float> makeInput (const Case& c)
{
    const auto soundFrames = (int) (c.soundSeconds * c.rate);
    const auto frames = soundFrames + (int) (c.tailSeconds * c.rate);
    juce::AudioBuffer<float> buffer (c.channels, frames);
    buffer.clear();

    if (c.signal == Signal::impulse)
    {
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.setSample (ch, 3, 1.0f);

        return buffer;
    }

    const auto noise = velmora::fx::test::makeNoise (c.channels, soundFrames, 71, 0.8f);

    for (int ch = 0; ch < c.channels; ++ch)
        buffer.copyFrom (ch, 0, noise, ch, 0, soundFrames);

    if (c.signal == Signal::noiseWithNonFinite)
    {
        constexpr auto inf = std::numeric_limits<float>::infinity();
        const float odd[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf };

        for (int i = 0; i < soundFrames; i += 997)
            buffer.setSample (i % (2 * 997) == 0 ? 0 : c.channels - 1, i, odd[(size_t) (i / 997) % 3]);
    }

    return buffer;
}

/** A parameter set that differs from the last in every value, for the cases that change them each block. */
Values valuesForBlock (const Values& base, int block)
{
    static constexpr Values other{ 500.0f, 12.0f, 0.0f, 1.0f, 1.0f, 100.0f };
    static constexpr Values third{ 0.0f, 0.1f, 1.0f, 0.0f, 0.0f, 0.0f };
    return block % 3 == 0 ? base : block % 3 == 1 ? other : third;
}

std::unique_ptr<ReverbDsp> makeReverb (double rate, ReverbDsp::Form form)
{
    auto reverb = std::make_unique<ReverbDsp>();
    reverb->prepare (rate, 4096);
    reverb->limitForm (form);
    EXPECT_EQ (reverb->getForm(), form);
    return reverb;
}

/** The input through the reverb, block by block, as the case says. */
juce::AudioBuffer<float> render (const Case& c, ReverbDsp& reverb, const juce::AudioBuffer<float>& input)
{
    auto output = input;
    juce::Random lengths (5);

    for (int start = 0, block = 0; start < output.getNumSamples(); ++block)
    {
        const auto wanted = c.blockLength > 0 ? c.blockLength : 1 + lengths.nextInt (600);
        const auto length = std::min (wanted, output.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        const auto values = c.valuesChangeEachBlock ? valuesForBlock (c.values, block) : c.values;
        reverb.process (view, values);
        start += length;
    }

    return output;
}

/** The largest difference between the two renders over frames from .. to, against the reference's peak
    there. */
double largestRelativeDifference (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& other,
                                  int from, int to)
{
    double peak = 0.0, largest = 0.0;

    for (int ch = 0; ch < reference.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
        {
            const auto a = (double) reference.getSample (ch, i), b = (double) other.getSample (ch, i);

            if (! std::isfinite (a) || ! std::isfinite (b))
                return std::numeric_limits<double>::infinity();

            peak = std::max (peak, std::abs (a));
            largest = std::max (largest, std::abs (a - b));
        }

    return peak > 0.0 ? largest / peak : largest;
}

// The AVX2 form against the plain one on the same input: through the sound and, separately, through the
// tail after it (against the tail's own peak, so that a fault in the quiet decay shows).
TEST (ReverbDspForms, VectorFormPlaysThePlainFormsSamples)
{
    if (ReverbDsp::widestForm() < ReverbDsp::Form::avx2)
        GTEST_SKIP() << "this processor has no AVX2";

    const Values longTail{ 0.0f, 12.0f, 0.0f, 1.0f, 1.0f, 100.0f };
    const Values longestPredelay{ 500.0f, 2.0f, 0.3f, 0.4f, 0.6f, 80.0f };
    const Values eightSamples{ 0.15f, 2.0f, 0.3f, 0.4f, 0.6f, 80.0f };

    const Case cases[]{
        { "impulse, 512-frame blocks", 48000.0, 2, 512, Signal::impulse, false },
        { "noise, 1-frame blocks", 48000.0, 2, 1, Signal::noise, false, defaults, 0.3, 0.4 },
        { "noise, 7-frame blocks", 44100.0, 2, 7, Signal::noise, false },
        { "noise, 64-frame blocks, values change each block", 48000.0, 2, 64, Signal::noise, true },
        { "noise, 4096-frame blocks", 96000.0, 2, 4096, Signal::noise, false },
        { "noise, changing block lengths and values", 48000.0, 2, 0, Signal::noise, true },
        { "mono buffer", 48000.0, 1, 512, Signal::noise, false },
        { "non-finite samples in the input", 48000.0, 2, 333, Signal::noiseWithNonFinite, false },
        { "longest decay, full diffusion and modulation", 48000.0, 2, 512, Signal::impulse, false, longTail, 0.5, 4.0 },
        { "no predelay, 3-frame blocks", 48000.0, 2, 3, Signal::noise, false, longTail, 0.4, 0.4 },
        // A predelay read 8.2 samples back: the longest the vector form writes eight samples before reading.
        { "predelay of eight samples", 48000.0, 2, 64, Signal::noise, false, eightSamples, 0.3, 0.3 },
        // The predelay's line read right behind its write, where its whole length is used.
        { "longest predelay at a high rate", 960000.0, 2, 4096, Signal::noise, false, longestPredelay, 0.5, 0.2 },
        // Diffusers shorter than a vector, network lines a few dozen samples long: short runs.
        { "low rate", 1000.0, 2, 512, Signal::noise, true, defaults, 20.0, 20.0 },
        // Lines too short for the vector form's runs: it hands the block to the plain form.
        { "rate of 4 Hz", 4.0, 2, 5, Signal::noise, false, defaults, 500.0, 500.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = makeInput (c);
        const auto plain = render (c, *makeReverb (c.rate, ReverbDsp::Form::plain), input);
        const auto vector = render (c, *makeReverb (c.rate, ReverbDsp::Form::avx2), input);
        const auto soundFrames = (int) (c.soundSeconds * c.rate);
        EXPECT_LE (largestRelativeDifference (plain, vector, 0, soundFrames), 1.0e-6);
        EXPECT_LE (largestRelativeDifference (plain, vector, soundFrames, input.getNumSamples()), 1.0e-6);
        EXPECT_GT (plain.getMagnitude (0, soundFrames, input.getNumSamples() - soundFrames), 0.0f);
    }
}

// The spectrum analyser hears the wet signal: the same from both forms, the vector form handing it over
// eight frames at a time.
TEST (ReverbDspForms, VectorFormFeedsTheAnalyserTheSameWetSignal)
{
    if (ReverbDsp::widestForm() < ReverbDsp::Form::avx2)
        GTEST_SKIP() << "this processor has no AVX2";

    const Case c{ "analyser", 48000.0, 2, 7, Signal::noise, false, defaults, 0.125, 0.0 };
    const auto input = makeInput (c);
    std::vector<float> frames[2];

    for (const auto form : { ReverbDsp::Form::plain, ReverbDsp::Form::avx2 })
    {
        auto reverb = makeReverb (c.rate, form);
        reverb->getAnalyzer().setEnabled (true);
        render (c, *reverb, input);
        ASSERT_TRUE (reverb->getAnalyzer().analyseOnce());
        reverb->getAnalyzer().getMailbox().copyFrame (frames[form == ReverbDsp::Form::avx2 ? 1 : 0]);
    }

    ASSERT_EQ (frames[0].size(), frames[1].size());
    const auto peak = *std::max_element (frames[0].begin(), frames[0].end());
    ASSERT_GT (peak, 0.0f);

    for (size_t i = 0; i < frames[0].size(); ++i)
        ASSERT_NEAR (frames[0][i], frames[1][i], 1.0e-6f * peak) << "bin " << i;
}

TEST (ReverbDspForms, FormIsHeldToTheProcessorsWidest)
{
    ReverbDsp reverb;
    EXPECT_EQ (reverb.getForm(), ReverbDsp::widestForm());
    reverb.limitForm (ReverbDsp::Form::plain);
    EXPECT_EQ (reverb.getForm(), ReverbDsp::Form::plain);
    reverb.limitForm (ReverbDsp::Form::avx2);
    EXPECT_EQ (reverb.getForm(), ReverbDsp::widestForm());
}
} // namespace
} // namespace halvane::dsp

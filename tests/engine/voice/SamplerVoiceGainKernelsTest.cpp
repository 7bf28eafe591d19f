#include "engine/voice/SamplerVoiceWideKernels.h"

#include "tests/engine/voice/VectorKernelsScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace velmora::engine::voice_detail
{
namespace
{
// Lengths around the vector widths (4, 8 and 16) and the general path's chunk and pass.
constexpr int gainLengths[]{ 1, 7, 8, 15, 16, 17, 31, 100, 128, 333, 512 };
constexpr VectorKernels gainKernels[]{ VectorKernels::sse2, VectorKernels::avx, VectorKernels::avx2Fma,
                                       VectorKernels::avx512 };

bool gainSameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

/** Samples, levels and gains that change from sample to sample, of both signs and magnitudes that
    round differently. */
std::vector<float> gainWavy (int n, float scale, float phase)
{
    std::vector<float> values ((size_t) n);
    for (int j = 0; j < n; ++j)
        values[(size_t) j] = scale * std::sin (0.37f * (float) j + phase) + 0.01f * (float) (j % 5);
    return values;
}

// The 512-bit mix gives the 256-bit fused one's sums to the bit (the same multiply-add in every lane,
// the last samples under a mask) where that one takes groups of eight, and within a rounding past
// them. With every form, the two channels in one pass get what one channel at a time gets, and a
// settled level what the same level in every sample gets.
TEST (SamplerVoiceGainKernels, WideMixAddsAsTheFusedOneAndBothChannelsAsEachAlone)
{
    for (const auto n : gainLengths)
    {
        SCOPED_TRACE (testing::Message() << n << " samples");
        const auto left = gainWavy (n, 0.8f, 0.0f), right = gainWavy (n, 0.6f, 0.7f);
        const auto startLeft = gainWavy (n, 0.3f, 1.1f), startRight = gainWavy (n, 0.2f, 1.9f);
        const auto levels = gainWavy (n, 0.5f, 2.3f);
        const std::vector<float> settled ((size_t) n, 0.3711f);
        const auto gainLeft = 0.6180339f, gainRight = 0.4472136f, glide = 0.97f;

        // Each channel alone through addGainedSamples, both channels after each other.
        const auto alone = [&] (VectorKernels kernels, const std::vector<float>& levelArray)
        {
            const test::VectorKernelsScope scope (kernels);
            auto outLeft = startLeft, outRight = startRight;
            addGainedSamples (left.data(), gainLeft, levelArray.data(), glide, outLeft.data(), n);
            addGainedSamples (right.data(), gainRight, levelArray.data(), glide, outRight.data(), n);
            outLeft.insert (outLeft.end(), outRight.begin(), outRight.end());
            return outLeft;
        };
        const auto together = [&] (VectorKernels kernels, const float* levelArray, bool withRight)
        {
            const test::VectorKernelsScope scope (kernels);
            auto outLeft = startLeft, outRight = startRight;
            addGainedStereoSamples (left.data(), right.data(), gainLeft, gainRight, levelArray, 0.3711f, glide,
                                    outLeft.data(), withRight ? outRight.data() : nullptr, n);
            outLeft.insert (outLeft.end(), outRight.begin(), outRight.end());
            return outLeft;
        };
        const auto expectSame = [n] (const std::vector<float>& actual, const std::vector<float>& expected)
        {
            for (int j = 0; j < 2 * n; ++j)
                ASSERT_TRUE (gainSameBits (actual[(size_t) j], expected[(size_t) j])) << "sample " << j;
        };

        for (const auto kernels : gainKernels)
        {
            if (! test::processorTakes (kernels))
                continue;
            SCOPED_TRACE (testing::Message() << "kernels " << (int) kernels);
            expectSame (together (kernels, levels.data(), true), alone (kernels, levels));
            expectSame (together (kernels, nullptr, true), alone (kernels, settled));
            // Without a right output the right channel's output stays as it was.
            auto leftOnly = alone (kernels, levels);
            std::copy (startRight.begin(), startRight.end(), leftOnly.begin() + n);
            expectSame (together (kernels, levels.data(), false), leftOnly);
        }

        if (! test::processorTakes (VectorKernels::avx512))
            GTEST_SKIP() << "this processor has no AVX-512 (the other forms were tested)";
        const auto fused = alone (VectorKernels::avx2Fma, levels);
        const auto wide = alone (VectorKernels::avx512, levels);
        for (int j = 0; j < 2 * n; ++j)
            if (j % n < n / 8 * 8)
                ASSERT_TRUE (gainSameBits (wide[(size_t) j], fused[(size_t) j])) << "sample " << j;
            else
                ASSERT_NEAR (wide[(size_t) j], fused[(size_t) j], 1.0e-6f) << "sample " << j;
    }
}

// Gaining a channel and adding it to the output in one pass gives, with every form, what the
// separate passes gave: each sample times its gain, level and glide gain left to right, then added.
// Every factor per sample or fixed, the gained samples kept for the sends or not, no output.
TEST (SamplerVoiceGainKernels, GainAndAddGivesTheSeparatePassesToTheBit)
{
    struct Case
    {
        const char* name;
        bool perSampleGains, perSampleLevels, perSampleGlide, keep, hasOutput;
    };
    const Case cases[]{
        { "fixed gains, levels per sample, for the sends", false, true, false, true, true },
        { "fixed gains and level, for the sends", false, false, false, true, true },
        { "gains changing", true, true, false, false, true },
        { "gains changing at a settled level", true, false, false, false, true },
        { "a glide's gains", false, true, true, false, true },
        { "everything per sample, for the sends", true, true, true, true, true },
        { "no output channel, for the sends", false, true, false, true, false },
    };

    for (const auto& c : cases)
        for (const auto n : gainLengths)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", " << n << " samples");
            const auto in = gainWavy (n, 0.8f, 0.0f), start = gainWavy (n, 0.3f, 1.1f);
            const auto gains = gainWavy (n, 0.9f, 0.4f), levels = gainWavy (n, 0.5f, 2.3f), glides = gainWavy (n, 0.7f, 3.1f);
            ChannelGains g;
            g.gains = c.perSampleGains ? gains.data() : nullptr;
            g.levels = c.perSampleLevels ? levels.data() : nullptr;
            g.glideGains = c.perSampleGlide ? glides.data() : nullptr;
            g.gain = 0.6180339f;
            g.level = 0.4142135f;
            g.glideGain = 0.97f;

            auto expectedSamples = in, expectedOut = start;
            for (int j = 0; j < n; ++j)
            {
                const auto k = (size_t) j;
                const auto value = in[k] * (c.perSampleGains ? gains[k] : g.gain) *
                                   (c.perSampleLevels ? levels[k] : g.level) *
                                   (c.perSampleGlide ? glides[k] : g.glideGain);
                if (c.keep)
                    expectedSamples[k] = value;
                expectedOut[k] += value;
            }

            for (const auto kernels : gainKernels)
            {
                if (! test::processorTakes (kernels))
                    continue;
                SCOPED_TRACE (testing::Message() << "kernels " << (int) kernels);
                const test::VectorKernelsScope scope (kernels);
                auto samples = in, out = start;
                gainAndAddSamples (samples.data(), g, c.hasOutput ? out.data() : nullptr, c.keep, n);
                for (int j = 0; j < n; ++j)
                {
                    const auto k = (size_t) j;
                    ASSERT_TRUE (gainSameBits (samples[k], expectedSamples[k])) << "sample " << j;
                    ASSERT_TRUE (gainSameBits (out[k], c.hasOutput ? expectedOut[k] : start[k])) << "output " << j;
                }
            }
        }
    if (! test::processorTakes (VectorKernels::avx512))
        GTEST_SKIP() << "this processor has no AVX-512 (the other forms were tested)";
}
} // namespace
} // namespace velmora::engine::voice_detail

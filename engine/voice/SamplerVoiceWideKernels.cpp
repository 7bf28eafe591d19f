#include "engine/voice/SamplerVoiceWideKernels.h"

#include "engine/voice/ProcessorFeatures.h"

namespace velmora::engine::voice_detail
{
namespace
{
/** The plain forms of the gain kernels, from sample `from` on: the operations the vector forms take
    lane by lane. A null levels array stands for level at every sample; a null second output for no
    second channel. */
void addGainedSamplesFrom (int from, const float* in, const float* in2, float gain, float gain2, const float* levels,
                           float level, float glideGain, float* out, float* out2, int n) noexcept
{
    for (int j = from; j < n; ++j)
    {
        const auto levelAt = levels != nullptr ? levels[j] : level;
        out[j] += in[j] * gain * levelAt * glideGain;
        if (out2 != nullptr)
            out2[j] += in2[j] * gain2 * levelAt * glideGain;
    }
}

/** The factors of gainAndAddSamples held in locals (a store through the samples could otherwise be
    one to the caller's struct and make each sample read them again), each one's array used only when
    its flag says so. */
template <bool Gains, bool Levels, bool Glides>
struct GainFactors
{
    const float *gains, *levels, *glideGains;
    float gain, level, glideGain;

    explicit GainFactors (const ChannelGains& g) noexcept
        : gains (g.gains), levels (g.levels), glideGains (g.glideGains), gain (g.gain), level (g.level),
          glideGain (g.glideGain)
    {
    }

    /** The gained sample j, the products left to right. */
    float of (float sample, int j) const noexcept
    {
        return sample * (Gains ? gains[j] : gain) * (Levels ? levels[j] : level) * (Glides ? glideGains[j] : glideGain);
    }
};

template <bool Gains, bool Levels, bool Glides>
void gainAndAddSamplesFrom (int from, float* samples, const ChannelGains& g, float* out, bool keep, int n) noexcept
{
    const GainFactors<Gains, Levels, Glides> f (g);
    for (int j = from; j < n; ++j)
    {
        const auto value = f.of (samples[j], j);
        if (keep)
            samples[j] = value;
        if (out != nullptr)
            out[j] += value;
    }
}

/** Calls Form<Gains, Levels, Glides>::run with the flags of g's arrays. */
template <template <bool, bool, bool> typename Form>
void withGainFlags (float* samples, const ChannelGains& g, float* out, bool keep, int n) noexcept
{
    using Run = void (*) (float*, const ChannelGains&, float*, bool, int) noexcept;
    static constexpr Run forms[]{ Form<false, false, false>::run, Form<false, false, true>::run,
                                  Form<false, true, false>::run,  Form<false, true, true>::run,
                                  Form<true, false, false>::run,  Form<true, false, true>::run,
                                  Form<true, true, false>::run,   Form<true, true, true>::run };
    const auto index = (g.gains != nullptr ? 4 : 0) + (g.levels != nullptr ? 2 : 0) + (g.glideGains != nullptr ? 1 : 0);
    forms[index](samples, g, out, keep, n);
}

/** The plain form, for the builds without the vector kernels. */
template <bool Gains, bool Levels, bool Glides>
struct GainAndAddPlain
{
    static void run (float* samples, const ChannelGains& g, float* out, bool keep, int n) noexcept
    {
        gainAndAddSamplesFrom<Gains, Levels, Glides> (0, samples, g, out, keep, n);
    }
};
} // namespace
} // namespace velmora::engine::voice_detail

#if VELMORA_VOICE_SSE2 && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>

#define VELMORA_TARGET_AVX512 __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw,fma")))

namespace velmora::engine::voice_detail
{
namespace
{
__attribute__ ((target ("avx"))) __m256 bothHalves (__m128 v) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (v), v, 1);
}

/** The kernels of interpolateConsecutive4 at eight frames from p, the linear one at fraction 0. */
struct WholeFrameKernel
{
    __m256 before, at, next, after;
    bool cubic;

    __attribute__ ((target ("avx"))) __m256 read (const float* p) const noexcept
    {
        if (cubic)
            return _mm256_add_ps (_mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (before, _mm256_loadu_ps (p - 1)),
                                                                _mm256_mul_ps (at, _mm256_loadu_ps (p))),
                                                  _mm256_mul_ps (next, _mm256_loadu_ps (p + 1))),
                                  _mm256_mul_ps (after, _mm256_loadu_ps (p + 2)));
        const auto p0 = _mm256_loadu_ps (p);
        return _mm256_add_ps (p0, _mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (p + 1), p0), _mm256_setzero_ps()));
    }
};

/** The channels and factors of the kernels that add gained samples to the output: the second channel
    only when Stereo, the levels array null for level at every sample. */
struct GainedChannels
{
    const float* in;
    const float* in2;
    float gain, gain2;
    const float* levels;
    float level, glideGain;
    float* out;
    float* out2;
};

/** Eight samples at a time; Levelled when c.levels is an array. */
template <bool Stereo, bool Levelled>
__attribute__ ((target ("avx"))) int addGainedSamples8 (const GainedChannels& c, int n) noexcept
{
    // The channels' pointers held here: the stores through the outputs could otherwise be the
    // struct's and make every group read them again.
    const auto *in = c.in, *in2 = c.in2, *levels = c.levels;
    auto *out = c.out, *out2 = c.out2;
    const auto g = _mm256_set1_ps (c.gain), g2 = _mm256_set1_ps (c.gain2), glide = _mm256_set1_ps (c.glideGain);
    const auto fixed = _mm256_set1_ps (c.level);
    auto j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const auto levelsAt = Levelled ? _mm256_loadu_ps (levels + j) : fixed;
        const auto value = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (in + j), g), levelsAt), glide);
        _mm256_storeu_ps (out + j, _mm256_add_ps (_mm256_loadu_ps (out + j), value));
        if constexpr (Stereo)
        {
            const auto value2 =
                _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (in2 + j), g2), levelsAt), glide);
            _mm256_storeu_ps (out2 + j, _mm256_add_ps (_mm256_loadu_ps (out2 + j), value2));
        }
    }
    return j;
}

/** addGainedSamples8 with the gained sample added to the output in one multiply-add. */
template <bool Stereo, bool Levelled>
__attribute__ ((target ("avx2,fma"))) int addGainedSamplesFused8 (const GainedChannels& c, int n) noexcept
{
    // Held here, as in addGainedSamples8.
    const auto *in = c.in, *in2 = c.in2, *levels = c.levels;
    auto *out = c.out, *out2 = c.out2;
    const auto g = _mm256_set1_ps (c.gain), g2 = _mm256_set1_ps (c.gain2), glide = _mm256_set1_ps (c.glideGain);
    const auto fixed = _mm256_set1_ps (c.level);
    auto j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const auto levelsAt = Levelled ? _mm256_loadu_ps (levels + j) : fixed;
        const auto levelled = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (in + j), g), levelsAt);
        _mm256_storeu_ps (out + j, _mm256_fmadd_ps (levelled, glide, _mm256_loadu_ps (out + j)));
        if constexpr (Stereo)
        {
            const auto levelled2 = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (in2 + j), g2), levelsAt);
            _mm256_storeu_ps (out2 + j, _mm256_fmadd_ps (levelled2, glide, _mm256_loadu_ps (out2 + j)));
        }
    }
    return j;
}

/** The lanes of the group of sixteen from sample j that lie below n: all of them but in the last. */
inline __mmask16 lanesFrom (int j, int n) noexcept
{
    return n - j >= 16 ? static_cast<__mmask16> (0xffff) : static_cast<__mmask16> ((1u << (n - j)) - 1u);
}

/** addGainedSamplesFused8 sixteen samples at a time, the last ones under a mask: every sample meets
    the same operations, so the results are the same to the bit (past the last multiple of eight, where
    the 256-bit form rounds the product and the sum apart, within a rounding). */
template <bool Stereo, bool Levelled>
VELMORA_TARGET_AVX512 void addGainedSamplesWide (const GainedChannels& c, int n) noexcept
{
    // Held here, as in addGainedSamples8.
    const auto *in = c.in, *in2 = c.in2, *levels = c.levels;
    auto *out = c.out, *out2 = c.out2;
    const auto g = _mm512_set1_ps (c.gain), g2 = _mm512_set1_ps (c.gain2), glide = _mm512_set1_ps (c.glideGain);
    const auto fixed = _mm512_set1_ps (c.level);
    for (int j = 0; j < n; j += 16)
    {
        const auto lanes = lanesFrom (j, n);
        const auto levelsAt = Levelled ? _mm512_maskz_loadu_ps (lanes, levels + j) : fixed;
        const auto levelled = _mm512_mul_ps (_mm512_mul_ps (_mm512_maskz_loadu_ps (lanes, in + j), g), levelsAt);
        _mm512_mask_storeu_ps (out + j, lanes,
                               _mm512_fmadd_ps (levelled, glide, _mm512_maskz_loadu_ps (lanes, out + j)));
        if constexpr (Stereo)
        {
            const auto levelled2 =
                _mm512_mul_ps (_mm512_mul_ps (_mm512_maskz_loadu_ps (lanes, in2 + j), g2), levelsAt);
            _mm512_mask_storeu_ps (out2 + j, lanes,
                                   _mm512_fmadd_ps (levelled2, glide, _mm512_maskz_loadu_ps (lanes, out2 + j)));
        }
    }
}

/** gainAndAddSamplesFrom four samples at a time, the same operations in each lane. */
template <bool Gains, bool Levels, bool Glides>
struct GainAndAdd4
{
    static void run (float* samples, const ChannelGains& g, float* out, bool keep, int n) noexcept
    {
        const GainFactors<Gains, Levels, Glides> f (g);
        const auto gain = _mm_set1_ps (f.gain), level = _mm_set1_ps (f.level), glideGain = _mm_set1_ps (f.glideGain);
        auto j = 0;
        for (; j + 4 <= n; j += 4)
        {
            const auto value = _mm_mul_ps (
                _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (samples + j), Gains ? _mm_loadu_ps (f.gains + j) : gain),
                            Levels ? _mm_loadu_ps (f.levels + j) : level),
                Glides ? _mm_loadu_ps (f.glideGains + j) : glideGain);
            if (keep)
                _mm_storeu_ps (samples + j, value);
            if (out != nullptr)
                _mm_storeu_ps (out + j, _mm_add_ps (_mm_loadu_ps (out + j), value));
        }
        gainAndAddSamplesFrom<Gains, Levels, Glides> (j, samples, g, out, keep, n);
    }
};

/** gainAndAddSamplesFrom eight samples at a time, the same operations in each lane. */
template <bool Gains, bool Levels, bool Glides>
struct GainAndAdd8
{
    __attribute__ ((target ("avx"))) static void run (float* samples, const ChannelGains& g, float* out, bool keep,
                                                      int n) noexcept
    {
        const GainFactors<Gains, Levels, Glides> f (g);
        const auto gain = _mm256_set1_ps (f.gain), level = _mm256_set1_ps (f.level);
        const auto glideGain = _mm256_set1_ps (f.glideGain);
        auto j = 0;
        for (; j + 8 <= n; j += 8)
        {
            const auto value = _mm256_mul_ps (
                _mm256_mul_ps (
                    _mm256_mul_ps (_mm256_loadu_ps (samples + j), Gains ? _mm256_loadu_ps (f.gains + j) : gain),
                    Levels ? _mm256_loadu_ps (f.levels + j) : level),
                Glides ? _mm256_loadu_ps (f.glideGains + j) : glideGain);
            if (keep)
                _mm256_storeu_ps (samples + j, value);
            if (out != nullptr)
                _mm256_storeu_ps (out + j, _mm256_add_ps (_mm256_loadu_ps (out + j), value));
        }
        gainAndAddSamplesFrom<Gains, Levels, Glides> (j, samples, g, out, keep, n);
    }
};

/** gainAndAddSamplesFrom sixteen samples at a time, the last ones under a mask. */
template <bool Gains, bool Levels, bool Glides>
struct GainAndAddWide
{
    VELMORA_TARGET_AVX512 static void run (float* samples, const ChannelGains& g, float* out, bool keep,
                                           int n) noexcept
    {
        const GainFactors<Gains, Levels, Glides> f (g);
        const auto gain = _mm512_set1_ps (f.gain), level = _mm512_set1_ps (f.level);
        const auto glideGain = _mm512_set1_ps (f.glideGain);
        for (int j = 0; j < n; j += 16)
        {
            const auto lanes = lanesFrom (j, n);
            auto value = _mm512_mul_ps (
                _mm512_mul_ps (_mm512_mul_ps (_mm512_maskz_loadu_ps (lanes, samples + j),
                                              Gains ? _mm512_maskz_loadu_ps (lanes, f.gains + j) : gain),
                               Levels ? _mm512_maskz_loadu_ps (lanes, f.levels + j) : level),
                Glides ? _mm512_maskz_loadu_ps (lanes, f.glideGains + j) : glideGain);
            // The product is rounded before the sum, as the plain form rounds it: kept from being fused
            // into a multiply-add with the sum below.
            __asm__ ("" : "+v"(value));
            if (keep)
                _mm512_mask_storeu_ps (samples + j, lanes, value);
            if (out != nullptr)
                _mm512_mask_storeu_ps (out + j, lanes, _mm512_add_ps (_mm512_maskz_loadu_ps (lanes, out + j), value));
        }
    }
};

/** interpolateWholeFrames8 as the frames themselves: at fraction 0 both kernels weigh the frame at
    the position by 1 and its neighbours by 0, so for finite frames the result is the frame times
    volume (a zero may lose its sign). */
__attribute__ ((target ("avx2,fma"))) void copyWholeFrames8 (const float* l, const float* r, int first, int count,
                                                             float volume, float* left, float* right) noexcept
{
    const auto gain = _mm256_set1_ps (volume);
    for (int j = 0; j + 8 <= count; j += 8)
    {
        _mm256_storeu_ps (left + j, _mm256_mul_ps (_mm256_loadu_ps (l + first + j), gain));
        _mm256_storeu_ps (right + j, _mm256_mul_ps (_mm256_loadu_ps (r + first + j), gain));
    }
}

__attribute__ ((target ("avx"))) void interpolateWholeFramesUnfused8 (bool cubic, const float* l, const float* r,
                                                                      int first, int count, const CubicWeights4& w,
                                                                      float volume, float* left, float* right) noexcept
{
    const WholeFrameKernel kernel{ bothHalves (w.before), bothHalves (w.at), bothHalves (w.next), bothHalves (w.after),
                                   cubic };
    const auto gain = _mm256_set1_ps (volume);
    const auto scaled = volume != 1.0f;

    for (int j = 0; j + 8 <= count; j += 8)
    {
        auto valueLeft = kernel.read (l + first + j);
        auto valueRight = kernel.read (r + first + j);
        if (scaled)
        {
            valueLeft = _mm256_mul_ps (valueLeft, gain);
            valueRight = _mm256_mul_ps (valueRight, gain);
        }
        _mm256_storeu_ps (left + j, valueLeft);
        _mm256_storeu_ps (right + j, valueRight);
    }
}
} // namespace

namespace
{
template <bool Stereo, bool Levelled>
void addGainedSamplesAnyForm (const GainedChannels& c, int n) noexcept
{
    if (vectorKernelsUseAvx512())
    {
        addGainedSamplesWide<Stereo, Levelled> (c, n);
        return;
    }
    const auto done = vectorKernelsUseFma() ? addGainedSamplesFused8<Stereo, Levelled> (c, n)
                      : processorHasAvx()     ? addGainedSamples8<Stereo, Levelled> (c, n)
                                              : 0;
    addGainedSamplesFrom (done, c.in, c.in2, c.gain, c.gain2, c.levels, c.level, c.glideGain, c.out, c.out2, n);
}
} // namespace

void addGainedSamples (const float* in, float gain, const float* levels, float glideGain, float* out, int n) noexcept
{
    addGainedSamplesAnyForm<false, true> ({ in, nullptr, gain, 0.0f, levels, 0.0f, glideGain, out, nullptr }, n);
}

void addGainedStereoSamples (const float* left, const float* right, float gainLeft, float gainRight,
                             const float* levels, float level, float glideGain, float* outLeft, float* outRight,
                             int n) noexcept
{
    const GainedChannels c{ left, right, gainLeft, gainRight, levels, level, glideGain, outLeft, outRight };
    if (outRight != nullptr)
        levels != nullptr ? addGainedSamplesAnyForm<true, true> (c, n) : addGainedSamplesAnyForm<true, false> (c, n);
    else
        levels != nullptr ? addGainedSamplesAnyForm<false, true> (c, n) : addGainedSamplesAnyForm<false, false> (c, n);
}

void gainAndAddSamples (float* samples, const ChannelGains& g, float* out, bool keep, int n) noexcept
{
    if (vectorKernelsUseAvx512())
        withGainFlags<GainAndAddWide> (samples, g, out, keep, n);
    else if (processorHasAvx())
        withGainFlags<GainAndAdd8> (samples, g, out, keep, n);
    else
        withGainFlags<GainAndAdd4> (samples, g, out, keep, n);
}

void interpolateWholeFrames8 (bool cubic, const float* l, const float* r, int first, int count, const CubicWeights4& w,
                              float volume, float* left, float* right) noexcept
{
    if (vectorKernelsUseFma())
        copyWholeFrames8 (l, r, first, count, volume, left, right);
    else
        interpolateWholeFramesUnfused8 (cubic, l, r, first, count, w, volume, left, right);
}
} // namespace velmora::engine::voice_detail
#else
namespace velmora::engine::voice_detail
{
void addGainedSamples (const float* in, float gain, const float* levels, float glideGain, float* out, int n) noexcept
{
    addGainedSamplesFrom (0, in, nullptr, gain, 0.0f, levels, 0.0f, glideGain, out, nullptr, n);
}

void addGainedStereoSamples (const float* left, const float* right, float gainLeft, float gainRight,
                             const float* levels, float level, float glideGain, float* outLeft, float* outRight,
                             int n) noexcept
{
    addGainedSamplesFrom (0, left, right, gainLeft, gainRight, levels, level, glideGain, outLeft, outRight, n);
}

void gainAndAddSamples (float* samples, const ChannelGains& g, float* out, bool keep, int n) noexcept
{
    withGainFlags<GainAndAddPlain> (samples, g, out, keep, n);
}

#if VELMORA_VOICE_SSE2
// Never taken without AVX; the four-frame kernel keeps the declaration whole.
void interpolateWholeFrames8 (bool cubic, const float* l, const float* r, int first, int count, const CubicWeights4& w,
                              float volume, float* left, float* right) noexcept
{
    const auto gain = _mm_set1_ps (volume);
    for (int j = 0; j < count; j += 4)
    {
        if (cubic)
            interpolateConsecutive4<SampleInterpolationMode::high, true> (l, r, first + j, _mm_setzero_ps(), w,
                                                                          left + j, right + j, gain);
        else
            interpolateConsecutive4<SampleInterpolationMode::normal, true> (l, r, first + j, _mm_setzero_ps(), w,
                                                                            left + j, right + j, gain);
    }
}
#endif
} // namespace velmora::engine::voice_detail
#endif

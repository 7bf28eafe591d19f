#include "engine/voice/SamplerVoiceWideKernels.h"

#include "engine/voice/ProcessorFeatures.h"

#if VELMORA_VOICE_SSE2 && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>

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

__attribute__ ((target ("avx"))) int addGainedSamples8 (const float* in, float gain, const float* levels,
                                                        float glideGain, float* out, int n) noexcept
{
    const auto g = _mm256_set1_ps (gain), glide = _mm256_set1_ps (glideGain);
    auto j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const auto value =
            _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (in + j), g), _mm256_loadu_ps (levels + j)), glide);
        _mm256_storeu_ps (out + j, _mm256_add_ps (_mm256_loadu_ps (out + j), value));
    }
    return j;
}

/** addGainedSamples8 with the gained sample added to the output in one multiply-add. */
__attribute__ ((target ("avx2,fma"))) int addGainedSamplesFused8 (const float* in, float gain, const float* levels,
                                                                  float glideGain, float* out, int n) noexcept
{
    const auto g = _mm256_set1_ps (gain), glide = _mm256_set1_ps (glideGain);
    auto j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const auto levelled = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (in + j), g), _mm256_loadu_ps (levels + j));
        _mm256_storeu_ps (out + j, _mm256_fmadd_ps (levelled, glide, _mm256_loadu_ps (out + j)));
    }
    return j;
}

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

void addGainedSamples (const float* in, float gain, const float* levels, float glideGain, float* out, int n) noexcept
{
    const auto done = vectorKernelsUseFma() ? addGainedSamplesFused8 (in, gain, levels, glideGain, out, n)
                      : processorHasAvx()     ? addGainedSamples8 (in, gain, levels, glideGain, out, n)
                                              : 0;
    for (int j = done; j < n; ++j)
        out[j] += in[j] * gain * levels[j] * glideGain;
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
    for (int j = 0; j < n; ++j)
        out[j] += in[j] * gain * levels[j] * glideGain;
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

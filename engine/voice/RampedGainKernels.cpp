#include "engine/voice/RampedGainKernels.h"

#include "engine/voice/ProcessorFeatures.h"

#include <algorithm>
#include <type_traits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>

namespace velmora::engine::voice_detail
{
namespace
{
#define VELMORA_RAMP_AVX512 __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw,fma")))

using Segments = GainSmoothing::Ramp::Segments;

/** The lanes of a group of sixteen that lie below count. */
inline __mmask16 rampLanes (int count) noexcept
{
    return count >= 16 ? static_cast<__mmask16> (0xffff) : static_cast<__mmask16> ((1u << count) - 1u);
}

/** One channel's gains of a group: target + scale * power, the product rounded before the sum as the
    ramp's fill rounds it (kept from being fused into a multiply-add). */
VELMORA_RAMP_AVX512 inline __m512 rampGains (__m512 target, __m512 scale, __m512 powers) noexcept
{
    auto product = _mm512_mul_ps (scale, powers);
    __asm__ ("" : "+v"(product));
    return _mm512_add_ps (target, product);
}

/** One channel's group: its samples times the gains, the levels and the glide gain, added to its output.
    Whole groups take plain loads and stores (masked stores cost more on some processors). A glide gain
    of 1 is left out: the product with it is the value itself (a denormal one included, which the sum
    then takes as the zero the product would have been). */
template <bool Whole>
VELMORA_RAMP_AVX512 inline void addGroup (const float* in, __m512 gains, __m512 levels, __m512 glide, bool glides,
                                          float* out, __mmask16 lanes) noexcept
{
    const auto samples = Whole ? _mm512_loadu_ps (in) : _mm512_maskz_loadu_ps (lanes, in);
    auto value = _mm512_mul_ps (_mm512_mul_ps (samples, gains), levels);
    if (glides)
        value = _mm512_mul_ps (value, glide);
    // Rounded before the sum, as gainAndAddSamples rounds it.
    __asm__ ("" : "+v"(value));
    if constexpr (Whole)
        _mm512_storeu_ps (out, _mm512_add_ps (_mm512_loadu_ps (out), value));
    else
        _mm512_mask_storeu_ps (out, lanes, _mm512_add_ps (_mm512_maskz_loadu_ps (lanes, out), value));
}

VELMORA_RAMP_AVX512 void addRamped512 (GainSmoothing::StereoRamp& ramp, int first, const float* left,
                                       const float* right, const float* levels, float level, float glideGain,
                                       float* outLeft, float* outRight, int n) noexcept
{
    const auto same = ramp.sharesCurve();
    const auto fixedLevel = _mm512_set1_ps (level), glide = _mm512_set1_ps (glideGain);
    const auto glides = glideGain != 1.0f;
    auto lastLeft = _mm512_setzero_ps(), lastRight = _mm512_setzero_ps();
    auto lastLane = 0;
    Segments l, r;

    for (auto done = 0; done < n;)
    {
        const auto covered = ramp.left().segmentsOf (first + done, n - done, l);
        if (! same)
            ramp.right().segmentsOf (first + done, n - done, r);
        const auto targetLeft = _mm512_set1_ps (l.target), targetRight = _mm512_set1_ps (same ? l.target : r.target);

        for (auto at = 0, k = 0; at < covered; ++k)
        {
            const auto* powers = l.powers + (k == 0 ? l.offset : 0);
            const auto count = k == 0 ? l.firstCount : std::min (GainSmoothing::segmentLength, covered - at);
            const auto scaleLeft = _mm512_set1_ps (l.scales[(size_t) k]);
            const auto scaleRight = _mm512_set1_ps (same ? l.scales[(size_t) k] : r.scales[(size_t) k]);
            const auto group = [&] (auto whole, int j) VELMORA_RAMP_AVX512
            {
                constexpr bool isWhole = decltype (whole)::value;
                const auto lanes = rampLanes (count - j);
                const auto p = isWhole ? _mm512_loadu_ps (powers + j) : _mm512_maskz_loadu_ps (lanes, powers + j);
                const auto gainsLeft = rampGains (targetLeft, scaleLeft, p);
                const auto gainsRight = same ? gainsLeft : rampGains (targetRight, scaleRight, p);
                const auto i = done + at + j;
                const auto levelsHere = levels == nullptr ? fixedLevel
                                        : isWhole         ? _mm512_loadu_ps (levels + i)
                                                          : _mm512_maskz_loadu_ps (lanes, levels + i);
                addGroup<isWhole> (left + i, gainsLeft, levelsHere, glide, glides, outLeft + i, lanes);
                addGroup<isWhole> (right + i, gainsRight, levelsHere, glide, glides, outRight + i, lanes);
                lastLeft = gainsLeft;
                lastRight = gainsRight;
                lastLane = std::min (count - j, 16) - 1;
            };
            auto j = 0;
            for (; j + 16 <= count; j += 16)
                group (std::true_type{}, j);
            if (j < count)
                group (std::false_type{}, j);
            at += count;
        }
        done += covered;
    }

    if (n <= 0)
        return;
    alignas (64) float gains[16];
    _mm512_store_ps (gains, lastLeft);
    ramp.left().noteLast (gains[lastLane]);
    if (! same)
    {
        _mm512_store_ps (gains, lastRight);
        ramp.right().noteLast (gains[lastLane]);
    }
}
} // namespace

bool addsRampedSamples() noexcept
{
    return vectorKernelsUseAvx512();
}

void addRampedStereoSamples (GainSmoothing::StereoRamp& ramp, int first, const float* left, const float* right,
                             const float* levels, float level, float glideGain, float* outLeft, float* outRight,
                             int n) noexcept
{
    addRamped512 (ramp, first, left, right, levels, level, glideGain, outLeft, outRight, n);
}
} // namespace velmora::engine::voice_detail
#else
namespace velmora::engine::voice_detail
{
bool addsRampedSamples() noexcept
{
    return false;
}

// Never taken without the 512-bit kernels.
void addRampedStereoSamples (GainSmoothing::StereoRamp&, int, const float*, const float*, const float*, float, float,
                             float*, float*, int) noexcept
{
}
} // namespace velmora::engine::voice_detail
#endif

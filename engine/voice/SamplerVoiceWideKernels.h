#pragma once

// The voice's vector kernels: four samples at a time here, eight at a time in the .cpp of the same
// name (built for AVX, taken only on processors that have it) and in SamplerVoiceFusedReads.cpp (the
// cubic reads at any rate, built for AVX2 with FMA); sixteen at a time the cubic and linear reads of
// SamplerVoiceFusedReads16.cpp, built for AVX-512.

#include "engine/voice/SamplerVoice.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_VOICE_SSE2 1
#else
#define VELMORA_VOICE_SSE2 0
#endif

namespace velmora::engine::voice_detail
{
/** out[j] += in[j] * gain * levels[j] * glideGain for n samples, the products taken left to right as
    written; eight at a time in 256-bit vectors on processors with AVX, with the same operations in
    each lane, so the results are the same to the bit; with the fused kernels the last product and
    the sum are one multiply-add (one rounding fewer), sixteen at a time with the 512-bit ones (those
    of the 256-bit fused form, which rounds the samples past the last multiple of eight as the others
    do). */
void addGainedSamples (const float* in, float gain, const float* levels, float glideGain, float* out, int n) noexcept;

/** addGainedSamples for a voice's two channels in one pass, which reads each level once: each channel
    gets what addGainedSamples gives it, to the bit. A null levels array stands for level at every
    sample (a settled envelope); a null outRight leaves the right channel out. */
void addGainedStereoSamples (const float* left, const float* right, float gainLeft, float gainRight,
                             const float* levels, float level, float glideGain, float* outLeft, float* outRight,
                             int n) noexcept;

/** The factors of a channel's samples: each one per sample (an array of n), or the same for every
    sample where its array is null. */
struct ChannelGains
{
    const float* gains = nullptr;
    const float* levels = nullptr;
    const float* glideGains = nullptr;
    float gain = 1.0f;
    float level = 1.0f;
    float glideGain = 1.0f;
};

/** samples[j] = samples[j] * gain * level * glideGain with the factors of g, the products taken left
    to right as written, then out[j] += samples[j] (out may be null); the gained samples are stored
    back only when keep is set (a send reads them). Every form gives the same results to the bit; the
    512-bit one takes sixteen samples at a time. */
void gainAndAddSamples (float* samples, const ChannelGains& g, float* out, bool keep, int n) noexcept;

#if VELMORA_VOICE_SSE2
/** The Catmull-Rom weights of CubicWeights for four fractions, lane by lane, in the same order of
    operations. */
struct CubicWeights4
{
    __m128 before, at, next, after;

    explicit CubicWeights4 (__m128 f) noexcept
    {
        const auto f2 = _mm_mul_ps (f, f);
        const auto f3 = _mm_mul_ps (f2, f);
        const auto half = _mm_set1_ps (0.5f);
        const auto onePointFive = _mm_set1_ps (1.5f);
        before = _mm_sub_ps (f2, _mm_mul_ps (half, _mm_add_ps (f3, f)));
        at = _mm_sub_ps (_mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (onePointFive, f3)),
                         _mm_mul_ps (_mm_set1_ps (2.5f), f2));
        next = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (2.0f), f2), _mm_mul_ps (half, f)),
                           _mm_mul_ps (onePointFive, f3));
        after = _mm_mul_ps (half, _mm_sub_ps (f3, f2));
    }

    /** CubicWeights::apply lane by lane: pk holds each lane's k-th frame. */
    __m128 apply (__m128 p0, __m128 p1, __m128 p2, __m128 p3) const noexcept
    {
        return _mm_add_ps (
            _mm_add_ps (_mm_add_ps (_mm_mul_ps (before, p0), _mm_mul_ps (at, p1)), _mm_mul_ps (next, p2)),
            _mm_mul_ps (after, p3));
    }
};

/** The plain kernel for four output samples at once, lane k reading around frame offsets[k] of l and
    r with fraction f[k]: the arithmetic of interpolatePlain lane by lane, so the results are the
    same to the bit. */
template <SampleInterpolationMode Mode>
inline void interpolatePlain4 (const float* l, const float* r, const int (&offsets)[4], __m128 f, float* left,
                               float* right) noexcept
{
    if constexpr (Mode == SampleInterpolationMode::normal)
    {
        const auto pairs = [&offsets] (const float* p, __m128& first, __m128& second)
        {
            // Each lane's frame and the next one, as two 64-bit loads per register.
            auto lo = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p + offsets[0]));
            lo = _mm_loadh_pi (lo, reinterpret_cast<const __m64*> (p + offsets[1]));
            auto hi = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p + offsets[2]));
            hi = _mm_loadh_pi (hi, reinterpret_cast<const __m64*> (p + offsets[3]));
            first = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0));
            second = _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1));
        };

        __m128 l0, l1, r0, r1;
        pairs (l, l0, l1);
        pairs (r, r0, r1);
        _mm_storeu_ps (left, _mm_add_ps (l0, _mm_mul_ps (_mm_sub_ps (l1, l0), f)));
        _mm_storeu_ps (right, _mm_add_ps (r0, _mm_mul_ps (_mm_sub_ps (r1, r0), f)));
    }
    else
    {
        const CubicWeights4 w (f);
        const auto spline = [&] (const float* p)
        {
            // Rows of the four frames around each lane's frame, turned into columns across the lanes.
            auto p0 = _mm_loadu_ps (p + offsets[0] - 1);
            auto p1 = _mm_loadu_ps (p + offsets[1] - 1);
            auto p2 = _mm_loadu_ps (p + offsets[2] - 1);
            auto p3 = _mm_loadu_ps (p + offsets[3] - 1);
            _MM_TRANSPOSE4_PS (p0, p1, p2, p3);
            return w.apply (p0, p1, p2, p3);
        };

        _mm_storeu_ps (left, spline (l));
        _mm_storeu_ps (right, spline (r));
    }
}

/** interpolatePlain4 for four lanes reading around the consecutive frames first to first + 3 (a rate
    near 1): each lane's k-th frame is then one unaligned load away, with no gathering. The same
    values meet the same arithmetic, so the results are the same to the bit. The cubic kernel takes
    the weights of its fractions. With Scaled the results are multiplied by volume before they are
    stored, as a separate pass over them would. */
template <SampleInterpolationMode Mode, bool Scaled = false>
inline void interpolateConsecutive4 (const float* l, const float* r, int first, __m128 f, const CubicWeights4& w,
                                     float* left, float* right, __m128 volume = _mm_set1_ps (1.0f)) noexcept
{
    const auto store = [volume] (float* to, __m128 value)
    {
        if constexpr (Scaled)
            value = _mm_mul_ps (value, volume);
        else
            (void) volume;
        _mm_storeu_ps (to, value);
    };

    if constexpr (Mode == SampleInterpolationMode::normal)
    {
        (void) w;
        const auto line = [&] (const float* p)
        {
            const auto p0 = _mm_loadu_ps (p + first);
            return _mm_add_ps (p0, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (p + first + 1), p0), f));
        };
        store (left, line (l));
        store (right, line (r));
    }
    else
    {
        (void) f;
        const auto spline = [&] (const float* p)
        {
            return w.apply (_mm_loadu_ps (p + first - 1), _mm_loadu_ps (p + first), _mm_loadu_ps (p + first + 1),
                            _mm_loadu_ps (p + first + 2));
        };
        store (left, spline (l));
        store (right, spline (r));
    }
}

/** interpolateConsecutive4 at fraction 0 (weights the cubic weights of 0) for count frames from
    first, eight at a time in 256-bit vectors: each lane meets the products and sums of its lane in
    the four-frame kernel, so the results are the same to the bit. volume other than 1 multiplies the
    results as Scaled does. count a multiple of 8; only for processors with AVX (processorHasAvx).
    With the fused kernels the frames are copied times volume instead, which for finite frames is the
    same value (a zero may lose its sign). */
void interpolateWholeFrames8 (bool cubic, const float* l, const float* r, int first, int count, const CubicWeights4& w,
                              float volume, float* left, float* right) noexcept;

/** The cubic kernel for count positions (a multiple of 8), eight at a time with fused multiply-adds:
    each lane's frame and fraction worked out from its own position as framesAndFractions4 does, its
    neighbouring frames loaded around it (consecutive frames as they lie, else picked from one or two
    windows of eight frames, else gathered row by row and turned across the lanes). Frame f of the
    sample lies at index f - offset of l and r, which hold limit frames from there; every position's
    frames must be its plain interior neighbours (see InteriorZones). volume other than 1 multiplies
    the results. For mono data (r equal to l) the left results are stored on both channels. Within
    rounding (1e-6 relative) of interpolatePlain4; only for processors with AVX2 and FMA
    (vectorKernelsUseFma). */
void interpolateFused8 (const float* l, const float* r, int offset, int limit, const double* positions, int count,
                        float volume, float* left, float* right) noexcept;

/** interpolateFused8 at the positions origin + (first + k) * step for k from 0 to count, each worked
    out as constantStepPositions works it out (a product, then a sum). */
void interpolateFusedRun8 (const float* l, const float* r, int offset, int limit, double origin, double step,
                           int first, int count, float volume, float* left, float* right) noexcept;

/** interpolateFused8 and interpolateFusedRun8 over a sample kept as 16-bit values (CompactChannels),
    frame f at index f, limit frames: each value is read as the float it stands for, so the results are
    the same as over those floats, to the bit. */
void interpolateFused8 (const std::int16_t* l, const std::int16_t* r, int limit, const double* positions, int count,
                        float volume, float* left, float* right) noexcept;
void interpolateFusedRun8 (const std::int16_t* l, const std::int16_t* r, int limit, double origin, double step,
                           int first, int count, float volume, float* left, float* right) noexcept;

/** interpolateFused8 sixteen positions at a time in 512-bit vectors, for the cubic kernel (with the
    same operations, so the same results) or the linear one (its blend a multiply-add, within rounding
    of interpolatePlain4): each lane's neighbouring frames loaded as they lie where they are
    consecutive, else picked by permutes from a window of 32 frames (for the cubic kernel up to a
    rate of about 2 one window per frame it reads), else loaded lane by lane (which measured faster
    than gathering them). 16-bit frames are widened a window of sixteen at a time and a window the
    next group reads again is carried over to it. The first groups' frames are prefetched before the
    first group, and each group prefetches the frames a dozen groups ahead.
    count a multiple of 8; only for processors with AVX-512 (vectorKernelsUseAvx512). */
void interpolateFused16 (bool cubic, const float* l, const float* r, int offset, int limit, const double* positions,
                         int count, float volume, float* left, float* right) noexcept;

/** interpolateFused16 at the positions of interpolateFusedRun8. */
void interpolateFusedRun16 (bool cubic, const float* l, const float* r, int offset, int limit, double origin,
                            double step, int first, int count, float volume, float* left, float* right) noexcept;

/** interpolateFused16 and interpolateFusedRun16 over a sample kept as 16-bit values, as
    interpolateFused8 reads one: the results are the same as over the floats they stand for, to the
    bit. */
void interpolateFused16 (bool cubic, const std::int16_t* l, const std::int16_t* r, int limit, const double* positions,
                         int count, float volume, float* left, float* right) noexcept;
void interpolateFusedRun16 (bool cubic, const std::int16_t* l, const std::int16_t* r, int limit, double origin,
                            double step, int first, int count, float volume, float* left, float* right) noexcept;

/** The cubic weights of the last fractions, worked out again only when a fraction changes (to the
    bit): at a rate of 1 every group of four has the same ones. */
struct CubicWeightsCache
{
    __m128i fractionBits = _mm_set1_epi32 (-1); // a NaN: no fraction in the interior zones has it
    CubicWeights4 weights{ _mm_setzero_ps() };

    const CubicWeights4& of (__m128 f) noexcept
    {
        const auto bits = _mm_castps_si128 (f);
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (bits, fractionBits)) != 0xffff)
        {
            weights = CubicWeights4 (f);
            fractionBits = bits;
        }
        return weights;
    }
};

/** The frames (truncated positions) and fractions of four positions, as static_cast<int> and
    static_cast<float> (position - frame) give them. */
inline void framesAndFractions4 (const double* p, __m128i& frames, __m128& fractions) noexcept
{
    const auto low = _mm_loadu_pd (p);
    const auto high = _mm_loadu_pd (p + 2);
    const auto lowFrames = _mm_cvttpd_epi32 (low);
    const auto highFrames = _mm_cvttpd_epi32 (high);
    frames = _mm_unpacklo_epi64 (lowFrames, highFrames);
    fractions = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (low, _mm_cvtepi32_pd (lowFrames))),
                               _mm_cvtpd_ps (_mm_sub_pd (high, _mm_cvtepi32_pd (highFrames))));
}

/** The first of four frames when they are consecutive, else -1. */
inline int firstOfConsecutive4 (__m128i frames) noexcept
{
    const auto first = _mm_cvtsi128_si32 (frames);
    const auto expected = _mm_add_epi32 (_mm_set1_epi32 (first), _mm_set_epi32 (3, 2, 1, 0));
    return _mm_movemask_epi8 (_mm_cmpeq_epi32 (frames, expected)) == 0xffff ? first : -1;
}
#endif
} // namespace velmora::engine::voice_detail

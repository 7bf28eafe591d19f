#pragma once

// The 256-bit fused reads (AVX2 with FMA): eight lanes of cubic interpolation at a time, which
// SamplerVoiceFusedReads.cpp exports and the 512-bit reads of SamplerVoiceFusedReads16.cpp finish
// their last lanes with. Built for AVX2: call them only where the processor has it (the voice's
// kernel choice at start-up sees to that). For those two files alone.

#include "engine/voice/CompactFrameConversion.h"
#include "engine/voice/SamplerVoiceWideKernels.h"

#if VELMORA_VOICE_SSE2 && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>

namespace velmora::engine::voice_detail::fused
{
/** The eight lanes' frames (truncated positions, less offset) and fractions, as
    framesAndFractions4 gives them for each half. */
struct Lanes8
{
    alignas (32) int frames[8];
    __m256 fractions;
};

__attribute__ ((target ("avx2,fma"))) inline void lanesOf (__m256d low, __m256d high, int offset, Lanes8& lanes) noexcept
{
    // The truncation taken as a double for the fractions, whose difference from the position is exact
    // and equals the one from the truncated frame turned back into a double.
    constexpr auto toZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const auto lowFrames = _mm256_cvttpd_epi32 (low);
    const auto highFrames = _mm256_cvttpd_epi32 (high);
    const auto lowFractions = _mm256_cvtpd_ps (_mm256_sub_pd (low, _mm256_round_pd (low, toZero)));
    const auto highFractions = _mm256_cvtpd_ps (_mm256_sub_pd (high, _mm256_round_pd (high, toZero)));
    lanes.fractions = _mm256_set_m128 (highFractions, lowFractions);
    _mm256_store_si256 (reinterpret_cast<__m256i*> (lanes.frames),
                        _mm256_sub_epi32 (_mm256_set_m128i (highFrames, lowFrames), _mm256_set1_epi32 (offset)));
}

/** Eight consecutive frames from p, as floats: 16-bit values as the whole numbers they are, in steps of
    unitOf<std::int16_t>. The interpolation scales its results by that step instead of every frame: the
    step is a power of two, so each product and sum of the spline is the same scaled exactly, and the
    results are the same to the bit. */
template <typename Value>
inline constexpr float unitOf = 1.0f;
template <>
inline constexpr float unitOf<std::int16_t> = CompactChannels::compactUnit;

__attribute__ ((target ("avx2,fma"))) inline __m256 framesAt (const float* p) noexcept
{
    return _mm256_loadu_ps (p);
}

__attribute__ ((target ("avx2,fma"))) inline __m256 framesAt (const std::int16_t* p) noexcept
{
    return _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p))));
}

/** Four consecutive frames from p, the same way. */
__attribute__ ((target ("avx2,fma"))) inline __m128 fourFramesAt (const float* p) noexcept
{
    return _mm_loadu_ps (p);
}

__attribute__ ((target ("avx2,fma"))) inline __m128 fourFramesAt (const std::int16_t* p) noexcept
{
    return _mm_cvtepi32_ps (_mm_cvtepi16_epi32 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))));
}

/** The four frames from frame a - 1 in the low half and from frame b - 1 in the high half. */
template <typename Value>
__attribute__ ((target ("avx2,fma"))) inline __m256 rowsOf (const Value* p, int a, int b) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (fourFramesAt (p + a - 1)), fourFramesAt (p + b - 1), 1);
}

/** The Catmull-Rom weights of CubicWeights for eight fractions, with fused multiply-adds. */
struct FusedCubicWeights
{
    __m256 before, at, next, after;

    __attribute__ ((target ("avx2,fma"))) explicit FusedCubicWeights (__m256 f) noexcept
    {
        const auto f2 = _mm256_mul_ps (f, f);
        const auto f3 = _mm256_mul_ps (f2, f);
        const auto half = _mm256_set1_ps (0.5f);
        const auto onePointFive = _mm256_set1_ps (1.5f);
        before = _mm256_fnmadd_ps (half, _mm256_add_ps (f3, f), f2);
        at = _mm256_fnmadd_ps (_mm256_set1_ps (2.5f), f2, _mm256_fmadd_ps (onePointFive, f3, _mm256_set1_ps (1.0f)));
        next = _mm256_fnmadd_ps (onePointFive, f3, _mm256_fmadd_ps (_mm256_set1_ps (2.0f), f2, _mm256_mul_ps (half, f)));
        after = _mm256_mul_ps (half, _mm256_sub_ps (f3, f2));
    }
};

/** The spline's value in each lane from its taps: tap (k) holds each lane's k-th frame, counted from
    the frame before the lane's own. */
template <typename Tap>
__attribute__ ((target ("avx2,fma"))) inline __m256 splineOf (const FusedCubicWeights& w, Tap&& tap) noexcept
{
    return _mm256_fmadd_ps (
        w.after, tap (3),
        _mm256_fmadd_ps (w.next, tap (2), _mm256_fmadd_ps (w.at, tap (1), _mm256_mul_ps (w.before, tap (0)))));
}

/** The taps of eight lanes anywhere in channel p: each lane's frames loaded as a row (lanes k and
    k + 4 in one register) and the rows turned into columns across the lanes. */
struct GatheredTaps
{
    __m256 columns[4];

    template <typename Value>
    __attribute__ ((target ("avx2,fma"))) GatheredTaps (const Value* p, const int* frames) noexcept
    {
        const auto r0 = rowsOf (p, frames[0], frames[4]), r1 = rowsOf (p, frames[1], frames[5]);
        const auto r2 = rowsOf (p, frames[2], frames[6]), r3 = rowsOf (p, frames[3], frames[7]);
        const auto t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
        const auto t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
        columns[0] = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
        columns[1] = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        columns[2] = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
        columns[3] = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    }
};

/** Each lane's k-th tap where every lane's frame lies within 8 (one window) or 16 (two windows) of
    the first lane's: the windows of eight frames from the first lane's k-th tap are loaded once, and
    each lane's distance from the first lane picks its frame from them. */
template <typename Value>
__attribute__ ((target ("avx2,fma"))) inline __m256 fromWindow (const Value* from, __m256i distance) noexcept
{
    return _mm256_permutevar8x32_ps (framesAt (from), distance);
}

template <typename Value>
__attribute__ ((target ("avx2,fma"))) inline __m256 fromWindows (const Value* from, __m256i distance,
                                                                 __m256 inSecond) noexcept
{
    return _mm256_blendv_ps (fromWindow (from, distance), fromWindow (from + 8, distance), inSecond);
}

/** The positions of eight lanes read from an array. */
struct ListedPositions
{
    const double* positions;

    __attribute__ ((target ("avx2,fma"))) void at (int j, __m256d& low, __m256d& high) const noexcept
    {
        low = _mm256_loadu_pd (positions + j);
        high = _mm256_loadu_pd (positions + j + 4);
    }

    /** Reads the groups of eight one after the other, from the first. */
    ListedPositions cursor() const noexcept { return *this; }
};

/** The positions origin + (first + j) * step of eight lanes, rounded as constantStepPositions rounds
    them: the product is kept apart from the sum, so that no multiply-add fuses them. */
struct SteppedPositions
{
    double origin, step;
    int first;

    __attribute__ ((target ("avx2,fma"))) void at (int j, __m256d& low, __m256d& high) const noexcept
    {
        const auto index = _mm256_add_pd (_mm256_set1_pd (static_cast<double> (first + j)), _mm256_set_pd (3.0, 2.0, 1.0, 0.0));
        const auto steps = _mm256_set1_pd (step);
        auto lowProduct = _mm256_mul_pd (index, steps);
        auto highProduct = _mm256_mul_pd (_mm256_add_pd (index, _mm256_set1_pd (4.0)), steps);
        __asm__ ("" : "+x"(lowProduct), "+x"(highProduct));
        low = _mm256_add_pd (_mm256_set1_pd (origin), lowProduct);
        high = _mm256_add_pd (_mm256_set1_pd (origin), highProduct);
    }

    /** The same positions for the groups of eight one after the other, from the first: each group's
        indices are the last one's plus 8, which is exact, so no group waits on a conversion of its
        index. at() must be called for j = 0, 8, 16 and so on, in turn. */
    struct Cursor
    {
        __m256d index, steps, origins;

        __attribute__ ((target ("avx2,fma"))) void at (int, __m256d& low, __m256d& high) noexcept
        {
            auto lowProduct = _mm256_mul_pd (index, steps);
            auto highProduct = _mm256_mul_pd (_mm256_add_pd (index, _mm256_set1_pd (4.0)), steps);
            __asm__ ("" : "+x"(lowProduct), "+x"(highProduct));
            low = _mm256_add_pd (origins, lowProduct);
            high = _mm256_add_pd (origins, highProduct);
            index = _mm256_add_pd (index, _mm256_set1_pd (8.0));
        }
    };

    __attribute__ ((target ("avx2,fma"))) Cursor cursor() const noexcept
    {
        return { _mm256_add_pd (_mm256_set1_pd (static_cast<double> (first)), _mm256_set_pd (3.0, 2.0, 1.0, 0.0)),
                 _mm256_set1_pd (step), _mm256_set1_pd (origin) };
    }
};

template <typename Positions, typename Value>
__attribute__ ((target ("avx2,fma"))) void interpolate (const Value* l, const Value* r, int offset, int limit,
                                                        Positions positions, int count, float volume, float* left,
                                                        float* right) noexcept
{
    constexpr auto before = 1; // the first tap's frame before the lane's own
    constexpr auto taps = 4;
    // The frames' step times the volume in one multiply where that product is a normal number, which
    // rounds as the two in turn would; otherwise the step first (exact), then the volume.
    constexpr auto unit = unitOf<Value>;
    const auto foldable = foldsIntoOneMultiply (unit, volume);
    const auto step = _mm256_set1_ps (foldable ? unit * volume : unit);
    const auto gain = _mm256_set1_ps (volume);
    const auto scaled = volume != 1.0f;
    const auto stepped = unit != 1.0f || scaled;
    const auto thenGain = scaled && ! foldable;
    const auto mono = l == r;
    Lanes8 lanes;
    auto groups = positions.cursor();

    for (int j = 0; j + 8 <= count; j += 8)
    {
        __m256d low, high;
        groups.at (j, low, high);
        lanesOf (low, high, offset, lanes);
        const FusedCubicWeights w (lanes.fractions);
        const auto first = lanes.frames[0];
        const auto reach = lanes.frames[7] - first;
        const auto distance = _mm256_sub_epi32 (_mm256_load_si256 (reinterpret_cast<const __m256i*> (lanes.frames)),
                                                _mm256_set1_epi32 (first));
        __m256 valueLeft, valueRight;

        // Consecutive frames (most groups at rates near 1) are plain loads; at rates up to about 1
        // every lane's frames lie in one window per tap, up to about 2 in two; the windows must lie
        // inside the frames there are. Otherwise the frames are gathered.
        const auto consecutive =
            reach == 7 && _mm256_movemask_epi8 (_mm256_cmpeq_epi32 (distance, _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7))) == -1;
        // At rates within about a seventh of 1 (a little over two semitones either way) each lane's
        // frame is its place in a run of consecutive frames or the one after it (above 1) or before
        // it (below 1): every tap is then a blend of two runs of eight, five runs for the four taps.
        const auto skew = _mm256_sub_epi32 (distance, _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
        const auto shifted = _mm256_cmpeq_epi32 (skew, _mm256_set1_epi32 (1));
        const auto shiftedBack = _mm256_cmpeq_epi32 (skew, _mm256_set1_epi32 (-1));
        const auto inPlace = _mm256_movemask_epi8 (_mm256_cmpeq_epi32 (skew, _mm256_setzero_si256()));
        const auto aheadByOne = ! consecutive && (inPlace | _mm256_movemask_epi8 (shifted)) == -1 &&
                                first - before + taps + 7 < limit;
        const auto behindByOne = ! consecutive && ! aheadByOne &&
                                 (inPlace | _mm256_movemask_epi8 (shiftedBack)) == -1 && first - before >= 1 &&
                                 first - before + taps + 6 < limit;
        if (consecutive)
        {
            const auto read = [&] (const Value* p) __attribute__ ((target ("avx2,fma")))
            {
                return splineOf (w, [&] (int k) __attribute__ ((target ("avx2,fma")))
                                        { return framesAt (p + first - before + k); });
            };
            valueLeft = read (l);
            valueRight = mono ? valueLeft : read (r);
        }
        else if (aheadByOne || behindByOne)
        {
            // runs[k]: the eight frames from the first lane's k-th tap, one earlier for the rates below 1.
            const auto from = first - before - (behindByOne ? 1 : 0);
            const auto moved = _mm256_castsi256_ps (behindByOne ? shiftedBack : shifted);
            const auto read = [&] (const Value* p) __attribute__ ((target ("avx2,fma")))
            {
                __m256 runs[taps + 1];
                for (int k = 0; k <= taps; ++k)
                    runs[k] = framesAt (p + from + k);
                return splineOf (w,
                                 [&] (int k) __attribute__ ((target ("avx2,fma")))
                                 {
                                     return behindByOne ? _mm256_blendv_ps (runs[k + 1], runs[k], moved)
                                                        : _mm256_blendv_ps (runs[k], runs[k + 1], moved);
                                 });
            };
            valueLeft = read (l);
            valueRight = mono ? valueLeft : read (r);
        }
        else if (reach < 8 && first - before + taps + 6 < limit)
        {
            const auto read = [&] (const Value* p) __attribute__ ((target ("avx2,fma")))
            {
                return splineOf (w, [&] (int k) __attribute__ ((target ("avx2,fma")))
                                        { return fromWindow (p + first - before + k, distance); });
            };
            valueLeft = read (l);
            valueRight = mono ? valueLeft : read (r);
        }
        else if (reach < 16 && first - before + taps + 14 < limit)
        {
            const auto inSecond = _mm256_castsi256_ps (_mm256_slli_epi32 (distance, 28));
            const auto read = [&] (const Value* p) __attribute__ ((target ("avx2,fma")))
            {
                return splineOf (w, [&] (int k) __attribute__ ((target ("avx2,fma")))
                                        { return fromWindows (p + first - before + k, distance, inSecond); });
            };
            valueLeft = read (l);
            valueRight = mono ? valueLeft : read (r);
        }
        else
        {
            const auto read = [&] (const Value* p) __attribute__ ((target ("avx2,fma")))
            {
                const GatheredTaps gathered (p, lanes.frames);
                return splineOf (w, [&] (int k) __attribute__ ((target ("avx2,fma"))) { return gathered.columns[k]; });
            };
            valueLeft = read (l);
            valueRight = mono ? valueLeft : read (r);
        }

        if (stepped)
        {
            valueLeft = _mm256_mul_ps (valueLeft, step);
            valueRight = mono ? valueLeft : _mm256_mul_ps (valueRight, step);
        }
        if (thenGain)
        {
            valueLeft = _mm256_mul_ps (valueLeft, gain);
            valueRight = _mm256_mul_ps (valueRight, gain);
        }
        _mm256_storeu_ps (left + j, valueLeft);
        _mm256_storeu_ps (right + j, valueRight);
    }
}
} // namespace velmora::engine::voice_detail::fused
#endif

// The 512-bit reads: sixteen lanes of cubic or linear interpolation at a time, built for AVX-512 and
// taken only on processors that have it; a last group of eight cubic lanes goes through the 256-bit reads.

#include "engine/voice/SamplerVoiceFusedKernels8.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#if VELMORA_VOICE_SSE2 && defined(__GNUC__) && defined(__x86_64__)
namespace velmora::engine::voice_detail::fused
{
namespace
{
// The 512-bit forms: sixteen lanes, the frames around them picked from a window of 32 frames (two
// loads) with two-register permutes where the lanes reach that far, else loaded lane by lane.
#define VELMORA_AVX512 __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw,fma")))

/** The positions of sixteen lanes read from an array. */
struct ListedPositions16
{
    const double* positions;

    VELMORA_AVX512 void at (int j, __m512d& low, __m512d& high) const noexcept
    {
        low = _mm512_loadu_pd (positions + j);
        high = _mm512_loadu_pd (positions + j + 8);
    }

    ListedPositions from (int j) const noexcept { return { positions + j }; }

    /** Reads the groups of sixteen one after the other, from the first. */
    ListedPositions16 cursor() const noexcept { return *this; }

    double position (int j) const noexcept { return positions[j]; }
};

/** SteppedPositions for sixteen lanes, rounded the same way: each product apart from its sum. */
struct SteppedPositions16
{
    double origin, step;
    int first;

    VELMORA_AVX512 void at (int j, __m512d& low, __m512d& high) const noexcept
    {
        const auto index = _mm512_add_pd (_mm512_set1_pd (static_cast<double> (first + j)),
                                          _mm512_setr_pd (0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
        const auto steps = _mm512_set1_pd (step);
        auto lowProduct = _mm512_mul_pd (index, steps);
        auto highProduct = _mm512_mul_pd (_mm512_add_pd (index, _mm512_set1_pd (8.0)), steps);
        __asm__ ("" : "+v"(lowProduct), "+v"(highProduct));
        low = _mm512_add_pd (_mm512_set1_pd (origin), lowProduct);
        high = _mm512_add_pd (_mm512_set1_pd (origin), highProduct);
    }

    SteppedPositions from (int j) const noexcept { return { origin, step, first + j }; }

    double position (int j) const noexcept { return origin + static_cast<double> (first + j) * step; }

    /** The same positions for the groups of sixteen one after the other, from the first: each group's
        indices are the last one's plus 16, which is exact, so no group converts an index of its own.
        at() must be called for j = 0, 16, 32 and so on, in turn. */
    struct Cursor
    {
        __m512d lowIndex, highIndex, steps, origins;

        VELMORA_AVX512 void at (int, __m512d& low, __m512d& high) noexcept
        {
            auto lowProduct = _mm512_mul_pd (lowIndex, steps);
            auto highProduct = _mm512_mul_pd (highIndex, steps);
            __asm__ ("" : "+v"(lowProduct), "+v"(highProduct));
            low = _mm512_add_pd (origins, lowProduct);
            high = _mm512_add_pd (origins, highProduct);
            lowIndex = _mm512_add_pd (lowIndex, _mm512_set1_pd (16.0));
            highIndex = _mm512_add_pd (highIndex, _mm512_set1_pd (16.0));
        }
    };

    VELMORA_AVX512 Cursor cursor() const noexcept
    {
        const auto index = _mm512_add_pd (_mm512_set1_pd (static_cast<double> (first)),
                                          _mm512_setr_pd (0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
        return { index, _mm512_add_pd (index, _mm512_set1_pd (8.0)), _mm512_set1_pd (step), _mm512_set1_pd (origin) };
    }
};

/** The sixteen lanes' frames (truncated positions, less offset) and fractions, as lanesOf gives them
    for each half: the truncation taken as a double, whose difference from the position is exact. */
VELMORA_AVX512 inline void lanesOf16 (__m512d low, __m512d high, int offset, __m512i& frames,
                                      __m512& fractions) noexcept
{
    // The reduction takes the truncation (to no fraction bits: the upper half of its control byte is 0)
    // from the position in one instruction; the difference is exact, so it equals the subtraction's.
    constexpr auto lessTruncation = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const auto lowFractions = _mm512_cvtpd_ps (_mm512_reduce_pd (low, lessTruncation));
    const auto highFractions = _mm512_cvtpd_ps (_mm512_reduce_pd (high, lessTruncation));
    fractions = _mm512_insertf32x8 (_mm512_castps256_ps512 (lowFractions), highFractions, 1);
    const auto lowFrames = _mm512_cvttpd_epi32 (low);
    const auto highFrames = _mm512_cvttpd_epi32 (high);
    frames = _mm512_sub_epi32 (_mm512_inserti32x8 (_mm512_castsi256_si512 (lowFrames), highFrames, 1),
                               _mm512_set1_epi32 (offset));
}

/** The kernel of sixteen lanes: the cubic weights of FusedCubicWeights (the same operations, so the
    same values) applied to four taps, or the linear blend of two with a multiply-add. */
template <bool Cubic>
struct Kernel16
{
    static constexpr int before = Cubic ? 1 : 0; // the first tap's frame before the lane's own
    static constexpr int taps = Cubic ? 4 : 2;
    __m512 before0, at1, next2, after3; // the weights; for the linear kernel before0 holds the fractions

    VELMORA_AVX512 explicit Kernel16 (__m512 f) noexcept
    {
        if constexpr (Cubic)
        {
            const auto f2 = _mm512_mul_ps (f, f);
            const auto f3 = _mm512_mul_ps (f2, f);
            const auto half = _mm512_set1_ps (0.5f);
            const auto onePointFive = _mm512_set1_ps (1.5f);
            before0 = _mm512_fnmadd_ps (half, _mm512_add_ps (f3, f), f2);
            at1 = _mm512_fnmadd_ps (_mm512_set1_ps (2.5f), f2, _mm512_fmadd_ps (onePointFive, f3, _mm512_set1_ps (1.0f)));
            next2 = _mm512_fnmadd_ps (onePointFive, f3,
                                      _mm512_fmadd_ps (_mm512_set1_ps (2.0f), f2, _mm512_mul_ps (half, f)));
            after3 = _mm512_mul_ps (half, _mm512_sub_ps (f3, f2));
        }
        else
        {
            before0 = f;
        }
    }

    /** The value in each lane from its taps: tap (k) holds each lane's k-th frame from its first. */
    template <typename Tap>
    VELMORA_AVX512 __m512 operator() (Tap&& tap) const noexcept
    {
        if constexpr (Cubic)
            return _mm512_fmadd_ps (
                after3, tap (3),
                _mm512_fmadd_ps (next2, tap (2), _mm512_fmadd_ps (at1, tap (1), _mm512_mul_ps (before0, tap (0)))));
        else
        {
            const auto p0 = tap (0);
            return _mm512_fmadd_ps (_mm512_sub_ps (tap (1), p0), before0, p0);
        }
    }
};

/** Sixteen consecutive frames from p as floats; 16-bit values as the whole numbers they are, as
    framesAt gives eight. */
VELMORA_AVX512 inline __m512 sixteenFramesAt (const float* p) noexcept
{
    return _mm512_loadu_ps (p);
}

VELMORA_AVX512 inline __m512 sixteenFramesAt (const std::int16_t* p) noexcept
{
    return _mm512_cvtepi32_ps (_mm512_cvtepi16_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p))));
}

/** Each of sixteen lanes' frame and the next one anywhere in channel p, loaded as pairs (two lanes'
    pairs to 128 bits, or for 16-bit values one lane's pair as one 32-bit gather) and parted into the
    first and second frames across the lanes. */
struct GatheredPairs16
{
    __m512 first, second;

    VELMORA_AVX512 GatheredPairs16 (const float* p, const int* frames) noexcept
    {
        const auto quarter = [p, frames] (int k) VELMORA_AVX512
        {
            const auto low = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p + frames[k]));
            return _mm_loadh_pi (low, reinterpret_cast<const __m64*> (p + frames[k + 1]));
        };
        const auto half = [&quarter] (int k) VELMORA_AVX512
        {
            return _mm512_insertf32x4 (
                _mm512_insertf32x4 (_mm512_insertf32x4 (_mm512_castps128_ps512 (quarter (k)), quarter (k + 2), 1),
                                    quarter (k + 4), 2),
                quarter (k + 6), 3);
        };
        const auto lanes0to7 = half (0), lanes8to15 = half (8);
        first = _mm512_permutex2var_ps (
            lanes0to7, _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30), lanes8to15);
        second = _mm512_permutex2var_ps (
            lanes0to7, _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31), lanes8to15);
    }

    VELMORA_AVX512 GatheredPairs16 (const std::int16_t* p, const int* frames) noexcept
    {
        // Frame f in the low half of the lane's 32 bits, frame f + 1 in the high half.
        const auto pairs = _mm512_i32gather_epi32 (_mm512_loadu_si512 (frames), static_cast<const void*> (p), 2);
        first = _mm512_cvtepi32_ps (_mm512_srai_epi32 (_mm512_slli_epi32 (pairs, 16), 16));
        second = _mm512_cvtepi32_ps (_mm512_srai_epi32 (pairs, 16));
    }
};

template <bool Cubic, typename Positions, typename Value>
VELMORA_AVX512 void interpolate16 (const Value* l, const Value* r, int offset, int limit, Positions positions,
                                   int count, float volume, float* left, float* right) noexcept
{
    using Kernel = Kernel16<Cubic>;
    constexpr auto before = Kernel::before;
    constexpr auto taps = Kernel::taps;
    // The widest reach (last lane's frame less the first's) whose taps all lie in one window of 32.
    constexpr auto windowReach = 32 - taps;
    // How far ahead of each group's first frame the frames are prefetched (a dozen groups at a rate of 1).
    constexpr auto prefetchFrames = 192;
    // 16-bit values are read as whole numbers and the results scaled by their unit, with the volume
    // as interpolate scales them, so that they round as the floats they stand for would.
    constexpr auto unit = unitOf<Value>;
    const auto foldable = foldsIntoOneMultiply (unit, volume);
    const auto step = _mm512_set1_ps (foldable ? unit * volume : unit);
    const auto gain = _mm512_set1_ps (volume);
    const auto scaled = volume != 1.0f;
    const auto stepped = unit != 1.0f || scaled;
    const auto thenGain = scaled && ! foldable;
    const auto scale = [&] (__m512& value) VELMORA_AVX512
    {
        if (stepped)
            value = _mm512_mul_ps (value, step);
        if (thenGain)
            value = _mm512_mul_ps (value, gain);
    };
    const auto mono = l == r;
    const auto lanes = _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);

    // The last widened window of each channel, of the sixteen frames from carriedBase (none yet):
    // whatever groups came between, it holds those frames.
    constexpr auto compact = std::is_same_v<Value, std::int16_t>;
    auto carriedBase = std::numeric_limits<int>::min();
    __m512 carriedLeft = _mm512_setzero_ps(), carriedRight = _mm512_setzero_ps();
    // The first groups' frames, asked for before the first group, which the prefetch in each group
    // (a dozen groups ahead) leaves out.
    if (count > 0 && limit > 0)
    {
        constexpr auto framesPerLine = static_cast<int> (64 / sizeof (Value));
        const auto from = std::clamp (static_cast<int> (positions.position (0)) - offset - before, 0, limit - 1);
        const auto to = from + std::min (prefetchFrames, limit - 1 - from);
        for (auto f = from; f <= to; f += framesPerLine)
        {
            _mm_prefetch (reinterpret_cast<const char*> (l + f), _MM_HINT_T0);
            if (! mono)
                _mm_prefetch (reinterpret_cast<const char*> (r + f), _MM_HINT_T0);
        }
    }

    auto groups = positions.cursor();
    auto j = 0;
    for (; j + 16 <= count; j += 16)
    {
        __m512d low, high;
        groups.at (j, low, high);
        __m512i frames;
        __m512 fractions;
        lanesOf16 (low, high, offset, frames, fractions);
        const Kernel kernel (fractions);
        const auto first = _mm_cvtsi128_si32 (_mm512_castsi512_si128 (frames));
        // The frames a dozen groups on, asked for now: the voice's prefetch of the block's frames has
        // often been pushed out of the caches by the other voices' work by the time they are read.
        const auto ahead = first + std::clamp (limit - 1 - first, 0, prefetchFrames);
        _mm_prefetch (reinterpret_cast<const char*> (l + ahead), _MM_HINT_T0);
        if (! mono)
            _mm_prefetch (reinterpret_cast<const char*> (r + ahead), _MM_HINT_T0);
        // Each lane's distance from the first lane's frame, unsigned: a lane before the first one (a
        // loop's wrap inside the lanes) is far, and loaded lane by lane.
        const auto distance = _mm512_sub_epi32 (frames, _mm512_set1_epi32 (first));
        __m512 valueLeft, valueRight;

        const auto consecutive = _mm512_cmpeq_epi32_mask (distance, lanes) == 0xffff;
        const auto base = first - before; // the first lane's first tap
        const auto inWindow = _mm512_cmple_epu32_mask (distance, _mm512_set1_epi32 (windowReach)) == 0xffff
                              && base + 31 < limit;

        // 16-bit frames are widened a window of sixteen at a time: at rates near 1 a group's second
        // window is most often the next group's first, which is then carried over instead of widened
        // again, and every tap (consecutive frames too) is picked from the two windows by a permute.
        if (compact && inWindow)
        {
            const auto carried = base == carriedBase;
            const auto read = [&] (const Value* p, __m512& carriedWindow) VELMORA_AVX512
            {
                const auto window0 = carried ? carriedWindow : sixteenFramesAt (p + base);
                const auto window1 = sixteenFramesAt (p + base + 16);
                carriedWindow = window1;
                return kernel (
                    [&] (int k) VELMORA_AVX512
                    {
                        return _mm512_permutex2var_ps (window0, _mm512_add_epi32 (distance, _mm512_set1_epi32 (k)),
                                                       window1);
                    });
            };
            valueLeft = read (l, carriedLeft);
            valueRight = mono ? valueLeft : read (r, carriedRight);
            carriedBase = base + 16;
        }
        // Consecutive frames (many groups at rates near 1) are plain loads; at rates up to about 2
        // every lane's taps lie in the window of 32 frames from the first lane's first tap, which
        // must lie inside the frames there are. Otherwise each lane's frames are loaded on their own.
        else if (consecutive)
        {
            const auto read = [&] (const Value* p) VELMORA_AVX512
            {
                const auto* from = p + first - before;
                return kernel ([from] (int k) VELMORA_AVX512 { return sixteenFramesAt (from + k); });
            };
            valueLeft = read (l);
            valueRight = mono ? valueLeft : read (r);
        }
        else if (inWindow)
        {
            const auto read = [&] (const Value* p) VELMORA_AVX512
            {
                const auto* from = p + first - before;
                const auto window0 = sixteenFramesAt (from);
                const auto window1 = sixteenFramesAt (from + 16);
                return kernel (
                    [&] (int k) VELMORA_AVX512
                    {
                        return _mm512_permutex2var_ps (window0, _mm512_add_epi32 (distance, _mm512_set1_epi32 (k)),
                                                       window1);
                    });
            };
            valueLeft = read (l);
            valueRight = mono ? valueLeft : read (r);
        }
        else if (Cubic && _mm512_cmple_epu32_mask (distance, _mm512_set1_epi32 (31)) == 0xffff
                 && first - before + taps - 1 + 31 < limit)
        {
            // Up to a reach of 31 (a rate of 2 among them) each tap has a window of its own.
            const auto read = [&] (const Value* p) VELMORA_AVX512
            {
                const auto* from = p + first - before;
                return kernel (
                    [&] (int k) VELMORA_AVX512
                    {
                        return _mm512_permutex2var_ps (sixteenFramesAt (from + k), distance,
                                                       sixteenFramesAt (from + k + 16));
                    });
            };
            valueLeft = read (l);
            valueRight = mono ? valueLeft : read (r);
        }
        else
        {
            // Each lane's frames loaded as a row and turned across the lanes, which measured faster
            // than gathering them.
            alignas (64) int frameList[16];
            _mm512_store_si512 (frameList, frames);
            const auto read = [&] (const Value* p) VELMORA_AVX512
            {
                if constexpr (Cubic)
                {
                    const GatheredTaps low (p, frameList), high (p, frameList + 8);
                    return kernel (
                        [&] (int k) VELMORA_AVX512
                        { return _mm512_insertf32x8 (_mm512_castps256_ps512 (low.columns[k]), high.columns[k], 1); });
                }
                else
                {
                    const GatheredPairs16 pairs (p, frameList);
                    return kernel ([&] (int k) VELMORA_AVX512 { return k == 0 ? pairs.first : pairs.second; });
                }
            };
            valueLeft = read (l);
            valueRight = mono ? valueLeft : read (r);
        }

        scale (valueLeft);
        scale (valueRight);
        _mm512_storeu_ps (left + j, valueLeft);
        _mm512_storeu_ps (right + j, valueRight);
    }

    // A last group of eight: the 256-bit form of the cubic kernel, which rounds as this one does; the
    // linear one has none, so its sixteen lanes run with the upper eight repeating the lower ones.
    if (j < count)
    {
        if constexpr (Cubic)
        {
            interpolate (l, r, offset, limit, positions.from (j), count - j, volume, left + j, right + j);
        }
        else
        {
            __m512d low, high;
            positions.at (j, low, high);
            // The upper lanes repeat the lower ones' positions, so every lane reads frames there are.
            high = low;
            __m512i frames;
            __m512 fractions;
            lanesOf16 (low, high, offset, frames, fractions);
            const Kernel kernel (fractions);
            alignas (64) int frameList[16];
            _mm512_store_si512 (frameList, frames);
            const auto read = [&] (const Value* p) VELMORA_AVX512
            {
                const GatheredPairs16 pairs (p, frameList);
                return kernel ([&] (int k) VELMORA_AVX512 { return k == 0 ? pairs.first : pairs.second; });
            };
            auto valueLeft = read (l);
            auto valueRight = mono ? valueLeft : read (r);
            scale (valueLeft);
            scale (valueRight);
            _mm256_storeu_ps (left + j, _mm512_castps512_ps256 (valueLeft));
            _mm256_storeu_ps (right + j, _mm512_castps512_ps256 (valueRight));
        }
    }
}
} // namespace
} // namespace velmora::engine::voice_detail::fused

namespace velmora::engine::voice_detail
{
void interpolateFused16 (bool cubic, const float* l, const float* r, int offset, int limit, const double* positions,
                         int count, float volume, float* left, float* right) noexcept
{
    if (cubic)
        fused::interpolate16<true> (l, r, offset, limit, fused::ListedPositions16{ positions }, count, volume, left, right);
    else
        fused::interpolate16<false> (l, r, offset, limit, fused::ListedPositions16{ positions }, count, volume, left, right);
}

void interpolateFusedRun16 (bool cubic, const float* l, const float* r, int offset, int limit, double origin,
                            double step, int first, int count, float volume, float* left, float* right) noexcept
{
    const fused::SteppedPositions16 positions{ origin, step, first };
    if (cubic)
        fused::interpolate16<true> (l, r, offset, limit, positions, count, volume, left, right);
    else
        fused::interpolate16<false> (l, r, offset, limit, positions, count, volume, left, right);
}

void interpolateFused16 (bool cubic, const std::int16_t* l, const std::int16_t* r, int limit, const double* positions,
                         int count, float volume, float* left, float* right) noexcept
{
    if (cubic)
        fused::interpolate16<true> (l, r, 0, limit, fused::ListedPositions16{ positions }, count, volume, left, right);
    else
        fused::interpolate16<false> (l, r, 0, limit, fused::ListedPositions16{ positions }, count, volume, left, right);
}

void interpolateFusedRun16 (bool cubic, const std::int16_t* l, const std::int16_t* r, int limit, double origin,
                            double step, int first, int count, float volume, float* left, float* right) noexcept
{
    const fused::SteppedPositions16 positions{ origin, step, first };
    if (cubic)
        fused::interpolate16<true> (l, r, 0, limit, positions, count, volume, left, right);
    else
        fused::interpolate16<false> (l, r, 0, limit, positions, count, volume, left, right);
}
} // namespace velmora::engine::voice_detail
#elif VELMORA_VOICE_SSE2
namespace velmora::engine::voice_detail
{
// Never taken without AVX-512; the declaration stays whole.
void interpolateFused16 (bool, const float*, const float*, int, int, const double*, int, float, float*, float*) noexcept
{
}
void interpolateFusedRun16 (bool, const float*, const float*, int, int, double, double, int, int, float, float*,
                            float*) noexcept
{
}
void interpolateFused16 (bool, const std::int16_t*, const std::int16_t*, int, const double*, int, float, float*,
                         float*) noexcept
{
}
void interpolateFusedRun16 (bool, const std::int16_t*, const std::int16_t*, int, double, double, int, int, float,
                            float*, float*) noexcept
{
}
} // namespace velmora::engine::voice_detail
#endif

#pragma once

// How the envelope's .cpp files read the shared curve table: one point, or a run of points four at a
// time. Included only by those files, so that these stay file-local to each, as the hot loops that
// inline them were written for.

#include "engine/voice/FlexEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// The eight-sample groups are compiled for AVX2 with FMA on their own and taken when the voices take
// the fused kernels.
#if defined(__GNUC__) && defined(__x86_64__)
#include "engine/voice/ProcessorFeatures.h"

#include <immintrin.h>
#define VELMORA_CURVE_FUSED 1
#else
#define VELMORA_CURVE_FUSED 0
#endif

namespace velmora::engine
{
namespace
{
constexpr int curveSegments = 512; // points per row, less one

[[gnu::always_inline]] inline float curveValue (const CurveLookup& lookup, float progress) noexcept
{
    if (lookup.linear)
        return progress;

    const auto q = progress * static_cast<float> (curveSegments);
    const auto i = std::clamp (static_cast<int> (q), 0, curveSegments);
    const auto j = std::min (i, curveSegments - 1);
    const auto t = q - static_cast<float> (i);
    const auto a = lookup.lower[i] + (lookup.lower[j + 1] - lookup.lower[i]) * t;
    // On a row of the table a + (b - a) * 0 is a (see curveGroups), so the upper row is not read.
    if (lookup.fraction == 0.0f)
        return a;
    const auto b = lookup.upper[i] + (lookup.upper[j + 1] - lookup.upper[i]) * t;
    return a + (b - a) * lookup.fraction;
}

/** What a stage makes of its curve value v: the attack takes it as it is, a decay scales and offsets
    it (scale * v + offset, from full level or the first sustain down to the next), the release takes
    its start level times 1 - v. */
struct CurveUse
{
    enum class Kind
    {
        plain,
        affine,
        release
    };

    float scale = 1.0f;  // affine: the level change; release: the start level
    float offset = 0.0f; // affine only

    template <Kind kind>
    float apply (float v) const noexcept
    {
        if constexpr (kind == Kind::affine)
            return scale * v + offset;
        else if constexpr (kind == Kind::release)
            return scale * (1.0f - v);
        else
            return v;
    }

#if defined(__SSE2__) || defined(_M_X64)
    template <Kind kind>
    __m128 apply (__m128 v) const noexcept
    {
        if constexpr (kind == Kind::affine)
            return _mm_add_ps (_mm_mul_ps (_mm_set1_ps (scale), v), _mm_set1_ps (offset));
        else if constexpr (kind == Kind::release)
            return _mm_mul_ps (_mm_set1_ps (scale), _mm_sub_ps (_mm_set1_ps (1.0f), v));
        else
            return v;
    }
#endif
};

#if defined(__SSE2__) || defined(_M_X64)
/** The groups of four of curveValues(); returns the samples done. Exact is the common case of a
    stage below 2^24 samples whose last progress value stays at or below 1: then the sample counts
    are whole floats that count up by 4 exactly, and the clamp to 0 ... 1 changes no value (every
    value is positive and none is above the last), so both are left out. OnLowerRow is a shape that
    falls on a row of the table (fraction 0, as every whole tenth does, the default -5 among them):
    then a + (b - a) * 0 is a, because b - a is finite and a is never -0 (the table holds no -0, and
    a sum with a first term that is not -0 is never -0 either), so the upper row is not read. */
template <CurveUse::Kind Kind, bool Exact, bool OnLowerRow>
int curveGroups (const CurveLookup& lookup, std::int32_t first, float increment, int count, const CurveUse& use,
                 float* values) noexcept
{
    const auto progressAt = [=] (int i) { return std::clamp (static_cast<float> (first + i) * increment, 0.0f, 1.0f); };
    const auto step = _mm_set1_ps (increment);
    const auto segments = _mm_set1_ps (static_cast<float> (curveSegments));
    const auto fraction = _mm_set1_ps (lookup.fraction);
    auto counts = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (first), _mm_set_epi32 (3, 2, 1, 0)));
    auto segment = -1; // the table segment whose values are below
    __m128 lowerFrom{}, lowerChange{}, upperFrom{}, upperChange{};
    auto i = 0;

    for (; i + 4 <= count; i += 4)
    {
        __m128 p;
        if constexpr (Exact)
        {
            p = _mm_mul_ps (counts, step);
            counts = _mm_add_ps (counts, _mm_set1_ps (4.0f));
        }
        else
        {
            const auto whole = _mm_add_epi32 (_mm_set1_epi32 (first + i), _mm_set_epi32 (3, 2, 1, 0));
            p = _mm_max_ps (_mm_min_ps (_mm_mul_ps (_mm_cvtepi32_ps (whole), step), _mm_set1_ps (1.0f)),
                            _mm_setzero_ps());
        }

        const auto q = _mm_mul_ps (p, segments);
        const auto rows = _mm_cvttps_epi32 (q);
        const auto firstRow = _mm_cvtsi128_si32 (rows);
        const auto lastRow = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (rows, _MM_SHUFFLE (3, 3, 3, 3)));

        if (firstRow != lastRow || firstRow >= curveSegments)
        {
            // The group spans two segments (or ends on the table's last point): each lane reads its
            // own, with the indices of curveValue().
            alignas (16) int at[4], next[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (at), rows);
            for (int k = 0; k < 4; ++k)
                next[k] = std::min (at[k], curveSegments - 1) + 1;
            const auto gather = [] (const float* row, const int (&index)[4])
            { return _mm_setr_ps (row[index[0]], row[index[1]], row[index[2]], row[index[3]]); };

            const auto t = _mm_sub_ps (q, _mm_cvtepi32_ps (rows));
            const auto lowerAt = gather (lookup.lower, at), upperAt = gather (lookup.upper, at);
            const auto a = _mm_add_ps (lowerAt, _mm_mul_ps (_mm_sub_ps (gather (lookup.lower, next), lowerAt), t));
            const auto b = _mm_add_ps (upperAt, _mm_mul_ps (_mm_sub_ps (gather (lookup.upper, next), upperAt), t));
            _mm_storeu_ps (values + i, use.apply<Kind> (_mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fraction))));
            continue;
        }

        if (firstRow != segment)
        {
            segment = firstRow;
            lowerFrom = _mm_set1_ps (lookup.lower[segment]);
            lowerChange = _mm_sub_ps (_mm_set1_ps (lookup.lower[segment + 1]), lowerFrom);
            if constexpr (! OnLowerRow)
            {
                upperFrom = _mm_set1_ps (lookup.upper[segment]);
                upperChange = _mm_sub_ps (_mm_set1_ps (lookup.upper[segment + 1]), upperFrom);
            }
        }

        const auto t = _mm_sub_ps (q, _mm_cvtepi32_ps (rows));
        const auto a = _mm_add_ps (lowerFrom, _mm_mul_ps (lowerChange, t));
        if constexpr (OnLowerRow)
        {
            _mm_storeu_ps (values + i, use.apply<Kind> (a));
            continue;
        }
        const auto b = _mm_add_ps (upperFrom, _mm_mul_ps (upperChange, t));
        _mm_storeu_ps (values + i, use.apply<Kind> (_mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fraction))));
    }

    (void) progressAt;
    return i;
}
#endif

#if VELMORA_CURVE_FUSED
#define VELMORA_CURVE_FUSED_INLINE __attribute__ ((target ("avx2,fma"), always_inline)) inline

/** A segment's points and their differences, in all eight lanes; the upper row's only off the table's
    rows. */
struct FusedSegment
{
    __m256 from, change, upperFrom, upperChange;
};

/** Segment row's points and differences, in all eight lanes. */
template <bool OnLowerRow>
VELMORA_CURVE_FUSED_INLINE FusedSegment fusedSegmentAt (const CurveLookup& lookup, int row) noexcept
{
    FusedSegment segment{};
    segment.from = _mm256_set1_ps (lookup.lower[row]);
    segment.change = _mm256_sub_ps (_mm256_set1_ps (lookup.lower[row + 1]), segment.from);
    if constexpr (! OnLowerRow)
    {
        segment.upperFrom = _mm256_set1_ps (lookup.upper[row]);
        segment.upperChange = _mm256_sub_ps (_mm256_set1_ps (lookup.upper[row + 1]), segment.upperFrom);
    }
    return segment;
}

/** The interpolation of curveValue() in eight lanes at positions t into their segments. */
template <bool OnLowerRow>
VELMORA_CURVE_FUSED_INLINE __m256 fusedCurvePoint (const FusedSegment& s, __m256 t, __m256 fraction) noexcept
{
    auto v = _mm256_fmadd_ps (s.change, t, s.from);
    if constexpr (! OnLowerRow)
        v = _mm256_fmadd_ps (_mm256_sub_ps (_mm256_fmadd_ps (s.upperChange, t, s.upperFrom), v), fraction, v);
    return v;
}

/** count times step, rounded on its own as a group that reads its rows from it rounds it: the compiler
    may not fold it into a multiply-add with what follows, which would round the two once. */
VELMORA_CURVE_FUSED_INLINE __m256 roundedPosition (__m256 step, __m256 count) noexcept
{
    auto q = _mm256_mul_ps (count, step);
    __asm__ ("" : "+x"(q));
    return q;
}

template <CurveUse::Kind Kind>
VELMORA_CURVE_FUSED_INLINE void storeFusedCurve (__m256 v, __m256 scale, __m256 offset, float* to) noexcept
{
    if constexpr (Kind == CurveUse::Kind::affine)
        v = _mm256_fmadd_ps (scale, v, offset);
    else if constexpr (Kind == CurveUse::Kind::release)
        v = _mm256_mul_ps (scale, _mm256_sub_ps (_mm256_set1_ps (1.0f), v));
    _mm256_storeu_ps (to, v);
}

/** The values of one group of eight at table positions q (each one rounded product, as below), whose
    first lane lies on segment row. */
template <CurveUse::Kind Kind, bool OnLowerRow>
VELMORA_CURVE_FUSED_INLINE void fusedCurveGroup (const CurveLookup& lookup, __m256 q, int row, __m256 fraction,
                                                 __m256 scale, __m256 offset, float* to) noexcept
{
    const auto rows = _mm256_cvttps_epi32 (q);
    const auto t = _mm256_sub_ps (q, _mm256_cvtepi32_ps (rows));
    const auto lastRow = _mm256_extract_epi32 (rows, 7);
    FusedSegment segment{};
    __m256 lowerNext, upperNext{};

    if (lastRow <= row + 1 && lastRow < curveSegments)
    {
        // One segment or two: each lane's points are the first segment's or the next one's. The point
        // past the next segment is read only where a lane lies on it.
        const auto onNext = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (rows, _mm256_set1_epi32 (row)));
        const auto past = std::min (row + 2, curveSegments);
        const auto at = _mm256_set1_ps (lookup.lower[row]), next = _mm256_set1_ps (lookup.lower[row + 1]);
        segment.from = _mm256_blendv_ps (at, next, onNext);
        lowerNext = _mm256_blendv_ps (next, _mm256_set1_ps (lookup.lower[past]), onNext);
        if constexpr (! OnLowerRow)
        {
            const auto upperAt = _mm256_set1_ps (lookup.upper[row]);
            const auto upperAfter = _mm256_set1_ps (lookup.upper[row + 1]);
            segment.upperFrom = _mm256_blendv_ps (upperAt, upperAfter, onNext);
            upperNext = _mm256_blendv_ps (upperAfter, _mm256_set1_ps (lookup.upper[past]), onNext);
        }
    }
    else
    {
        // Each lane's point and the next one, clamped on the table's last point as curveValue() clamps
        // them.
        const auto next = _mm256_add_epi32 (_mm256_min_epi32 (rows, _mm256_set1_epi32 (curveSegments - 1)),
                                            _mm256_set1_epi32 (1));
        segment.from = _mm256_i32gather_ps (lookup.lower, rows, 4);
        lowerNext = _mm256_i32gather_ps (lookup.lower, next, 4);
        if constexpr (! OnLowerRow)
        {
            segment.upperFrom = _mm256_i32gather_ps (lookup.upper, rows, 4);
            upperNext = _mm256_i32gather_ps (lookup.upper, next, 4);
        }
    }
    segment.change = _mm256_sub_ps (lowerNext, segment.from);
    if constexpr (! OnLowerRow)
        segment.upperChange = _mm256_sub_ps (upperNext, segment.upperFrom);
    storeFusedCurve<Kind> (fusedCurvePoint<OnLowerRow> (segment, t, fraction), scale, offset, to);
}

/** curveGroups<Kind, true, OnLowerRow> eight samples at a time, each interpolation one multiply-add:
    every value is within a rounding or two of the four-sample form's.

    The table position of a sample, its count times the increment in segments, rises with the count
    (a product with a positive factor rounds monotonically). So where the first sample of a run of
    groups and its last one lie on one segment, every sample between does too. On a stage of more
    than a few samples per segment such runs read no rows per group and keep the segment's values,
    two groups at a time. Any other group picks each lane's values out of its first segment and the
    next, or gathers them where it spans more or reaches the table's last point. Every lane's
    arithmetic is the same in each case, so the values are the same to the bit whichever way a group
    is taken. */
template <CurveUse::Kind Kind, bool OnLowerRow>
__attribute__ ((target ("avx2,fma"))) int curveGroupsFused (const CurveLookup& lookup, std::int32_t first,
                                                            float increment, int count, const CurveUse& use,
                                                            float* values) noexcept
{
    // The segment count is a power of two: scaling the increment by it first is exact, and the one
    // product rounds as the two in turn do.
    static_assert ((curveSegments & (curveSegments - 1)) == 0);
    const auto segmentStep = increment * static_cast<float> (curveSegments);
    const auto stepInSegments = _mm256_set1_ps (segmentStep);
    const auto fraction = _mm256_set1_ps (lookup.fraction);
    const auto scale = _mm256_set1_ps (use.scale), offset = _mm256_set1_ps (use.offset);
    const auto eight = _mm256_set1_ps (8.0f), sixteen = _mm256_set1_ps (16.0f);
    auto counts = _mm256_add_ps (_mm256_set1_ps (static_cast<float> (first)),
                                 _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
    const auto rowOf = [segmentStep] (std::int32_t sample) noexcept
    { return static_cast<int> (static_cast<float> (sample) * segmentStep); };
    auto i = 0;

    // Fewer than about eight groups a segment: group by group, keeping the values of the segment the
    // last group lay on while the next ones stay on it.
    constexpr float groupsPerRun = 8.0f;
    if (segmentStep * (8.0f * groupsPerRun) > 1.0f)
    {
        auto segmentRow = -1;
        FusedSegment segment{};
        for (; i + 8 <= count; i += 8)
        {
            const auto q = roundedPosition (stepInSegments, counts);
            counts = _mm256_add_ps (counts, eight);
            const auto rows = _mm256_cvttps_epi32 (q);
            const auto row = _mm_cvtsi128_si32 (_mm256_castsi256_si128 (rows));
            if (row != _mm256_extract_epi32 (rows, 7) || row >= curveSegments)
            {
                fusedCurveGroup<Kind, OnLowerRow> (lookup, q, row, fraction, scale, offset, values + i);
                continue;
            }
            if (row != segmentRow)
            {
                segmentRow = row;
                segment = fusedSegmentAt<OnLowerRow> (lookup, row);
            }
            const auto t = _mm256_sub_ps (q, _mm256_cvtepi32_ps (rows));
            storeFusedCurve<Kind> (fusedCurvePoint<OnLowerRow> (segment, t, fraction), scale, offset, values + i);
        }
        return i;
    }

    const auto samplesPerSegment = 1.0 / static_cast<double> (segmentStep);
    while (i + 8 <= count)
    {
        const auto start = first + i;
        const auto row = rowOf (start);

        // The whole groups from here whose samples all lie on this row's segment: an estimate from
        // where the segment ends, checked (and shortened) on the last sample of the last group.
        auto groups = 0;
        if (row < curveSegments)
        {
            const auto segmentEnd = std::ceil (static_cast<double> (row + 1) * samplesPerSegment);
            const auto inSegment = std::min (segmentEnd - static_cast<double> (start), static_cast<double> (count - i));
            groups = inSegment >= 8.0 ? static_cast<int> (inSegment) / 8 : 0;
            while (groups > 0 && rowOf (start + 8 * groups - 1) != row)
                --groups;
        }

        if (groups == 0)
        {
            // A group that leaves its first sample's segment (or that the estimate left out).
            fusedCurveGroup<Kind, OnLowerRow> (lookup, roundedPosition (stepInSegments, counts), row, fraction, scale,
                                               offset, values + i);
            counts = _mm256_add_ps (counts, eight);
            i += 8;
            continue;
        }

        const auto segment = fusedSegmentAt<OnLowerRow> (lookup, row);
        const auto rowValue = _mm256_set1_ps (static_cast<float> (row));

        // Two groups at a time on counts of their own, so that neither waits on the other's sum.
        auto countsAfter = _mm256_add_ps (counts, eight);
        auto g = 0;
        for (; g + 2 <= groups; g += 2, i += 16)
        {
            const auto t = _mm256_sub_ps (roundedPosition (stepInSegments, counts), rowValue);
            const auto tAfter = _mm256_sub_ps (roundedPosition (stepInSegments, countsAfter), rowValue);
            storeFusedCurve<Kind> (fusedCurvePoint<OnLowerRow> (segment, t, fraction), scale, offset, values + i);
            storeFusedCurve<Kind> (fusedCurvePoint<OnLowerRow> (segment, tAfter, fraction), scale, offset,
                                   values + i + 8);
            counts = _mm256_add_ps (counts, sixteen);
            countsAfter = _mm256_add_ps (countsAfter, sixteen);
        }
        if (g < groups)
        {
            const auto t = _mm256_sub_ps (roundedPosition (stepInSegments, counts), rowValue);
            storeFusedCurve<Kind> (fusedCurvePoint<OnLowerRow> (segment, t, fraction), scale, offset, values + i);
            counts = countsAfter;
            i += 8;
        }
    }
    return i;
}
#undef VELMORA_CURVE_FUSED_INLINE

/** _mm512_cvtepi32_ps under a full mask: the same conversion, without the unmasked form's undefined
    source register, which g++ 12 warns about. */
__attribute__ ((target ("avx512f"))) inline __m512 curveLanesToFloat (__m512i v) noexcept
{
    return _mm512_maskz_cvtepi32_ps (static_cast<__mmask16> (0xffff), v);
}

/** curveGroupsFused sixteen samples at a time in 512-bit vectors, with the same arithmetic in each
    lane, so the values are the same to the bit. A group that spans segments picks each lane's table
    values out of the sixteen table points from its first segment on, loaded as one vector; only one
    that spans fifteen segments or more (a stage of a few hundred samples) gathers them. */
template <CurveUse::Kind Kind, bool OnLowerRow>
__attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw,fma"))) int
    curveGroupsWide (const CurveLookup& lookup, std::int32_t first, float increment, int count, const CurveUse& use,
                     float* values) noexcept
{
    constexpr int lanes = 16;
    const auto step = _mm512_set1_ps (increment);
    const auto segments = _mm512_set1_ps (static_cast<float> (curveSegments));
    const auto fraction = _mm512_set1_ps (lookup.fraction);
    const auto scale = _mm512_set1_ps (use.scale), offset = _mm512_set1_ps (use.offset);
    const auto one = _mm512_set1_ps (1.0f);
    const auto laneIndex = _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const auto lastSegment = _mm512_set1_epi32 (curveSegments - 1);
    auto counts = curveLanesToFloat (_mm512_add_epi32 (_mm512_set1_epi32 (first), laneIndex));
    auto segment = -1;
    __m512 lowerFrom{}, lowerChange{}, upperFrom{}, upperChange{};
    auto i = 0;

    for (; i + lanes <= count; i += lanes)
    {
        const auto q = _mm512_mul_ps (_mm512_mul_ps (counts, step), segments);
        counts = _mm512_add_ps (counts, _mm512_set1_ps (static_cast<float> (lanes)));
        const auto rows = _mm512_cvttps_epi32 (q);
        const auto t = _mm512_sub_ps (q, curveLanesToFloat (rows));
        // The rows rise from lane to lane: the first and last lanes bound them.
        const auto firstRow = _mm_cvtsi128_si32 (_mm512_castsi512_si128 (rows));
        const auto lastRow = _mm_extract_epi32 (_mm512_extracti32x4_epi32 (rows, 3), 3);
        __m512 v;

        if (firstRow != lastRow || lastRow >= curveSegments)
        {
            // Each lane's point and the next one, clamped on the table's last point as curveValue()
            // clamps them.
            const auto next = _mm512_add_epi32 (_mm512_min_epi32 (rows, lastSegment), _mm512_set1_epi32 (1));
            __m512 lowerAt, lowerNext, upperAt{}, upperNext{};
            if (lastRow - firstRow < lanes - 1)
            {
                // Every lane's points lie among the sixteen from the first row's (fewer at the table's
                // end, which the mask leaves unread).
                const auto available = std::min (lanes, curveSegments + 1 - firstRow);
                const auto loaded = static_cast<__mmask16> ((1u << available) - 1u);
                const auto base = _mm512_set1_epi32 (firstRow);
                const auto at = _mm512_sub_epi32 (rows, base), after = _mm512_sub_epi32 (next, base);
                const auto lower = _mm512_maskz_loadu_ps (loaded, lookup.lower + firstRow);
                lowerAt = _mm512_permutexvar_ps (at, lower);
                lowerNext = _mm512_permutexvar_ps (after, lower);
                if constexpr (! OnLowerRow)
                {
                    const auto upper = _mm512_maskz_loadu_ps (loaded, lookup.upper + firstRow);
                    upperAt = _mm512_permutexvar_ps (at, upper);
                    upperNext = _mm512_permutexvar_ps (after, upper);
                }
            }
            else
            {
                lowerAt = _mm512_i32gather_ps (rows, lookup.lower, 4);
                lowerNext = _mm512_i32gather_ps (next, lookup.lower, 4);
                if constexpr (! OnLowerRow)
                {
                    upperAt = _mm512_i32gather_ps (rows, lookup.upper, 4);
                    upperNext = _mm512_i32gather_ps (next, lookup.upper, 4);
                }
            }
            v = _mm512_fmadd_ps (_mm512_sub_ps (lowerNext, lowerAt), t, lowerAt);
            if constexpr (! OnLowerRow)
            {
                const auto b = _mm512_fmadd_ps (_mm512_sub_ps (upperNext, upperAt), t, upperAt);
                v = _mm512_fmadd_ps (_mm512_sub_ps (b, v), fraction, v);
            }
        }
        else
        {
            if (firstRow != segment)
            {
                segment = firstRow;
                lowerFrom = _mm512_set1_ps (lookup.lower[segment]);
                lowerChange = _mm512_sub_ps (_mm512_set1_ps (lookup.lower[segment + 1]), lowerFrom);
                if constexpr (! OnLowerRow)
                {
                    upperFrom = _mm512_set1_ps (lookup.upper[segment]);
                    upperChange = _mm512_sub_ps (_mm512_set1_ps (lookup.upper[segment + 1]), upperFrom);
                }
            }
            v = _mm512_fmadd_ps (lowerChange, t, lowerFrom);
            if constexpr (! OnLowerRow)
                v = _mm512_fmadd_ps (_mm512_sub_ps (_mm512_fmadd_ps (upperChange, t, upperFrom), v), fraction, v);
        }

        if constexpr (Kind == CurveUse::Kind::affine)
            v = _mm512_fmadd_ps (scale, v, offset);
        else if constexpr (Kind == CurveUse::Kind::release)
            v = _mm512_mul_ps (scale, _mm512_sub_ps (one, v));
        _mm512_storeu_ps (values + i, v);
    }
    return i;
}
#endif

/** use.apply (curveValue()) at the progress values clamp ((first + i) * increment, 0, 1) of a run of
    count samples. Where four samples in a row fall on one segment of the table (most of a stage longer
    than a few milliseconds), they share its four table values and are interpolated side by side, with
    the same arithmetic as curveValue(); the values and differences of the segment are kept while the
    following groups stay on it. */
template <CurveUse::Kind Kind>
void curveValues (const CurveLookup& lookup, std::int32_t first, float increment, int count, const CurveUse& use,
                  float* values) noexcept
{
    const auto progressAt = [=] (int i) { return std::clamp (static_cast<float> (first + i) * increment, 0.0f, 1.0f); };
    auto i = 0;

#if defined(__SSE2__) || defined(_M_X64)
    const auto exact = count > 0 && first >= 0 && increment > 0.0f && first + count <= (1 << 24) &&
                       static_cast<float> (first + count - 1) * increment <= 1.0f;
#endif

    if (lookup.linear)
    {
#if defined(__SSE2__) || defined(_M_X64)
        // A straight segment in the exact case: the progress values themselves, four at a time, with
        // neither the clamp nor a count that could round (see curveGroups).
        if (exact)
        {
            const auto step = _mm_set1_ps (increment);
            auto counts = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (first), _mm_set_epi32 (3, 2, 1, 0)));
            for (; i + 4 <= count; i += 4)
            {
                _mm_storeu_ps (values + i, use.apply<Kind> (_mm_mul_ps (counts, step)));
                counts = _mm_add_ps (counts, _mm_set1_ps (4.0f));
            }
        }
#endif
        for (; i < count; ++i)
            values[i] = use.apply<Kind> (progressAt (i));
        return;
    }

#if defined(__SSE2__) || defined(_M_X64)
#if VELMORA_CURVE_FUSED
    if (exact && vectorKernelsUseFma())
    {
        const auto onLowerRow = lookup.fraction == 0.0f;
        if (vectorKernelsUseAvx512())
            i = onLowerRow ? curveGroupsWide<Kind, true> (lookup, first, increment, count, use, values)
                           : curveGroupsWide<Kind, false> (lookup, first, increment, count, use, values);
        // The last eight or more samples of a run that is not a multiple of sixteen long.
        if (count - i >= 8)
            i += onLowerRow ? curveGroupsFused<Kind, true> (lookup, first + i, increment, count - i, use, values + i)
                            : curveGroupsFused<Kind, false> (lookup, first + i, increment, count - i, use, values + i);
    }
#endif
    const auto from = first + i, left = count - i;
    auto* to = values + i;
    if (lookup.fraction == 0.0f)
        i += exact ? curveGroups<Kind, true, true> (lookup, from, increment, left, use, to)
                   : curveGroups<Kind, false, true> (lookup, from, increment, left, use, to);
    else
        i += exact ? curveGroups<Kind, true, false> (lookup, from, increment, left, use, to)
                   : curveGroups<Kind, false, false> (lookup, from, increment, left, use, to);
#endif

    for (; i < count; ++i)
        values[i] = use.apply<Kind> (curveValue (lookup, progressAt (i)));
}
} // namespace
} // namespace velmora::engine

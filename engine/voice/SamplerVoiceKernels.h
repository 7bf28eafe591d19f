#pragma once

#include "engine/samples/SampleData.h"
#include "engine/voice/ProcessorFeatures.h"
#include "engine/voice/SamplerVoice.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_VOICE_SSE2 1
#else
#define VELMORA_VOICE_SSE2 0
#endif

namespace velmora::engine
{
/** What a render call works out once before its sample loop: the sample, the read range and pointers,
    the rate and target gains, and which parts run. Fixed for the whole call. */
struct SamplerVoice::BlockSetup
{
    const SampleData* sample = nullptr;
    SampleReadRange range;
    const float* directLeft = nullptr;  // set when the sample is fully preloaded
    const float* directRight = nullptr; // equals directLeft for mono data
    bool stereo = false;                // the sample has two or more channels
    SampleInterpolationMode interpolation = SampleInterpolationMode::normal;

    double rate = 1.0;
    float targetLeft = 0.0f;
    float targetRight = 0.0f;
    bool gainsUnchanged = false;
    float regionVolumeGain = 1.0f;

    bool ampSettled = false;
    double pitchDepthCents = 0.0;
    bool glideOn = false; // the glide state's mode was not 0 when the call began

    bool sendsActive = false;
    std::array<float, numSends> sendLevels{};

    std::array<bool, numFilters> filterActive{};
    std::array<bool, numEnvelopes> envelopeRuns{};    // the filter envelopes 2 to 5 processed per sample
    std::array<bool, numEnvelopes> envelopeSettled{}; // their level used as a constant
    std::array<float, numFilters> filterDepthCents{}; // each filter's envelope depth
    std::array<float, 2> groupModulation{};           // LFO cutoff amounts of the two group filters
    bool regionFiltering = false;
    bool groupFiltering = false;
};
} // namespace velmora::engine

namespace velmora::engine::voice_detail
{
/** Reads frames straight from a fully preloaded buffer. right equals left for mono data. */
struct DirectFrames
{
    const float* left = nullptr;
    const float* right = nullptr;

    template <std::size_t N>
    void read (const int (&frames)[N], float (&l)[N], float (&r)[N]) noexcept
    {
        for (std::size_t k = 0; k < N; ++k)
        {
            l[k] = left[frames[k]];
            r[k] = right[frames[k]];
        }
    }
};

/** Reads frames of a paged sample through read spans: one span is taken per page the call touches (two
    when a kernel straddles a page edge), so the page payload is loaded once per page and block, not
    once per frame. Frames on a page that is not loaded read 0; taking the span queues the page. Lives
    for one render call; its spans hold their pages only that long. */
class SpanFrames
{
public:
    explicit SpanFrames (const SampleData& sampleToRead) noexcept : sample (sampleToRead) {}

    template <std::size_t N>
    void read (const int (&frames)[N], float (&l)[N], float (&r)[N]) noexcept
    {
        auto lowest = frames[0];
        auto highest = frames[0];
        for (std::size_t k = 1; k < N; ++k)
        {
            lowest = std::min (lowest, frames[k]);
            highest = std::max (highest, frames[k]);
        }

        if (! covers (primary, lowest) || ! covers (primary, highest))
        {
            // The kernel's first frame anchors the span: for a wrapped loop kernel that is the frame
            // the others are read around.
            if (covers (secondary, frames[0]))
                std::swap (primary, secondary); // playback moved on to the page it looked ahead into
            else if (! covers (primary, frames[0]))
                primary = sample.acquireReadSpan (frames[0]);
        }

        for (std::size_t k = 0; k < N; ++k)
        {
            const auto f = frames[k];
            const SampleReadSpan* span = &primary;

            if (! covers (primary, f))
            {
                if (! covers (secondary, f))
                    secondary = sample.acquireReadSpan (f);
                span = &secondary;
            }

            if (covers (*span, f))
            {
                l[k] = span->left[f - span->startFrame];
                r[k] = span->right[f - span->startFrame];
            }
            else
            {
                l[k] = 0.0f;
                r[k] = 0.0f;
            }
        }
    }

    /** A span holding frames first to last, or null when they are not in one loaded span. */
    const SampleReadSpan* spanCovering (int first, int last) noexcept
    {
        if (! covers (primary, first))
        {
            if (covers (secondary, first))
                std::swap (primary, secondary);
            else
                primary = sample.acquireReadSpan (first);
        }

        return covers (primary, first) && covers (primary, last) ? &primary : nullptr;
    }

    /** The span holding the frame, taking a new one when the current does not; empty when the page is
        not loaded. */
    const SampleReadSpan& spanAt (int frame) noexcept
    {
        if (! covers (primary, frame))
            primary = sample.acquireReadSpan (frame);
        return primary;
    }

    static bool covers (const SampleReadSpan& span, int frame) noexcept
    {
        return span.left != nullptr && frame >= span.startFrame && frame < span.endFrame;
    }

private:
    const SampleData& sample;
    SampleReadSpan primary;
    SampleReadSpan secondary;
};

/** The four Catmull-Rom weights of the frames before, at, after and two after a position with fraction
    f, shared by both channels. Every cubic read forms its value as the same weighted sum, so the kernels
    agree to the bit. */
struct CubicWeights
{
    float before, at, next, after;

    explicit CubicWeights (float f) noexcept
    {
        const auto f2 = f * f;
        const auto f3 = f2 * f;
        before = f2 - 0.5f * (f3 + f);
        at = 1.0f + 1.5f * f3 - 2.5f * f2;
        next = 2.0f * f2 + 0.5f * f - 1.5f * f3;
        after = 0.5f * (f3 - f2);
    }

    float apply (float p0, float p1, float p2, float p3) const noexcept
    {
        return before * p0 + at * p1 + next * p2 + after * p3;
    }
};

/** The interpolated stereo frame at a position, with the loop rules of the range. */
template <SampleInterpolationMode Mode, typename Reader>
inline void readInterpolated (Reader& reader, const SampleReadRange& range, double position, float& left,
                              float& right) noexcept
{
    const auto i = static_cast<int> (position);
    const auto f = static_cast<float> (position - i);
    const auto wrapped = range.loop && i >= range.loopStart;

    if constexpr (Mode == SampleInterpolationMode::normal)
    {
        int frames[2]{ i, i + 1 };
        if (wrapped && i + 1 >= range.loopEnd)
            frames[1] = range.loopStart;

        float l[2], r[2];
        reader.read (frames, l, r);
        left = l[0] + (l[1] - l[0]) * f;
        right = r[0] + (r[1] - r[0]) * f;
    }
    else
    {
        int frames[4];
        if (! wrapped)
        {
            frames[0] = std::max (i - 1, 0);
            frames[1] = i;
            frames[2] = i + 1;
            frames[3] = std::min (i + 2, range.length - 1);
        }
        else
        {
            const auto loopLength = range.loopLength();
            frames[0] = i == range.loopStart ? range.loopEnd - 1 : i - 1;
            frames[1] = i;
            frames[2] = i + 1 >= range.loopEnd ? i + 1 - loopLength : i + 1;
            frames[3] = i + 2 >= range.loopEnd ? i + 2 - loopLength : i + 2;
        }

        float l[4], r[4];
        reader.read (frames, l, r);

        const CubicWeights w (f);
        left = w.apply (l[0], l[1], l[2], l[3]);
        right = w.apply (r[0], r[1], r[2], r[3]);
    }
}

/** The position ranges [low, high) in which a kernel's frames are the plain neighbours of the frame,
    inside the buffer and not wrapped by the loop: there the loop and edge rules have nothing to do. */
struct InteriorZones
{
    double low[2]{};
    double high[2]{};

    template <SampleInterpolationMode Mode>
    static InteriorZones of (const SampleReadRange& range) noexcept
    {
        constexpr auto cubic = Mode == SampleInterpolationMode::high;
        const auto before = cubic ? 1.0 : 0.0; // frames needed before the frame
        const auto after = cubic ? 2.0 : 1.0;  // and after it
        InteriorZones zones;

        if (! range.loop)
        {
            zones.low[0] = before;
            zones.high[0] = range.length - after;
            return zones;
        }

        // Before the loop starts the edge rules of a one-shot apply, inside it the wrap rules.
        zones.low[0] = before;
        zones.high[0] = std::min<double> (range.loopStart, range.length - after);
        zones.low[1] = range.loopStart + before;
        zones.high[1] = range.loopEnd - after;
        return zones;
    }

    bool contains (double position) const noexcept
    {
        return (position >= low[0] && position < high[0]) || (position >= low[1] && position < high[1]);
    }

    /** Four positions that rise (no wrap between them) and all lie in one zone. */
    bool containsRising (const double* p) const noexcept
    {
        return p[0] <= p[1] && p[1] <= p[2] && p[2] <= p[3] &&
               ((p[0] >= low[0] && p[3] < high[0]) || (p[0] >= low[1] && p[3] < high[1]));
    }
};

/** The plain kernel at frame pointers l and r (the frame's own values) and fraction f: the same
    arithmetic as readInterpolated, without its index rules. */
template <SampleInterpolationMode Mode>
inline void interpolatePlain (const float* l, const float* r, float f, float& left, float& right) noexcept
{
    if constexpr (Mode == SampleInterpolationMode::normal)
    {
        left = l[0] + (l[1] - l[0]) * f;
        right = r[0] + (r[1] - r[0]) * f;
    }
    else
    {
        const CubicWeights w (f);
        left = w.apply (l[-1], l[0], l[1], l[2]);
        right = w.apply (r[-1], r[0], r[1], r[2]);
    }
}

/** The interpolated frame at a position, taking the plain kernel inside the interior zones when the
    frames lie in one piece of memory (the preloaded buffer, or the current span of a paged sample). */
template <SampleInterpolationMode Mode, typename Reader>
inline void readFrame (Reader& reader, const SampleReadRange& range, const InteriorZones& zones, double position,
                       float& left, float& right) noexcept
{
    if (zones.contains (position))
    {
        const auto i = static_cast<int> (position);
        const auto f = static_cast<float> (position - i);

        if constexpr (std::is_same_v<Reader, DirectFrames>)
        {
            interpolatePlain<Mode> (reader.left + i, reader.right + i, f, left, right);
            return;
        }
        else
        {
            constexpr auto before = Mode == SampleInterpolationMode::high ? 1 : 0;
            constexpr auto after = Mode == SampleInterpolationMode::high ? 2 : 1;
            if (const auto* span = reader.spanCovering (i - before, i + after))
            {
                const auto offset = i - span->startFrame;
                interpolatePlain<Mode> (span->left + offset, span->right + offset, f, left, right);
                return;
            }
        }
    }

    readInterpolated<Mode> (reader, range, position, left, right);
}

/** out[j] += in[j] * gain * levels[j] * glideGain for n samples, the products taken left to right as
    written; eight at a time in 256-bit vectors on processors with AVX, with the same operations in
    each lane, so the results are the same to the bit. */
void addGainedSamples (const float* in, float gain, const float* levels, float glideGain, float* out, int n) noexcept;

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
    results as Scaled does. count a multiple of 8; only for processors with AVX (processorHasAvx). */
void interpolateWholeFrames8 (bool cubic, const float* l, const float* r, int first, int count, const CubicWeights4& w,
                              float volume, float* left, float* right) noexcept;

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

/** What the caller knows of a run of read positions: nothing, that they never fall (a constant step
    without a wrap), or that they are whole frames one apart (a step of exactly 1 from a whole
    frame), so that every fraction is 0. */
enum class PositionRun
{
    any,
    rising,
    wholeFrames
};

/** The interpolated frames at n positions into left and right, each multiplied by volume unless it is
    1 (a product with 1 changes nothing, not even a NaN): four at a time with the plain kernel where
    all four lie inside the interior zones and in one piece of memory, readFrame otherwise. A run of
    rising positions whose first and last lie in one zone lies in it whole; for a run of whole
    frames only positions[0] is read (constantStepPositions may leave the rest unwritten). */
template <SampleInterpolationMode Mode, typename Reader>
inline void readFrames (Reader& reader, const SampleReadRange& range, const InteriorZones& zones,
                        const double* positions, int n, float* left, float* right, PositionRun run = PositionRun::any,
                        float volume = 1.0f) noexcept
{
    auto j = 0;
    auto scaledUpTo = 0; // the samples before this one are already multiplied by volume
    const auto scaled = volume != 1.0f;
    const auto positionAt = [positions, run] (int k)
    { return run == PositionRun::wholeFrames ? positions[0] + static_cast<double> (k) : positions[k]; };

#if VELMORA_VOICE_SSE2
    constexpr auto before = Mode == SampleInterpolationMode::high ? 1 : 0;
    constexpr auto after = Mode == SampleInterpolationMode::high ? 2 : 1;
    CubicWeightsCache cubicWeights;
    const auto weightsOf = [&cubicWeights] (__m128 f) -> const CubicWeights4&
    {
        if constexpr (Mode == SampleInterpolationMode::high)
            return cubicWeights.of (f);
        (void) f;
        return cubicWeights.weights; // the linear kernel has none
    };

    if constexpr (std::is_same_v<Reader, DirectFrames>)
    {
        const auto inOneZone = [&zones] (double first, double last)
        { return (first >= zones.low[0] && last < zones.high[0]) || (first >= zones.low[1] && last < zones.high[1]); };

        if (run == PositionRun::wholeFrames && n >= 4 && inOneZone (positions[0], positionAt (n - 1)))
        {
            // Every lane's fraction is 0, as framesAndFractions4 would find it.
            const auto firstFrame = static_cast<int> (positions[0]);
            const auto zero = _mm_setzero_ps();
            const CubicWeights4 weights (zero);
            const auto gain = _mm_set1_ps (volume);
            if (n >= 8 && processorHasAvx())
            {
                j = n - n % 8;
                interpolateWholeFrames8 (Mode == SampleInterpolationMode::high, reader.left, reader.right, firstFrame,
                                         j, weights, volume, left, right);
            }
            if (scaled)
                for (; j + 4 <= n; j += 4)
                    interpolateConsecutive4<Mode, true> (reader.left, reader.right, firstFrame + j, zero, weights,
                                                         left + j, right + j, gain);
            else
                for (; j + 4 <= n; j += 4)
                    interpolateConsecutive4<Mode> (reader.left, reader.right, firstFrame + j, zero, weights, left + j,
                                                   right + j);
            scaledUpTo = j;
        }
        else if (run != PositionRun::any && n >= 4 && inOneZone (positionAt (0), positionAt (n - 1)))
        {
            for (; j + 4 <= n; j += 4)
            {
                __m128i frames;
                __m128 f;
                framesAndFractions4 (positions + j, frames, f);

                if (const auto first = firstOfConsecutive4 (frames); first >= 0)
                {
                    interpolateConsecutive4<Mode> (reader.left, reader.right, first, f, weightsOf (f), left + j,
                                                   right + j);
                }
                else
                {
                    int offsets[4];
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (offsets), frames);
                    interpolatePlain4<Mode> (reader.left, reader.right, offsets, f, left + j, right + j);
                }
            }
        }
    }

    {
        for (; j + 4 <= n; j += 4)
        {
            const double p[4]{ positionAt (j), positionAt (j + 1), positionAt (j + 2), positionAt (j + 3) };
            if (! zones.containsRising (p))
            {
                for (int k = 0; k < 4; ++k)
                    readFrame<Mode> (reader, range, zones, p[k], left[j + k], right[j + k]);
                continue;
            }

            __m128i frameLanes;
            __m128 f;
            framesAndFractions4 (p, frameLanes, f);
            int frames[4];
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (frames), frameLanes);

            if constexpr (std::is_same_v<Reader, DirectFrames>)
            {
                interpolatePlain4<Mode> (reader.left, reader.right, frames, f, left + j, right + j);
            }
            else
            {
                const auto lowest = std::min ({ frames[0], frames[1], frames[2], frames[3] });
                const auto highest = std::max ({ frames[0], frames[1], frames[2], frames[3] });
                const auto* span = reader.spanCovering (lowest - before, highest + after);
                if (span == nullptr)
                {
                    for (int k = 0; k < 4; ++k)
                        readFrame<Mode> (reader, range, zones, p[k], left[j + k], right[j + k]);
                    continue;
                }

                if (const auto first = firstOfConsecutive4 (frameLanes); first >= 0)
                {
                    interpolateConsecutive4<Mode> (span->left, span->right, first - span->startFrame, f, weightsOf (f),
                                                   left + j, right + j);
                    continue;
                }

                int offsets[4];
                for (int k = 0; k < 4; ++k)
                    offsets[k] = frames[k] - span->startFrame;
                interpolatePlain4<Mode> (span->left, span->right, offsets, f, left + j, right + j);
            }
        }
    }
#endif

    for (; j < n; ++j)
        readFrame<Mode> (reader, range, zones, positionAt (j), left[j], right[j]);

    if (scaled)
    {
        for (int k = scaledUpTo; k < n; ++k)
        {
            left[k] *= volume;
            right[k] *= volume;
        }
    }
}

/** The read positions of up to n samples at a constant step, each one the last wrap's position plus a
    multiple of the step, so that no sample waits for the addition of the one before. A one-shot stops
    at its end (two frames before the last); a loop wraps after each step. Returns true, with n cut to
    the samples before the end, when the sample ended. The same positions, one sample at a time. */
inline bool constantStepPositionsInOrder (double& position, double step, const SampleReadRange& range,
                                          double* positions, int& n) noexcept
{
    const auto loopLength = static_cast<double> (range.loopLength());
    const auto loopEnd = static_cast<double> (range.loopEnd);
    const auto endPosition = static_cast<double> (std::max (range.length, 2) - 2);
    const auto wraps = range.loop && loopLength > 0.0;
    auto origin = position;
    auto steps = 0.0;

    for (int j = 0; j < n; ++j)
    {
        if (! range.loop && position >= endPosition)
        {
            n = j;
            return true;
        }

        positions[j] = position;
        steps += 1.0;
        position = origin + steps * step;

        if (wraps && position >= loopEnd)
        {
            while (position >= loopEnd)
                position -= loopLength;
            origin = position;
            steps = 0.0;
        }
    }

    return false;
}

/** constantStepPositionsInOrder with the same results, for a rising step worked out side by side: the
    positions origin + j * step do not depend on each other, and since they never fall the sample
    that ends the run (or whose step passes the loop's end) is found by counting. run tells the
    caller what the positions are known to be. A caller that reads whole frames without the array
    (readFrames on a preloaded sample) passes fillWholeFrames false: then a run of whole frames
    leaves only positions[0] written. */
inline bool constantStepPositions (double& position, double step, const SampleReadRange& range, double* positions,
                                   int& n, PositionRun& run, bool fillWholeFrames = true) noexcept
{
    run = PositionRun::any;
    if (! (step > 0.0) || ! std::isfinite (position) || n <= 0)
        return constantStepPositionsInOrder (position, step, range, positions, n);

    const auto origin = position;
    const auto at = [origin, step] (int j) { return j == 0 ? origin : origin + static_cast<double> (j) * step; };
    const auto next = at (n);

    // Whole numbers below 2^31 add exactly: then every position is the whole frame origin + j.
    const auto wholeFrames = step == 1.0 && origin >= 0.0 && origin + static_cast<double> (n) < 2147483647.0 &&
                             origin == std::floor (origin);
    const auto unrolled = wholeFrames ? PositionRun::wholeFrames : PositionRun::rising;

    positions[0] = origin;
    if (! wholeFrames || fillWholeFrames)
        for (int j = 1; j < n; ++j)
            positions[j] = origin + static_cast<double> (j) * step;

    if (! range.loop)
    {
        const auto endPosition = static_cast<double> (std::max (range.length, 2) - 2);
        if (at (n - 1) >= endPosition)
        {
            auto before = 0;
            for (int j = 0; j < n; ++j)
                before += at (j) < endPosition ? 1 : 0;

            position = at (before);
            n = before;
            run = unrolled;
            return true;
        }

        position = next;
        run = unrolled;
        return false;
    }

    const auto loopLength = static_cast<double> (range.loopLength());
    const auto loopEnd = static_cast<double> (range.loopEnd);
    if (! (loopLength > 0.0) || next < loopEnd)
    {
        position = next;
        run = unrolled;
        return false;
    }

    // The first step to reach the loop's end wraps; from there on, one sample at a time.
    for (int j = 1; j < n; ++j)
        positions[j] = at (j);
    auto wrapAt = 1;
    for (int j = 1; j < n; ++j)
        wrapAt += positions[j] < loopEnd ? 1 : 0;

    position = wrapAt < n ? positions[wrapAt] : next;
    while (position >= loopEnd)
        position -= loopLength;

    auto rest = n - wrapAt;
    constantStepPositionsInOrder (position, step, range, positions + wrapAt, rest);
    return false;
}

/** constantStepPositions for a caller that does not ask what the positions are. */
inline bool constantStepPositions (double& position, double step, const SampleReadRange& range, double* positions,
                                   int& n) noexcept
{
    auto run = PositionRun::any;
    return constantStepPositions (position, step, range, positions, n, run);
}

/** Calls body (mode, reader) with the interpolation mode as a compile-time constant
    (decltype (mode)::value) and the frame reader of the setup: direct pointers for a preloaded
    sample, read spans otherwise. One instantiation of the sample loop per combination. */
template <typename Body>
inline void withFrameReader (const SamplerVoice::BlockSetup& setup, Body&& body) noexcept
{
    using Normal = std::integral_constant<SampleInterpolationMode, SampleInterpolationMode::normal>;
    using High = std::integral_constant<SampleInterpolationMode, SampleInterpolationMode::high>;
    const auto high = setup.interpolation == SampleInterpolationMode::high;

    if (setup.directLeft != nullptr)
    {
        DirectFrames reader{ setup.directLeft, setup.directRight };
        high ? body (High{}, reader) : body (Normal{}, reader);
    }
    else
    {
        SpanFrames reader (*setup.sample);
        high ? body (High{}, reader) : body (Normal{}, reader);
    }
}
} // namespace velmora::engine::voice_detail

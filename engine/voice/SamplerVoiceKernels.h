#pragma once

// What the voice's render paths share around their sample loops: the block setup, the frame reads of
// a run of positions and the choice of frame reader. The kernels under them have headers of their own.

#include "engine/samples/SampleData.h"
#include "engine/voice/ProcessorFeatures.h"
#include "engine/voice/SamplerVoice.h"
#include "engine/voice/SamplerVoiceFrameReaders.h"
#include "engine/voice/SamplerVoiceInterpolation.h"
#include "engine/voice/SamplerVoiceReadPositions.h"
#include "engine/voice/SamplerVoiceWideKernels.h"

#include <algorithm>
#include <type_traits>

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
    CompactChannels compact;            // set instead when the sample is preloaded as 16-bit values
    bool stereo = false;                // the sample has two or more channels
    SampleInterpolationMode interpolation = SampleInterpolationMode::normal;

    double rate = 1.0;
    float targetLeft = 0.0f;
    float targetRight = 0.0f;
    bool gainsUnchanged = false;
    float regionVolumeGain = 1.0f;

    bool ampSettled = false;
    /** The volume envelope runs: its level times volumeDepthDb scales the amplitude envelope's levels. */
    bool volumeRuns = false;
    /** The voice's point envelopes, where they move the pitch or the level sample by sample. */
    const PointEnvelopeBank* pointPitch = nullptr;
    const PointEnvelopeBank* pointGain = nullptr;
    float volumeDepthDb = 0.0f;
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
    bool mixesStereo = false;           // the region's width and position remix the channels
    std::array<float, 4> stereoMix{};   // as RegionVoicePlay::stereoMix
    bool equalising = false;            // the region's equaliser has a band to apply

    /** The region's equaliser over the voice's samples of a run, before their gains: a mono sample's
        one channel, copied to the other. */
    void equalise (VoiceEq& eq, float* left, float* right, int n) const noexcept
    {
        if (stereo)
        {
            eq.process (left, right, n);
            return;
        }
        eq.process (left, left, n);
        std::copy_n (left, n, right);
    }
};
} // namespace velmora::engine

namespace velmora::engine::voice_detail
{
/** The voice reads with the fused kernels: the cubic interpolation on processors with AVX2 and FMA,
    the linear one only with AVX-512. With AVX2 the linear one stays on the 128-bit reads, which
    measured faster for it (its few operations a sample leave the eight lanes' position work to
    dominate); sixteen lanes with permutes from a window of frames win back that work. */
template <SampleInterpolationMode Mode>
inline bool readsFused() noexcept
{
#if VELMORA_VOICE_SSE2
    return Mode == SampleInterpolationMode::high ? vectorKernelsUseFma() : vectorKernelsUseAvx512();
#else
    return false;
#endif
}

/** The interpolated frames at n positions into left and right, each multiplied by volume unless it is
    1 (a product with 1 changes nothing, not even a NaN): four at a time with the plain kernel where
    all four lie inside the interior zones and in one piece of memory, readFrame otherwise. A run of
    rising positions whose first and last lie in one zone lies in it whole; for a run of whole
    frames only positions[0] is read (constantStepPositions may leave the rest unwritten). */
template <SampleInterpolationMode Mode, typename Reader>
inline void readFrames (Reader& reader, const SampleReadRange& range, const InteriorZones& zones,
                        const double* positions, int n, float* left, float* right, PositionRun run = PositionRun::any,
                        float volume = 1.0f, double step = 0.0) noexcept
{
    auto j = 0;
    auto scaledUpTo = 0; // the samples before this one are already multiplied by volume
    const auto scaled = volume != 1.0f;
    // A rising run given with its step has only its first position written (constantStepPositions
    // with fillRising false); its positions are then worked out as that function works them out.
    const auto unwritten = run == PositionRun::rising && step > 0.0;
    const auto positionAt = [positions, run, unwritten, step] (int k)
    {
        if (run == PositionRun::wholeFrames)
            return positions[0] + static_cast<double> (k);
        return unwritten && k > 0 ? positions[0] + static_cast<double> (k) * step : positions[k];
    };
    // Four positions from j: straight from the array where they are written there, else worked out
    // into worked (a vector load of the array where it can, since one of scalars just stored stalls).
    const auto fourAt = [&] (int j, double (&worked)[4]) -> const double*
    {
        if (run == PositionRun::any || (run == PositionRun::rising && ! unwritten))
            return positions + j;
        for (int k = 0; k < 4; ++k)
            worked[k] = positionAt (j + k);
        return worked;
    };

    if constexpr (std::is_same_v<Reader, CompactFrames>)
    {
        if (n <= 0)
            return;

        // A run of whole frames in one zone is the frames themselves (see interpolateWholeFrames8).
        if (run == PositionRun::wholeFrames && n >= 4 && zones.holdsRun (positions[0], positionAt (n - 1)))
        {
            const auto firstFrame = static_cast<int> (positions[0]);
            convertCompactFrames (reader.channels.left + firstFrame, n, volume, left);
            convertCompactFrames (reader.channels.right + firstFrame, n, volume, right);
            return;
        }

        // The frames the run reads, with the kernel's neighbours, so that one window takes them.
        constexpr auto reachBefore = Mode == SampleInterpolationMode::high ? 1 : 0;
        constexpr auto reachAfter = Mode == SampleInterpolationMode::high ? 2 : 1;
        auto lowest = positionAt (0), highest = lowest;
        if (run == PositionRun::any)
            for (int k = 1; k < n; ++k)
            {
                lowest = std::min (lowest, positions[k]);
                highest = std::max (highest, positions[k]);
            }
        else
            highest = positionAt (n - 1);
        if (lowest >= 0.0 && highest < 2147483647.0 - reachAfter)
            reader.expect (static_cast<int> (lowest) - reachBefore, static_cast<int> (highest) + reachAfter);
    }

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

    // The fused kernels read eight (with AVX-512 sixteen) positions at a time (not a run of whole frames, which leaves the
    // array unwritten and has copies of its own).
    const auto fused = run != PositionRun::wholeFrames && readsFused<Mode>();
    const auto wide = fused && vectorKernelsUseAvx512(); // sixteen at a time
    // The fused reads take a sample kept as 16-bit values as it lies, as they take a preloaded buffer.
    const auto compactDirect = std::is_same_v<Reader, CompactFrames> && fused;
    const auto readFused = [&] (int from) -> int
    {
        // The longest run of groups of eight from here whose positions rise within one zone and, for a
        // paged sample, whose frames lie in one span; read in one call. Returns its length.
        auto to = from;
        const float* l = nullptr;
        const float* r = nullptr;
        if constexpr (std::is_same_v<Reader, DirectFrames>)
        {
            l = reader.left;
            r = reader.right;
        }
        auto offset = 0, spanEnd = range.length;
        const auto direct = std::is_same_v<Reader, DirectFrames> || compactDirect;
        if (direct)
        {
            // A rising run whose ends lie in one zone is read whole without a look at each group.
            const auto end = from + (n - from) / 8 * 8;
            if (run == PositionRun::rising && zones.holdsRun (positionAt (from), positionAt (end - 1)))
                to = end;
        }
        for (; to + 8 <= n; to += 8)
        {
            const auto firstPosition = positionAt (to), lastPosition = positionAt (to + 7);
            if (run == PositionRun::rising ? ! zones.holdsRun (firstPosition, lastPosition)
                                           : ! zones.containsRising8 (positions + to, false))
                break;
            if constexpr (! std::is_same_v<Reader, DirectFrames>)
            {
                if (direct)
                    continue;
                const auto lowest = static_cast<int> (firstPosition) - before;
                const auto highest = static_cast<int> (lastPosition) + after;
                if (to == from)
                {
                    const auto* span = reader.spanCovering (lowest, highest);
                    if (span == nullptr)
                        break;
                    l = span->left;
                    r = span->right;
                    offset = span->startFrame;
                    spanEnd = span->endFrame;

                    // A rising run whose ends lie in one zone and whose last frames lie in this span
                    // is read whole without a look at each group.
                    const auto end = from + (n - from) / 8 * 8;
                    const auto last = positionAt (end - 1);
                    if (run == PositionRun::rising && zones.holdsRun (firstPosition, last) &&
                        static_cast<int> (last) + after < spanEnd)
                    {
                        to = end;
                        break;
                    }
                }
                else if (lowest < offset || highest >= spanEnd)
                {
                    break;
                }
            }
        }

        if (to > from)
        {
            const auto scaleHere = scaled && scaledUpTo == from;
            constexpr auto cubic = Mode == SampleInterpolationMode::high;
            if constexpr (std::is_same_v<Reader, CompactFrames>)
                if (compactDirect)
                {
                    const auto& c = reader.channels;
                    if (wide && unwritten)
                        interpolateFusedRun16 (cubic, c.left, c.right, range.length, positions[0], step, from,
                                               to - from, scaleHere ? volume : 1.0f, left + from, right + from);
                    else if (wide)
                        interpolateFused16 (cubic, c.left, c.right, range.length, positions + from, to - from,
                                            scaleHere ? volume : 1.0f, left + from, right + from);
                    else if (unwritten)
                        interpolateFusedRun8 (c.left, c.right, range.length, positions[0], step, from, to - from,
                                              scaleHere ? volume : 1.0f, left + from, right + from);
                    else
                        interpolateFused8 (c.left, c.right, range.length, positions + from, to - from,
                                           scaleHere ? volume : 1.0f, left + from, right + from);
                    if (scaleHere)
                        scaledUpTo = to;
                    return to - from;
                }
            if (wide && unwritten)
                interpolateFusedRun16 (cubic, l, r, offset, spanEnd - offset, positions[0], step, from, to - from,
                                       scaleHere ? volume : 1.0f, left + from, right + from);
            else if (wide)
                interpolateFused16 (cubic, l, r, offset, spanEnd - offset, positions + from, to - from,
                                    scaleHere ? volume : 1.0f, left + from, right + from);
            else if (unwritten)
                interpolateFusedRun8 (l, r, offset, spanEnd - offset, positions[0], step, from, to - from,
                                      scaleHere ? volume : 1.0f, left + from, right + from);
            else
                interpolateFused8 (l, r, offset, spanEnd - offset, positions + from, to - from,
                                   scaleHere ? volume : 1.0f, left + from, right + from);
            if (scaleHere)
                scaledUpTo = to;
        }
        return to - from;
    };

    if constexpr (std::is_same_v<Reader, DirectFrames>)
    {
        const auto inOneZone = [&zones] (double first, double last) { return zones.holdsRun (first, last); };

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
        else if (! fused && run != PositionRun::any && n >= 4 && inOneZone (positionAt (0), positionAt (n - 1)))
        {
            for (; j + 4 <= n; j += 4)
            {
                double worked[4];
                __m128i frames;
                __m128 f;
                framesAndFractions4 (fourAt (j, worked), frames, f);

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
            if (fused && j + 8 <= n)
                if (const auto read = readFused (j); read > 0)
                {
                    j += read - 4;
                    continue;
                }

            double worked[4];
            const auto* p = fourAt (j, worked);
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

/** Calls body (mode, reader) with the interpolation mode as a compile-time constant
    (decltype (mode)::value) and the frame reader of the setup: direct pointers for a preloaded
    sample, 16-bit values turned into floats for one preloaded as those, read spans otherwise. One instantiation of the sample loop per combination. */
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
    else if (setup.compact)
    {
        CompactFrames reader (setup.compact, setup.sample->getLengthInFrames());
        high ? body (High{}, reader) : body (Normal{}, reader);
    }
    else
    {
        SpanFrames reader (*setup.sample);
        high ? body (High{}, reader) : body (Normal{}, reader);
    }
}
} // namespace velmora::engine::voice_detail

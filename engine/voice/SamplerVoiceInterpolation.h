#pragma once

// The voice's interpolation kernels one output sample at a time, and the zones where they can skip
// the loop and edge rules.

#include "engine/voice/SamplerVoice.h"
#include "engine/voice/SamplerVoiceFrameReaders.h"

#include <algorithm>
#include <type_traits>

namespace velmora::engine::voice_detail
{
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

    /** The first and last of rising positions lie in one zone (so all of them do). */
    bool holdsRun (double first, double last) const noexcept
    {
        return (first >= low[0] && last < high[0]) || (first >= low[1] && last < high[1]);
    }

    /** Eight positions that rise (known to, or checked) and all lie in one zone. */
    bool containsRising8 (const double* p, bool knownToRise) const noexcept
    {
        if (! knownToRise)
            for (int k = 0; k < 7; ++k)
                if (! (p[k] <= p[k + 1]))
                    return false;
        return holdsRun (p[0], p[7]);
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
} // namespace velmora::engine::voice_detail

#pragma once

// The ways the voice's sample loops read frames: from a preloaded buffer, from a sample preloaded as
// 16-bit values, or through page spans.

#include "engine/samples/SampleData.h"
#include "engine/voice/CompactFrameConversion.h"

#include <algorithm>
#include <cstddef>
#include <utility>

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
/** Reads frames of a sample preloaded as 16-bit values (CompactChannels): single frames are turned
    back into floats as they are read; a run of frames is turned into a window of floats held by the
    reader, which the kernels read as they read a page's span. expect() names the frames a run is about
    to read, so that one window takes them all where they fit. Lives for one render call. */
class CompactFrames
{
public:
    /** Frames a window holds: a block's run at up to about twice the sample's rate. */
    static constexpr int windowFrames = 1032;

    CompactFrames (CompactChannels channelsToRead, int lengthInFrames) noexcept
        : channels (channelsToRead), length (lengthInFrames)
    {
    }

    template <std::size_t N>
    void read (const int (&frames)[N], float (&l)[N], float (&r)[N]) noexcept
    {
        for (std::size_t k = 0; k < N; ++k)
        {
            // A frame outside the sample reads 0, as it does through a span.
            const auto inside = static_cast<unsigned int> (frames[k]) < static_cast<unsigned int> (length);
            const auto f = inside ? frames[k] : 0;
            l[k] = inside ? static_cast<float> (channels.left[f]) * CompactChannels::compactUnit : 0.0f;
            r[k] = inside ? static_cast<float> (channels.right[f]) * CompactChannels::compactUnit : 0.0f;
        }
    }

    /** The frames the next reads take, first to last (either may lie outside the sample). */
    void expect (int first, int last) noexcept
    {
        expectedFirst = first;
        expectedLast = last;
    }

    /** A window holding frames first to last, or null when they do not all lie in the sample or are
        more than a window holds. A new window starts at first and reaches as far as the expected
        frames go. */
    const SampleReadSpan* spanCovering (int first, int last) noexcept
    {
        if (SpanFrames::covers (window, first) && SpanFrames::covers (window, last))
            return &window;
        if (first < 0 || last >= length || last < first || last - first >= windowFrames)
            return nullptr;

        auto end = last + 1;
        if (first >= expectedFirst && first <= expectedLast)
            end = std::max (end, std::min (expectedLast + 1, first + windowFrames));
        end = std::min (end, length);

        convertCompactFrames (channels.left + first, end - first, 1.0f, windowLeft);
        const auto stereo = channels.right != channels.left;
        if (stereo)
            convertCompactFrames (channels.right + first, end - first, 1.0f, windowRight);
        window.left = windowLeft;
        window.right = stereo ? windowRight : windowLeft;
        window.startFrame = first;
        window.endFrame = end;
        return &window;
    }

    const CompactChannels channels;

private:
    const int length;
    int expectedFirst = 0, expectedLast = -1;
    SampleReadSpan window;
    float windowLeft[windowFrames];
    float windowRight[windowFrames];
};
} // namespace velmora::engine::voice_detail

#pragma once

// Asks the processor to bring the frames a voice reads next into its caches. With a hundred voices and
// more, each reading its own sample, there are more streams than the hardware prefetchers follow, so
// every block's reads would otherwise wait on memory. A prefetch only hints: it changes no value and
// never faults, but it may only be given addresses inside memory the voice holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace velmora::engine::voice_detail
{
/** The frames a voice at `position` reads over its next `numSamples` output samples at `rate`, with
    the interpolation's neighbours on either side: [first, last] within [0, length - 1]; a looped read
    running past loopEnd continues as [wrapFirst, wrapLast] from loopStart. Either run is empty when its
    first frame lies past its last. */
struct PrefetchFrames
{
    int first = 0;
    int last = -1;
    int wrapFirst = 0;
    int wrapLast = -1;

    static PrefetchFrames of (double position, double rate, int numSamples, int length, bool loop, int loopStart,
                              int loopEnd) noexcept
    {
        constexpr int neighbours = 2; // the cubic kernel's reach past its frame, either side
        PrefetchFrames frames;
        if (! (position >= 0.0) || ! (rate > 0.0) || numSamples < 1 || length < 1)
            return frames;

        const auto span = std::min (rate * (double) numSamples, (double) length);
        const auto start = std::min (position, (double) length);
        const auto first = (int) start - neighbours;
        const auto last = (int) (start + span) + neighbours;
        frames.first = std::max (first, 0);
        frames.last = std::min (last, length - 1);

        if (loop && loopStart >= 0 && loopEnd <= length && loopEnd - loopStart >= 2 && last >= loopEnd)
        {
            frames.last = std::min (frames.last, loopEnd - 1);
            frames.wrapFirst = std::max (loopStart - neighbours, 0);
            frames.wrapLast = std::min (loopStart + (last - loopEnd), loopEnd - 1);
        }
        return frames;
    }
};

/** Prefetches the cache lines of channel[first..last] (nothing when first > last): float frames, or
    16-bit ones. */
template <typename Value>
inline void prefetchFrameLines (const Value* channel, int first, int last) noexcept
{
    constexpr std::uintptr_t line = 64;
    if (channel == nullptr || first > last)
        return;

    auto address = reinterpret_cast<std::uintptr_t> (channel + first) & ~(line - 1);
    const auto end = reinterpret_cast<std::uintptr_t> (channel + last);
    for (; address <= end; address += line)
        __builtin_prefetch (reinterpret_cast<const void*> (address), 0, 3);
}

/** Prefetches both channels' lines of the frames (right may equal left, for mono data). */
template <typename Value>
inline void prefetchFrames (const Value* left, const Value* right, const PrefetchFrames& frames) noexcept
{
    prefetchFrameLines (left, frames.first, frames.last);
    prefetchFrameLines (left, frames.wrapFirst, frames.wrapLast);
    if (right != left)
    {
        prefetchFrameLines (right, frames.first, frames.last);
        prefetchFrameLines (right, frames.wrapFirst, frames.wrapLast);
    }
}
} // namespace velmora::engine::voice_detail

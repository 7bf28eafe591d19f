#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace velmora::engine
{
/** The two frames a fractional read position lies between, and how far it lies past the first. */
struct LinearNeighbours
{
    int a = 0;
    int b = 0;
    float frac = 0.0f;
};

/** The neighbour frames of a position, wrapped into the loop when looping and clamped to the readable
    frames 0..endFrame - 1, so that every kind of sample data interpolates the same frames. Nothing for
    a NaN position, which reads as 0. Audio thread: pure arithmetic. */
inline std::optional<LinearNeighbours> findLinearNeighbours (double position, int endFrame, bool loopEnabled,
                                                             int loopStart, int loopEnd) noexcept
{
    if (std::isnan (position))
        return std::nullopt;

    // Truncating a double outside the int range is undefined, so saturate first; such positions end up
    // clamped to the first or last readable frame anyway.
    const auto saturated =
        std::clamp (position, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
    // Floor, not truncation: a position of -0.5 lies between frames -1 and 0, which both clamp to 0.
    const auto i0 = (std::int64_t) std::floor (saturated);

    // 64-bit neighbours: i0 + 1 must not overflow at the top of the int range.
    auto a = i0;
    auto b = i0 + 1;

    if (loopEnabled && i0 >= loopStart && (std::int64_t) loopStart + 1 < loopEnd)
    {
        // Division rather than one loop length at a time: a far position must not loop for long.
        const auto loopLength = (std::int64_t) loopEnd - loopStart;
        const auto wrap = [&] (std::int64_t frame)
        { return frame >= loopEnd ? frame - ((frame - loopEnd) / loopLength + 1) * loopLength : frame; };
        a = wrap (a);
        b = wrap (b);
    }

    const auto clampToReadable = [endFrame] (std::int64_t frame)
    { return (int) std::max<std::int64_t> (std::min<std::int64_t> (frame, (std::int64_t) endFrame - 1), 0); };

    return LinearNeighbours{ clampToReadable (a), clampToReadable (b), (float) (saturated - (double) i0) };
}
} // namespace velmora::engine

#pragma once

// The 16-bit sample values of a sample preloaded compactly, turned back into the floats they stand
// for, for the voices' reads.

#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora::engine::voice_detail
{
/** Whether a value times step, then times volume, rounds as the value times their product does, where
    step is a power of two (the 16-bit unit, or 1): true for a volume of 0 and wherever the product is
    a normal number, since scaling by a power of two is then exact. */
inline bool foldsIntoOneMultiply (float step, float volume) noexcept
{
    const auto product = std::abs (step * volume);
    return volume == 0.0f ||
           (product >= std::numeric_limits<float>::min() && product <= std::numeric_limits<float>::max());
}

/** to[i] = from[i] / 32768 * volume for count values, the division by a power of two exact, so each
    value is the float the sample was decoded as, times volume (left out where it is 1). Eight at a
    time with AVX2, four with SSE2, the same results to the bit in every form. Any thread; the voices'
    audio thread among them: no allocation, locks or I/O. */
void convertCompactFrames (const std::int16_t* from, int count, float volume, float* to) noexcept;
} // namespace velmora::engine::voice_detail

#pragma once

#include <algorithm>
#include <cmath>

// The arithmetic every modulation route shares: how a route's amount is worked out and how it moves a
// parameter. One definition for the modulation processor and for the voice's LFO plan, which must give
// the processor's results to the bit. Pure; any thread.
namespace velmora::engine::modulation_arithmetic
{
constexpr double negligibleAmount = 1.0e-6;
constexpr double silentVelocityDb = -160.0;

/** Clamps to lo..hi, sending NaN to lo, so a non-finite parameter never survives a push. */
inline double clampToRange (double value, double lo, double hi) noexcept
{
    return value > lo ? (value < hi ? value : hi) : lo;
}

/** A depth or modulation amount clamped to -1..1; NaN counts as no modulation. */
inline double clampAmount (double value) noexcept
{
    return std::isnan (value) ? 0.0 : std::clamp (value, -1.0, 1.0);
}

inline double finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? static_cast<double> (value) : 0.0;
}

/** Moves a parameter toward the top of its range (amount >= 0) or the bottom, by |amount| of the way,
    after clamping it into the range. */
inline double push (double value, double lo, double hi, double amount) noexcept
{
    const auto start = clampToRange (value, lo, hi);
    const auto target = amount >= 0.0 ? hi : lo;
    return start + (target - start) * std::abs (amount);
}

/** depth times source value, limited to -1..1, squared (keeping its sign) when isSquareLaw. */
inline double curvedAmount (double depth, double sourceValue, bool isSquareLaw) noexcept
{
    const auto m = clampAmount (depth) * sourceValue;

    if (std::isnan (m))
        return 0.0;

    const auto magnitude = std::min (std::abs (m), 1.0);
    const auto shaped = isSquareLaw ? magnitude * magnitude : magnitude;
    return m < 0.0 ? -shaped : shaped;
}

/** The level in dB a velocity gives on the volume at full depth: 20 log10 ((v / 127)^2). */
inline double velocityVolumeDb (int velocity) noexcept
{
    const auto v = static_cast<double> (std::clamp (velocity, 1, 127));
    const auto square = (v / 127.0) * (v / 127.0);

    if (! (square > 0.0))
        return silentVelocityDb;

    const auto db = 20.0 * std::log10 (square);
    return db > silentVelocityDb ? db : silentVelocityDb;
}
} // namespace velmora::engine::modulation_arithmetic

#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace velmora
{
/** True when a and b are equal within the tolerance the interface uses for scales and values: an
    absolute tolerance of the smallest normal number of the type (so values at and around zero compare
    alike, whatever their sign) or a relative one of epsilon times the larger magnitude. Infinities and
    NaNs compare exactly (inf equals inf, NaN equals nothing). */
template <typename T>
constexpr bool approxEqual (T a, T b) noexcept
{
    static_assert (std::is_floating_point_v<T>);
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;
    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<T>::min() ||
           diff <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** The interface-scale rule of panels and buttons: stores the requested scale, limited to 0.5 ... 2.0,
    when that differs (approximately) from the stored one. A requested scale that is not a number
    changes nothing. True when the stored scale changed, so the caller repaints. */
inline bool setLimitedUiScale (float& stored, float requested) noexcept
{
    if (std::isnan (requested))
        return false;
    const auto limited = std::clamp (requested, 0.5f, 2.0f);
    if (approxEqual (limited, stored))
        return false;
    stored = limited;
    return true;
}

/** Rounds to the nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3). */
inline int roundHalfAway (double v) noexcept
{
    return (int) std::lround (v);
}

/** A design length on screen: v times the interface scale (in single precision), rounded halves away from
    zero, and at least 1 pixel, so even a length of 0 takes a pixel. Corner radii, line thicknesses and
    font heights are scaled without this rounding. */
inline int designLength (float v, float scale) noexcept
{
    return std::max (1, roundHalfAway ((double) (v * scale)));
}

/** Rounds to the nearest integer, halves to the even neighbour (2.5 gives 2, -2.5 gives -2). */
inline int roundHalfEven (double v) noexcept
{
    const auto lower = std::floor (v);
    const auto fraction = v - lower;
    if (fraction > 0.5)
        return (int) lower + 1;
    if (fraction < 0.5)
        return (int) lower;
    return std::fmod (lower, 2.0) == 0.0 ? (int) lower : (int) lower + 1;
}
} // namespace velmora

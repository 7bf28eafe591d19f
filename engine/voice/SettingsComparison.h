#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velmora::engine
{
/** Equal within double rounding, the test the voice's units use to tell whether new settings differ
    from the ones they hold. Values that are not finite compare with ==, so NaN never matches. */
inline bool approximatelyEqual (double a, double b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= DBL_MIN || difference <= std::max (std::abs (a), std::abs (b)) * DBL_EPSILON;
}
} // namespace velmora::engine

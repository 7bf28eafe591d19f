#include "sfz/settings/MicrotuningScale.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// Well below the 0.001 cents resolution the scale is saved with, so saved zeros stay inactive. A NaN
// compares false and so never counts as a tuning.
constexpr double activeThresholdCents = 0.0001;

template <typename Values>
bool anyActive (const Values& values) noexcept
{
    return std::any_of (values.begin(), values.end(),
                        [] (double value) { return std::abs (value) > activeThresholdCents; });
}
} // namespace

bool MicrotuningScale::hasActiveCents() const noexcept
{
    return (noteCentsEnabled && anyActive (noteCents)) || anyActive (cents);
}
} // namespace velmora

#pragma once

#include "fx/FxParameterDefinition.h"
#include "fx/FxState.h"

#include <cmath>
#include <span>

namespace velmora::fx
{
/** The first six values of a slot, which is all a six-parameter effect core reads. */
inline std::span<const float, 6> firstSixValues (const FxParameterValues& params) noexcept
{
    return std::span<const float, 6> (params.data(), 6);
}

/** value when it is finite, else fallback. */
inline float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

/** value when it is finite, else the row's default: how every effect reads a value a host or a file
    left non-finite. */
inline float finiteOrDefault (float value, const FxParameterDefinition& row) noexcept
{
    return finiteOr (value, row.defaultValue);
}

/** value when it is finite, else 0: keeps a non-finite sample out of a line or a filter state. */
inline float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}
} // namespace velmora::fx

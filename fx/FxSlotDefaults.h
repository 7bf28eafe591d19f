#pragma once

#include "fx/FxState.h"

namespace velmora::fx
{
/** The parameter values a fresh slot of the effect holds: row i of the effect's table gives value i, the
    values past the table's last row are 0, and none (or a type outside 1 to 7) gives all 0. Pure, any
    thread; no allocation. */
FxParameterValues getDefaultParameterValues (EffectType type) noexcept;

/** The values limited to the effect's table: value i within row i's minimum and maximum, a non-finite
    value taking the row's default; values past the table's last row are kept. Pure, any thread. */
FxParameterValues clampParameterValues (EffectType type, const FxParameterValues& values) noexcept;
} // namespace velmora::fx

#pragma once

#include "fx/FxState.h"

namespace velmora::fx
{
/** The parameter values a fresh slot of the effect holds: row i of the effect's table gives value i, the
    values past the table's last row are 0, and none (or a type outside 1 to 7) gives all 0. Pure, any
    thread; no allocation. */
FxParameterValues getDefaultParameterValues (EffectType type) noexcept;

/** The slot as an effect may take it: a type outside 0 to 7 becomes none, the amount lies in 0..1 (a
    non-finite one is 0), each parameter within its row of the effect's table (a non-finite one takes the
    row's default) and the values past the table are 0. The enabled flag is kept. Pure, any thread. */
FxSlotState limitSlotState (const FxSlotState& slot) noexcept;

/** The values limited to the effect's table: value i within row i's minimum and maximum, a non-finite
    value taking the row's default; values past the table's last row are kept. Pure, any thread. */
FxParameterValues clampParameterValues (EffectType type, const FxParameterValues& values) noexcept;
} // namespace velmora::fx

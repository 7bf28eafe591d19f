#pragma once

#include "fx/FxState.h"

namespace velmora::fx
{
/** The longest silence the slot's effect can leave between a sound going in and its echo coming out, in
    seconds at its present values: the delay's time with its stereo difference and modulation, the
    reverb's predelay, the chorus's delay with its depth; 0 for the other effects, an empty slot and a
    disabled one. The values are taken as the effect takes them (limited to its table). Pure, any thread. */
double longestEchoGapSeconds (const FxSlotState& slot) noexcept;

/** The longest such silence a sound can meet on its way through the state's slots and one group's own
    slots (indices 4 to 7 of each group state), the gaps of effects in series adding up: the sum over
    every slot of the state and of the group whose slots make the longest sum. Pure, any thread. */
double longestEchoGapSeconds (const FxState& state, const GroupFxStateMap& groups) noexcept;
} // namespace velmora::fx

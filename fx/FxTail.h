#pragma once

#include "fx/FxState.h"

namespace velmora::fx
{
/** How long the slot's effect can go on sounding after its input ends, in seconds at its present values:
    the reverb until its decay has fallen by 120 dB (three times its time and a second, after its
    predelay), the delay
    until its feedback has taken its repeats 120 dB down, the chorus its delay and depth, the filters of
    the EQ, phaser and amplifier a short ring; 0 for the compressor, an empty slot, a disabled one and a
    reverb or delay with no wet signal. Pure, any thread. */
double longestTailSeconds (const FxSlotState& slot) noexcept;

/** The longest such tail a sound can meet through the state's slots and one group's own slots (indices 4
    to 7 of each group state), the tails of effects in series adding up; a send slot that returns nothing
    (amount at most 0.0001) adds none. Pure, any thread. */
double longestTailSeconds (const FxState& state, const GroupFxStateMap& groups) noexcept;

/** Whether some group's own rack has an enabled effect, which keeps that group playing on after its
    voices end. Pure, any thread. */
bool hasGroupEffects (const GroupFxStateMap& groups) noexcept;
} // namespace velmora::fx

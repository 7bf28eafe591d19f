#pragma once

#include "fx/FxState.h"
#include "sfz/structure/InstrumentStructure.h"
#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
/** The opcode of a rack's slot 0 to 3: "brevont_send_fx1" .. "brevont_group_fx4" .. "brevont_master_fx4".
    A rack value outside send, group and master gives an empty name. */
juce::String getFxOpcode (fx::RackType rack, int slotIndex);

/** Writes the four slots of the rack into the block: the effect name, "_amount" (send rack, percent with
    2 decimals) or "_enabled" ("1"/"0"), and every parameter of the effect's table with 4 decimals. All
    parameter opcodes any effect could have left for the slot are removed first; an empty slot loses all
    its opcodes. New opcodes are appended, present ones keep their place. */
void writeRack (SfzBlock& block, fx::RackType rack, const fx::FxState& state);

/** Updates the rack's four slots of the state from the block. A slot opcode sets the type (an unknown name
    gives none), "_enabled" the switch (any non-zero integer is on) and "_amount" the send mix (clamped to
    0..1); absent ones leave those fields as they were. The parameters always start again from the
    effect's table defaults, and a present opcode's value is clamped to its row's range; a value that is
    not a finite number keeps the default. */
void readRack (const SfzBlock& block, fx::RackType rack, fx::FxState& state);

/** The per-group effect racks stored in SFZ group blocks. Static functions only, no state; any thread but
    the audio thread, on documents the caller owns. */
struct SfzFxOpcodeMapper
{
    /** Writes the state's group slots as the block's group rack, with "none" written for every empty slot,
        so that a group with its own (even empty) rack can be told from one without. */
    static void writeGroupFxState (SfzBlock& groupBlock, const fx::FxState& state);

    /** The racks of the group blocks that have one (any of "brevont_group_fx1" to "4"), only the group
        slots filled. Tone mode: keyed "__velmora_group_" + the block's 1-based ordinal among the group
        blocks. Drum mode: keyed "note:" + the note, from the first layer whose source group (sourceIndex,
        then sourceIndices) has a rack. */
    static fx::GroupFxStateMap readGroupFxStates (const SfzDocument& document, const InstrumentStructure& structure);
};
} // namespace velmora::sfz

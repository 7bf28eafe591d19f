#pragma once

#include "fx/EffectType.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <map>

namespace velmora::fx
{
/** Number of parameter values every slot carries, whatever its effect uses. */
inline constexpr std::size_t numFxParameters = 25;

/** A slot's parameter values; value i belongs to row i of the effect's parameter table. */
using FxParameterValues = std::array<float, numFxParameters>;

/** One effect slot as the program stores and exchanges it: plain copyable value, no ownership, safe to
    copy on any thread. Only the FX engine turns it into a running processor. */
struct FxSlotState
{
    EffectType type = EffectType::none;

    /** The slot's on/off switch; a disabled slot keeps its effect but does not process. */
    bool enabled = true;

    /** 0 to 1: in a send slot the wet level returned to the main mix; unused by insert slots. The
        engine clamps it when it takes a state, so a stored value may lie outside. */
    float amount = 0.0f;

    /** Values past the effect table's last row are ignored by the effect. */
    FxParameterValues params{};

    bool operator== (const FxSlotState&) const = default;
};

/** The effects of one instrument: twelve slots, send 1-4, group 1-4, master 1-4 (index = rack × 4 +
    slot). Plain copyable value; a default state holds twelve default slots. */
struct FxState
{
    static constexpr int numSlotsPerRack = 4;
    static constexpr int numSlots = 3 * numSlotsPerRack;

    std::array<FxSlotState, numSlots> slots{};

    /** The index into slots of a rack's slot 0 to 3. */
    static constexpr int slotIndex (RackType rack, int slotInRack) noexcept
    {
        return static_cast<int> (rack) * numSlotsPerRack + slotInRack;
    }

    bool operator== (const FxState&) const = default;
};

/** Per-group effects, keyed by group name in juce::String order. Only the four group slots (indices 4
    to 7) of each entry are used; the engine ignores an entry's send and master slots. */
using GroupFxStateMap = std::map<juce::String, FxState>;
} // namespace velmora::fx

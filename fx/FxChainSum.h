#pragma once

#include "fx/FxState.h"

#include <algorithm>

namespace velmora::fx
{
/** The largest total of perSlot (slot, isSend) a sound can meet on its way through the state's slots and
    one group's own slots (indices 4 to 7 of each group state): the sum over every slot of the state and
    of the group whose slots make the largest sum, as for effects in series. Pure, any thread. */
template <typename PerSlot>
double longestChainSum (const FxState& state, const GroupFxStateMap& groups, PerSlot&& perSlot) noexcept
{
    const auto sumOf = [&perSlot] (const FxState& slots, int first, int last)
    {
        double sum = 0.0;
        for (auto i = first; i <= last; ++i)
            sum += perSlot (slots.slots[(std::size_t) i], i < FxState::numSlotsPerRack);
        return sum;
    };

    const auto groupFirst = FxState::slotIndex (RackType::group, 0);
    const auto groupLast = groupFirst + FxState::numSlotsPerRack - 1;

    double longestGroup = 0.0;
    for (const auto& [name, group] : groups)
        longestGroup = std::max (longestGroup, sumOf (group, groupFirst, groupLast));

    return sumOf (state, 0, FxState::numSlots - 1) + longestGroup;
}
} // namespace velmora::fx

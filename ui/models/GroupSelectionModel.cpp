/*
 * Repairs a row selection in place, cleaning the indices first because the later steps rely on
 * their order.
 */
#include "ui/models/GroupSelectionModel.h"

#include "ui/models/GroupActionIndexModel.h"

#include <algorithm>

namespace velmora::ui
{
void GroupSelectionModel::normalise (State& state, int rowCount)
{
    const auto inRange = [rowCount] (int i) { return i >= 0 && i < rowCount; };
    state.selectedIndices = GroupActionIndexModel::normaliseIndices (std::move (state.selectedIndices), rowCount);

    if (! inRange (state.focusedIndex))
    {
        state = { -1, -1, {} };
        return;
    }
    if (state.selectedIndices.empty())
        state.selectedIndices.push_back (state.focusedIndex);
    // The binary search needs the ascending order made above. Focus 2 with rows 1 and 4 selected
    // moves to 4, the highest.
    if (! std::binary_search (state.selectedIndices.begin(), state.selectedIndices.end(), state.focusedIndex))
        state.focusedIndex = state.selectedIndices.back();
    if (! inRange (state.anchorIndex))
        state.anchorIndex = state.focusedIndex;
}
} // namespace velmora::ui

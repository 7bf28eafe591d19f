#pragma once

#include <vector>

namespace velmora::ui
{
/** Keeps the groups panel's row selection valid after its rows changed. */
class GroupSelectionModel
{
public:
    struct State
    {
        int focusedIndex = -1; // the row clicked last
        int anchorIndex = -1;  // the row a Shift-click extends from
        std::vector<int> selectedIndices;

        bool operator== (const State&) const = default;
    };

    /** Leaves the selection ascending, unique and in range, with the focus one of the selected rows; a
        focus outside the rows drops the whole selection. */
    static void normalise (State& state, int rowCount);
};
} // namespace velmora::ui

#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <vector>

namespace velmora::ui
{
/** Turns the groups panel's selected rows into the groups they stand for. */
class GroupsPanelIndexModel
{
public:
    /** What the model reads of a row: its group id, whether it is a round-robin lane row, and the id of
        a lane row's parent group. */
    struct RowView
    {
        int id = 0;
        bool isLane = false;
        int parentId = 0;
    };

    /** The edit groups of the selected rows (a lane row stands for its parent), ascending, each once;
        ids below 1 and indices that name no row are left out. */
    static std::vector<int> getSelectedGroupIds (const std::vector<RowView>& rows, const std::vector<int>& selected);

    /** The order of a group's lanes in the groups list: by smallest region, lanes without regions last.
        Sort with a stable sort so that ties keep their order. */
    static bool roundRobinLaneComesBefore (const RoundRobinLane& a, const RoundRobinLane& b);
};
} // namespace velmora::ui

/*
 * Derives group ids and names from the groups panel's rows, with a lane counted under its tone
 * group.
 */
#include "ui/mainview/MainViewRows.h"

#include <algorithm>

namespace velmora::ui::main_view_rows
{
int editGroupOf (const GroupsPanelRow& row) noexcept
{
    return row.isLane && row.parentId >= 1 ? row.parentId : row.id;
}

juce::String nameForId (const std::vector<GroupsPanelRow>& rows, int id)
{
    const auto found = std::find_if (rows.begin(), rows.end(), [id] (const GroupsPanelRow& row) { return row.id == id; });
    return found != rows.end() ? found->name : juce::String();
}

std::vector<int> allEditGroupIds (const std::vector<GroupsPanelRow>& rows)
{
    std::vector<int> ids;
    ids.reserve (rows.size());
    // Rows 3 and 1 plus a lane with id 7 and parent 1 give 1, 3: the lane adds its parent, and the
    // duplicate is removed below.
    for (const auto& row : rows)
        if (const auto id = editGroupOf (row); id >= 1)
            ids.push_back (id);
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
    return ids;
}
} // namespace velmora::ui::main_view_rows

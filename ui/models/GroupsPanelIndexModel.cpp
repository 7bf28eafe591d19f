/*
 * Maps selected panel rows to group ids and gives the sort order of round-robin lanes.
 */
#include "ui/models/GroupsPanelIndexModel.h"

#include <algorithm>
#include <limits>

namespace velmora::ui
{
namespace
{
// The largest possible key puts a lane without regions behind the others.
std::int64_t laneKey (const RoundRobinLane& lane)
{
    if (lane.regions.empty())
        return std::numeric_limits<std::int64_t>::max();
    const auto smallest = std::min_element (lane.regions.begin(), lane.regions.end(),
                                            [] (RegionRef a, RegionRef b) { return a.regionIndex < b.regionIndex; });
    return (std::int64_t) smallest->regionIndex;
}
} // namespace

std::vector<int> GroupsPanelIndexModel::getSelectedGroupIds (const std::vector<RowView>& rows,
                                                             const std::vector<int>& selected)
{
    std::vector<int> ids;
    for (const auto index : selected)
    {
        if (index < 0 || index >= (int) rows.size())
            continue;
        const auto& row = rows[(size_t) index];
        // A lane whose parent id is below 1 falls back to its own id.
        const auto id = row.isLane && row.parentId >= 1 ? row.parentId : row.id;
        if (id >= 1)
            ids.push_back (id);
    }
    // Selecting group 3 and two of its lanes collects 3 three times; sorting brings repeats
    // together so that one remains.
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
    return ids;
}

bool GroupsPanelIndexModel::roundRobinLaneComesBefore (const RoundRobinLane& a, const RoundRobinLane& b)
{
    // Equal keys give false both ways, as a strict ordering requires.
    return laneKey (a) < laneKey (b);
}
} // namespace velmora::ui

/*
 * Flattens tone groups into one list in a single pass. Rows are only appended, so the index a lane
 * row keeps of its group's row stays valid.
 */
#include "ui/groups/GroupsPanelToneStructureModel.h"

#include "ui/models/GroupsPanelIndexModel.h"

#include <algorithm>
#include <set>

namespace velmora::ui
{
std::vector<GroupsPanelToneStructureModel::Row> GroupsPanelToneStructureModel::buildRows (const InstrumentStructure& structure)
{
    std::vector<Row> rows;
    std::set<int> usedIds;
    for (const auto& group : structure.toneGroups)
    {
        auto id = editGroupIdOf (group);
        // Ids below 1 are rejected before they reach the set. A repeated id still gets its row,
        // but with id 0: ids 3, 3 become 3, 0.
        if (id < 1 || ! usedIds.insert (id).second)
        {
            jassertfalse; // the structure builder hands out unique ids of 1 or more
            id = 0;
        }
        const auto groupRow = (int) rows.size();
        rows.push_back ({ group.name, id, -1, 0, false, RoundRobinKind::none, 0 });

        if (group.linkId.isNotEmpty() && group.lanes.size() == 1 && group.regions.empty())
        {
            rows.back().roundRobinKind = group.lanes.front().kind;
            rows.back().roundRobinPosition = group.lanes.front().position;
            continue;
        }

        // Works on a copy, since a lane may be added and the order changed.
        auto lanes = group.lanes;
        const auto ownRegions = ! group.regions.empty();
        const auto hasFirstSequential = std::any_of (lanes.begin(), lanes.end(), [] (const RoundRobinLane& lane)
                                                     { return lane.kind == RoundRobinKind::sequential && lane.position < 2; });
        if (! lanes.empty() && ownRegions && ! hasFirstSequential)
        {
            RoundRobinLane implicit;
            implicit.kind = RoundRobinKind::sequential;
            implicit.position = 1;
            implicit.randomLow = 0.0;
            implicit.randomHigh = 1.0;
            implicit.regions = group.regions;
            lanes.push_back (std::move (implicit));
        }
        // Stable, so lanes that compare equal keep their order, with an implicit lane after its
        // equals.
        std::stable_sort (lanes.begin(), lanes.end(), GroupsPanelIndexModel::roundRobinLaneComesBefore);

        for (std::size_t i = 0; i < lanes.size(); ++i)
        {
            const auto& lane = lanes[i];
            // A lane without a position is numbered by its sorted place, leaving 1 to the group's
            // own regions if it has some: the first lane gets 2 then, otherwise 1.
            const auto position = lane.position >= 1 ? lane.position : (int) i + (ownRegions ? 2 : 1);
            rows.push_back ({ lane.name.isEmpty() ? group.name : lane.name, 0, groupRow, 1, true, lane.kind, position });
        }
    }
    return rows;
}
} // namespace velmora::ui

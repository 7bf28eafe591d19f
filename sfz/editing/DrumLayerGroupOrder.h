#pragma once

namespace velmora
{
/** One requested placement of a group (a group header with its regions) within a set of groups, as the
    drum-layer and tone-group reorders ask for it. A plain value. */
struct DrumLayerGroupOrder
{
    int groupIndex = 0; // 1-based position of the group header among the document's group headers
    int drumNote = 0;   // the set the group is reordered within (0..127); tone groups all use 60
    int position = 0;   // rank within the set after the move, 0 or more; lower ranks come first

    bool operator== (const DrumLayerGroupOrder&) const = default;
};
} // namespace velmora

#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <vector>

namespace velmora::ui
{
/** The rows the groups list shows for the tone groups of an instrument structure, before any
    component exists: one group row per tone group, then its round-robin lanes in playing order. */
class GroupsPanelToneStructureModel
{
public:
    struct Row
    {
        juce::String name;
        int editGroupId = 0;     // the tone group's id for group rows; 0 for lane rows and for a group
                                 // whose id is below 1 or repeats an earlier group's (it gets a fresh one)
        int parentRowIndex = -1; // the group's row for a lane row
        int indentLevel = 0;     // 0 group, 1 lane
        bool isLane = false;
        RoundRobinKind roundRobinKind = RoundRobinKind::none;
        int roundRobinPosition = 0;

        bool operator== (const Row&) const = default;
    };

    /** A tone group's edit-group id: the ordinal of the group block it came from (1 or more). */
    static int editGroupIdOf (const ToneGroupStructure& group) noexcept { return group.sourceIndex; }

    /** The rows of the structure's tone groups. A linked group with one lane and no regions of its own
        is one row that carries the lane's kind and position. A group with lanes and regions of its own
        and no sequential lane at a position below 2 gets an implicit first lane for those regions.
        Lanes are sorted by their smallest region, empty lanes last. */
    static std::vector<Row> buildRows (const InstrumentStructure& structure);
};
} // namespace velmora::ui

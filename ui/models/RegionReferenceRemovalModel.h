#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace velmora::ui
{
/** Which structure a "Remove Region(s)" of the region table produces: the rows' regions taken out of
    the region lists the selection covers, lanes left empty erased. Groups, notes and layers are never
    removed. UI-free and pure. */
class RegionReferenceRemovalModel
{
public:
    /** What the removal applies to: the groups panel's anchor row in tone mode, the selected notes and
        layers in drum mode. */
    struct Selection
    {
        bool drumMode = false;
        int groupId = 0;
        juce::String groupName;
        bool laneSelected = false;
        int laneKind = 0;
        int lanePosition = 0;
        std::vector<int> notes;
        std::vector<int> layers;
    };

    /** The structure without the rows' regions, or none when the removal would change nothing (no
        rows, no matching group or lane, no list holding the regions). */
    static std::optional<InstrumentStructure> removeRegions (const InstrumentStructure& structure,
                                                             const std::vector<RegionEditState>& rows,
                                                             const Selection& selection);

    /** Erases every lane of the owner whose region list is empty; the others keep their order. */
    template <typename T>
    static void removeEmptyLanes (T& owner)
    {
        std::erase_if (owner.lanes, [] (const RoundRobinLane& lane) { return lane.regions.empty(); });
    }

    /** The region list a lane row with that kind and position stands for. */
    struct LaneTarget
    {
        bool ownList = false; // the group's own regions
        int laneIndex = -1;   // else a lane of the group; -1 with ownList false: none
        bool isNone() const noexcept { return ! ownList && laneIndex < 0; }
        bool operator== (const LaneTarget&) const = default;
    };
    /** A sequential lane row at position 1 (or none) of a group with regions of its own stands for the
        own list; otherwise the lanes are ordered (sequential by position, then random by the low end of
        their range) and a lane without a position counts its place (after the own list when there is
        one). */
    static LaneTarget resolveLaneIndex (const ToneGroupStructure& group, RoundRobinKind kind, int position);
};
} // namespace velmora::ui

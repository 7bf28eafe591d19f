#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <vector>

namespace velmora::ui
{
/** Brings the main view's copy of the instrument structure up to date with edited region rows: the
    rows are copied, and a changed round-robin position moves the region to the lane of that position,
    creating missing lanes, dropping empty ones and keeping the lanes' cycle length in step. */
class RegionEditStructureUpdater
{
public:
    /** Applies the rows in order. groupName names the tone group a region that no group holds goes to
        (compared ignoring case). True when a region changed its lane. */
    static bool applyEdits (InstrumentStructure& structure, const std::vector<RegionEditState>& rows,
                            bool drumMode, const juce::String& groupName);

    /** The group's sequential lane for the position (below 2 counts as 1), created in position order
        when missing. The reference lasts until the group's lanes change. */
    static RoundRobinLane& findOrCreateSequenceLane (ToneGroupStructure& group, int position);
};
} // namespace velmora::ui

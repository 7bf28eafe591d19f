#include "ui/models/RegionEditStructureUpdater.h"

#include <algorithm>
#include <optional>

namespace velmora::ui
{
namespace
{
using Lanes = std::vector<RoundRobinLane>;
using Refs = std::vector<RegionRef>;

int effectivePosition (int position) noexcept
{
    return position < 2 ? 1 : position;
}

bool isSequential (const RoundRobinLane& lane) noexcept
{
    return lane.kind == RoundRobinKind::sequential;
}

RoundRobinLane makeSequenceLane (int position)
{
    RoundRobinLane lane;
    lane.name = "RR" + juce::String (position);
    lane.kind = RoundRobinKind::sequential;
    lane.position = position;
    lane.randomLow = 0.0;
    lane.randomHigh = 1.0;
    return lane;
}

/** Every sequential lane takes the largest effective position among them as its length. */
void applyLengthRule (Lanes& lanes)
{
    auto length = 0;
    for (const auto& lane : lanes)
        if (isSequential (lane))
            length = std::max (length, effectivePosition (lane.position));
    for (auto& lane : lanes)
        if (isSequential (lane))
            lane.length = length;
}

std::optional<size_t> findSequenceLane (const Lanes& lanes, int position)
{
    for (size_t i = 0; i < lanes.size(); ++i)
        if (isSequential (lanes[i]) && effectivePosition (lanes[i].position) == position)
            return i;
    return std::nullopt;
}

/** The index of the sequential lane for the position, inserted in position order when missing. */
size_t findOrCreateSequenceLaneIndex (Lanes& lanes, int position)
{
    const auto p = effectivePosition (position);
    if (const auto found = findSequenceLane (lanes, p))
    {
        if (lanes[*found].name.isEmpty())
            lanes[*found].name = "RR" + juce::String (p);
        applyLengthRule (lanes);
        return *found;
    }
    const auto later = std::find_if (lanes.begin(), lanes.end(),
                                     [p] (const RoundRobinLane& lane) { return isSequential (lane) && lane.position > p; });
    const auto index = (size_t) (later - lanes.begin());
    lanes.insert (later, makeSequenceLane (p));
    applyLengthRule (lanes);
    return index;
}

bool refersTo (const Refs& refs, RegionRef region)
{
    return std::find (refs.begin(), refs.end(), region) != refs.end();
}

template <typename Owner>
bool holdsRegion (const Owner& owner, RegionRef region)
{
    return refersTo (owner.regions, region) ||
           std::any_of (owner.lanes.begin(), owner.lanes.end(),
                        [region] (const RoundRobinLane& lane) { return refersTo (lane.regions, region); });
}

template <typename Owner>
void removeRegion (Owner& owner, RegionRef region)
{
    std::erase (owner.regions, region);
    for (auto& lane : owner.lanes)
        std::erase (lane.regions, region);
}

void dropEmptyLanes (Lanes& lanes)
{
    std::erase_if (lanes, [] (const RoundRobinLane& lane) { return lane.regions.empty(); });
}

/** The region a row describes, in the structure's numbering; none for a row without any index. */
std::optional<RegionRef> regionOfRow (const RegionEditState& row)
{
    const auto block = row.regionBlockIndex >= 0 ? row.regionBlockIndex : row.regionIndex;
    if (block < 0)
        return std::nullopt;
    return RegionRef { (std::uint32_t) block };
}

bool moveDrumRegion (InstrumentStructure& structure, RegionRef region, int newPosition)
{
    DrumLayerStructure* layer = nullptr;
    for (auto& note : structure.drumNotes)
    {
        for (auto& candidate : note.layers)
            if (holdsRegion (candidate, region))
            {
                layer = &candidate;
                break;
            }
        if (layer != nullptr)
            break;
    }
    if (layer == nullptr)
        return false;

    removeRegion (*layer, region);
    dropEmptyLanes (layer->lanes);

    const auto p = effectivePosition (newPosition);
    auto& lanes = layer->lanes;
    std::optional<size_t> target;
    if (p >= 2)
        target = findSequenceLane (lanes, p);
    else if (lanes.empty())
    {
        layer->regions.push_back (region);
        return true;
    }
    else
    {
        const auto first = std::find_if (lanes.begin(), lanes.end(),
                                         [] (const RoundRobinLane& lane) { return isSequential (lane) && lane.position < 2; });
        if (first != lanes.end())
            target = (size_t) (first - lanes.begin());
    }
    if (! target)
    {
        lanes.push_back (makeSequenceLane (p));
        target = lanes.size() - 1;
    }
    lanes[*target].regions.push_back (region);
    applyLengthRule (lanes);
    return true;
}

bool moveToneRegion (InstrumentStructure& structure, RegionRef region, int newPosition, const juce::String& groupName)
{
    if (structure.setLinkedToneRoundRobinPosition ((int) region.regionIndex, newPosition))
        return true;

    auto& groups = structure.toneGroups;
    auto target = std::find_if (groups.begin(), groups.end(),
                                [region] (const ToneGroupStructure& group) { return holdsRegion (group, region); });
    if (target == groups.end())
        target = std::find_if (groups.begin(), groups.end(),
                               [&groupName] (const ToneGroupStructure& group)
                               {
                                   return group.name.equalsIgnoreCase (groupName) ||
                                          group.sourceLabel.equalsIgnoreCase (groupName);
                               });
    if (target == groups.end())
        return false;

    for (auto& group : groups)
        removeRegion (group, region);

    auto& group = *target;
    const auto p = effectivePosition (newPosition);
    if (p < 2)
    {
        if (group.lanes.empty())
            group.regions.push_back (region);
        else
            group.lanes[findOrCreateSequenceLaneIndex (group.lanes, 1)].regions.push_back (region);
    }
    else
    {
        if (! group.regions.empty())
        {
            auto& first = group.lanes[findOrCreateSequenceLaneIndex (group.lanes, 1)].regions;
            first.insert (first.end(), group.regions.begin(), group.regions.end());
            group.regions.clear();
        }
        group.lanes[findOrCreateSequenceLaneIndex (group.lanes, p)].regions.push_back (region);
    }

    dropEmptyLanes (group.lanes);
    if (group.regions.empty() && group.lanes.size() == 1 && isSequential (group.lanes.front()) &&
        group.lanes.front().position <= 1)
    {
        group.regions = std::move (group.lanes.front().regions);
        group.lanes.clear();
    }
    if (! group.lanes.empty())
        applyLengthRule (group.lanes);
    return true;
}
} // namespace

RoundRobinLane& RegionEditStructureUpdater::findOrCreateSequenceLane (ToneGroupStructure& group, int position)
{
    return group.lanes[findOrCreateSequenceLaneIndex (group.lanes, position)];
}

bool RegionEditStructureUpdater::applyEdits (InstrumentStructure& structure, const std::vector<RegionEditState>& rows,
                                             bool drumMode, const juce::String& groupName)
{
    auto changed = false;
    for (const auto& row : rows)
    {
        auto oldPosition = 0;
        if (row.regionIndex >= 0 && row.regionIndex < (int) structure.regions.size())
        {
            auto& stored = structure.regions[(size_t) row.regionIndex];
            oldPosition = stored.roundRobinPosition;
            stored = row;
        }
        if (effectivePosition (oldPosition) == effectivePosition (row.roundRobinPosition))
            continue;
        const auto region = regionOfRow (row);
        if (! region)
            continue;
        changed |= drumMode ? moveDrumRegion (structure, *region, row.roundRobinPosition)
                            : moveToneRegion (structure, *region, row.roundRobinPosition, groupName);
    }
    return changed;
}
} // namespace velmora::ui

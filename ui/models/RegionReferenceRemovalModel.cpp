#include "ui/models/RegionReferenceRemovalModel.h"

#include <algorithm>
#include <numeric>

namespace velmora::ui
{
namespace
{
/** The rows being removed: a reference goes when it names one of them. */
struct RemovedRows
{
    const InstrumentStructure& structure;
    std::vector<int> rows;

    bool contains (int row) const { return std::find (rows.begin(), rows.end(), row) != rows.end(); }
    bool names (RegionRef ref) const
    {
        const auto row = structure.findRegionRow (ref);
        return row >= 0 && contains (row);
    }
    /** True when the list got shorter. */
    bool removeFrom (std::vector<RegionRef>& refs) const
    {
        return std::erase_if (refs, [this] (RegionRef ref) { return names (ref); }) > 0;
    }
    template <typename Holder>
    bool removeFromAll (Holder& holder) const
    {
        auto removed = removeFrom (holder.regions);
        for (auto& lane : holder.lanes)
            removed = removeFrom (lane.regions) || removed;
        return removed;
    }
};

bool refersTo (const InstrumentStructure& structure, const std::vector<RegionRef>& refs, int row)
{
    return std::any_of (refs.begin(), refs.end(), [&] (RegionRef ref) { return structure.findRegionRow (ref) == row; });
}

template <typename Holder>
bool holderRefersTo (const InstrumentStructure& structure, const Holder& holder, int row)
{
    if (refersTo (structure, holder.regions, row))
        return true;
    return std::any_of (holder.lanes.begin(), holder.lanes.end(),
                        [&] (const RoundRobinLane& lane) { return refersTo (structure, lane.regions, row); });
}

bool contains (const std::vector<int>& values, int value)
{
    return std::find (values.begin(), values.end(), value) != values.end();
}

bool removeFromDrumNotes (InstrumentStructure& work, const RemovedRows& removed,
                          const RegionReferenceRemovalModel::Selection& selection)
{
    bool changed = false;
    for (auto& note : work.drumNotes)
    {
        if (! contains (selection.notes, note.note))
            continue;

        if (note.layers.empty())
        {
            changed = removed.removeFromAll (note) || changed;
            RegionReferenceRemovalModel::removeEmptyLanes (note);
            continue;
        }

        for (size_t i = 0; i < note.layers.size(); ++i)
        {
            if (! selection.layers.empty() && ! contains (selection.layers, (int) i))
                continue;
            auto& layer = note.layers[i];
            if (removed.removeFromAll (layer))
            {
                RegionReferenceRemovalModel::removeEmptyLanes (layer);
                changed = true;
            }
        }

        // The note's own lists keep a region as long as any of its layers still uses it.
        for (const auto row : removed.rows)
        {
            const auto stillUsed = std::any_of (note.layers.begin(), note.layers.end(), [&] (const DrumLayerStructure& layer)
                                                { return holderRefersTo (work, layer, row); });
            if (stillUsed)
                continue;
            const RemovedRows one { work, { row } };
            one.removeFromAll (note);
        }
        RegionReferenceRemovalModel::removeEmptyLanes (note);
    }
    return changed;
}

ToneGroupStructure* findTargetGroup (InstrumentStructure& work, const RegionReferenceRemovalModel::Selection& selection)
{
    for (auto& group : work.toneGroups)
    {
        const auto matches = selection.groupId >= 1 ? group.sourceIndex == selection.groupId
                                                    : (group.name.equalsIgnoreCase (selection.groupName)
                                                       || group.sourceLabel.equalsIgnoreCase (selection.groupName));
        if (matches)
            return &group;
    }
    return nullptr;
}
} // namespace

std::optional<InstrumentStructure> RegionReferenceRemovalModel::removeRegions (const InstrumentStructure& structure,
                                                                               const std::vector<RegionEditState>& rows,
                                                                               const Selection& selection)
{
    if (rows.empty())
        return std::nullopt;

    auto work = structure;
    RemovedRows removed { work, {} };
    removed.rows.reserve (rows.size());
    for (const auto& row : rows)
        removed.rows.push_back (row.regionIndex);

    if (selection.drumMode)
    {
        if (removeFromDrumNotes (work, removed, selection))
            return work;
        return std::nullopt;
    }

    auto* group = findTargetGroup (work, selection);
    if (group == nullptr)
        return std::nullopt;

    if (selection.laneSelected)
    {
        const auto target = resolveLaneIndex (*group, (RoundRobinKind) selection.laneKind, selection.lanePosition);
        if (target.isNone())
            return std::nullopt;
        auto& list = target.ownList ? group->regions : group->lanes[(size_t) target.laneIndex].regions;
        if (! removed.removeFrom (list))
            return std::nullopt;
        removeEmptyLanes (*group);
        return work;
    }

    if (! removed.removeFromAll (*group))
        return std::nullopt;
    removeEmptyLanes (*group);
    return work;
}

RegionReferenceRemovalModel::LaneTarget RegionReferenceRemovalModel::resolveLaneIndex (const ToneGroupStructure& group,
                                                                                       RoundRobinKind kind, int position)
{
    const bool hasOwn = ! group.regions.empty();
    if (position < 2 && kind == RoundRobinKind::sequential && hasOwn)
        return { true, -1 };

    std::vector<int> order ((size_t) group.lanes.size());
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(), [&group] (int ia, int ib)
    {
        const auto& a = group.lanes[(size_t) ia];
        const auto& b = group.lanes[(size_t) ib];
        const bool aSeq = a.kind == RoundRobinKind::sequential, bSeq = b.kind == RoundRobinKind::sequential;
        if (aSeq && bSeq)
            return std::max (1, a.position) < std::max (1, b.position);
        if (aSeq != bSeq)
            return aSeq;
        return a.randomLow < b.randomLow;
    });

    for (size_t p = 0; p < order.size(); ++p)
    {
        const auto& lane = group.lanes[(size_t) order[p]];
        if (lane.kind != kind)
            continue;
        if (position < 1)
            return { false, order[p] };
        const auto effective = lane.position >= 1 ? lane.position : (int) p + (hasOwn ? 2 : 1);
        if (effective == position)
            return { false, order[p] };
    }
    return {};
}
} // namespace velmora::ui

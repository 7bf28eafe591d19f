#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

/** Reading drum layers and their region rows, shared by the drum operations of the main view's edit
    state. A reference that names no row of the structure is skipped everywhere. */
namespace velmora::ui::main_view_drum
{
/** A stored round-robin position below 2 counts as 1. */
inline int normalisePosition (int position) noexcept { return std::max (1, position); }

/** A position sum limited to 1..INT_MAX, summed in 64 bits. */
inline int clampPosition (std::int64_t position) noexcept
{
    return (int) std::clamp<std::int64_t> (position, 1, INT_MAX);
}

inline const DrumNoteStructure* findDrumNote (const InstrumentStructure& structure, int note) noexcept
{
    for (const auto& drumNote : structure.drumNotes)
        if (drumNote.note == note)
            return &drumNote;
    return nullptr;
}

inline bool isValidLayer (const DrumNoteStructure& note, int layer) noexcept
{
    return layer >= 0 && layer < (int) note.layers.size();
}

/** Calls visit (row) for each region of the references that names a row, in order. */
template <typename Visit>
void forEachRow (const InstrumentStructure& structure, const std::vector<RegionRef>& refs, Visit&& visit)
{
    for (const auto ref : refs)
        if (const auto row = structure.findRegionRow (ref); row >= 0)
            visit (row);
}

/** The rows of a layer's (or a tone group's) regions: its own references, then each lane's. */
template <typename Holder, typename Visit>
void forEachRowOf (const InstrumentStructure& structure, const Holder& holder, Visit&& visit)
{
    forEachRow (structure, holder.regions, visit);
    for (const auto& lane : holder.lanes)
        forEachRow (structure, lane.regions, visit);
}

/** The row of a layer's reference region: its first own reference, else the first reference of its
    first lane that has one; -1 when that names no row (or there is none). */
inline int referenceRow (const InstrumentStructure& structure, const DrumLayerStructure& layer) noexcept
{
    if (! layer.regions.empty())
        return structure.findRegionRow (layer.regions.front());
    for (const auto& lane : layer.lanes)
        if (! lane.regions.empty())
            return structure.findRegionRow (lane.regions.front());
    return -1;
}

/** A layer's round-robin position: its first lane's, else its first own region row's (1 when that
    reference names no row); none for a layer without regions. Normalised. */
inline std::optional<int> layerPosition (const InstrumentStructure& structure, const DrumLayerStructure& layer)
{
    if (! layer.lanes.empty())
        return normalisePosition (layer.lanes.front().position);
    if (! layer.regions.empty())
    {
        const auto row = structure.findRegionRow (layer.regions.front());
        return row >= 0 ? normalisePosition (structure.regions[(size_t) row].roundRobinPosition) : 1;
    }
    return std::nullopt;
}

/** A layer's kind: its first lane's, else sequential when it has regions of its own. */
inline RoundRobinKind layerKind (const DrumLayerStructure& layer) noexcept
{
    if (! layer.lanes.empty())
        return layer.lanes.front().kind;
    return layer.regions.empty() ? RoundRobinKind::none : RoundRobinKind::sequential;
}

/** Sequential when any lane is, else random when any lane is, else sequential when there are regions
    outside the lanes, else none. */
inline RoundRobinKind kindOfLanes (const std::vector<RoundRobinLane>& lanes, bool hasOwnRegions) noexcept
{
    const auto any = [&lanes] (RoundRobinKind kind)
    { return std::any_of (lanes.begin(), lanes.end(), [kind] (const RoundRobinLane& l) { return l.kind == kind; }); };
    if (any (RoundRobinKind::sequential))
        return RoundRobinKind::sequential;
    if (any (RoundRobinKind::random))
        return RoundRobinKind::random;
    return hasOwnRegions ? RoundRobinKind::sequential : RoundRobinKind::none;
}

/** The notes a layer edit covers: the selected ones, or the focused one alone when none are. */
inline std::vector<int> notesOfSelection (const std::vector<int>& selectedNotes, int focusedNote)
{
    return selectedNotes.empty() ? std::vector<int> { focusedNote } : selectedNotes;
}

/** Those of the notes a layer edit covers that the structure has, in selection order. */
inline std::vector<const DrumNoteStructure*> findSelectedNotes (const InstrumentStructure& structure,
                                                               const std::vector<int>& selectedNotes, int focusedNote)
{
    std::vector<const DrumNoteStructure*> notes;
    for (const auto number : notesOfSelection (selectedNotes, focusedNote))
        if (const auto* note = findDrumNote (structure, number))
            notes.push_back (note);
    return notes;
}

/** Calls visit (layer) for each selected layer index that the note has. */
template <typename Visit>
void forEachSelectedLayer (const DrumNoteStructure& note, const std::vector<int>& selectedLayers, Visit&& visit)
{
    for (const auto index : selectedLayers)
        if (isValidLayer (note, index))
            visit (note.layers[(size_t) index]);
}

/** The tone group with the id (1 or more), else the first whose name or label is the name (case
    ignored). */
inline const ToneGroupStructure* findToneGroup (const InstrumentStructure& structure, int id, const juce::String& name)
{
    for (const auto& group : structure.toneGroups)
        if (id >= 1 ? group.sourceIndex == id
                    : (group.name.equalsIgnoreCase (name) || group.sourceLabel.equalsIgnoreCase (name)))
            return &group;
    return nullptr;
}
} // namespace velmora::ui::main_view_drum

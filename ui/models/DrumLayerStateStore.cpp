/*
 * Records drum layer order, CC ranges and selection by region identity, so they can be put back
 * onto a rebuilt structure whose layer positions may have changed. The remember methods fill the
 * members from the current note or rows; the restore methods are const and read those same members
 * to reorder layers, refill CC ranges and turn a selection back into indices. Orders need
 * restoring before the selection, because restoreSelection reports positions in the note as it
 * then stands.
 */
#include "ui/models/DrumLayerStateStore.h"

#include <algorithm>
#include <limits>

namespace velmora::ui
{
namespace
{
/** The regions a layer holds, directly and in its lanes, ascending and each once. */
std::vector<int> layerRegionIdentities (const DrumLayerStructure& layer)
{
    std::vector<int> ids;
    const auto collect = [&ids] (const std::vector<RegionRef>& refs)
    {
        // Indices beyond the int range are dropped, since casting them could yield a negative
        // identity, and -1 stands for no focus.
        for (const auto ref : refs)
            if (ref.regionIndex <= (std::uint32_t) std::numeric_limits<int>::max())
                ids.push_back ((int) ref.regionIndex);
    };
    collect (layer.regions);
    for (const auto& lane : layer.lanes)
        collect (lane.regions);
    // unique only removes neighbouring duplicates, so the sort has to come first. Callers depend
    // on the order too: rememberSelection takes the front as the smallest identity, and
    // restoreSelection searches with binary_search.
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
    return ids;
}

bool validLayer (const DrumNoteStructure& note, int index)
{
    return index >= 0 && index < (int) note.layers.size();
}
} // namespace

void DrumLayerStateStore::clear()
{
    ccStates.clear();
    clearOrdersAndSelection();
}

void DrumLayerStateStore::clearOrdersAndSelection()
{
    layerOrders.clear();
    selectedIdentities.clear();
    focusedIdentity = -1;
}

void DrumLayerStateStore::rememberOrder (int noteNumber, const DrumNoteStructure& note)
{
    std::vector<int> order;
    for (const auto& layer : note.layers)
    {
        const auto ids = layerRegionIdentities (layer);
        order.insert (order.end(), ids.begin(), ids.end());
    }
    layerOrders[noteNumber] = std::move (order);
}

void DrumLayerStateStore::rememberCcStates (const std::vector<RegionEditState>& rows)
{
    for (const auto& row : rows)
    {
        if (row.regionIndex < 0)
            continue;
        // A row whose trigger is on drops its entry, so a later restore cannot bring back a range
        // from before it was switched on.
        if (row.ccController < 0)
            ccStates[row.regionIndex] = row;
        else
            ccStates.erase (row.regionIndex);
    }
}

void DrumLayerStateStore::rememberSelection (const DrumNoteStructure& note, const std::vector<int>& selectedLayers,
                                             int focusedLayer)
{
    selectedIdentities.clear();
    for (const auto index : selectedLayers)
    {
        if (! validLayer (note, index))
            continue;
        const auto ids = layerRegionIdentities (note.layers[(size_t) index]);
        selectedIdentities.insert (selectedIdentities.end(), ids.begin(), ids.end());
    }
    focusedIdentity = -1;
    if (validLayer (note, focusedLayer))
        if (const auto ids = layerRegionIdentities (note.layers[(size_t) focusedLayer]); ! ids.empty())
            focusedIdentity = ids.front();
}

void DrumLayerStateStore::restoreOrders (InstrumentStructure& structure) const
{
    for (auto& note : structure.drumNotes)
    {
        const auto recorded = layerOrders.find (note.note);
        if (recorded == layerOrders.end())
            continue;
        const auto& order = recorded->second;

        // try_emplace keeps the earliest position when a region occurs in several layers.
        std::unordered_map<int, int> firstPosition;
        for (size_t i = 0; i < order.size(); ++i)
            firstPosition.try_emplace (order[i], (int) i);

        std::vector<std::pair<int, DrumLayerStructure>> ranked;
        ranked.reserve (note.layers.size());
        for (auto& layer : note.layers)
        {
            // A layer ranks by the earliest recorded position among its regions. With the order 7,
            // 9, 3, a layer holding 3 and 9 gets rank 1, one holding 7 gets rank 0, and one
            // without a recorded region gets rank 3 and goes last.
            auto rank = (int) order.size();
            for (const auto id : layerRegionIdentities (layer))
                if (const auto found = firstPosition.find (id); found != firstPosition.end())
                    rank = std::min (rank, found->second);
            ranked.emplace_back (rank, std::move (layer));
        }
        // The sort must be stable so that layers of equal rank, such as several unrecorded ones,
        // keep the order they arrived in.
        std::stable_sort (ranked.begin(), ranked.end(),
                          [] (const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < ranked.size(); ++i)
            note.layers[i] = std::move (ranked[i].second);
    }
}

void DrumLayerStateStore::restoreCcStates (std::vector<RegionEditState>& rows) const
{
    for (auto& row : rows)
    {
        if (row.ccController >= 0)
            continue;
        if (const auto found = ccStates.find (row.regionIndex); found != ccStates.end())
        {
            // The stored controller is negative as well, so the trigger stays off and only its
            // range comes back.
            row.ccController = found->second.ccController;
            row.ccLow = found->second.ccLow;
            row.ccHigh = found->second.ccHigh;
        }
    }
}

bool DrumLayerStateStore::restoreSelection (const DrumNoteStructure& note, std::vector<int>& selectedLayers,
                                            int& focusedLayer) const
{
    if (selectedIdentities.empty())
        return false;
    std::vector<int> result;
    auto focus = -1;
    for (size_t i = 0; i < note.layers.size(); ++i)
    {
        const auto ids = layerRegionIdentities (note.layers[i]);
        const auto holds = [&ids] (int id) { return std::binary_search (ids.begin(), ids.end(), id); };
        // One shared region is enough for a match, so a remembered layer whose regions are now
        // spread over two layers selects both.
        if (std::any_of (selectedIdentities.begin(), selectedIdentities.end(), holds))
            result.push_back ((int) i);
        if (focusedIdentity >= 0 && holds (focusedIdentity))
            focus = (int) i;
    }
    if (result.empty())
        return false;
    selectedLayers = std::move (result);
    // The focused region may be gone while other selected ones remain; the first selected layer
    // then takes the focus.
    focusedLayer = focus >= 0 ? focus : selectedLayers.front();
    return true;
}
} // namespace velmora::ui

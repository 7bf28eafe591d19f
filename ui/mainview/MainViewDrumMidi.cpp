#include "ui/mainview/MainViewEditState.h"
#include "ui/mainview/MainViewDrumLayers.h"

#include <algorithm>

namespace velmora::ui
{
using namespace main_view_drum;

const std::vector<bool>& MainViewEditState::selectionRegionMask()
{
    // The timer hands every triggered region of a tick: the selection's rows are listed once and kept
    // until the selection or the structure changes. Every operation that changes the selection drops
    // the cache; the checks below catch what changes without passing through one (a direct write of
    // the notes or layers, the focused group, an edit or replacement of the structure).
    auto& cache = selectionRowsCache;
    const bool same = cache.valid && cache.drums == drumModeActive && cache.selectedGroupId == selectedGroupId
                      && cache.structureEdits == structureEdits && cache.rowsData == instrumentStructure.regions.data()
                      && cache.rowCount == instrumentStructure.regions.size()
                      && (! drumModeActive || (cache.notes == selectedDrumNotes && cache.layers == selectedDrumLayers));
    if (same)
        return cache.mask;

    cache.mask.assign (instrumentStructure.regions.size(), false);
    for (const auto& row : getRegionEditRowsForSelection())
        if (row.regionIndex >= 0 && row.regionIndex < (int) cache.mask.size())
            cache.mask[(size_t) row.regionIndex] = true;
    cache.valid = true;
    cache.drums = drumModeActive;
    cache.selectedGroupId = selectedGroupId;
    cache.structureEdits = structureEdits;
    cache.rowsData = instrumentStructure.regions.data();
    cache.rowCount = instrumentStructure.regions.size();
    cache.notes = selectedDrumNotes;
    cache.layers = selectedDrumLayers;
    return cache.mask;
}

void MainViewEditState::selectTriggeredRegionFromMidi (int regionIndex)
{
    if (regionIndex < 0)
        return;
    const auto inSelection = [this, regionIndex]
    {
        const auto& mask = selectionRegionMask();
        return regionIndex < (int) mask.size() && mask[(size_t) regionIndex];
    };

    if (! drumModeActive)
    {
        // MIDI never changes the group selection: it only points at a region already listed.
        if (midiSelectionRegions && inSelection())
            highlightRegionInTable (regionIndex);
        return;
    }

    if (midiSelectionNotes && midiSelectionLayers)
    {
        const juce::ScopedValueSetter<bool> focus (suppressRegionFocus, ! midiSelectionRegions);
        showContextForTriggeredRegion (regionIndex, true);
    }
    if (inSelection())
    {
        if (midiSelectionRegions)
            highlightRegionInTable (regionIndex);
        return;
    }
    if (! midiSelectionNotes)
        return;

    const juce::ScopedValueSetter<bool> focus (suppressRegionFocus, ! midiSelectionRegions);
    showContextForTriggeredRegion (regionIndex, true);
    if (inSelection() && midiSelectionRegions)
        highlightRegionInTable (regionIndex);
}

void MainViewEditState::selectTriggeredRegionsFromMidi (const std::vector<int>& regionIndices)
{
    if (regionIndices.empty())
        return;
    if (drumModeActive)
    {
        selectTriggeredRegionFromMidi (regionIndices.back());
        return;
    }
    if (! midiSelectionRegions)
        return;

    // A highlight changes no selection, so one listing serves the whole tick; each highlight replaces
    // the one before, so the table is shown the last.
    const auto& mask = selectionRegionMask();
    for (auto r = regionIndices.rbegin(); r != regionIndices.rend(); ++r)
        if (*r >= 0 && *r < (int) mask.size() && mask[(size_t) *r])
        {
            highlightRegionInTable (*r);
            return;
        }
}

void MainViewEditState::showContextForTriggeredRegion (int regionIndex, bool onlyWithinSelection)
{
    const auto holds = [this, regionIndex] (const auto& holder)
    {
        bool found = false;
        forEachRowOf (instrumentStructure, holder, [&found, regionIndex] (int row) { found = found || row == regionIndex; });
        return found;
    };

    if (! drumModeActive)
    {
        for (const auto& group : instrumentStructure.toneGroups)
            if (holds (group))
            {
                if (groupsPanel.selectGroupByName (group.name))
                {
                    selectionRowsCache.valid = false;
                    updateRegionEditRowsForSelection();
                }
                return;
            }
        return;
    }

    const DrumNoteStructure* note = nullptr;
    int layerIndex = -1;
    for (const auto& candidate : instrumentStructure.drumNotes)
    {
        for (size_t i = 0; i < candidate.layers.size() && layerIndex < 0; ++i)
            if (holds (candidate.layers[i]))
                layerIndex = (int) i;
        if (layerIndex >= 0)
        {
            note = &candidate;
            break;
        }
    }
    if (note == nullptr || ! midiSelectionNotes)
        return;

    // The selection may be rebuilt below; keep the note's number, not the pointer's target.
    const auto number = note->note;
    if (std::find (selectedDrumNotes.begin(), selectedDrumNotes.end(), number) != selectedDrumNotes.end())
    {
        const auto notes = selectedDrumNotes;
        handleDrumNotesSelected (number, notes);
    }
    else if (onlyWithinSelection)
        return;
    else
        handleDrumNotesSelected (number, { std::clamp (number, 0, 127) });

    if (! midiSelectionLayers)
        return;
    note = findDrumNote (instrumentStructure, number);
    if (note == nullptr)
        return;

    // Siblings: the layers holding a region of the same round-robin step and CC trigger.
    std::vector<int> layers;
    if (regionIndex < (int) instrumentStructure.regions.size())
    {
        const auto& triggered = instrumentStructure.regions[(size_t) regionIndex];
        for (size_t i = 0; i < note->layers.size(); ++i)
        {
            bool sibling = false;
            forEachRowOf (instrumentStructure, note->layers[i],
                          [&] (int row)
                          {
                              const auto& r = instrumentStructure.regions[(size_t) row];
                              sibling = sibling
                                        || (r.roundRobinPosition == triggered.roundRobinPosition
                                            && r.ccController == triggered.ccController
                                            && (triggered.ccController < 0
                                                || (r.ccLow == triggered.ccLow && r.ccHigh == triggered.ccHigh)));
                          });
            if (sibling)
                layers.push_back ((int) i);
        }
    }
    if (layers.empty())
        layers.push_back (layerIndex);

    selectedDrumLayers = layers;
    focusedDrumLayer = std::find (layers.begin(), layers.end(), layerIndex) != layers.end() ? layerIndex : layers.front();
    selectionRowsCache.valid = false;
    groupsPanel.setSelectedDrumLayers (selectedDrumLayers, focusedDrumLayer);
    updateRoundRobinControlsState();
    applySelectedDrumLayerCcStateToPanel();
    updateRegionEditRowsForSelection();
}

void MainViewEditState::setMidiSelectionFlags (bool notes, bool regions, bool layers)
{
    midiSelectionNotes = notes;
    midiSelectionRegions = regions;
    midiSelectionLayers = layers;
}
} // namespace velmora::ui

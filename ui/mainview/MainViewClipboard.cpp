/*
 * Copies the settings of drum notes and pastes them onto other notes, through two static
 * clipboards that every instance shares: one for settings alone, one for settings that go with
 * content. Copying saves what the panels show into the per-note maps, then builds one entry per
 * note in ascending order. Pasting shifts the entries so the lowest lands on the given note,
 * selects the targets, writes CC settings into the regions of their layers, then overwrites the
 * per-note maps and reloads the panels. Selecting must come before the maps are written, because a
 * selection change saves the panels under the old focused note.
 */
#include "ui/mainview/MainViewEditState.h"

#include "ui/models/DrumNoteUiStateModel.h"
#include "ui/models/RegionEditStructureUpdater.h"

#include <algorithm>
#include <unordered_set>

namespace velmora::ui
{
namespace
{
// The result points into structure.drumNotes, so it holds only until that list changes. It is null
// when the instrument has no such note.
const DrumNoteStructure* findDrumNote (const InstrumentStructure& structure, int note)
{
    const auto found = std::find_if (structure.drumNotes.begin(), structure.drumNotes.end(),
                                     [note] (const DrumNoteStructure& n) { return n.note == note; });
    return found != structure.drumNotes.end() ? &*found : nullptr;
}


/** The row a copied layer stands for: the row of its first direct region that has one, else the first valid one of its
    lanes, lane by lane. */
std::optional<RegionEditState> firstValidRow (const InstrumentStructure& structure, const DrumLayerStructure& layer)
{
    // Returns a copy of the row, so a clipboard entry stays usable after the instrument it came
    // from has changed.
    for (const auto region : layer.regions)
        if (const auto row = structure.findRegionRow (region); row >= 0)
            return structure.regions[(size_t) row];
    for (const auto& lane : layer.lanes)
        for (const auto region : lane.regions)
            if (const auto row = structure.findRegionRow (region); row >= 0)
                return structure.regions[(size_t) row];
    return std::nullopt;
}

/** Gives each listed region not edited yet the copied row's CC trigger and crossfade; every other
    field stays the region's own. */
void applyDrumClipboardLayerSettings (const InstrumentStructure& structure, const std::vector<RegionRef>& regions,
                                      const RegionEditState& copied, std::vector<RegionEditState>& editedRows,
                                      std::unordered_set<int>& editedIndices)
{
    for (const auto region : regions)
    {
        const auto index = structure.findRegionRow (region);
        // The insert both tests and marks the row. A region reached twice, through a layer and a
        // lane or through two layers, takes the settings of the first copied layer that reaches
        // it, and is listed once.
        if (index < 0 || ! editedIndices.insert (index).second)
            continue;
        // Edits a copy: the structure itself changes only later, when applyEdits gets all the
        // collected rows at once.
        auto row = structure.regions[(size_t) index];
        row.ccController = copied.ccController;
        row.ccLow = copied.ccLow;
        row.ccHigh = copied.ccHigh;
        row.ccCrossfade = copied.ccCrossfade;
        editedRows.push_back (std::move (row));
    }
}
} // namespace

std::vector<MainViewEditState::GroupClipboard>& MainViewEditState::sharedDrumSettingsClipboard (bool content)
{
    static std::vector<GroupClipboard> settings;
    static std::vector<GroupClipboard> contentEntries;
    return content ? contentEntries : settings;
}

void MainViewEditState::resetSharedDrumClipboardsForTesting()
{
    sharedDrumSettingsClipboard (false).clear();
    sharedDrumSettingsClipboard (true).clear();
}

bool MainViewEditState::copyDrumSettingsToClipboard (int note, bool withContent)
{
    if (! drumModeActive)
        return false;

    // The panels may hold edits of the focused note that the maps do not have yet, and the copy
    // below reads only the maps.
    DrumNoteUiStateModel::saveCurrentNoteState (focusedDrumNote, drumNoteSettingsStates, drumNoteEditorStates,
                                                groupSettingsPanel.getState(), editorPanel.getState());

    std::vector<int> notes { note };
    // A note inside the selection stands for the whole selection; a note outside it is copied
    // alone. With 36 and 38 selected, copying 38 takes both, while copying 40 takes only 40.
    if (std::find (selectedDrumNotes.begin(), selectedDrumNotes.end(), note) != selectedDrumNotes.end())
        notes = selectedDrumNotes;
    // Pasting uses the first entry as its anchor, so the lowest note must come first, and a
    // duplicate would write one target twice.
    std::sort (notes.begin(), notes.end());
    notes.erase (std::unique (notes.begin(), notes.end()), notes.end());

    // Built aside and swapped in whole, so a note out of range leaves the clipboard as it was.
    std::vector<GroupClipboard> entries;
    entries.reserve (notes.size());
    for (const auto n : notes)
    {
        // Must come before ensureDrumNoteDefaultState, which clamps: for note 130 it would create
        // state under 127, and the at (130) below would throw.
        if (n < 0 || n > 127)
            return false;
        ensureDrumNoteDefaultState (n);

        GroupClipboard entry;
        entry.note = n;
        entry.settingsState = drumNoteSettingsStates.at (n);
        entry.editorState = drumNoteEditorStates.at (n);
        // A lookup with a fallback, since ensureDrumNoteDefaultState makes no FX entry; copying
        // therefore adds none to the map.
        const auto fx = drumNoteFxStates.find (n);
        entry.fxState = fx != drumNoteFxStates.end() ? fx->second : defaultFxState;
        const auto amp = drumNoteAmpEnvelopeOverrides.find (n);
        entry.hasAmpEnvelopeOverride = true;
        entry.ampEnvelopeOverride = amp != drumNoteAmpEnvelopeOverrides.end() ? amp->second : defaultAmpEnvelopeOverride;
        const auto filter = drumNoteFilterEnvelopeOverrides.find (n);
        entry.hasFilterEnvelopeOverride = true;
        entry.filterEnvelopeOverride = filter != drumNoteFilterEnvelopeOverrides.end() ? filter->second
                                                                                        : defaultFilterEnvelopeOverride;
        // One slot per layer in layer order, left empty where a layer has no valid row, so that
        // pasting can match layers by index. A copy with content stores no rows, because only the
        // settings paste reads them.
        if (! withContent)
            if (const auto* drumNote = findDrumNote (instrumentStructure, n))
                for (const auto& layer : drumNote->layers)
                    entry.layerRows.push_back (firstValidRow (instrumentStructure, layer));
        entries.push_back (std::move (entry));
    }

    sharedDrumSettingsClipboard (withContent).swap (entries);
    return true;
}

void MainViewEditState::pasteDrumSettingsFromClipboard (int note, bool withContent)
{
    // A copy: whatever the paste sets off cannot change what it reads.
    const auto entries = sharedDrumSettingsClipboard (withContent);
    if (! drumModeActive || entries.empty())
        return;

    // Entries 36, 38 and 42 pasted on 40 give an offset of 4 and targets 40, 42 and 46. The wide
    // type keeps an extreme note from overflowing the subtraction.
    const auto offset = (long long) note - entries.front().note;
    std::vector<int> targets;
    targets.reserve (entries.size());
    for (const auto& entry : entries)
    {
        const auto target = (long long) entry.note + offset;
        // One target out of range cancels the whole paste before any state has changed: entries 36
        // and 100 pasted on 70 would need note 134.
        if (target < 0 || target > 127)
            return;
        targets.push_back ((int) target);
    }
    if (note < 0 || note > 127)
        return;

    // Saves the panels under the old focus before the maps are overwritten. Done later, it could
    // put old panel values over a target that has just been pasted.
    handleDrumNotesSelected (note, targets);

    if (! withContent)
    {
        std::vector<RegionEditState> editedRows;
        std::unordered_set<int> editedIndices;
        for (size_t e = 0; e < entries.size(); ++e)
        {
            const auto& entry = entries[e];
            const auto* drumNote = findDrumNote (instrumentStructure, targets[e]);
            // Only the layer edits are skipped for a target the instrument does not have; its
            // per-note state is still written further down.
            if (drumNote == nullptr || entry.layerRows.empty())
                continue;
            drumLayerStateStore.rememberOrder (targets[e], *drumNote);
            // Layers pair up by position. Three copied layers pasted on a note with two use the
            // first two, and further layers of the target keep their settings.
            const auto layers = std::min (entry.layerRows.size(), drumNote->layers.size());
            for (size_t l = 0; l < layers; ++l)
            {
                if (! entry.layerRows[l])
                    continue;
                const auto& layer = drumNote->layers[l];
                applyDrumClipboardLayerSettings (instrumentStructure, layer.regions, *entry.layerRows[l], editedRows,
                                                 editedIndices);
                for (const auto& lane : layer.lanes)
                    applyDrumClipboardLayerSettings (instrumentStructure, lane.regions, *entry.layerRows[l],
                                                     editedRows, editedIndices);
            }
        }

        if (! editedRows.empty())
        {
            // The store takes the edited CC values, and the selection through a pointer into the
            // structure, before applyEdits may change that structure.
            drumLayerStateStore.rememberCcStates (editedRows);
            if (const auto* focused = findDrumNote (instrumentStructure, focusedDrumNote))
                drumLayerStateStore.rememberSelection (*focused, selectedDrumLayers, focusedDrumLayer);
            RegionEditStructureUpdater::applyEdits (instrumentStructure, editedRows, true, {});
            ++structureEdits;
            if (onRegionEditStatesChanged)
                onRegionEditStatesChanged (editedRows);
            // Drops layer indexes that are no longer valid before the region table is filled from
            // the selection.
            updateDrumLayers();
            updateRegionEditRowsForSelection();
        }
    }

    for (size_t e = 0; e < entries.size(); ++e)
    {
        const auto& entry = entries[e];
        const auto t = targets[e];
        ensureDrumNoteDefaultState (t);
        // A reference into the map: the target's own keys and round robin must be read from it
        // before the assignment below replaces the entry.
        const auto& own = drumNoteSettingsStates.at (t);

        auto settings = entry.settingsState;
        // The target keeps its own key range when it has one. A low key above the high key means
        // it has none, so target 40 gets 40 as center, low and high key.
        if (own.keyLow <= own.keyHigh)
        {
            settings.centerKey = own.centerKey;
            settings.keyLow = own.keyLow;
            settings.keyHigh = own.keyHigh;
        }
        else
        {
            settings.centerKey = settings.keyLow = settings.keyHigh = t;
        }
        // Without content the target's regions stay, and so does its place in the round robin.
        // With content, the copied id and position come along.
        if (! withContent)
        {
            settings.roundRobinId = own.roundRobinId;
            settings.roundRobinPosition = own.roundRobinPosition;
        }
        drumNoteSettingsStates[t] = settings;
        drumNoteEditorStates[t] = entry.editorState;
        drumNoteFxStates[t] = entry.fxState;
        drumNoteAmpEnvelopeOverrides[t] = entry.ampEnvelopeOverride;
        drumNoteFilterEnvelopeOverrides[t] = entry.filterEnvelopeOverride;
        publishGroupFxState ("note:" + juce::String (t), entry.fxState);
    }

    // The panels still show the note as it was before the paste, so they are reloaded from the
    // maps. The given note is the first target, so its entries exist.
    applyPanelState (drumNoteSettingsStates.at (note), drumNoteEditorStates.at (note), true);
    applyGroupFxStateToEditor (drumNoteFxStates.at (note));
    if (! withContent)
    {
        // Comes after applyPanelState, which has just put the note's stored settings in the panel;
        // a focused layer's CC values have to go on top of them.
        updateRoundRobinControlsState();
        applySelectedDrumLayerCcStateToPanel();
    }
    refreshMixedValues();
    publishSelectedGroupRuntimeSettings();
}
} // namespace velmora::ui

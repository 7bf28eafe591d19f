#include "ui/mainview/MainView.h"

#include "ui/mainview/MainViewDrumLayers.h"
#include "ui/models/RegionEditStructureUpdater.h"

// The region table's edits, selection and removals. An edit changes the view's structure at once and
// goes to the engine; a removal changes nothing here: the editor hands the new structure back (as it
// hands back the engine's structure after a refused edit), with publishing blocked.

namespace velmora::ui
{
MainView::AnchorRow MainView::readAnchorRow()
{
    const auto rows = ports.groups().getRows();
    AnchorRow anchor;
    anchor.group = editState.getFocusedGroup (rows);
    const auto index = ports.groups().getFocusedRowIndex();
    if (index >= 0 && index < (int) rows.size())
        anchor.row = rows[(size_t) index];
    return anchor;
}

void MainView::applyRegionEdits (const std::vector<RegionEditState>& rows, const std::function<void()>& report)
{
    auto& state = editState;
    if (state.drumModeActive)
    {
        for (const auto& note : state.instrumentStructure.drumNotes)
            state.drumLayerStateStore.rememberOrder (note.note, note);
        state.drumLayerStateStore.rememberCcStates (rows);
        if (const auto* focused = main_view_drum::findDrumNote (state.instrumentStructure, state.focusedDrumNote))
            state.drumLayerStateStore.rememberSelection (*focused, state.selectedDrumLayers, state.focusedDrumLayer);
    }
    const auto changed = RegionEditStructureUpdater::applyEdits (state.instrumentStructure, rows, state.drumModeActive,
                                                                 readAnchorRow().group.name);
    ++state.structureEdits;
    // The engine hears every edit, also one that moved no region between lanes.
    report();
    if (changed && ! state.drumModeActive)
    {
        ports.groups().setToneStructure (state.instrumentStructure);
        state.readSelectionFromGroupsPanel();
    }

    // Pushed back whatever the engine made of it: a refused edit comes back as the engine's structure.
    state.updateDrumNoteAvailability();
    state.updateDrumLayers();
    state.updateRoundRobinControlsState();
    if (state.drumModeActive && state.focusedDrumLayer >= 0)
        state.applySelectedDrumLayerCcStateToPanel();
    state.updateRegionEditRowsForSelection();
}

void MainView::handleRegionEdited (const RegionEditState& row)
{
    applyRegionEdits ({ row }, [&]
    {
        if (onRegionEditStateChanged)
            onRegionEditStateChanged (row);
    });
}

void MainView::handleRegionsEdited (const std::vector<RegionEditState>& rows)
{
    applyRegionEdits (rows, [&]
    {
        if (onRegionEditStatesChanged)
            onRegionEditStatesChanged (rows);
    });
}

void MainView::handleRegionSelected (const RegionEditState& row)
{
    selectedRegionIndex = row.regionIndex;
}

void MainView::handleLocateSamplesRequested()
{
    if (onLocateMissingSamplesRequested)
        onLocateMissingSamplesRequested();
}

RegionReferenceRemovalModel::Selection MainView::makeRegionRemovalSelection()
{
    const auto anchor = readAnchorRow();
    RegionReferenceRemovalModel::Selection selection;
    selection.drumMode = editState.drumModeActive;
    selection.groupId = anchor.group.id;
    selection.groupName = anchor.group.name;
    if (anchor.row && anchor.row->isLane)
    {
        selection.laneSelected = true;
        selection.laneKind = (int) anchor.row->laneKind;
        selection.lanePosition = anchor.row->lanePosition;
    }
    selection.notes = main_view_drum::notesOfSelection (editState.selectedDrumNotes, editState.focusedDrumNote);
    selection.layers = editState.selectedDrumLayers;
    return selection;
}

std::optional<InstrumentStructure> MainView::structureWithoutRegions (const std::vector<RegionEditState>& rows)
{
    return RegionReferenceRemovalModel::removeRegions (editState.instrumentStructure, rows, makeRegionRemovalSelection());
}

bool MainView::rowsStillMatchStructure (const std::vector<RegionEditState>& rows) const
{
    const auto& regions = editState.instrumentStructure.regions;
    return std::all_of (rows.begin(), rows.end(), [&regions] (const RegionEditState& row)
    {
        return row.regionIndex >= 0 && row.regionIndex < (int) regions.size()
               && regions[(size_t) row.regionIndex].samplePath == row.samplePath;
    });
}

void MainView::removeRegions (const std::vector<RegionEditState>& rows,
                              const std::function<void (const InstrumentStructure&, const std::vector<RegionEditState>&)>& callback,
                              const StructureWithoutRegions& build)
{
    // A menu can outlive the rows it was opened on (a rebuild in between): removing, and above all
    // deleting samples, goes ahead only while every row still names the region it showed.
    if (! callback || ! build || ! rowsStillMatchStructure (rows))
        return;
    if (const auto structure = build (rows))
        callback (*structure, rows);
}

void MainView::handleRemoveRegionsRequested (const std::vector<RegionEditState>& rows, const StructureWithoutRegions& build)
{
    removeRegions (rows, onRegionsRemoved, build);
}

void MainView::handleRemoveRegionsAndSamplesRequested (const std::vector<RegionEditState>& rows,
                                                       const StructureWithoutRegions& build)
{
    removeRegions (rows, onRegionsRemovedWithSamples, build);
}
} // namespace velmora::ui

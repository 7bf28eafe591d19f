/*
 * Switches the panels between tone groups and drum notes, and keeps the note selection, layer
 * selection and region table in step. A change of selection saves the panels under the old focus,
 * moves the focus, makes sure the new notes have state and shows it, then rebuilds the layers and
 * region rows that depend on it. The region table is filled with copies from the instrument
 * structure: those of the selected notes and layers in drum mode, else those of the focused group
 * or lane. Code that changes the selection or the structure has to call the update methods itself.
 */
#include "ui/mainview/MainViewEditState.h"

#include "ui/mainview/MainViewDrumLayers.h"
#include "ui/mainview/MainViewRows.h"
#include "ui/models/DrumNoteUiStateModel.h"
#include "ui/models/GroupUiStateModel.h"
#include "ui/models/GroupsPanelIndexModel.h"

#include <algorithm>

namespace velmora::ui
{
using namespace main_view_drum;

void MainViewEditState::setDrumModeActive (bool drums)
{
    switchDrumPresentation (drums, true);
}

// With keepLeftSide false, panel values not stored yet are lost to the side being left. A call for
// the side already shown does nothing.
void MainViewEditState::switchDrumPresentation (bool drums, bool keepLeftSide)
{
    if (drums == drumModeActive)
        return;

    // The side being left keeps what the panels show.
    if (keepLeftSide)
        storeShownRecordsOfFocusedTarget (groupSettingsPanel.getState(), editorPanel.getState());

    // Must follow the store above, which picks the drum or the tone maps by this flag. Flipped
    // first, group settings would be saved under a drum note.
    drumModeActive = drums;
    selectionRowsCache.valid = false;

    groupsPanel.setDrumModeActive (drums);
    groupsPanel.setTitle (drums ? "Notes" : "Groups");
    groupSettingsPanel.setTitle (drums ? "Note Settings" : "Group Settings");
    groupSettingsPanel.setDrumModeActive (drums);
    editorPanel.setDrumModeActive (drums);

    if (drums)
    {
        // The note selection outlives a stay on the tone side and is handed back to the panel
        // here.
        groupsPanel.setSelectedDrumNotes (selectedDrumNotes, focusedDrumNote);
        ensureDrumNoteDefaultState (focusedDrumNote);
        showFocusedDrumNote();
        // Drum notes have no enable switch.
        editorPanel.setSelectedGroupEnabled (true);
        groupSettingsPanel.setSelectedGroupEnabled (true);
    }
    else if (selectedGroupId >= 1)
    {
        const auto resolved = GroupUiStateModel::resolveActiveState (selectedGroupId, groupSettingsStates, editorStates,
                                                                     defaultSettingsState, defaultEditorState);
        applyPanelState (resolved.settings, resolved.editor, true);
        const auto enabled = getFocusedGroup (groupsPanel.getRows()).enabled;
        editorPanel.setSelectedGroupEnabled (enabled);
        groupSettingsPanel.setSelectedGroupEnabled (enabled);
        publishSelectedGroupPlaybackState();
        publishSelectedGroupRuntimeSettings();
    }

    // Runs for both sides. The layers come before the region rows, because updateDrumLayers can
    // drop selected layers that the rows are chosen by.
    updateSelectedGroupName();
    updateRoundRobinControlsState();
    updateDrumLayers();
    updateRegionEditRowsForSelection();
    controls.layoutAndRepaint();
}

void MainViewEditState::storeShownRecordsOfFocusedTarget (const GroupSettingsPanelState& settings,
                                                          const EditorPanelState& editor)
{
    // Stores settings and editor state only; the FX state and envelope override flags are not
    // touched. On the tone side with no group selected the values are dropped.
    if (drumModeActive)
        DrumNoteUiStateModel::saveCurrentNoteState (focusedDrumNote, drumNoteSettingsStates, drumNoteEditorStates,
                                                    settings, editor);
    else if (selectedGroupId >= 1)
    {
        groupSettingsStates[selectedGroupId] = settings;
        editorStates[selectedGroupId] = editor;
    }
}

// Showing the rack also gives a note or group without FX state its own copy of defaultFxState, so
// later changes to the default no longer reach it.
void MainViewEditState::showFocusedDrumNote()
{
    const auto resolved = DrumNoteUiStateModel::resolveNoteState (focusedDrumNote, drumNoteSettingsStates,
                                                                  drumNoteEditorStates, drumNoteAmpEnvelopeOverrides,
                                                                  defaultSettingsState, defaultEditorState);
    applyPanelState (resolved.settings, resolved.editor, true);

    // The FX rack shows the note's own state in a drum instrument, else the focused group's.
    if (instrumentMode == InstrumentMode::drums)
        applyGroupFxStateToEditor (drumNoteFxStates.try_emplace (std::clamp (focusedDrumNote, 0, 127), defaultFxState).first->second);
    else if (selectedGroupId >= 1)
        applyGroupFxStateToEditor (groupFxStates.try_emplace (selectedGroupId, defaultFxState).first->second);
    else
        applyGroupFxStateToEditor (defaultFxState);
}

void MainViewEditState::handleDrumNotesSelected (int focusNote, const std::vector<int>& notes)
{
    // Notes are clamped and listed once: focus 130 with notes 38, 36, 38 gives focus 127 and the
    // selection 36, 38.
    const auto focus = std::clamp (focusNote, 0, 127);
    std::vector<int> selection;
    selection.reserve (notes.size());
    for (const auto note : notes)
    {
        const auto n = std::clamp (note, 0, 127);
        if (std::find (selection.begin(), selection.end(), n) == selection.end())
            selection.push_back (n);
    }
    // The focus joins the selection only when the list is empty; otherwise the list is taken as
    // given.
    if (selection.empty())
        selection.push_back (focus);
    // Sorted, so the comparison below ignores the order in which the notes were picked.
    std::sort (selection.begin(), selection.end());

    // Nothing is refreshed here and the layer selection stays, so a caller that also changes note
    // state must update the panels itself, as pasting does.
    if (focus == focusedDrumNote && selection == selectedDrumNotes)
        return;

    // Has to run while focusedDrumNote is still the old note, or its panel values would be stored
    // under the new one.
    if (drumModeActive)
        DrumNoteUiStateModel::saveCurrentNoteState (focusedDrumNote, drumNoteSettingsStates, drumNoteEditorStates,
                                                    groupSettingsPanel.getState(), editorPanel.getState());

    focusedDrumNote = focus;
    selectedDrumNotes = std::move (selection);
    // Layer indexes count within a note, so they mean nothing for the new focus.
    focusedDrumLayer = -1;
    selectedDrumLayers.clear();
    selectionRowsCache.valid = false;

    // The panel fires nothing for this, so showing the same notes again costs nothing but a repaint.
    groupsPanel.setSelectedDrumNotes (selectedDrumNotes, focusedDrumNote);
    // Gives state to each selected note, not only the focused one that is shown next.
    for (const auto note : selectedDrumNotes)
        ensureDrumNoteDefaultState (note);

    showFocusedDrumNote();

    updateSelectedGroupName();
    updateDrumLayers();
    updateRoundRobinControlsState();
    updateRegionEditRowsForSelection();

    if (! drumModeActive || suppressRegionFocus)
        return;
    const auto rows = getRegionEditRowsForSelection();
    // An empty list or a first row without a region leaves the highlight where it was.
    if (! rows.empty() && rows.front().regionIndex >= 0)
        highlightRegionInTable (rows.front().regionIndex);
    editorPanel.focusRegionTable();
}

void MainViewEditState::highlightRegionInTable (int regionIndex)
{
    // Remembered even when the editor has no table to show it in.
    focusedRegionIndex = regionIndex;
    if (auto* table = editorPanel.getRegionTable())
        table->selectRegion (regionIndex);
}

void MainViewEditState::updateDrumLayers()
{
    juce::StringArray names;
    // The names come from the focused note alone, even with several notes selected. An unnamed
    // layer is numbered from 1, so index 0 reads "Layer 1".
    if (drumModeActive)
        if (const auto* note = findDrumNote (instrumentStructure, focusedDrumNote))
            for (size_t i = 0; i < note->layers.size(); ++i)
                names.add (note->layers[i].name.isNotEmpty() ? note->layers[i].name
                                                              : "Layer " + juce::String ((int) i + 1));

    // Outside drum mode, or when the instrument lacks the focused note, the count is 0 and the
    // checks below clear the whole layer selection.
    const auto count = names.size();
    if (focusedDrumLayer >= count)
        focusedDrumLayer = -1;
    selectedDrumLayers.erase (std::remove_if (selectedDrumLayers.begin(), selectedDrumLayers.end(),
                                              [count] (int layer) { return layer < 0 || layer >= count; }),
                              selectedDrumLayers.end());

    groupsPanel.setDrumLayerNames (names);
    groupsPanel.setSelectedDrumLayers (selectedDrumLayers, focusedDrumLayer);
    // Read back after setting, so the selection used for region rows is the one the panel really
    // holds.
    selectedDrumLayers = groupsPanel.getSelectedDrumLayers();
    selectionRowsCache.valid = false;
}

namespace
{
/** Appends copies of rows at their first mention. */
struct RowCollector
{
    // Must stay the first member: the initializer of listed reads it for its size. The structure's
    // regions must not change while a collector is in use, as rows index both lists.
    const InstrumentStructure& structure;
    std::vector<RegionEditState> rows;
    std::vector<bool> listed = std::vector<bool> (structure.regions.size(), false);

    void add (int row)
    {
        // A region reached through several layers or lanes is kept at its first place only. The
        // row must be a valid index.
        if (listed[(size_t) row])
            return;
        listed[(size_t) row] = true;
        rows.push_back (structure.regions[(size_t) row]);
    }
    void addRefs (const std::vector<RegionRef>& refs)
    {
        forEachRow (structure, refs, [this] (int row) { add (row); });
    }
    template <typename Holder>
    void addAll (const Holder& holder)
    {
        forEachRowOf (structure, holder, [this] (int row) { add (row); });
    }
};

/** The rows a focused tone row covers: the group's, or for a lane row the lane it stands for. */
void collectToneRows (RowCollector& collector, const ToneGroupStructure& group, const GroupsPanelRow& row)
{
    if (! row.isLane)
    {
        collector.addAll (group);
        return;
    }
    // Round-robin step 1 of a group with regions outside its lanes is those regions.
    if (row.laneKind == RoundRobinKind::sequential && row.lanePosition == 1 && ! group.regions.empty())
    {
        collector.addRefs (group.regions);
        return;
    }

    // Sorts a copy, so that the lanes in the structure keep their own order.
    auto lanes = group.lanes;
    std::stable_sort (lanes.begin(), lanes.end(), GroupsPanelIndexModel::roundRobinLaneComesBefore);
    // A lane without a position counts by its place. Direct regions take step 1, so lanes then
    // start at 2: two unnumbered lanes become 2 and 3, while without direct regions they would be
    // 1 and 2.
    int ordinal = group.regions.empty() ? 1 : 2;
    for (const auto& lane : lanes)
    {
        const auto position = lane.position >= 1 ? lane.position : ordinal;
        // Goes up for each lane, also for one with its own position or another kind, so a number
        // stands for the place among all lanes.
        ++ordinal;
        // A row without a position takes the first lane of its kind. If no lane fits, nothing is
        // collected.
        if (lane.kind == row.laneKind && (row.lanePosition < 1 || position == row.lanePosition))
        {
            collector.addRefs (lane.regions);
            return;
        }
    }
}
} // namespace

std::vector<RegionEditState> MainViewEditState::getRegionEditRowsForSelection() const
{
    RowCollector collector{ instrumentStructure, {} };
    if (drumModeActive)
    {
        // Rows follow the order of notes in the structure, not the order of selection.
        for (const auto& note : instrumentStructure.drumNotes)
        {
            if (std::find (selectedDrumNotes.begin(), selectedDrumNotes.end(), note.note) == selectedDrumNotes.end())
                continue;
            if (selectedDrumLayers.empty())
            {
                for (const auto& layer : note.layers)
                    collector.addAll (layer);
                continue;
            }
            // The same layer indexes apply to each selected note. With 0 and 2 selected, a note of
            // two layers adds only its first.
            for (const auto index : selectedDrumLayers)
                if (isValidLayer (note, index))
                    collector.addAll (note.layers[(size_t) index]);
        }
        // A member of a local is not moved by a plain return, so the move saves copying all the
        // rows.
        return std::move (collector.rows);
    }

    const auto rows = groupsPanel.getRows();
    const auto index = groupsPanel.getFocusedRowIndex();
    if (index >= 0 && index < (int) rows.size())
    {
        const auto& row = rows[(size_t) index];
        const auto id = main_view_rows::editGroupOf (row);
        // The group is searched by id and name; the focused row's own name steps in when no row
        // gives one for the id.
        auto name = main_view_rows::nameForId (rows, id);
        if (name.isEmpty())
            name = row.name;
        if (id >= 1 || name.trim().isNotEmpty())
        {
            if (const auto* group = findToneGroup (instrumentStructure, id, name.trim()))
                collectToneRows (collector, *group, row);
        }
        else
        {
            // A focused row with neither id nor name gives an empty table, not the list of all
            // regions below.
            return {};
        }
    }
    // All regions are listed only when the instrument has no tone groups. With groups, a row that
    // matches no region leaves the table empty.
    if (collector.rows.empty() && instrumentStructure.toneGroups.empty())
        return instrumentStructure.regions;
    return std::move (collector.rows);
}

void MainViewEditState::updateRegionEditRowsForSelection()
{
    if (auto* table = editorPanel.getRegionTable())
        table->setRows (getRegionEditRowsForSelection());
}

void MainViewEditState::updateDrumNoteAvailability()
{
    std::vector<int> notes;
    notes.reserve (instrumentStructure.drumNotes.size());
    for (const auto& note : instrumentStructure.drumNotes)
        notes.push_back (note.note);
    groupsPanel.setAvailableDrumNotes (notes);
}
} // namespace velmora::ui

/*
 * Keeps the stored editor records in step with the panels. An edit in the editor panel is compared
 * with the record of the focused group or drum note, and the difference is merged into the records
 * of the selection; then the mixed-value marks are refreshed and the result is published. In the
 * other direction, stored records are written to the panels under two applying flags, which make
 * the change handlers return early. Records live in maps keyed by group id or note number, with
 * the defaults captured at construction filling in where a key has no entry.
 */
#include "ui/mainview/MainViewEditState.h"

#include "ui/mainview/MainViewRows.h"
#include "ui/models/DrumNoteUiStateModel.h"
#include "ui/models/EditorMixedValueState.h"
#include "ui/models/EditorStateChangeMerger.h"
#include "ui/models/GroupUiStateModel.h"
#include "ui/models/GroupsPanelIndexModel.h"

#include <algorithm>

namespace velmora::ui
{
InstrumentPlaybackMode MainViewEditState::toPlaybackMode (InstrumentMode mode) noexcept
{
    return mode == InstrumentMode::tone ? InstrumentPlaybackMode::tone : InstrumentPlaybackMode::drums;
}

MainViewEditState::InstrumentMode MainViewEditState::fromPlaybackMode (InstrumentPlaybackMode mode) noexcept
{
    return mode == InstrumentPlaybackMode::tone ? InstrumentMode::tone : InstrumentMode::drums;
}

// The panels' state at construction becomes the default for groups and notes without a record, so
// the panels must still show their initial values when this runs.
MainViewEditState::MainViewEditState (GroupsPanelPort& groups, GroupSettingsPanelPort& settingsPanel,
                                      EditorPanelPort& editor, MainViewControlsPort& mainControls)
    : groupsPanel (groups), groupSettingsPanel (settingsPanel), editorPanel (editor), controls (mainControls)
{
    defaultSettingsState = groupSettingsPanel.getState();
    defaultEditorState = editorPanel.getState();

    readSelectionFromGroupsPanel();

    // Ids start at 1; with no focused group the id is lower, and no record is seeded for it.
    if (selectedGroupId >= 1)
    {
        groupSettingsStates[selectedGroupId] = defaultSettingsState;
        editorStates[selectedGroupId] = defaultEditorState;
        groupFxStates[selectedGroupId] = defaultFxState;
    }
}

// Has to run again after the rows or the selection change, since both the focused id and the
// selected ids are copies taken from the panel.
void MainViewEditState::readSelectionFromGroupsPanel()
{
    const auto rows = groupsPanel.getRows();
    selectedGroupId = getFocusedGroup (rows).id;
    std::vector<GroupsPanelIndexModel::RowView> views;
    views.reserve (rows.size());
    for (const auto& row : rows)
        views.push_back ({ row.id, row.isLane, row.parentId });
    selectedGroupIds = GroupsPanelIndexModel::getSelectedGroupIds (views, groupsPanel.getSelectedRowIndices());
    // Whatever was cached for the previous selection's rows no longer applies once the ids are
    // replaced.
    selectionRowsCache.valid = false;
}

// Resolves the focused row to the group that edits go to. With no focused row, or an index past
// the end of the given rows, the result is a default FocusedGroup.
MainViewEditState::FocusedGroup MainViewEditState::getFocusedGroup (const std::vector<GroupsPanelRow>& rows) const
{
    const auto index = groupsPanel.getFocusedRowIndex();
    if (index < 0 || index >= (int) rows.size())
        return {};

    const auto& row = rows[(size_t) index];
    FocusedGroup focused;
    focused.id = main_view_rows::editGroupOf (row);
    focused.name = main_view_rows::nameForId (rows, focused.id);
    // The name is looked up by the resolved id first; the row's own name serves when that lookup
    // yields nothing.
    if (focused.name.isEmpty())
        focused.name = row.name;
    if (row.isLane && row.parentId >= 1)
    {
        // A lane takes its enabled state from its parent group. If the parent is not among the
        // rows, the lane counts as disabled.
        const auto parent = std::find_if (rows.begin(), rows.end(),
                                          [&row] (const GroupsPanelRow& r) { return r.id == row.parentId; });
        focused.enabled = parent != rows.end() && parent->enabled;
    }
    else
    {
        focused.enabled = row.enabled;
    }
    return focused;
}

void MainViewEditState::handleEditorPanelStateChanged (bool relativeEdit)
{
    // Set while applyPanelState writes to the panel; without this return, loading a record would
    // be merged into the selection as if the user had edited it.
    if (applyingEditorState)
        return;

    // One reading of the panels serves the merge and the publish (a knob drag calls this per step).
    const PanelSnapshot panels (*this);
    auto currentEditor = panels.editor;
    const auto context = makeSelectedContext (panels);

    std::vector<EditorPanelState*> targets;
    std::vector<int> targetKeys;
    const EditorPanelState* before = &defaultEditorState;
    if (drumModeActive)
    {
        // Must stay in scope for the rest of the branch: before may point to it, and it is the
        // starting record for selected notes that have none.
        const auto firstNoteState = DrumNoteUiStateModel::makeFirstNoteEditorState (defaultEditorState);
        if (const auto stored = drumNoteEditorStates.find (std::clamp (focusedDrumNote, 0, 127));
            stored != drumNoteEditorStates.end())
            before = &stored->second;
        else
            before = &firstNoteState;
        // The focused note is normally a target too, so its record changes during the merge; the
        // copy keeps the comparison values fixed for the other targets.
        const auto beforeEdit = *before;
        for (const auto note : selectedDrumNotes)
        {
            // Keeps the key within 0 to 127, the same range as the lookup of the focused note
            // above: 130 would be stored under 127.
            const auto key = std::clamp (note, 0, 127);
            targets.push_back (&drumNoteEditorStates.try_emplace (key, firstNoteState).first->second);
            targetKeys.push_back (key);
        }
        mergeEditorEdit (targets, targetKeys, beforeEdit, currentEditor, relativeEdit, drumNoteAmpEnvelopeOverrides,
                         drumNoteFilterEnvelopeOverrides);
    }
    else
    {
        if (const auto stored = editorStates.find (selectedGroupId); stored != editorStates.end())
            before = &stored->second;
        // The ids come from the same helper that the settings merge uses, so editor and settings
        // edits reach the same groups.
        for (const auto id : MainViewRuntimePublisher::makeSendIds (selectedGroupIds, selectedGroupId))
        {
            targets.push_back (&editorStates.try_emplace (id, defaultEditorState).first->second);
            targetKeys.push_back (id);
        }
        // The record before the edit is one of the targets: merge from a copy of it.
        const auto beforeEdit = *before;
        mergeEditorEdit (targets, targetKeys, beforeEdit, currentEditor, relativeEdit, groupAmpEnvelopeOverrides,
                         groupFilterEnvelopeOverrides);
    }

    // Runs after the merge because the marks are worked out from the stored records, not from the
    // panel.
    refreshMixedValues();
    MainViewRuntimePublisher::publishSelected (context);
}

// targets and keys run in parallel: keys[i] is the map key of targets[i] and selects its entry in
// the override flags. before must not refer to a target, as the merge writes to them. after is
// changed too, losing the mixed mark of an edited envelope before it is merged.
void MainViewEditState::mergeEditorEdit (const std::vector<EditorPanelState*>& targets, const std::vector<int>& keys,
                                         const EditorPanelState& before, EditorPanelState& after, bool relativeEdit,
                                         OverrideFlagMap& ampFlags, OverrideFlagMap& filterFlags)
{
    // An edited envelope is no longer mixed, and from now on the targets' own envelope is used.
    // Defaulted operator== keeps a NaN unequal to itself, so a NaN counts as a change.
    const bool ampChanged = ! (before.ampShape == after.ampShape);
    // Slots and shapes count as one filter envelope: a change in either clears the mark and sets
    // the override.
    const bool filterChanged = ! (before.filterSlots == after.filterSlots && before.filterShapes == after.filterShapes);
    if (ampChanged)
        after.ampEnvelopeMixed = false;
    if (filterChanged)
        after.filterEnvelopeMixed = false;

    EditorStateChangeMerger::applyChangedFieldsToAll (targets, before, after, relativeEdit);
    for (size_t i = 0; i < targets.size(); ++i)
    {
        // Set per target and independent of the merge, so a target whose shape already equalled
        // the new one still gets its override.
        if (ampChanged)
        {
            targets[i]->ampEnvelopeMixed = false;
            ampFlags[keys[i]] = true;
        }
        if (filterChanged)
        {
            targets[i]->filterEnvelopeMixed = false;
            filterFlags[keys[i]] = true;
        }
    }
    // An edit to some other control leaves the panel's envelope marks alone. When one envelope
    // changed, the other's mark is passed back with its current value.
    if (ampChanged || filterChanged)
        editorPanel.setEnvelopeMixedStates (after.ampEnvelopeMixed, after.filterEnvelopeMixed);
}

void MainViewEditState::handleGroupAdded (int newGroupId, int sourceGroupId)
{
    // The selected group's latest values may exist just in the panels, so they are stored first;
    // otherwise the new group would be created from an older record.
    if (sourceGroupId >= 1 && sourceGroupId == selectedGroupId)
    {
        groupSettingsStates[sourceGroupId] = groupSettingsPanel.getState();
        editorStates[sourceGroupId] = editorPanel.getState();
    }
    GroupUiStateModel::createGroupState (newGroupId, sourceGroupId, groupSettingsStates, editorStates,
                                         groupAmpEnvelopeOverrides, groupFilterEnvelopeOverrides, defaultSettingsState,
                                         defaultEditorState);
}

// Loads one pair of records into the panels. Each setState runs under its own flag, which is
// restored at the end of its block, so edits by the user are handled again afterwards.
void MainViewEditState::applyPanelState (const GroupSettingsPanelState& settings, const EditorPanelState& editor,
                                         bool showEnvelopeMixedStates)
{
    {
        const juce::ScopedValueSetter<bool> guard (applyingGroupSettingsState, true);
        groupSettingsPanel.setState (settings);
    }
    groupsPanel.setDrumSendLevels (settings.sendLevels);
    {
        const juce::ScopedValueSetter<bool> guard (applyingEditorState, true);
        editorPanel.setState (editor);
        // Without the request, both marks are cleared explicitly, so none is left over from the
        // previous selection.
        if (showEnvelopeMixedStates)
            editorPanel.setEnvelopeMixedStates (editor.ampEnvelopeMixed, editor.filterEnvelopeMixed);
        else
            editorPanel.setEnvelopeMixedStates (false, false);
    }
    refreshMixedValues();
}

void MainViewEditState::refreshMixedValues()
{
    // The list built below may hold pointers to this local, so it has to outlive the call that
    // reads them.
    const auto drumFallback = DrumNoteUiStateModel::makeFirstNoteEditorState (defaultEditorState);
    editorPanel.setMixedValueState (EditorMixedValueState::fromStatePointers (selectedEditorStates (drumFallback)));
}

// Returns pointers into the record maps, to the default record or to drumFallback, without
// creating entries. They are for immediate use: drumFallback belongs to the caller, and later
// changes to the maps can alter what they point to.
std::vector<const EditorPanelState*> MainViewEditState::selectedEditorStates (const EditorPanelState& drumFallback) const
{
    std::vector<const EditorPanelState*> states;
    if (drumModeActive)
    {
        states.reserve (selectedDrumNotes.size());
        for (const auto note : selectedDrumNotes)
        {
            const auto found = drumNoteEditorStates.find (note);
            states.push_back (found != drumNoteEditorStates.end() ? &found->second : &drumFallback);
        }
        return states;
    }

    states.reserve (selectedGroupIds.size());
    for (const auto id : selectedGroupIds)
    {
        // Ids below 1 name no group and are skipped, so the result can be shorter than the
        // selection: ids 0, 2 and 5 give two states.
        if (id < 1)
            continue;
        const auto found = editorStates.find (id);
        states.push_back (found != editorStates.end() ? &found->second : &defaultEditorState);
    }
    return states;
}

// Returns copies, because the fallback record is a local that is gone once this returns.
std::vector<EditorPanelState> MainViewEditState::getSelectedEditorStatesForMixedValues() const
{
    const auto drumFallback = DrumNoteUiStateModel::makeFirstNoteEditorState (defaultEditorState);
    std::vector<EditorPanelState> states;
    for (const auto* state : selectedEditorStates (drumFallback))
        states.push_back (*state);
    return states;
}

void MainViewEditState::updateFxModeLabels()
{
    controls.setFxCaptions (instrumentMode == InstrumentMode::drums ? "Note FX" : "Group FX", "Send FX");
}
} // namespace velmora::ui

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

MainViewEditState::MainViewEditState (GroupsPanelPort& groups, GroupSettingsPanelPort& settingsPanel,
                                      EditorPanelPort& editor, MainViewControlsPort& mainControls)
    : groupsPanel (groups), groupSettingsPanel (settingsPanel), editorPanel (editor), controls (mainControls)
{
    defaultSettingsState = groupSettingsPanel.getState();
    defaultEditorState = editorPanel.getState();

    readSelectionFromGroupsPanel();

    if (selectedGroupId >= 1)
    {
        groupSettingsStates[selectedGroupId] = defaultSettingsState;
        editorStates[selectedGroupId] = defaultEditorState;
        groupFxStates[selectedGroupId] = defaultFxState;
    }
}

void MainViewEditState::readSelectionFromGroupsPanel()
{
    const auto rows = groupsPanel.getRows();
    selectedGroupId = getFocusedGroup (rows).id;
    std::vector<GroupsPanelIndexModel::RowView> views;
    views.reserve (rows.size());
    for (const auto& row : rows)
        views.push_back ({ row.id, row.isLane, row.parentId });
    selectedGroupIds = GroupsPanelIndexModel::getSelectedGroupIds (views, groupsPanel.getSelectedRowIndices());
    selectionRowsCache.valid = false;
}

MainViewEditState::FocusedGroup MainViewEditState::getFocusedGroup (const std::vector<GroupsPanelRow>& rows) const
{
    const auto index = groupsPanel.getFocusedRowIndex();
    if (index < 0 || index >= (int) rows.size())
        return {};

    const auto& row = rows[(size_t) index];
    FocusedGroup focused;
    focused.id = main_view_rows::editGroupOf (row);
    focused.name = main_view_rows::nameForId (rows, focused.id);
    if (focused.name.isEmpty())
        focused.name = row.name;
    if (row.isLane && row.parentId >= 1)
    {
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
    if (applyingEditorState)
        return;

    // One reading of the panels serves the merge and the publish (a knob drag calls this per step).
    const PanelSnapshot panels (*this);
    const auto& currentEditor = panels.editor;
    const auto context = makeSelectedContext (panels);

    std::vector<EditorPanelState*> targets;
    const EditorPanelState* before = &defaultEditorState;
    if (drumModeActive)
    {
        const auto firstNoteState = DrumNoteUiStateModel::makeFirstNoteEditorState (defaultEditorState);
        if (const auto stored = drumNoteEditorStates.find (std::clamp (focusedDrumNote, 0, 127));
            stored != drumNoteEditorStates.end())
            before = &stored->second;
        for (const auto note : selectedDrumNotes)
            targets.push_back (&drumNoteEditorStates.try_emplace (std::clamp (note, 0, 127), firstNoteState).first->second);
    }
    else
    {
        if (const auto stored = editorStates.find (selectedGroupId); stored != editorStates.end())
            before = &stored->second;
        for (const auto id : MainViewRuntimePublisher::makeSendIds (selectedGroupIds, selectedGroupId))
            targets.push_back (&editorStates.try_emplace (id, defaultEditorState).first->second);
    }
    // The record before the edit is one of the targets: merge from a copy of it.
    const auto beforeEdit = *before;
    EditorStateChangeMerger::applyChangedFieldsToAll (targets, beforeEdit, currentEditor, relativeEdit);

    refreshMixedValues();
    MainViewRuntimePublisher::publishSelected (context);
}

void MainViewEditState::handleGroupAdded (int newGroupId, int sourceGroupId)
{
    if (sourceGroupId >= 1 && sourceGroupId == selectedGroupId)
    {
        groupSettingsStates[sourceGroupId] = groupSettingsPanel.getState();
        editorStates[sourceGroupId] = editorPanel.getState();
    }
    GroupUiStateModel::createGroupState (newGroupId, sourceGroupId, groupSettingsStates, editorStates,
                                         groupAmpEnvelopeOverrides, groupFilterEnvelopeOverrides, defaultSettingsState,
                                         defaultEditorState);
}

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
        if (showEnvelopeMixedStates)
            editorPanel.setEnvelopeMixedStates (editor.ampEnvelopeMixed, editor.filterEnvelopeMixed);
        else
            editorPanel.setEnvelopeMixedStates (false, false);
    }
    refreshMixedValues();
}

void MainViewEditState::refreshMixedValues()
{
    const auto drumFallback = DrumNoteUiStateModel::makeFirstNoteEditorState (defaultEditorState);
    editorPanel.setMixedValueState (EditorMixedValueState::fromStatePointers (selectedEditorStates (drumFallback)));
}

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
        if (id < 1)
            continue;
        const auto found = editorStates.find (id);
        states.push_back (found != editorStates.end() ? &found->second : &defaultEditorState);
    }
    return states;
}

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

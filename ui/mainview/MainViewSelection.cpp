/*
 * Moves the panels from one tone group to another and keeps the per-group records in step with
 * them. On a switch the outgoing group is stored first, then the incoming group's settings, editor
 * and FX records are loaded, created from the defaults where missing. If only the set of selected
 * ids changes, the panels are stored and not reloaded. Both paths publish last, once records,
 * names and rows are up to date.
 */
#include "ui/mainview/MainViewEditState.h"

#include "sfz/structure/MidiNoteName.h"
#include "ui/mainview/MainViewRows.h"

namespace velmora::ui
{
void MainViewEditState::storePanelStatesUnder (int groupId)
{
    groupSettingsStates[groupId] = groupSettingsPanel.getState();
    editorStates[groupId] = editorPanel.getState();
}

void MainViewEditState::handleSelectionChanged (int primaryGroupId, bool primaryGroupEnabled,
                                                const std::vector<int>& selectedIds)
{
    // Done before the early return, so that a focus on no valid group also drops the cached rows.
    selectionRowsCache.valid = false; // the groups panel's focus moved, perhaps to no row
    if (primaryGroupId < 1)
        return;

    const bool focusChanges = selectedGroupId != primaryGroupId;
    // Has to run while the panels still show the old group and selectedGroupId still names it;
    // later the edits would be stored under the wrong id.
    if (focusChanges && selectedGroupId >= 1)
        storePanelStatesUnder (selectedGroupId);

    // The caller may pass the member itself, in which case there is nothing to copy.
    if (&selectedIds != &selectedGroupIds)
        selectedGroupIds = selectedIds;
    for (const auto id : selectedGroupIds)
    {
        if (id < 1)
            continue;
        // try_emplace leaves an existing record alone, so only groups seen for the first time
        // receive the defaults.
        editorStates.try_emplace (id, defaultEditorState);
        groupSettingsStates.try_emplace (id, defaultSettingsState);
    }

    if (! focusChanges)
    {
        // Only the set changed: the focused group's records are on screen, the others add mixed marks.
        storePanelStatesUnder (selectedGroupId);
        applySelectedGroupEnabled (primaryGroupEnabled);
        updateRoundRobinControlsState();
        updateSelectedGroupName();
        updateRegionEditRowsForSelection();
        refreshMixedValues();
        publishSelectedGroupPlaybackState();
        publishAllGroupRuntimeSettings();
        publishActiveGroupFxState();
        return;
    }

    selectedGroupId = primaryGroupId;
    const auto fx = groupFxStates.try_emplace (primaryGroupId, defaultFxState).first->second;
    // A copy, because the view fields overwritten below must not change the stored record at this
    // point.
    auto editor = editorStates.try_emplace (primaryGroupId, defaultEditorState).first->second;
    const auto settings = groupSettingsStates.try_emplace (primaryGroupId, defaultSettingsState).first->second;

    // What the editor shows (which LFO, which keytrack source) stays as it is across the switch.
    const auto shown = editorPanel.getState();
    editor.selectedLfo = shown.selectedLfo;
    editor.lfoColumnSelection = shown.lfoColumnSelection;
    editor.selectedKeytrack = shown.selectedKeytrack;
    editor.keytrackColumnSelection = shown.keytrackColumnSelection;

    applyPanelState (settings, editor, true);
    applyGroupFxStateToEditor (fx);
    applySelectedGroupEnabled (primaryGroupEnabled);
    updateRoundRobinControlsState();
    updateSelectedGroupName();
    updateRegionEditRowsForSelection();
    publishSelectedGroupPlaybackState();
    publishAllGroupRuntimeSettings();
    publishActiveGroupFxState();
}

void MainViewEditState::applySelectedGroupEnabled (bool enabled)
{
    if (editorPanel.isSelectedGroupEnabled() != enabled)
        editorPanel.setSelectedGroupEnabled (enabled);
    if (groupSettingsPanel.isSelectedGroupEnabled() != enabled)
        groupSettingsPanel.setSelectedGroupEnabled (enabled);
}

void MainViewEditState::updateSelectedGroupName()
{
    juce::String name;
    if (drumModeActive)
    {
        name = MidiNoteName::format (focusedDrumNote);
    }
    else
    {
        const auto rows = groupsPanel.getRows();
        const auto index = groupsPanel.getFocusedRowIndex();
        // With no focused row the index fails this test and both subtitles become empty.
        if (index >= 0 && index < (int) rows.size())
        {
            const auto& row = rows[(size_t) index];
            // The subtitle names the row's edit group, which may be another row; the row's own
            // name is used only if that lookup gives nothing.
            name = main_view_rows::nameForId (rows, main_view_rows::editGroupOf (row));
            if (name.isEmpty())
                name = row.name;
        }
    }
    editorPanel.setSubtitle (name);
    groupSettingsPanel.setSubtitle (name);
}
} // namespace velmora::ui

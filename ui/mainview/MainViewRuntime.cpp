/*
 * Publishes the edit state's runtime settings and the focused group's enable switch. For settings,
 * a snapshot of the panels is taken, a context is filled from it and from the stored records, and
 * MainViewRuntimePublisher does the publishing. The context mostly holds pointers, so the snapshot
 * must outlive the publishing call. The enable switch skips the publisher and goes straight to its
 * callback.
 */
#include "ui/mainview/MainViewEditState.h"

#include "ui/mainview/MainViewRows.h"
#include "ui/models/ToneRuntimeTargetResolver.h"

namespace velmora::ui
{
// The lambda captures this and searches this object's rows when called, so the snapshot must be
// used where it was built. In drum mode the rows stay empty and every name lookup returns an empty
// string.
MainViewEditState::PanelSnapshot::PanelSnapshot (const MainViewEditState& state)
    : rows (state.drumModeActive ? std::vector<GroupsPanelRow>() : state.groupsPanel.getRows()),
      nameForId ([this] (int id) { return main_view_rows::nameForId (rows, id); }),
      settings (state.groupSettingsPanel.getState()),
      editor (state.editorPanel.getState())
{
}

// The result points into panels and into this object. Keep panels as a named local, as the callers
// do; a temporary would leave dangling pointers.
MainViewRuntimePublisher::SelectedContext MainViewEditState::makeSelectedContext (const PanelSnapshot& panels) const
{
    MainViewRuntimePublisher::SelectedContext c;
    c.publishingBlocked = publishingBlocked;
    c.drumModeActive = drumModeActive;
    if (! drumModeActive)
        c.selectedGroupName = getFocusedGroup (panels.rows).name;
    c.groupNameForId = &panels.nameForId;
    c.selectedGroupIds = &selectedGroupIds;
    if (drumModeActive)
        c.selectedDrumNotes = selectedDrumNotes;
    c.focusedDrumNote = focusedDrumNote;
    c.selectedGroupId = selectedGroupId;
    c.drumNoteSettingsStates = &drumNoteSettingsStates;
    c.drumNoteEditorStates = &drumNoteEditorStates;
    c.drumNoteAmpEnvelopeOverrides = &drumNoteAmpEnvelopeOverrides;
    c.drumNoteFilterEnvelopeOverrides = &drumNoteFilterEnvelopeOverrides;
    c.groupSettingsStates = &groupSettingsStates;
    c.editorStates = &editorStates;
    c.groupAmpEnvelopeOverrides = &groupAmpEnvelopeOverrides;
    c.groupFilterEnvelopeOverrides = &groupFilterEnvelopeOverrides;
    c.defaultSettingsState = &defaultSettingsState;
    c.defaultEditorState = &defaultEditorState;
    c.defaultAmpEnvelopeOverride = defaultAmpEnvelopeOverride;
    c.defaultFilterEnvelopeOverride = defaultFilterEnvelopeOverride;
    c.currentSettingsState = &panels.settings;
    c.currentEditorState = &panels.editor;
    c.instrumentStructure = &instrumentStructure;
    c.onGroupRuntimeSettingsChanged = &onGroupRuntimeSettingsChanged;
    c.onNoteRuntimeSettingsChanged = &onNoteRuntimeSettingsChanged;
    c.loadedGroupRuntimeSettings = &loadedGroupRuntimeSettings;
    c.loadedNoteRuntimeSettings = &loadedNoteRuntimeSettings;
    return c;
}

void MainViewEditState::publishSelectedGroupRuntimeSettings()
{
    // The blocked flag is not tested here; it travels in the context.
    const PanelSnapshot panels (*this);
    MainViewRuntimePublisher::publishSelected (makeSelectedContext (panels));
}

void MainViewEditState::publishAllGroupRuntimeSettings()
{
    if (publishingBlocked)
        return;
    if (drumModeActive)
    {
        // Drum mode has no pass over all notes here; only the selected context is published.
        publishSelectedGroupRuntimeSettings();
        return;
    }

    const PanelSnapshot panels (*this);
    // The panels may hold edits not yet in the maps, so they are stored first; with no selected
    // group there is no id to store them under.
    if (selectedGroupId >= 1)
    {
        groupSettingsStates[selectedGroupId] = panels.settings;
        editorStates[selectedGroupId] = panels.editor;
    }

    // Every group of the panel, each from its stored records (the focused one's were just stored): no
    // focused id, so no group takes the panels' records and none is added to the list.
    const auto allIds = main_view_rows::allEditGroupIds (panels.rows);
    auto context = makeSelectedContext (panels);
    context.selectedGroupIds = &allIds;
    context.selectedGroupId = 0;
    MainViewRuntimePublisher::publishSelected (context);
}

void MainViewEditState::publishSelectedGroupPlaybackState()
{
    if (publishingBlocked || drumModeActive || ! onGroupEnabledChanged)
        return;

    const auto focused = getFocusedGroup (groupsPanel.getRows());
    if (focused.id < 1 && focused.name.isEmpty())
        return; // nothing focused: an id of 0 would find a group known only by name
    // One group can stand for several runtime targets, and each gets the same switch value.
    for (const auto& target : ToneRuntimeTargetResolver::getRuntimeTargets (instrumentStructure, focused.id, focused.name))
        onGroupEnabledChanged (target, focused.enabled);
}
} // namespace velmora::ui

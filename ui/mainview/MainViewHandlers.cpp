#include "ui/mainview/MainView.h"

#include <utility>

// The handlers the child callbacks are bound to (MainViewSetup.cpp). Each area's behaviour fills its
// handlers; until then a handler takes the event and does nothing, and those that answer a question
// answer no (false, or no value), so a panel asking keeps its state.

namespace velmora::ui
{
// Groups panel.
void MainView::handleCopyDrumNoteSettingsRequested (int note)
{
    editState.copyDrumSettingsToClipboard (note, false);
}
void MainView::handlePasteDrumNoteSettingsRequested (int note)
{
    editState.pasteDrumSettingsFromClipboard (note, false);
}
bool MainView::canPasteDrumNoteSettings()
{
    return ! MainViewEditState::sharedDrumSettingsClipboard (false).empty();
}
bool MainView::handleGroupsMerged (int targetGroupId, const juce::String& name, const std::vector<int>& mergedIds,
                                   const juce::StringArray& mergedNames, bool toRoundRobin)
{
    if (onMergeGroups)
        return editState.handleGroupsMerged (targetGroupId, name, mergedIds, mergedNames, toRoundRobin);

    // No editor rewrites the instrument: the view merges its own copy of the structure.
    const auto forward = std::exchange (editState.onToneGroupsMerged, nullptr);
    const auto merged = editState.handleGroupsMerged (targetGroupId, name, mergedIds, mergedNames, toRoundRobin);
    editState.onToneGroupsMerged = forward;
    return merged;
}

// Scales editor: a scale file import or export that failed says why in the toast; the reports of
// success show in the editor itself (the scale and map names) and are not repeated.
void MainView::handleMicrotuningStatusMessage (const juce::String& text)
{
    const bool succeeded = text.startsWith ("Imported SCL: ") || text.startsWith ("Imported KBM: ")
                           || text.startsWith ("Exported SCL: ");
    if (! succeeded && text.trim().isNotEmpty())
        showToast (text, true);
}
} // namespace velmora::ui

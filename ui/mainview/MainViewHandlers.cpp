#include "ui/mainview/MainView.h"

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
    return editState.handleGroupsMerged (targetGroupId, name, mergedIds, mergedNames, toRoundRobin);
}

// Scales editor: its status messages (exports and imports of scale files) are not shown.
void MainView::handleMicrotuningStatusMessage (const juce::String&) {}
} // namespace velmora::ui

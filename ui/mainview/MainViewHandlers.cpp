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

// Scales editor: what a scale file import or export ended with, in the toast; anything but the three
// reports of success says why it failed.
void MainView::handleMicrotuningStatusMessage (const juce::String& text)
{
    if (text.trim().isEmpty())
        return;
    const bool succeeded = text.startsWith ("Imported SCL: ") || text.startsWith ("Imported KBM: ")
                           || text.startsWith ("Exported SCL: ");
    showToast (text, ! succeeded);
}
} // namespace velmora::ui

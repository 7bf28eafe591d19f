#include "ui/mainview/MainView.h"

// The handlers the child callbacks are bound to (MainViewSetup.cpp). Each area's behaviour fills its
// handlers; until then a handler takes the event and does nothing, and those that answer a question
// answer no (false, or no value), so a panel asking keeps its state.

namespace velmora::ui
{
// Groups panel.
void MainView::handleGroupEnableToggled (int, bool) {}
void MainView::handleGroupAdded (int, int) {}
bool MainView::handleCopyGroupRequested (const GroupActionIndexModel::ClipboardGroup&) { return false; }
bool MainView::handleCopyGroupSettingsRequested (int) { return false; }
void MainView::handleImportGroupRequested() {}
void MainView::handleImportDrumNoteRequested (int) {}
void MainView::handleCopyDrumNoteRequested (int) {}
void MainView::handlePasteDrumNoteRequested (int) {}
bool MainView::canPasteDrumNote() { return false; }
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
bool MainView::handleRemoveGroupsRequested (const std::vector<int>&, const PendingStructure&, const PendingTargets&)
{
    return false;
}
void MainView::handleGroupsRemoved (const PendingStructure&, const PendingTargets&) {}
bool MainView::canPasteGroup() { return false; }
bool MainView::canPasteGroupSettings() { return false; }
std::optional<GroupActionIndexModel::ClipboardGroup> MainView::getClipboardGroup() { return {}; }
bool MainView::handlePasteGroupRequested (int, const juce::String&) { return false; }
bool MainView::handlePasteGroupSettingsRequested (int) { return false; }
bool MainView::handleRenameGroupRequested (int, const juce::String&, const juce::String&) { return false; }
bool MainView::handleGroupsMerged (int targetGroupId, const juce::String& name, const std::vector<int>& mergedIds,
                                   const juce::StringArray& mergedNames, bool toRoundRobin)
{
    return editState.handleGroupsMerged (targetGroupId, name, mergedIds, mergedNames, toRoundRobin);
}
void MainView::handleDrumNotePressed (int, float) {}
void MainView::handleDrumNoteReleased (int) {}
void MainView::handleDrumLayerFocusChanged (int) {}
void MainView::handleDrumLayersMoved (const std::vector<int>&, int) {}
void MainView::handleDrumSendLevelChanged (int, float) {}

// Sound editor and group settings.
void MainView::handleEditorContentVisibilityChanged() {}
void MainView::handlePortamentoStateChanged (const PortamentoControlState&) {}
void MainView::handlePortamentoEditorToggled (bool) {}
void MainView::handleEditorPortamentoChanged (const PortamentoControlState&) {}
void MainView::handleRegionEdited (const RegionEditState&) {}
void MainView::handleRegionsEdited (const std::vector<RegionEditState>&) {}
void MainView::handleRegionSelected (const RegionEditState&) {}
void MainView::handleRemoveRegionsRequested (const std::vector<RegionEditState>&,
                                             const std::function<InstrumentStructure (const std::vector<RegionEditState>&)>&)
{
}
void MainView::handleRemoveRegionsAndSamplesRequested (
    const std::vector<RegionEditState>&, const std::function<InstrumentStructure (const std::vector<RegionEditState>&)>&)
{
}
void MainView::handleLocateSamplesRequested() {}
InstrumentStructure MainView::structureWithoutRegions (const std::vector<RegionEditState>&)
{
    return editState.instrumentStructure;
}

// Scales editor: its status messages are not shown.
void MainView::handleMicrotuningScaleChanged (const MicrotuningScale&) {}
void MainView::handleMicrotuningStatusMessage (const juce::String&) {}
} // namespace velmora::ui

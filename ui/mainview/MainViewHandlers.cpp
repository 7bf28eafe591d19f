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

// Header.
void MainView::handlePreviousFileClicked() {}
void MainView::handleNextFileClicked() {}
void MainView::handleFileButtonClicked() {}
void MainView::handleSettingsButtonClicked() {}
void MainView::handleLibraryButtonClicked() {}
void MainView::handleFxViewButtonClicked (FxViewMode) {}
void MainView::handleScalesButtonClicked() {}
void MainView::handleProjectNameChanged (const juce::String&) {}

// Scales editor: its status messages are not shown.
void MainView::handleMicrotuningScaleChanged (const MicrotuningScale&) {}
void MainView::handleMicrotuningStatusMessage (const juce::String&) {}

// Library.
void MainView::handleLibraryCategoriesChanged() {}
void MainView::handleLibraryCategoryChanged() {}
void MainView::handleLibrarySearchChanged() {}
void MainView::handleLibrarySearchEscape() {}
void MainView::handleLibrarySearchReturn() {}
void MainView::handleLibrarySettingsChanged (const library_settings::LibrarySettings&) {}
void MainView::handleLibraryFileChosen (const juce::File&) {}
void MainView::handleLibraryLearnProgramChange (const juce::File&) {}
void MainView::handleProgramChangeAssigned (const library_settings::ProgramChangeAddress&) {}
void MainView::handleLibraryImportFileChosen (const juce::File&) {}
void MainView::handleLibraryImportCancelled() {}
void MainView::handleOneClickLoadToggled() {}
void MainView::handleCloseOnLoadToggled() {}
void MainView::handleKestrelleClicked() {}

// Menus.
void MainView::handleFileMenuCommand (Command) {}
void MainView::handleSaveMenuCommand (Command) {}
void MainView::handleSettingsMenuCommand (Command) {}
void MainView::handleSizeChosen (int) {}
void MainView::handleSampleLoadingModeChosen (engine::SampleLoadingMode) {}
void MainView::handleLibraryPreloadModeChosen (engine::LibraryPreloadMode) {}
void MainView::handleSampleCacheToggled (bool) {}
void MainView::handleInterpolationModeChosen (engine::SampleInterpolationMode) {}
void MainView::handleMidiSelectionChanged (bool, bool, bool) {}
void MainView::handleSetDefaultsChosen() {}
} // namespace velmora::ui

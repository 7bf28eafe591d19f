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

// Header.
void MainView::handlePreviousFileClicked() {}
void MainView::handleNextFileClicked() {}
void MainView::handleFileButtonClicked() {}
void MainView::handleSettingsButtonClicked() {}
void MainView::handleLibraryButtonClicked() {}
void MainView::handleFxViewButtonClicked (FxViewMode) {}
void MainView::handleScalesButtonClicked() {}
void MainView::handleProjectNameChanged (const juce::String&) {}

// Scales editor: its status messages (exports and imports of scale files) are not shown.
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

#include "ui/mainview/MainView.h"

#include "library/LibraryFileAccess.h"
#include "library/PlatformPaths.h"

// The load progress in the project-name header, the current file, new library settings and the
// header buttons that switch the content and FX views and open the two menus.

namespace velmora::ui
{
//==================================================================================================
// Load progress

void MainView::showLoadProgress (const juce::String& title, const juce::String&)
{
    // The header fills the name of the file being loaded (the project name while the title is empty);
    // the stage text is not shown.
    projectNameHeader.showProgress (title);
}

void MainView::hideLoadProgress()
{
    if (projectNameHeader.isProgressVisible())
        projectNameHeader.hideProgress();
}

//==================================================================================================
// Library settings and the current file

void MainView::setLibrarySettings (library_settings::LibrarySettings settings, bool)
{
    libraryTable.settings = std::move (settings);
    libraryTable.rows.clear();
    libraryTable.visibleRows.clear();
    libraryTable.lastScanSucceeded = false;
    libraryTable.refresh (true);
    updateLibraryHeaderControls();
}

void MainView::setCurrentFileContext (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto sameFile = hasCurrentFile && library::platform_paths::samePath (path, currentFilePath);
    hasCurrentFile = true;
    currentFilePath = path;

    // Whether the file may be written in place is worked out on every call: the same file can turn
    // read-only when the library around it moved.
    currentFileSavable = ! library::LibraryFileAccess::isReadOnlyDestination (file);
    if (fileMenu.isSaveEnabled() != currentFileSavable)
        fileMenu.setSaveEnabled (currentFileSavable);
    fileMenu.repaint();
    if (sameFile)
        return;

    kestrelleEditButton.setEnabled (true);
    kestrelleEditButton.setAlpha (1.0f);
    kestrelleEditButton.setTooltip ("Edit in Kestrelle");
}

//==================================================================================================
// Header buttons

void MainView::handlePreviousFileClicked()
{
    closeDropdowns();
    if (onPreviousFileRequested)
        onPreviousFileRequested();
}

void MainView::handleNextFileClicked()
{
    closeDropdowns();
    if (onNextFileRequested)
        onNextFileRequested();
}

void MainView::toggleDropdown (juce::Component& menu, SfzHeaderCommandButton& button, juce::Component& other,
                               SfzHeaderCommandButton& otherButton)
{
    const auto opening = ! menu.isVisible();
    menu.setVisible (opening);
    button.setOpen (opening);
    if (opening)
    {
        other.setVisible (false);
        otherButton.setOpen (false);
    }
}

void MainView::handleFileButtonClicked()
{
    if (fileButton.getWidth() <= 0 || fileButton.getHeight() <= 0)
        return;
    if (! fileMenu.isVisible())
    {
        settingsMenu.setVisible (false);
        settingsButton.setOpen (false);
        // The editor answers with setCurrentFileContext, so Save is up to date before the menu shows.
        if (onFileContextRefreshRequested)
            onFileContextRefreshRequested();
        const auto& structure = editState.instrumentStructure;
        fileMenu.prepareToShow (! structure.regions.empty(), editState.drumModeActive);
        placeDropdown (fileMenu, fileButton, 300.0f, FileMenuDropdown::getPreferredHeight (getUiScale()));
        fileMenu.toFront (false);
    }
    toggleDropdown (fileMenu, fileButton, settingsMenu, settingsButton);
}

void MainView::handleSettingsButtonClicked()
{
    if (settingsButton.getWidth() <= 0 || settingsButton.getHeight() <= 0)
        return;
    if (! settingsMenu.isVisible())
    {
        fileMenu.setVisible (false);
        fileButton.setOpen (false);
        placeDropdown (settingsMenu, settingsButton, 278.0f, SettingsMenuDropdown::getPreferredHeight (getUiScale()));
        settingsMenu.toFront (false);
    }
    toggleDropdown (settingsMenu, settingsButton, fileMenu, fileButton);
}

void MainView::handleLibraryButtonClicked()
{
    closeDropdowns();
    if (libraryImportActive)
    {
        endGroupImportFromLibrary();
        setContentView (ContentView::Editor);
        return;
    }
    setEditorFxViewMode (FxViewMode::main);
    setContentView (contentView == ContentView::Library ? ContentView::Editor : ContentView::Library);
}

void MainView::handleFxViewButtonClicked (FxViewMode mode)
{
    setContentView (ContentView::Editor);
    setEditorFxViewMode (fxViewMode == mode ? FxViewMode::main : mode);
}

void MainView::handleScalesButtonClicked()
{
    setEditorFxViewMode (FxViewMode::main);
    setContentView (contentView == ContentView::Scales ? ContentView::Editor : ContentView::Scales);
}
} // namespace velmora::ui

/*
 * Turns what the user does in the library header, the library table and the menus into changes of
 * the view's own state, then into calls of the callbacks its owner has set. The filter handlers
 * write the category or search text into libraryTable, which holds the filter, scroll it to the
 * top and rebuild its rows. The two load settings also live in the table and go out through its
 * own change callback. Menu entries arrive as pointers to callback members, so one handler serves
 * several entries; it closes the menu first and skips a callback that is not set.
 */
#include "ui/mainview/MainView.h"

#include "settings/interface/UiSettings.h"
#include "settings/library/LibraryPreferences.h"
#include "ui/library/LibraryBrowserModel.h"

#include <algorithm>

// The handlers of the library header and table, the File and Settings menus, the Kestrelle button and
// the project name: they filter the table, keep the library preferences on disk, close the menus and
// hand each command to the editor.

namespace velmora::ui
{
//==================================================================================================
// Library header

void MainView::handleLibraryCategoriesChanged()
{
    // Item ids are 1 for all, 2 for uncategorized and 3 + i for a name, so the names Bass and Keys
    // get 3 and 4. The box is refilled without notification, so that it does not report a choice
    // the user never made.
    const auto names = LibraryBrowserModel::getOrderedCategoryNames (libraryTable.settings, libraryTable.rows);
    libraryCategoryBox.clear (juce::dontSendNotification);
    libraryCategoryBox.addItem ("All Categories", 1);
    libraryCategoryBox.addItem ("Uncategorized", 2);
    for (int i = 0; i < names.size(); ++i)
        libraryCategoryBox.addItem (names[i], 3 + i);

    // The box shows the table's filter; the filter itself stays as it is.
    auto id = 1;
    // The match ignores case; a filter that is not among the names gives -1 and leaves id 1.
    if (const auto index = names.indexOf (libraryTable.categoryFilter, true); index >= 0)
        id = 3 + index;
    // Checked last, so it wins over any category name.
    if (libraryTable.uncategorisedOnly)
        id = 2;
    libraryCategoryBox.setSelectedId (id, juce::dontSendNotification);
}

// Two fields hold three filters: uncategorisedOnly with an empty name, an empty name alone for all
// categories, or a name alone. Choosing what is already set returns early, which keeps the scroll
// position.
void MainView::handleLibraryCategoryChanged()
{
    auto& table = libraryTable;
    const auto id = libraryCategoryBox.getSelectedId();
    if (id == 2)
    {
        if (table.uncategorisedOnly)
            return;
        table.uncategorisedOnly = true;
        table.categoryFilter = {};
    }
    else
    {
        const auto wanted = id == 1 ? juce::String() : libraryCategoryBox.getText();
        if (! table.uncategorisedOnly && table.categoryFilter == wanted)
            return;
        table.uncategorisedOnly = false;
        table.categoryFilter = wanted;
    }
    // An offset into the old rows means nothing in the new ones, so the list goes back to its top.
    table.setScrollOffset (0);
    table.rebuildVisibleRows();
}

void MainView::handleLibrarySearchChanged()
{
    // Compared after trimming, so typing a space at either end rebuilds nothing.
    const auto text = librarySearchEditor.getText().trim();
    if (text == libraryTable.searchText)
        return;
    libraryTable.searchText = text;
    libraryTable.setScrollOffset (0);
    libraryTable.rebuildVisibleRows();
}

void MainView::handleLibrarySearchEscape()
{
    // The field takes Escape before the view sees it: a message shown is put away first.
    if (toast.isVisible())
    {
        toast.dismiss();
        return;
    }
    librarySearchEditor.clear(); // the undo history goes with the text
    // Applies the emptied text at once; if the search was already empty this returns without a
    // rebuild.
    handleLibrarySearchChanged();
    libraryTable.grabKeyboardFocus();
}

void MainView::handleLibrarySearchReturn()
{
    libraryTable.grabKeyboardFocus();
}

//==================================================================================================
// Library table

void MainView::handleLibrarySettingsChanged (const library_settings::LibrarySettings& settings)
{
    library_settings::save (settings);
    updateLibraryHeaderControls();
}

void MainView::handleLibraryFileChosen (const juce::File& file)
{
    // While an import waits for a library file, a load would replace the instrument it imports into.
    if (libraryImportActive)
        return;
    if (onLibraryFileOpened)
        onLibraryFileOpened (file);
    // Read after the load callback has run; with the setting off the library stays open for the
    // next file.
    if (libraryTable.settings.closeOnSelect)
        setContentView (ContentView::Editor);
}

void MainView::handleLibraryLearnProgramChange (const juce::File& file)
{
    if (onLearnProgramChangeRequested)
        onLearnProgramChangeRequested (file);
}

void MainView::handleProgramChangeAssigned (const library_settings::ProgramChangeAddress& address)
{
    if (onProgramChangeLearned)
        onProgramChangeLearned (address);
}

void MainView::handleLibraryImportFileChosen (const juce::File& file)
{
    // Note 0 is a note too, hence >= 0; a negative value means a whole group is imported. The
    // braces keep the else with this test: a note without a drum callback does nothing and never
    // falls through to the group import.
    if (libraryImportNote >= 0)
    {
        if (onImportDrumNotesFromLibraryFile)
            onImportDrumNotesFromLibraryFile (file, libraryImportNote);
    }
    else if (onImportGroupFromLibraryFile)
    {
        onImportGroupFromLibraryFile (file);
    }
}

void MainView::handleLibraryImportCancelled()
{
    endGroupImportFromLibrary();
    setContentView (ContentView::Editor);
}

namespace
{
// Flips the setting the member pointer names, so both toggles share one path. Nothing changes
// while the table is scanning; otherwise the table's callback gets the whole updated settings.
void toggleLibrarySetting (LibraryBrowserTable& table, bool library_settings::LibrarySettings::*setting)
{
    if (table.isScanning())
        return;
    table.settings.*setting = ! (table.settings.*setting);
    if (table.onLibrarySettingsChanged)
        table.onLibrarySettingsChanged (table.settings);
    table.repaint();
}
} // namespace

void MainView::handleOneClickLoadToggled()
{
    toggleLibrarySetting (libraryTable, &library_settings::LibrarySettings::singleClickLoad);
    // Runs even when a scan has blocked the change, so the header is refreshed from the unchanged
    // setting as well.
    updateLibraryHeaderControls();
}

void MainView::handleCloseOnLoadToggled()
{
    toggleLibrarySetting (libraryTable, &library_settings::LibrarySettings::closeOnSelect);
    updateLibraryHeaderControls();
}

void MainView::handleKestrelleClicked()
{
    if (onOpenInKestrelleRequested)
        onOpenInKestrelleRequested();
}

void MainView::handleProjectNameChanged (const juce::String& name)
{
    editState.projectName = name;
}

//==================================================================================================
// File menu

void MainView::handleFileMenuCommand (Command command)
{
    closeDropdowns();
    if (const auto& callback = this->*command)
        callback();
}

// Only the plain save is refused for a file that cannot be written, and the menu then stays open;
// other commands sent through here pass whatever the file is.
void MainView::handleSaveMenuCommand (Command command)
{
    // Save writes in place: a read-only file (a factory patch, an archive entry) is never written.
    if (command == &MainView::onSaveRequested && ! currentFileSavable)
        return;
    closeDropdowns();
    // The document gets the global bend ranges and every group's settings before it is written.
    publishPitchBendRanges();
    // Must come before the callback, or the command would work on settings older than those on
    // screen.
    editState.publishAllGroupRuntimeSettings();
    if (const auto& callback = this->*command)
        callback();
}

//==================================================================================================
// Settings menu

void MainView::closeSettingsMenu()
{
    // The button keeps an open state of its own, so it is reset along with the menu.
    settingsMenu.setVisible (false);
    settingsButton.setOpen (false);
}

void MainView::handleSettingsMenuCommand (Command command)
{
    closeSettingsMenu();
    if (const auto& callback = this->*command)
        callback();
}

void MainView::handleSizeChosen (int percent)
{
    settingsMenu.setInterfaceSizePercent (std::clamp (percent, ui_settings::minInterfaceSizePercent,
                                                      ui_settings::maxInterfaceSizePercent));
    closeSettingsMenu();
    if (onUiScaleChanged)
        onUiScaleChanged (percent);
}

void MainView::handleSampleLoadingModeChosen (engine::SampleLoadingMode mode)
{
    settingsMenu.setSampleLoading (mode);
    closeSettingsMenu();
    if (onSampleLoadingModeChanged)
        onSampleLoadingModeChanged (mode);
}

void MainView::handleLibraryPreloadModeChosen (engine::LibraryPreloadMode mode)
{
    // The menu stays open after this choice, unlike after a sample loading or interpolation mode.
    settingsMenu.setLibraryPreload (mode);
    if (onLibraryPreloadModeChanged)
        onLibraryPreloadModeChanged (mode);
}

void MainView::handleSampleCacheToggled (bool enabled)
{
    if (onSamplePoolOptionChanged)
        onSamplePoolOptionChanged (enabled);
}

void MainView::handleInterpolationModeChosen (engine::SampleInterpolationMode mode)
{
    settingsMenu.setSampleInterpolation (mode);
    closeSettingsMenu();
    if (onSampleInterpolationModeChanged)
        onSampleInterpolationModeChanged (mode);
}

void MainView::handleMidiSelectionChanged (bool notes, bool regions, bool layers)
{
    editState.midiSelectionNotes = notes;
    editState.midiSelectionRegions = regions;
    editState.midiSelectionLayers = layers;
    settingsMenu.setMidiSelection (notes, regions, layers);

    // The choice is kept for the next session.
    auto stored = ui_settings::load();
    // Only these three fields of the freshly loaded settings are replaced, so the other stored
    // settings are written back as they were.
    stored.midiSelectionNotes = notes;
    stored.midiSelectionRegions = regions;
    stored.midiSelectionLayers = layers;
    ui_settings::save (stored);
}

void MainView::handleSetDefaultsChosen()
{
    closeSettingsMenu();
    const auto result = editState.saveCurrentSettingsAsDefaults();
    // A failure without a text of its own still shows a message; the last argument is true for a
    // failure and false for a success.
    if (! result.saved)
        showToast (result.error.isNotEmpty() ? result.error : juce::String ("Could not save defaults."), true);
    else
        showToast ("Defaults saved: new instruments start with these settings.", false);
}
} // namespace velmora::ui

/*
 * Calls the handlers that the main view attaches to its library controls, file menu, settings menu
 * and project name, and checks what they change. The tests invoke the std::function members
 * directly instead of simulating clicks, then look at the table, the menus, the stored settings
 * and the callbacks the recorder caught. Several handlers depend on the state around them: a
 * waiting import, a running scan, a read-only file or blocked publishing. The recorder is cleared
 * after the preparing steps wherever only the calls of the tested action should count.
 */
#include "tests/support/ScopedEnvironment.h"
#include "tests/ui/mainview/MainViewComponentFixture.h"

#include "settings/interface/UiSettings.h"
#include "settings/library/LibraryPreferences.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using View = MainView::ContentView;

// Builds a row whose file path is derived from its name. An empty category makes the row
// uncategorised.
LibraryPatchRow row (const juce::String& name, const juce::String& category)
{
    LibraryPatchRow r;
    r.file = juce::File ("/library/" + name + ".sfz");
    r.patchName = name;
    r.category = category;
    r.type = "Tone";
    return r;
}

// The recorder and the two references are bound in member initialisers, so the base class must
// already have created the view when they run. They refer to parts of that one view and must not
// be used after it is gone.
struct MainViewLibraryHandlersTest : MainViewComponentTest
{
    MainViewCallbackRecorder recorder{ *view };
    LibraryBrowserTable& table = view->getLibraryTable();
    juce::ComboBox& box = view->getLibraryCategoryBox();

    /** 150 rows in three categories and some without; shown in the library view. */
    void fillLibrary()
    {
        // Every fourth row has no category, which makes 38 of the 150. The others take theirs from
        // i % 3, so Patch 1 is in Keys and Patch 2 in Pads.
        for (int i = 0; i < 150; ++i)
            table.rows.push_back (row ("Patch " + juce::String (i), i % 4 == 0 ? juce::String() : juce::StringArray{ "Drums", "Keys", "Pads" }[i % 3]));
        // Set before the library is shown, since the view would otherwise start a scan. The
        // visible rows are rebuilt next, and the category box is filled last from the rows now in
        // the table.
        table.lastScanSucceeded = true;
        view->setContentView (View::Library);
        table.rebuildVisibleRows();
        table.onCategoriesChanged();
    }
    int idOf (const juce::String& text) const
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                return box.getItemId (i);
        // JUCE uses 0 for "nothing selected", so no item can have it as its id and it can stand
        // for a text that was not found.
        return 0;
    }
    void choose (int id)
    {
        // The notification is suppressed and the handler called by hand. It therefore runs exactly
        // once and at once, and also when the same id is chosen again, a case in which the box
        // itself would report no change.
        box.setSelectedId (id, juce::dontSendNotification);
        box.onChange();
    }
    void scrollDown()
    {
        table.setScrollOffset (100);
        // Makes sure that the table accepted the offset and did not limit it to a shorter list. A
        // failure here leaves only this helper, and the calling test carries on.
        ASSERT_EQ (table.getScrollOffset(), 100);
    }
};

TEST_F (MainViewLibraryHandlersTest, CategoryBoxIsRebuiltAroundTheTablesFilter)
{
    // The four rows give three named categories, because the empty one adds no item. Ids 1 and 2
    // belong to the fixed entries, so Drums, keys and Pads get 3, 4 and 5.
    table.rows = { row ("Kick", "Drums"), row ("Rhodes", "keys"), row ("Strings", "Pads"), row ("Loose", "") };
    struct Case
    {
        const char* filter;
        bool uncategorised;
        int expectedId;
    };
    // "KEYS" finds "keys" because case is ignored, giving id 4. The uncategorised flag wins over a
    // filter text, so "Pads" with the flag gives 2. A filter that no row matches shows id 1.
    const Case cases[] = { { "", false, 1 }, { "KEYS", false, 4 }, { "Pads", true, 2 }, { "Missing", false, 1 }, { "", true, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.filter);
        table.categoryFilter = c.filter;
        table.uncategorisedOnly = c.uncategorised;
        table.onCategoriesChanged();
        ASSERT_EQ (box.getNumItems(), 5);
        EXPECT_EQ (box.getItemText (0), "All Categories");
        EXPECT_EQ (box.getItemText (1), "Uncategorized");
        EXPECT_EQ (box.getItemText (2), "Drums");
        EXPECT_EQ (box.getItemId (4), 5);
        EXPECT_EQ (box.getSelectedId(), c.expectedId);
        EXPECT_EQ (table.categoryFilter, c.filter); // the filter itself is left alone
        EXPECT_EQ (table.uncategorisedOnly, c.uncategorised);
    }
}

TEST_F (MainViewLibraryHandlersTest, ChoosingACategoryFiltersAndResetsTheScrollOnlyOnAChange)
{
    fillLibrary();
    const auto all = table.visibleRows.size();

    scrollDown();
    choose (idOf ("Keys"));
    EXPECT_EQ (table.categoryFilter, "Keys");
    EXPECT_EQ (table.getScrollOffset(), 0);
    EXPECT_LT (table.visibleRows.size(), all);

    scrollDown();
    // Choosing the current category again must not count as a change, or the list would jump back
    // to the top under the user.
    choose (idOf ("Keys")); // the same again
    EXPECT_EQ (table.getScrollOffset(), 100);

    // Id 2 sets the flag and also empties the category text, so the two filters do not apply
    // together. Id 1 then clears the flag and brings back all rows.
    choose (2);
    EXPECT_TRUE (table.uncategorisedOnly);
    EXPECT_TRUE (table.categoryFilter.isEmpty());
    for (const auto& r : table.visibleRows)
        EXPECT_TRUE (r.category.isEmpty());
    scrollDown();
    choose (2);
    EXPECT_EQ (table.getScrollOffset(), 100);

    choose (1);
    EXPECT_FALSE (table.uncategorisedOnly);
    EXPECT_EQ (table.visibleRows.size(), all);
}

TEST_F (MainViewLibraryHandlersTest, SearchTakesTheTrimmedTextAndEscapeShowsEverythingAgain)
{
    fillLibrary();
    const auto all = table.visibleRows.size();
    auto& search = view->getLibrarySearchEditor();

    // With false as its second argument, setText sends no change message, so the handler is called
    // by hand on the next line.
    search.setText ("  Patch 1 ", false);
    search.onTextChange();
    EXPECT_EQ (table.searchText, "Patch 1");
    EXPECT_LT (table.visibleRows.size(), all);

    scrollDown();
    search.setText ("Patch 1   ", false);
    search.onTextChange();
    EXPECT_EQ (table.getScrollOffset(), 100) << "the same search after trimming keeps the scroll";

    // Escape has to clear the editor and the table's search text together. Clearing only the
    // editor would leave the list filtered by a text that is no longer visible.
    search.onEscapeKey();
    EXPECT_TRUE (search.getText().isEmpty());
    EXPECT_TRUE (table.searchText.isEmpty());
    EXPECT_EQ (table.visibleRows.size(), all);
    EXPECT_EQ (table.getScrollOffset(), 0);
}

TEST_F (MainViewLibraryHandlersTest, ChosenFilesLoadImportOrAreIgnoredDuringAnImport)
{
    const juce::File kick ("/library/Kick.sfz");
    view->setContentView (View::Library);
    table.onLoadFile (kick);
    EXPECT_EQ (recorder.last ("onLibraryFileOpened").argument<juce::File> (0), kick);
    EXPECT_EQ (view->getContentView(), View::Library) << "Close on Load is off";

    // With this option on, a load also leaves the library for the editor. The load above left the
    // library open because the option was off.
    table.settings.closeOnSelect = true;
    table.onLoadFile (kick);
    EXPECT_EQ (view->getContentView(), View::Editor);

    // A waiting import takes the file; a load would replace the instrument it imports into.
    recorder.clear();
    MainViewTestAccess::libraryImportActive (*view) = true;
    // The note decides the kind of import: 38 sends the file to the drum-note callback along with
    // the number, while -1 further down sends it to the group callback.
    MainViewTestAccess::libraryImportNote (*view) = 38;
    table.onLoadFile (kick);
    EXPECT_TRUE (recorder.getCalls().empty());
    table.onImportFile (kick);
    const auto& drum = recorder.last ("onImportDrumNotesFromLibraryFile");
    EXPECT_EQ (drum.argument<juce::File> (0), kick);
    EXPECT_EQ (drum.argument<int> (1), 38);
    MainViewTestAccess::libraryImportNote (*view) = -1;
    table.onImportFile (kick);
    EXPECT_EQ (recorder.count ("onImportGroupFromLibraryFile"), 1);

    // The library is shown again so that the cancel has a view to leave. It has to end the import
    // and return to the editor, both in one step.
    view->setContentView (View::Library);
    table.onCancelImport();
    EXPECT_FALSE (view->isLibraryImportActive());
    EXPECT_EQ (view->getContentView(), View::Editor);
}

TEST_F (MainViewLibraryHandlersTest, TogglesFlipTheSettingsSaveThemAndWaitForAScan)
{
    table.lastScanSucceeded = true; // showing the library starts no scan
    view->setContentView (View::Library);
    auto& oneClick = view->getOneClickLoadButton();
    oneClick.onClick();
    EXPECT_TRUE (table.settings.singleClickLoad);
    EXPECT_TRUE (oneClick.isSelected());
    // Reads the preferences back from storage, which shows that the click saved the new value and
    // did not just change the table's copy.
    EXPECT_TRUE (library_settings::loadPreferences().singleClickLoad);

    view->getCloseOnLoadButton().onClick();
    EXPECT_TRUE (table.settings.closeOnSelect);
    EXPECT_TRUE (library_settings::loadPreferences().closeOnSelect);

    // Keeps the scan from finishing, so that the click falls into the time when the table is being
    // read. The option is already on, so a click that was not ignored would turn it off.
    HeldLibraryScan scan (table);
    table.refresh (false);
    oneClick.onClick();
    EXPECT_TRUE (table.settings.singleClickLoad) << "ignored while the library is read";
    scan.release (table);
}

TEST_F (MainViewLibraryHandlersTest, SaveWithAReadOnlyFileDoesNothingAtAll)
{
    // The path leads through a folder ending in .sfzlib, and a file inside one is treated as
    // read-only. Save then sends no request and leaves the menu and its button open.
    view->setCurrentFileContext (juce::File ("/tmp/Factory.sfzlib/Drums/Kit.sfz"));
    view->getFileButton().onClick();
    recorder.clear();
    view->getFileMenu().onSave();
    EXPECT_TRUE (recorder.getCalls().empty());
    EXPECT_TRUE (view->getFileMenu().isVisible());
    EXPECT_TRUE (view->getFileButton().isOpen());
}

TEST_F (MainViewLibraryHandlersTest, SavingPublishesTheBendRangesAndEveryGroupFirst)
{
    loadEightGroups();
    for (const auto blocked : { false, true })
    {
        // Pointers to members let one loop body cover Save, Save As and Export, each with
        // publishing free and blocked, which makes six passes.
        for (auto FileMenuDropdown::*item : { &FileMenuDropdown::onSave, &FileMenuDropdown::onSaveAs, &FileMenuDropdown::onExport })
        {
            SCOPED_TRACE (blocked);
            // Set before the menu item runs and cleared right after it, so that the block covers
            // the action alone and does not carry over into the next pass.
            state().publishingBlocked = blocked;
            view->getFileButton().onClick();
            recorder.clear();
            (view->getFileMenu().*item)();
            state().publishingBlocked = false;
            EXPECT_FALSE (view->getFileMenu().isVisible());

            const auto names = recorder.names();
            ASSERT_FALSE (names.empty());
            // The request must be the last call. Whoever answers it then already has the bend
            // ranges and the settings of all the groups.
            EXPECT_EQ (names.back(), item == &FileMenuDropdown::onSave     ? "onSaveRequested"
                                     : item == &FileMenuDropdown::onSaveAs ? "onSaveAsRequested"
                                                                           : "onExportAsRequested");
            if (blocked)
            {
                // Blocking holds back the settings but not the request itself, so the user's
                // command still goes out.
                EXPECT_EQ (names.size(), 1u);
                continue;
            }
            EXPECT_EQ (names.front(), "onGlobalRuntimeSettingsChanged");
            EXPECT_EQ (recorder.count ("onGroupRuntimeSettingsChanged"), 8);
            const auto global = recorder.last ("onGlobalRuntimeSettingsChanged").argument<GroupRuntimeSettings> (0);
            // A default-constructed value with only the two bend fields changed. The full
            // comparison below thus also shows that every other global field is sent at its
            // default.
            GroupRuntimeSettings expected;
            expected.bendUp = 2.0;
            expected.bendDown = 2.0;
            EXPECT_TRUE (global == expected);
        }
    }
}

TEST_F (MainViewLibraryHandlersTest, SettingsItemsThatKeepTheMenuOpenAndThoseThatCloseIt)
{
    auto& menu = view->getSettingsMenu();
    struct Case
    {
        const char* name;
        std::function<void()> choose;
        bool staysOpen;
        // Null where the choice has no callback to count. Such a case checks only whether the menu
        // stays open.
        const char* callback;
    };
    const Case cases[] = {
        { "size", [&] { menu.onInterfaceSizeSelected (90); }, false, "onUiScaleChanged" },
        { "loading", [&] { menu.onSampleLoadingSelected (engine::SampleLoadingMode::fullLoad); }, false, "onSampleLoadingModeChanged" },
        { "quality", [&] { menu.onSampleInterpolationSelected (engine::SampleInterpolationMode::high); }, false, "onSampleInterpolationModeChanged" },
        { "preload", [&] { menu.onLibraryPreloadSelected (engine::LibraryPreloadMode::fullLibrary); }, true, "onLibraryPreloadModeChanged" },
        { "cache", [&] { menu.onSampleCacheToggled (true); }, true, "onSamplePoolOptionChanged" },
        { "midi selection", [&] { menu.onMidiSelectionChanged (false, true, false); }, true, nullptr },
        { "set defaults", [&] { menu.onSetDefaults(); }, false, nullptr },
        { "user path", [&] { menu.onUserPath(); }, false, "onChooseLibraryFolderRequested" },
        { "sample editor", [&] { menu.onSampleEditor(); }, false, "onChooseSampleEditorRequested" },
        { "download", [&] { menu.onDownloadLibrary(); }, false, "onDownloadLibraryRequested" },
        { "manual", [&] { menu.onUserManual(); }, false, "onUserManualRequested" },
        { "about", [&] { menu.onAbout(); }, false, "onAboutRequested" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A case that closed the menu is followed by one that needs it open, so it is reopened
        // only when necessary. This lets the cases stand in any order.
        if (! menu.isVisible())
            view->getSettingsButton().onClick();
        ASSERT_TRUE (menu.isVisible());
        recorder.clear();
        c.choose();
        EXPECT_EQ (menu.isVisible(), c.staysOpen);
        // The button's open state has to follow the menu. If it stayed open after the menu closed,
        // the button would look pressed with nothing below it.
        EXPECT_EQ (view->getSettingsButton().isOpen(), c.staysOpen);
        if (c.callback != nullptr)
            EXPECT_EQ (recorder.count (c.callback), 1);
    }
    // The menu shows each choice.
    EXPECT_TRUE (menu.isSelected (SettingsMenuDropdown::Item::loadingFullLoad));
    EXPECT_TRUE (menu.isSelected (SettingsMenuDropdown::Item::qualityHigh));
    EXPECT_EQ (menu.getLibraryPreload(), engine::LibraryPreloadMode::fullLibrary);
}

TEST_F (MainViewLibraryHandlersTest, SizeShowsTheLimitedPercentAndSendsTheChosenOne)
{
    auto& menu = view->getSettingsMenu();
    // The menu shows 67 for a choice of 50 and 160 for 200, but the callback gets the chosen
    // number as it is. The receiver must therefore be ready for values outside the shown range.
    for (const auto& [chosen, shown] : { std::pair{ 80, 80 }, std::pair{ 50, 67 }, std::pair{ 200, 160 } })
    {
        menu.onInterfaceSizeSelected (chosen);
        EXPECT_EQ (menu.getInterfaceSizePercent(), shown);
        EXPECT_EQ (recorder.last ("onUiScaleChanged").argument<int> (0), chosen);
    }
}

TEST_F (MainViewLibraryHandlersTest, MidiSelectionIsKeptInTheViewTheMenuAndTheStoredSettings)
{
    // Only the middle flag is true, so a value that lands in a neighbouring flag shows up in the
    // checks. The same three values are then expected in the view's state and in the stored
    // settings.
    view->getSettingsMenu().onMidiSelectionChanged (false, true, false);
    EXPECT_FALSE (state().midiSelectionNotes);
    EXPECT_TRUE (state().midiSelectionRegions);
    EXPECT_FALSE (state().midiSelectionLayers);
    const auto stored = ui_settings::load();
    EXPECT_FALSE (stored.midiSelectionNotes);
    EXPECT_TRUE (stored.midiSelectionRegions);
    EXPECT_FALSE (stored.midiSelectionLayers);
}

TEST_F (MainViewLibraryHandlersTest, SetDefaultsConfirmsOrShowsAnErrorToast)
{
    view->getSettingsMenu().onSetDefaults();
    EXPECT_TRUE (view->getToast().isVisible()) << "saved: confirmed";
    EXPECT_FALSE (view->getToast().isLargeForm()) << "saved: no error";
    EXPECT_TRUE (view->getToast().getMessage().startsWith ("Defaults saved"));
    // Hidden again so that the visible toast checked further down can only come from the second
    // attempt.
    view->getToast().setVisible (false);

    // A plain file stands where a folder is needed, and no directory can be created beneath a
    // file. Saving thus fails whatever rights the test runs with, which removing write permission
    // would not ensure for a privileged user.
    const auto blocker = settingsFolder.temp.getFolder().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where the settings folder would be"));
    // Both variables point below the blocker, because on Linux the settings path may come from
    // XDG_CONFIG_HOME or, without it, from HOME.
    const velmora::test::ScopedEnvironment unwritable{ { "XDG_CONFIG_HOME", blocker.getChildFile ("config").getFullPathName() },
                                                       { "HOME", blocker.getFullPathName() } };
    view->getSettingsMenu().onSetDefaults();
    EXPECT_TRUE (view->getToast().isVisible());
    EXPECT_TRUE (view->getToast().isLargeForm());
    EXPECT_EQ (view->getToast().getMessage(), "Could not save defaults.");
}

TEST_F (MainViewLibraryHandlersTest, TheEditedProjectNameIsOnlyStored)
{
    // The new name goes into the edit state and no callback fires, so other parts learn of it only
    // when they read the state.
    view->getProjectNameHeader().onNameChanged ("Brass Kit");
    EXPECT_EQ (state().projectName, "Brass Kit");
    EXPECT_TRUE (recorder.getCalls().empty());
}
} // namespace
} // namespace velmora::ui::test

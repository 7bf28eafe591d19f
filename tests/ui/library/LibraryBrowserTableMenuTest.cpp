/*
 * Checks what the library table's row menu does, mostly by calling the menu's callbacks directly
 * and twice by clicking through the menu itself. The fixture puts the table in a plain window, and
 * openMenu shows the menu on a visible row and hands it back. A callback then changes the table's
 * settings, or has the shell reveal or edit a file. Closing the menu and moving rows are posted,
 * so a test sees them only after pumpMessages. Filing a category and forgetting a program change
 * start a scan, which a test must let finish before its next step.
 */
#include "tests/ui/library/LibraryTableFixture.h"

#include "ui/library/LibraryBankMenuDropdown.h"
#include "ui/widgets/ValueEditDialog.h"

#include "tests/ui/support/MessagePump.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
/** The table inside a window-sized parent, whose rows a rescan gives back unchanged. */
struct BankMenu : LibraryTableFixture
{
    juce::Component window;
    std::vector<juce::File> learning;

    BankMenu()
    {
        window.setSize (1000, 600);
        window.addAndMakeVisible (*table);
        // The offset is not zero, so a menu position left in the table's own coordinates would
        // differ from one in the window's.
        table->setTopLeftPosition (50, 40);
        table->onLearnProgramChange = [this] (const juce::File& f) { learning.push_back (f); };
    }

    ~BankMenu() override
    {
        // The current dialog is reached through a static call, so one left open would still be
        // there for the next test. Escape closes it while the table and the window still exist.
        if (auto* dialog = ValueEditDialog::getCurrent())
            dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        // The window belongs to this struct and dies before the base's members. The table is a
        // child of the window, so it has to go first.
        table.reset();
        // Runs the calls still queued, now that the table is gone, so that none of them reaches
        // the next test.
        pumpMessages();
    }

    // The rows are copied when this is called, so call it after setRows. Each later scan gives
    // back that copy, whatever has been filed or moved since.
    void rescanGivesTheRows()
    {
        table->setScanFunction ([rows = table->rows] (const auto&, bool, const auto&) { return rows; });
    }

    // The row counts visible rows, and the table expects a screen position. The reference lasts
    // until the next openMenu replaces the menu or pumpMessages runs a posted close, so fetch the
    // menu again after either.
    LibraryBankMenuDropdown& openMenu (int row)
    {
        const auto screen = table->localPointToGlobal (rowCentre (row).toInt());
        table->showBankMenu (screen, row);
        EXPECT_NE (table->getBankMenu(), nullptr);
        return *table->getBankMenu();
    }

    // Stops after 300 rounds, so a scan that never ends cannot hang the run. It returns at once
    // when no scan is running and does not report giving up, so a test that depends on the result
    // must check it.
    void waitForScan()
    {
        for (int i = 0; i < 300 && table->isScanning(); ++i)
            pumpMessages (10);
    }
};

TEST_F (BankMenu, OpensOverTheTopLevelWithTheStateOfItsFirstTarget)
{
    setRows ({ userRow ("a", "Keys"), userRow ("b", "Pads") });
    table->settings.categoryOrder = { "Pads", "Unused" };
    table->settings.startupPatch = fileOf ("b");
    // Program changes are keyed by the full path, not by the file name.
    table->settings.programChanges[fileOf ("b").getFullPathName()] = { 0, 0, 5 };

    auto& menu = openMenu (1);
    EXPECT_EQ (menu.getParentComponent(), &window);
    // The menu covers the whole window, so a click anywhere outside its panels still reaches it
    // and can dismiss it.
    EXPECT_EQ (menu.getBounds(), window.getLocalBounds());
    // The clicked point in the window's coordinates: 200 across and 79 down inside the table, plus
    // the table's offset of 50 and 40.
    EXPECT_EQ (menu.menuPosition, (juce::Point<int> (250, 40 + 79)));
    // Categories in the stored order come first, then those found only on rows. "Unused" is
    // dropped because no row has it, and "Keys" follows "Pads" although the order does not list
    // it.
    EXPECT_EQ (menu.categoryNames, juce::StringArray ({ "Pads", "Keys" }));
    EXPECT_TRUE (menu.isStartupPatch);
    EXPECT_TRUE (menu.hasProgramChange);
    EXPECT_TRUE (menu.canEdit);

    // Opening a second menu destroys the first, so the earlier reference must not be used from
    // here on. The two children counted below are the table and the new menu.
    auto& again = openMenu (0);
    EXPECT_EQ (window.getNumChildComponents(), 2) << "the first menu is gone";
    EXPECT_FALSE (again.isStartupPatch);
    EXPECT_FALSE (again.hasProgramChange);
}

// A click on a selected row targets the whole selection, and a click elsewhere targets that row
// alone. Either way the selection itself must not change. The targets are read back from the files
// that end up under "Drums".
TEST_F (BankMenu, TargetsAreTheClickedRowOrTheVisibleSelection)
{
    setRows ({ userRow ("a"), userRow ("b"), userRow ("c"), userRow ("d") });
    rescanGivesTheRows();
    struct Case
    {
        const char* what;
        juce::StringArray selection;
        const char* hidden; // a selected row no longer shown
        const char* clicked;
        juce::StringArray filed;
    };
    const Case cases[] = {
        { "unselected row", { "a", "b" }, "", "d", { "d" } },
        { "selected row", { "c", "a" }, "", "c", { "a", "c" } },
        { "part of the selection hidden", { "a", "b", "c" }, "b", "c", { "a", "c" } },
    };
    for (const auto& c : cases)
    {
        // Without this the files filed by the previous case would be counted again in this one.
        table->settings.categoryByFile.clear();
        table->rebuildVisibleRows();
        // The first name is clicked plainly, which drops the previous case's selection. The others
        // are added with the command modifier. The names are compared in the order categoryByFile
        // gives them, so "c" clicked before "a" still comes out as a, c.
        for (const auto& name : c.selection)
            mouse.click (*table, rowCentre (visibleNames().indexOf (name)),
                         name == c.selection[0] ? 0 : SyntheticMouse::command);
        // Only the visible list loses the row, and the selection keeps it. That is how "b" can be
        // selected and still not be filed.
        if (*c.hidden != 0)
            table->visibleRows.erase (table->visibleRows.begin() + visibleNames().indexOf (c.hidden));

        const auto before = table->getSelectedFiles();
        openMenu (visibleNames().indexOf (c.clicked)).onCategoryChosen ("Drums");
        juce::StringArray filed;
        for (const auto& [path, category] : table->settings.categoryByFile)
            filed.add (juce::File (path).getFileNameWithoutExtension());
        EXPECT_EQ (filed, c.filed) << c.what;
        EXPECT_EQ (table->getSelectedFiles(), before) << c.what << ": the selection stays";
        // Filing starts a scan, and its result must not arrive in the middle of the next case.
        waitForScan();
    }
}

// One factory file among the targets turns editing off for all of them. Show location still works
// and reveals just the first target.
TEST_F (BankMenu, AFactoryTargetLeavesOnlyShowLocation)
{
    setRows ({ factoryRow ("f"), userRow ("a") });
    mouse.click (*table, rowCentre (0));
    mouse.click (*table, rowCentre (1), SyntheticMouse::shift);
    auto& menu = openMenu (1);
    EXPECT_FALSE (menu.canEdit);
    menu.onShowLocationChosen();
    EXPECT_EQ (shell->revealed, std::vector{ factory.getChildFile ("f.sfz") }) << "the first target";
    // A plain click reduces the selection to the user row. The factory row is then unselected, so
    // opening on it targets it alone.
    mouse.click (*table, rowCentre (1));
    EXPECT_TRUE (openMenu (1).canEdit) << "the user row alone";
    EXPECT_FALSE (openMenu (0).canEdit) << "the factory row alone";
}

// Clicks each main item in turn with a factory row selected. Unlike a direct call of the
// callbacks, this also covers the menu's own refusal to run the items that edit.
TEST_F (BankMenu, ClickedThroughTheMenuAFactorySelectionOnlyShowsTheLocation)
{
    setRows ({ factoryRow ("f"), userRow ("a") });
    rescanGivesTheRows();
    mouse.click (*table, rowCentre (0));
    mouse.click (*table, rowCentre (1), SyntheticMouse::shift);
    const auto before = table->settings;
    for (int item = 0; item < LibraryBankMenuDropdown::numItems; ++item)
    {
        auto& menu = openMenu (1);
        mouse.click (menu, menu.getMainItemBounds (item).getCentre().toFloat());
        pumpMessages();
        EXPECT_EQ (table->settings, before) << item;
        // The list of revealed files grows over the whole loop: empty before showLocation, one
        // entry from that item on, and no more from any item after it.
        EXPECT_EQ (shell->revealed.size(), item >= LibraryBankMenuDropdown::showLocation ? 1u : 0u) << item;
    }
    EXPECT_TRUE (shell->edited.empty());
    EXPECT_TRUE (shell->informationTitles.isEmpty());
    EXPECT_TRUE (learning.empty());
    EXPECT_EQ (settingsReports, 0);
    EXPECT_FALSE (table->isScanning());
    EXPECT_EQ (rowNames(), juce::StringArray ({ "f", "a" }));
}

TEST_F (BankMenu, ClickedThroughTheMenuAUserRowIsFiledAndMarked)
{
    setRows ({ userRow ("a", "Keys"), userRow ("b") });
    rescanGivesTheRows();
    // A pointer rather than a reference, because it is set to a new menu after the first one has
    // closed.
    auto* menu = &openMenu (1);
    mouse.click (*menu, menu->getMainItemBounds (LibraryBankMenuDropdown::addToCategory).getCentre().toFloat());
    // This item opens a submenu instead of choosing anything. Entry 0 is "Keys", the only category
    // a row has.
    ASSERT_TRUE (menu->submenuOpen);
    mouse.click (*menu, menu->getSubmenuItemBounds (0).getCentre().toFloat());
    pumpMessages();
    EXPECT_EQ (table->getBankMenu(), nullptr);
    EXPECT_EQ (table->settings.categoryByFile[fileOf ("b").getFullPathName()], "Keys");
    waitForScan();

    menu = &openMenu (1);
    mouse.click (*menu, menu->getMainItemBounds (LibraryBankMenuDropdown::openOnStartup).getCentre().toFloat());
    EXPECT_EQ (table->settings.startupPatch, fileOf ("b"));
    mouse.click (*menu, { 2.0f, 2.0f }); // outside both panels
    pumpMessages();
    EXPECT_EQ (table->getBankMenu(), nullptr);
}

// The same item toggles: choosing it on the startup patch clears the setting, and on another file
// sets it. Each choice reports the settings once, and none starts a scan.
TEST_F (BankMenu, OpenOnStartupSetsThenClears)
{
    setRows ({ userRow ("a"), userRow ("b") });
    openMenu (0).onOpenOnStartupChosen();
    EXPECT_EQ (table->settings.startupPatch, fileOf ("a"));
    openMenu (0).onOpenOnStartupChosen();
    EXPECT_EQ (table->settings.startupPatch, juce::File());
    EXPECT_EQ (settingsReports, 2);

    // Paths compare as Linux compares them: a name differing in case is another file.
    table->settings.startupPatch = user.getChildFile ("A.sfz");
    // If case were ignored, "A.sfz" would count as this row's file, and the choice would clear the
    // setting instead of replacing it.
    openMenu (0).onOpenOnStartupChosen();
    EXPECT_EQ (table->settings.startupPatch, fileOf ("a"));
    EXPECT_FALSE (table->isScanning()) << "no rescan";
}

TEST_F (BankMenu, ShowLocationAndEditAsText)
{
    // An ordinary file stands where the entry's path has a folder, so the entry itself cannot
    // exist on disk. Revealing it has to fall back to the archive file.
    user.getChildFile ("Lib.sfzlib").replaceWithText ("not read");
    const auto archiveEntry = user.getChildFile ("Lib.sfzlib/Keys/p.sfz");
    auto entryRow = userRow ("p", "", "Tone", false);
    entryRow.file = archiveEntry;
    setRows ({ userRow ("a"), entryRow, userRow ("gone", "", "Tone", false) });

    openMenu (0).onShowLocationChosen();
    openMenu (1).onShowLocationChosen();
    EXPECT_EQ (shell->revealed, (std::vector{ fileOf ("a"), user.getChildFile ("Lib.sfzlib") }));

    openMenu (0).onEditAsTextChosen();
    EXPECT_EQ (shell->edited, std::vector{ fileOf ("a") });
    // A missing file is neither opened nor reported. The titles checked at the end hold only the
    // message for the archive entry.
    openMenu (2).onEditAsTextChosen();
    EXPECT_EQ (shell->edited.size(), 1u) << "a missing file";
    openMenu (1).onEditAsTextChosen();
    EXPECT_EQ (shell->edited.size(), 1u);
    EXPECT_EQ (shell->informationTitles, juce::StringArray ("Read-only Factory Instrument"));
}

// Follows the pending learn file. Choosing the item on a file without a program change sets it and
// calls onLearnProgramChange, a vanished file empties it, and forgetting an existing program
// change empties it too.
TEST_F (BankMenu, LearnAndForgetProgramChanges)
{
    setRows ({ userRow ("a"), userRow ("gone", "", "Tone", false) });
    rescanGivesTheRows();

    openMenu (1).onProgramChangeChosen();
    EXPECT_EQ (table->getProgramChangeLearnFile(), "");
    EXPECT_TRUE (learning.empty()) << "a vanished file starts no learning";

    openMenu (0).onProgramChangeChosen();
    EXPECT_EQ (table->getProgramChangeLearnFile(), fileOf ("a").getFullPathName());
    EXPECT_EQ (learning, std::vector{ fileOf ("a") });

    openMenu (1).onProgramChangeChosen();
    EXPECT_EQ (table->getProgramChangeLearnFile(), "") << "learning on a vanished file empties the pending file";

    // Learning is started again so that the forget below has a pending file to clear.
    openMenu (0).onProgramChangeChosen();
    // Stands for a finished learning. It is written before the menu opens because the menu takes
    // its state at that moment.
    table->settings.programChanges[fileOf ("a").getFullPathName()] = { 0, 0, 9 };
    auto& forget = openMenu (0);
    ASSERT_TRUE (forget.hasProgramChange);
    forget.onProgramChangeChosen();
    EXPECT_EQ (table->getProgramChangeLearnFile(), "");
    EXPECT_TRUE (table->settings.programChanges.empty());
    // Only forgetting reports the settings; the learning started above changed nothing that is
    // stored.
    EXPECT_EQ (settingsReports, 1);
    EXPECT_TRUE (table->isScanning()) << "Forget PC rescans";
    waitForScan();
}

// A menu callback runs inside the menu that owns it, so destroying the menu there would pull it
// away from under its own code. The table posts the close instead, and that call must do nothing
// once the table is gone.
TEST_F (BankMenu, TheMenuClosesInAPostedCallThatATableDestroyedFirstSkips)
{
    setRows ({ userRow ("a") });
    openMenu (0).onShowLocationChosen();
    EXPECT_NE (table->getBankMenu(), nullptr) << "never destroyed inside its own handler";
    pumpMessages();
    EXPECT_EQ (table->getBankMenu(), nullptr);

    openMenu (0).onDismissed();
    openMenu (0).onOpenOnStartupChosen();
    table.reset();
    EXPECT_EQ (window.getNumChildComponents(), 0) << "the table's menu goes with it";
    // Nothing is expected afterwards: the check is that the calls queued above run without
    // touching the destroyed table.
    pumpMessages();
}

// The range runs from the topmost selected row to the clicked one and replaces the selection. With
// rows 4, 6 and 2 selected, a shift click on 5 gives 2 to 5, and row 6 drops out.
TEST_F (BankMenu, ShiftClickSelectsFromTheTopmostSelectedRow)
{
    setUserRows (8);
    mouse.click (*table, rowCentre (4), SyntheticMouse::shift);
    EXPECT_EQ (selectedNames(), juce::StringArray ("a04")) << "nothing selected: the row alone";
    mouse.click (*table, rowCentre (6), SyntheticMouse::command);
    mouse.click (*table, rowCentre (2), SyntheticMouse::command);
    mouse.click (*table, rowCentre (5), SyntheticMouse::shift);
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "a02", "a03", "a04", "a05" }));
}

// A position counts from 1 among the user rows, so position 1 below 3 factory rows is place 4. The
// last valid one is user rows minus moved files plus 1: 40 - 4 + 1 = 37, so 38 is refused. A move
// that changes nothing reports nothing.
TEST_F (BankMenu, MovesKeepFactoryRowsFirstAndRefuseOutOfRangePositions)
{
    struct Case
    {
        const char* what;
        int factoryRows, userRows;
        std::vector<int> moved; // user rows by number
        int position;
        std::vector<int> expectedPlaces; // 1-based places of the moved rows afterwards; empty: refused
    };
    const Case cases[] = {
        { "top below 3 factory rows", 3, 5, { 2, 4 }, 1, { 4, 5 } },
        { "bottom of 10", 0, 10, { 1, 5 }, 9, { 9, 10 } },
        { "position 37 of 40", 0, 40, { 0, 1, 2, 3 }, 37, { 37, 38, 39, 40 } },
        { "position 0", 0, 40, { 0, 1, 2, 3 }, 0, {} },
        { "position 38", 0, 40, { 0, 1, 2, 3 }, 38, {} },
        { "no files", 0, 5, {}, 1, {} },
        { "already there", 0, 5, { 0, 1 }, 1, {} },
    };
    for (const auto& c : cases)
    {
        std::vector<LibraryPatchRow> rows;
        for (int i = 0; i < c.factoryRows; ++i)
            rows.push_back (factoryRow ("f" + juce::String (i)));
        for (int i = 0; i < c.userRows; ++i)
            rows.push_back (userRow ("u" + juce::String (i).paddedLeft ('0', 2)));
        // The cases reuse the same file names, so an order left by the previous case would
        // rearrange the rows of this one.
        table->settings.manualOrder.clear();
        setRows (rows);
        const auto before = rowNames();
        // Reset after the rows are set, so that only the move is counted.
        settingsReports = 0;
        std::vector<juce::File> files;
        for (auto u : c.moved)
            files.push_back (fileOf ("u" + juce::String (u).paddedLeft ('0', 2)));

        table->moveFilesToPosition (c.position, files);
        if (c.expectedPlaces.empty())
        {
            EXPECT_EQ (rowNames(), before) << c.what;
            EXPECT_EQ (settingsReports, 0) << c.what;
            continue;
        }
        for (size_t k = 0; k < files.size(); ++k)
        {
            const auto place = c.expectedPlaces[k];
            EXPECT_EQ (table->rows[(size_t) place - 1].file, files[k]) << c.what;
            EXPECT_EQ (table->rows[(size_t) place - 1].index, place) << c.what;
        }
        for (int i = 0; i < c.factoryRows; ++i)
            EXPECT_EQ (table->rows[(size_t) i].patchName, "f" + juce::String (i)) << c.what;
        EXPECT_EQ (settingsReports, 1) << c.what;
        // A move stores the place of each row, factory rows included, not just of the moved ones.
        EXPECT_EQ (table->settings.manualOrder.size(), table->rows.size()) << c.what;
    }
}

TEST_F (BankMenu, AMoveShowsTheManualOrderScrolledToTheFirstMovedRow)
{
    setUserRows (40);
    table->setSortState ({ LibraryBrowserModel::sortByPatchName, false });
    table->moveFilesToPosition (10, { fileOf ("a03"), fileOf ("a01") });
    EXPECT_EQ (table->getSortState(), (LibraryBrowserModel::SortState{ 1, true }));
    EXPECT_EQ (table->visibleRows[9].patchName, "a01") << "the block keeps the rows' order";
    EXPECT_EQ (table->visibleRows[10].patchName, "a03");
    // Position 10 has nine rows of 26 px above it.
    EXPECT_EQ (table->getScrollOffset(), 9 * 26);
    table->moveFilesToPosition (39, { fileOf ("a03"), fileOf ("a01") });
    // Position 39 would need 38 * 26 = 988, but 40 rows in a 350 px view scroll no further than
    // 1040 - 350 = 690.
    EXPECT_EQ (table->getScrollOffset(), 40 * 26 - 350) << "as far as the scroll range allows";
    EXPECT_FALSE (table->isScanning());
}

// The move items work on the selection after the menu has closed. Item 2 moves to the bottom at
// once, and item 1 first asks for a position.
TEST_F (BankMenu, MoveItemsRunAfterTheMenuHasGone)
{
    setUserRows (40);
    mouse.click (*table, rowCentre (0));
    for (int r = 1; r < 4; ++r)
        mouse.click (*table, rowCentre (r), SyntheticMouse::command);
    openMenu (0).onMoveChosen (2);
    EXPECT_EQ (rowNames()[39], "a39") << "posted";
    pumpMessages();
    EXPECT_EQ (table->getBankMenu(), nullptr);
    EXPECT_EQ (rowNames()[36], "a00");
    EXPECT_EQ (rowNames()[39], "a03");

    // The move scrolled to the moved rows at the bottom. Back at the top, rows 0 to 3 are now a04
    // to a07.
    table->setScrollOffset (0);
    mouse.click (*table, rowCentre (0));
    for (int r = 1; r < 4; ++r)
        mouse.click (*table, rowCentre (r), SyntheticMouse::command);
    openMenu (0).onMoveChosen (1);
    pumpMessages();
    auto* dialog = ValueEditDialog::getCurrent();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitleLabel().getText(), "First position (1-37)");
    EXPECT_EQ (dialog->getEditor().getText(), "1");
    // One below the range, one above it and no number at all. Each leaves the same dialog open for
    // another try.
    for (const auto* refused : { "0", "38", "" })
    {
        dialog->getEditor().setText (refused, false);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
        ASSERT_EQ (ValueEditDialog::getCurrent(), dialog) << refused;
    }
    dialog->getEditor().setText ("5", false);
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    // Position 5 leaves four rows above the block: a08 to a11 take places 1 to 4, then a04 to a07
    // follow.
    EXPECT_EQ (rowNames()[0], "a08");
    EXPECT_EQ (rowNames()[4], "a04");
    EXPECT_EQ (rowNames()[7], "a07");
}

// Filing trims the name, skips factory files and adds the name to the category order only if it is
// not there yet.
TEST_F (BankMenu, CategoriesAreStoredTrimmedAndOnce)
{
    setRows ({ userRow ("a"), userRow ("b"), factoryRow ("f") });
    rescanGivesTheRows();
    table->selectSingleRow (0);
    mouse.click (*table, rowCentre (1), SyntheticMouse::shift);
    mouse.click (*table, rowCentre (2), SyntheticMouse::shift);

    openMenu (0).onCategoryChosen (" Pads ");
    EXPECT_EQ (table->settings.categoryByFile.size(), 2u) << "not the factory patch";
    EXPECT_EQ (table->settings.categoryByFile[fileOf ("a").getFullPathName()], "Pads");
    EXPECT_EQ (table->settings.categoryOrder, std::vector<juce::String> ({ "Pads" }));
    waitForScan();

    auto& menu = openMenu (0);
    menu.onNewCategoryChosen ({ 10, 10, 200, 28 });
    pumpMessages();
    EXPECT_EQ (table->getBankMenu(), nullptr);
    auto* dialog = ValueEditDialog::getCurrent();
    ASSERT_NE (dialog, nullptr) << "the dialog outlives the menu";
    EXPECT_EQ (dialog->getTitleLabel().getText(), "Create New Category");
    EXPECT_EQ (dialog->getEditor().getText(), "");
    dialog->getEditor().setText ("pads", false);
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (table->settings.categoryOrder, std::vector<juce::String> ({ "Pads" })) << "a case variant adds none";
    // The order ignores case, but the file keeps the name as it was typed.
    EXPECT_EQ (table->settings.categoryByFile[fileOf ("a").getFullPathName()], "pads");
    waitForScan();

    const auto reports = settingsReports;
    const auto stored = table->settings.categoryByFile;
    table->promptNewBank ({ fileOf ("a") }, &window, {});
    dialog = ValueEditDialog::getCurrent();
    ASSERT_NE (dialog, nullptr);
    dialog->getEditor().setText ("   ", false);
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (settingsReports, reports + 1) << "a blank name still reports";
    // The scan may already have ended while messages were pumped, so either state is accepted.
    EXPECT_TRUE (table->isScanning() || table->lastScanSucceeded) << "and rescans";
    EXPECT_EQ (table->settings.categoryByFile, stored);
    waitForScan();
}
} // namespace
} // namespace velmora::ui::test

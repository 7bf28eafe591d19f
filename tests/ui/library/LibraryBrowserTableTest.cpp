#include "tests/ui/library/LibraryTableFixture.h"

#include "tests/ui/support/MessagePump.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using Table = LibraryTableFixture;
constexpr auto command = SyntheticMouse::command;
constexpr auto shift = SyntheticMouse::shift;

TEST_F (Table, SearchMatchesNameOrCategoryAndTheCategoryFilters)
{
    setRows ({ userRow ("Warm Pad", "Keys"), userRow ("Bass", "Pads"), userRow ("Pad Type", "", "Padding"),
               userRow ("Lead", "") });
    table->rows[3].displayPath = "/pad/Lead.sfz";

    struct Case
    {
        const char* search;
        const char* category;
        bool uncategorised;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "", "", false, { "Warm Pad", "Bass", "Pad Type", "Lead" } },
        { "pad", "", false, { "Warm Pad", "Bass", "Pad Type" } }, // not by type or path
        { "PAD", "keys", false, { "Warm Pad" } },
        { "", "pads", false, { "Bass" } },
        { "", "Pads", true, { "Pad Type", "Lead" } }, // uncategorised wins over the category
        { "lead", "", true, { "Lead" } },
    };
    for (const auto& c : cases)
    {
        table->searchText = c.search;
        table->categoryFilter = c.category;
        table->uncategorisedOnly = c.uncategorised;
        table->rebuildVisibleRows();
        EXPECT_EQ (visibleNames(), c.expected) << c.search << " / " << c.category;
    }
}

TEST_F (Table, ARebuildDropsHiddenSelectionsAndScrollsASingleOneIntoView)
{
    setUserRows (40);
    table->selectFile (fileOf ("a30"));
    table->setScrollOffset (0);
    table->rebuildVisibleRows();
    EXPECT_EQ (table->getScrollOffset(), 31 * 26 - 350) << "the single selection is scrolled into view";

    table->selectSingleRow (2);
    table->setScrollOffset (0);
    mouse.click (*table, rowCentre (5), shift);
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "a02", "a03", "a04", "a05" }));
    table->searchText = "a0";
    table->rows[4].patchName = "gone";
    table->rebuildVisibleRows();
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "a02", "a03", "a05" }));
}

TEST_F (Table, SelectFileFindsVisibleRowsAndLibraryFilesAFilterHides)
{
    setRows ({ userRow ("a", "Keys"), userRow ("b", "Pads") });
    table->categoryFilter = "Keys";
    table->rebuildVisibleRows();
    const auto outside = temp.writeText ("elsewhere/x.sfz", "");

    struct Case
    {
        const char* what;
        juce::File file;
        bool result;
        juce::StringArray selection;
    };
    const Case cases[] = {
        { "visible row", fileOf ("a"), true, { fileOf ("a").getFullPathName() } },
        { "hidden by the filter", fileOf ("b"), true, { fileOf ("b").getFullPathName() } },
        { "missing library file", fileOf ("c"), false, {} },
        { "outside the library", outside, false, {} },
        { "empty", juce::File(), false, {} },
    };
    for (const auto& c : cases)
    {
        table->selectFile (fileOf ("a"));
        EXPECT_EQ (table->selectFile (c.file), c.result) << c.what;
        if (c.file != juce::File())
        {
            EXPECT_EQ (table->getSelectedFiles(), c.selection) << c.what;
        }
    }
}

TEST_F (Table, EmptyStateMessages)
{
    struct Case
    {
        const char* what;
        bool libraryExists;
        bool withRows;
        const char* search;
        const char* category;
        bool uncategorised;
        const char* error;
        const char* message;
    };
    const Case cases[] = {
        { "no library", false, false, "", "", false, "", "Set the Library Folder in Settings" },
        { "empty folder", true, false, "", "", false, "", "No SFZ files in this folder" },
        { "search", true, false, "x", "", false, "", "No matching instruments" },
        { "category of an empty folder", true, false, "", "Keys", false, "", "No matching instruments" },
        { "filtered out", true, true, "", "Nothing", false, "", "No matching instruments" },
        { "uncategorised, all categorised", true, true, "", "", true, "", "No matching instruments" },
        { "scan error", true, true, "x", "", false, "Could not read library.", "Could not read library." },
    };
    for (const auto& c : cases)
    {
        table->settings.path = c.libraryExists ? user : temp.getFolder().getChildFile ("none");
        setRows (c.withRows ? std::vector{ userRow ("a", "Keys") } : std::vector<LibraryPatchRow>{});
        table->searchText = c.search;
        table->categoryFilter = c.category;
        table->uncategorisedOnly = c.uncategorised;
        table->rebuildVisibleRows();
        ASSERT_TRUE (table->visibleRows.empty()) << c.what;
        if (*c.error != 0)
        {
            // A scan that fails hands its text over.
            table->setScanFunction ([] (const auto&, bool, const auto&) -> std::vector<LibraryPatchRow>
                                    { throw std::runtime_error ("boom"); });
            table->refresh (false);
            for (int i = 0; i < 200 && table->isScanning(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        EXPECT_EQ (table->getEmptyMessage(), c.message) << c.what;
    }
}

/** The load gestures: click and double click per single-click setting and modifier. */
TEST_F (Table, LoadGestures)
{
    setUserRows (5);
    struct Case
    {
        bool singleClickLoad;
        int mods;
        int loadsOnClick;
        int loadsOnDoubleClick; // the whole double click: two presses and the double click
    };
    const Case cases[] = {
        { true, 0, 1, 1 },     { true, shift, 0, 0 },     { true, command, 0, 0 },
        { false, 0, 0, 1 },    { false, shift, 0, 0 },    { false, command, 0, 0 },
    };
    for (const auto& c : cases)
    {
        table->settings.singleClickLoad = c.singleClickLoad;
        table->selectSingleRow (0);
        loaded.clear();
        mouse.click (*table, rowCentre (2), c.mods);
        EXPECT_EQ ((int) loaded.size(), c.loadsOnClick) << c.singleClickLoad << " " << c.mods;

        loaded.clear();
        const auto p = rowCentre (3);
        mouse.click (*table, p, c.mods);
        table->mouseDown (mouse.event (*table, p, c.mods | SyntheticMouse::left, nullptr, 2));
        table->mouseUp (mouse.event (*table, p, c.mods, nullptr, 2));
        table->mouseDoubleClick (mouse.event (*table, p, c.mods, nullptr, 2));
        EXPECT_EQ ((int) loaded.size(), c.loadsOnDoubleClick) << "double, " << c.singleClickLoad << " " << c.mods;
        for (const auto& f : loaded)
            EXPECT_EQ (f, fileOf ("a03"));
    }
}

TEST_F (Table, KeysMoveTheSelectionAndReturnLoads)
{
    setUserRows (3);
    table->settings.singleClickLoad = true;
    EXPECT_TRUE (table->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (selectedNames(), juce::StringArray ("a01")) << "no selection counts as row 0";
    table->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    table->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (selectedNames(), juce::StringArray ("a02")) << "stays on the last row";
    ASSERT_EQ (loaded.size(), 3u);
    EXPECT_EQ (loaded[2], fileOf ("a02")) << "and loads it again";

    table->settings.singleClickLoad = false;
    loaded.clear();
    table->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (selectedNames(), juce::StringArray ("a01"));
    EXPECT_TRUE (loaded.empty()) << "arrows load only with single-click load";
    EXPECT_TRUE (table->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (loaded, std::vector{ fileOf ("a01") });
    EXPECT_FALSE (table->keyPressed (juce::KeyPress ('x')));

    setRows ({});
    EXPECT_FALSE (table->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST_F (Table, HeaderClicksSortAndFlip)
{
    setRows ({ userRow ("b"), userRow ("c"), userRow ("a") });
    const auto layout = table->getLayout();
    const auto nameHeader = layout.headerCell (1).getCentre().toFloat();
    mouse.click (*table, nameHeader);
    EXPECT_EQ (visibleNames(), juce::StringArray ({ "a", "b", "c" }));
    mouse.click (*table, nameHeader);
    EXPECT_EQ (visibleNames(), juce::StringArray ({ "c", "b", "a" }));
    EXPECT_FALSE (table->getSortState().ascending);
    mouse.click (*table, layout.headerCell (0).getCentre().toFloat());
    EXPECT_EQ (visibleNames(), juce::StringArray ({ "b", "c", "a" }));
    EXPECT_TRUE (table->getSortState().ascending);
}

TEST_F (Table, CtrlDragMovesTheSelectedBlockAndStoresTheOrder)
{
    setRows ({ factoryRow ("f0"), userRow ("a"), userRow ("b"), userRow ("c"), userRow ("d") });
    table->setSortState ({ LibraryBrowserModel::sortByPatchName, false });
    EXPECT_EQ (visibleNames(), juce::StringArray ({ "f0", "d", "c", "b", "a" }));
    // Select c and a (rows 2 and 4 on screen), then Ctrl-drag c above d.
    mouse.click (*table, rowCentre (2));
    mouse.press (*table, rowCentre (4), command);
    mouse.release (rowCentre (4));
    EXPECT_EQ (selectedNames(), juce::StringArray ({ "c", "a" })) << "a Ctrl-click without a drag toggles";

    mouse.press (*table, rowCentre (2), command);
    mouse.drag (rowCentre (2).translated (0, -8.0f));
    EXPECT_FALSE (table->getReorder().isDragging()) << "exactly the threshold does not start a drag";
    mouse.drag (rowCentre (1).translated (0, -6.0f));
    EXPECT_TRUE (table->getReorder().isDragging());
    mouse.release (rowCentre (1).translated (0, -6.0f));

    EXPECT_EQ (visibleNames(), juce::StringArray ({ "f0", "c", "a", "d", "b" }));
    EXPECT_EQ (table->getSortState(), (LibraryBrowserModel::SortState{ 1, true }));
    EXPECT_EQ (rowNames(), juce::StringArray ({ "f0", "c", "a", "d", "b" }));
    EXPECT_EQ (table->rows[1].index, 2);
    EXPECT_EQ (settingsReports, 1);
    const std::vector<juce::String> stored{ "/@factory/f0.sfz", "/c.sfz", "/a.sfz", "/d.sfz", "/b.sfz" };
    EXPECT_EQ (table->settings.manualOrder, stored);
    EXPECT_TRUE (table->getReorder().isAnimating()) << "the drop slides";
    EXPECT_EQ (table->getTimerIntervalForTest(), 16);
}

TEST_F (Table, AReorderUnderAFilterLeavesHiddenRowsInTheirSlots)
{
    setRows ({ userRow ("a", "Keys"), userRow ("h", "Pads"), userRow ("b", "Keys"), userRow ("c", "Keys") });
    table->categoryFilter = "Keys";
    table->rebuildVisibleRows();
    mouse.press (*table, rowCentre (2), command);
    mouse.drag (rowCentre (0).translated (0, -10.0f));
    mouse.release (rowCentre (0).translated (0, -10.0f));
    EXPECT_EQ (visibleNames(), juce::StringArray ({ "c", "a", "b" }));
    EXPECT_EQ (rowNames(), juce::StringArray ({ "c", "h", "a", "b" }));
    EXPECT_EQ (table->settings.manualOrder, (std::vector<juce::String>{ "/c.sfz", "/h.sfz", "/a.sfz", "/b.sfz" }));
    EXPECT_EQ (selectedNames(), juce::StringArray ("c")) << "the dragged row became the selection";
}

TEST_F (Table, AFactoryPatchBlocksTheReorder)
{
    setRows ({ factoryRow ("f0"), userRow ("a"), userRow ("b") });
    mouse.click (*table, rowCentre (0));
    mouse.click (*table, rowCentre (1), shift);
    mouse.press (*table, rowCentre (1), command);
    EXPECT_FALSE (table->getReorder().isActive()) << "a factory patch in the selection";
    mouse.release (rowCentre (1));

    mouse.press (*table, rowCentre (0), command);
    EXPECT_FALSE (table->getReorder().isActive()) << "a factory patch pressed";
    mouse.drag (rowCentre (2));
    mouse.release (rowCentre (2));
    EXPECT_EQ (rowNames(), juce::StringArray ({ "f0", "a", "b" }));
    EXPECT_EQ (settingsReports, 0);
}

TEST_F (Table, ImportModePicksOnlyMatchingRowsAndTheBannerOnlyReactsToCancel)
{
    setRows ({ userRow ("tone", "", "Tone"), userRow ("drums", "", "Drums") });
    table->importMode = true;
    table->importKind = 2;
    table->importPrompt = "Select an instrument to import drum notes from";
    table->rebuildVisibleRows();
    table->onImportFile = [this] (const juce::File& f) { imported.push_back (f); };
    int cancels = 0;
    table->onCancelImport = [&cancels] { ++cancels; };

    const auto banner = 37.0f;
    mouse.click (*table, rowCentre (0).translated (0, banner));
    EXPECT_TRUE (imported.empty()) << "a Tone row in a drum import";
    mouse.click (*table, rowCentre (1).translated (0, banner));
    EXPECT_EQ (imported, std::vector{ fileOf ("drums") });
    EXPECT_TRUE (loaded.empty());

    const auto layout = table->getLayout();
    mouse.click (*table, { 100.0f, 20.0f });
    EXPECT_EQ (cancels, 0);
    EXPECT_EQ (imported.size(), 1u);
    mouse.click (*table, layout.cancelButton.getCentre().toFloat());
    EXPECT_EQ (cancels, 1);
}

TEST_F (Table, ScrollbarTrackPressCentresTheThumbAndDragsKeepTheGrab)
{
    setUserRows (100); // content 2600 over a track of 350: thumb 47
    const auto track = table->getScrollbarBounds();
    ASSERT_FALSE (track.isEmpty());
    const auto x = (float) track.getCentreX();
    mouse.press (*table, { x, 250.0f });
    auto thumb = table->getThumbRange();
    EXPECT_EQ (thumb.getLength(), 47);
    EXPECT_NEAR (thumb.getStart() + thumb.getLength() / 2, 250, 1);
    mouse.drag ({ x, 280.0f });
    EXPECT_NEAR (table->getThumbRange().getStart() - thumb.getStart(), 30, 1);
    mouse.release ({ x, 280.0f });

    table->scrollThumbTo (track.getY() - 50);
    EXPECT_EQ (table->getScrollOffset(), 0);
    table->scrollThumbTo (track.getBottom());
    EXPECT_EQ (table->getScrollOffset(), 2600 - 350);
    EXPECT_EQ (table->getThumbRange().getEnd(), track.getBottom());

    table->mouseWheelMove (mouse.event (*table, rowCentre (1)), juce::MouseWheelDetails{ 0.0f, 1.0f, false, false, false });
    EXPECT_EQ (table->getScrollOffset(), 2600 - 350 - 120);
}
TEST_F (Table, ADamagedMetadataFileIsKeptAsideAndTheUserToldOnce)
{
    const auto metadata = user.getChildFile (".velmora-library.xml");
    ASSERT_TRUE (metadata.replaceWithText ("<VelmoraLibrary version=\"6\"><Category name=\"Keys\""));
    std::vector<juce::String> notices;
    table->onNotice = [&notices] (const juce::String& notice) { notices.push_back (notice); };

    for (int scan = 0; scan < 2; ++scan)
    {
        table->refresh (true);
        for (int i = 0; i < 300 && table->isScanning(); ++i)
            pumpMessages (10);
    }

    ASSERT_EQ (notices.size(), 1u) << "told once, not at every scan";
    EXPECT_TRUE (notices[0].contains (metadata.getFullPathName())) << notices[0];
    EXPECT_TRUE (notices[0].contains (".corrupt")) << notices[0];
    EXPECT_EQ (metadata.getSiblingFile (".velmora-library.xml.corrupt").loadFileAsString(),
               "<VelmoraLibrary version=\"6\"><Category name=\"Keys\"");
}
} // namespace
} // namespace velmora::ui::test

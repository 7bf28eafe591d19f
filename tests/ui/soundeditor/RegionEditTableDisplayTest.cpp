/*
 * Checks how a right-click selects rows and opens the context menu, with the region table placed
 * on the real desktop. Setup shows the table and records every removal it reports; the tests then
 * send synthetic clicks and pump messages before they count menu windows. Teardown closes what is
 * still open.
 */
#include "tests/ui/soundeditor/RegionEditTableFixture.h"
#include "tests/ui/support/DesktopMenus.h"
#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"

namespace velmora::ui::test
{
namespace
{
/** The table on the desktop, so that its context menu opens as a real popup. */
struct RegionEditTableDisplay : RegionEditTableFixture
{
    std::vector<std::vector<RegionEditState>> removed;

    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body does not run, but GoogleTest still calls
        // TearDown, which then gets a table that was never put on the desktop.
        if (! hasDisplay())
            GTEST_SKIP() << "no display to open a menu on";
        table.setTopLeftPosition (40, 40);
        table.addToDesktop (0);
        table.setVisible (true);
        table.toFront (true);
        table.onRemoveRegions = [this] (const std::vector<RegionEditState>& r) { removed.push_back (r); };
        // Both ways of removing share one recorder, so an empty list rules out either.
        table.onRemoveRegionsAndDeleteSamples = table.onRemoveRegions;
        pumpMessages (50);
    }

    void TearDown() override
    {
        closeMenusAndLeaveDesktop (table);
    }
};

TEST_F (RegionEditTableDisplay, RightClickSelectsAnUnselectedRowAndARefreshClosesTheMenu)
{
    table.setSingleSelection (1);
    // Drops anything the preparation reported, so that only the right-click counts.
    selected.clear();
    mouse.click (table, cell (RegionEditColumn::tuneTrim, 4), SyntheticMouse::right);
    pumpMessages (100);
    EXPECT_EQ (selected, (std::vector<int> { 104 }));
    EXPECT_EQ (table.getSelectedRows(), (std::vector<int> { 4 }));
    EXPECT_FALSE (table.dragState.isActive()) << "a popup click starts no drag";
    EXPECT_EQ (openMenuWindows(), 1);

    // New rows close the menu; its rows are not the shown ones any more, and nothing is removed.
    table.setRows (makeRows (2));
    pumpMessages (100);
    EXPECT_EQ (openMenuWindows(), 0);
    EXPECT_TRUE (removed.empty());
}

TEST_F (RegionEditTableDisplay, RightClickOnASelectedRowKeepsTheSelection)
{
    table.setSingleSelection (1);
    // The shift-click extends from row 1 to row 3, so row 2 below lies inside the selection.
    mouse.click (table, cell (RegionEditColumn::regionName, 3), SyntheticMouse::shift);
    selected.clear();
    mouse.click (table, cell (RegionEditColumn::path, 2), SyntheticMouse::right);
    pumpMessages (100);
    EXPECT_TRUE (selected.empty());
    EXPECT_EQ (table.getSelectedRows(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (openMenuWindows(), 1);
}
} // namespace
} // namespace velmora::ui::test

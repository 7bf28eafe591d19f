/*
 * Drives the region table with synthetic mouse and key input and checks its rows, selection,
 * scroll offset and the callbacks it fires. The starting table is 800 by 200 with ten rows,
 * regions 100 to 109, and at scale 1 a row is 26 pixels high in a body of 150. Reported selections
 * collect in selected and reported edits in edits, so a test clears them when its setup has
 * already caused reports. Input goes through press, drag and release in that order, and a new
 * setRows may arrive between any of them.
 */
#include "tests/ui/soundeditor/RegionEditTableFixture.h"
#include "tests/ui/support/Snapshot.h"

#include "ui/kit/Theme.h"

#include <cmath>
#include <limits>

namespace velmora::ui::test
{
namespace
{
using C = RegionEditColumn;

juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    // The iterator starts before the first item, so next() has to run before getItem(). Writing
    // the ID beside the text lets one comparison cover wording, order and the result codes.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? juce::String ("---") : it.getItem().text + "=" + juce::String (it.getItem().itemID));
    return texts;
}

using RegionEditTableTest = RegionEditTableFixture;

TEST_F (RegionEditTableTest, WithoutRowsItSaysSoInPlaceOfThem)
{
    table.setRows ({});
    EXPECT_EQ (table.getEmptyText(), "No regions in this context");
    const auto image = snapshot (table, "empty");
    // The middle third of the table, y 66 to 134, which leaves out the header so that its texts
    // cannot be counted.
    const auto below = table.getLocalBounds().withTrimmedTop (table.getHeight() / 3).withTrimmedBottom (table.getHeight() / 3);
    EXPECT_GT (countPixels (image, below, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 20) << "the line is drawn";

    table.setRows (makeRows (2));
    EXPECT_EQ (table.getEmptyText(), "");
}

TEST_F (RegionEditTableTest, OverflowingRowsNarrowTheTableAndShowTheBar)
{
    const auto t = table.getTableBounds();
    // Of the 800 pixels, 780 remain between the paddings, and the bar takes another 10.
    EXPECT_EQ (t, juce::Rectangle<int> (10, 10, 770, 180)) << "narrowed by the padding of 10";
    EXPECT_EQ (table.getMaximumScrollOffset(), 260 - 150);
    const auto& bar = table.getScrollBar();
    EXPECT_TRUE (bar.isVisible());
    // The bar lies beside the body only: it starts under the header at 10 + 30 = 40, and its right
    // edge, 782 + 8 = 790, meets the right padding.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (782, 40, 8, 150));
    EXPECT_EQ (bar.getMaximumRangeLimit(), 260.0);
    EXPECT_EQ (bar.getCurrentRangeSize(), 150.0);

    table.setRows (makeRows (5)); // 130 pixels fit
    EXPECT_EQ (table.getTableBounds(), juce::Rectangle<int> (10, 10, 780, 180));
    EXPECT_EQ (table.getMaximumScrollOffset(), 0);
    EXPECT_FALSE (table.getScrollBar().isVisible());

    table.setRows ({});
    EXPECT_FALSE (table.getScrollBar().isVisible());
    // The key counts as handled even without rows, but there is nothing to select and so nothing
    // is reported.
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (selected.empty());
}

TEST_F (RegionEditTableTest, WheelAndBarScrollWithinTheContent)
{
    const auto wheel = [this] (float deltaY)
    {
        juce::MouseWheelDetails d {};
        d.deltaY = deltaY;
        table.mouseWheelMove (mouse.event (table, { 100.0f, 100.0f }), d);
        return table.scrollOffset;
    };
    // A full wheel unit is 120 pixels and a negative delta scrolls down, so -0.5 moves 60 down.
    EXPECT_EQ (wheel (-0.5f), 60);
    EXPECT_EQ (wheel (0.25f), 30) << "0.25 x 120 pixels up";
    EXPECT_EQ (wheel (1.0f), 0) << "never above the first row";
    // -5 asks for 600 pixels down and stops at 260 - 150 = 110.
    EXPECT_EQ (wheel (-5.0f), 110) << "never past the last row";
    EXPECT_EQ (table.getScrollBar().getCurrentRangeStart(), 110.0);

    // The synchronous notification makes the table follow the bar before the next line reads its
    // offset.
    table.getScrollBar().setCurrentRangeStart (20.0, juce::sendNotificationSync);
    EXPECT_EQ (table.scrollOffset, 20);

    table.setUiScale (2.0f); // rows 52 high in a 160-pixel table: more to scroll
    // The padding doubles to 20 and the header to 60, so the body keeps 200 - 40 - 60 = 100 pixels
    // for ten rows of 52.
    EXPECT_EQ (table.getMaximumScrollOffset(), 520 - 100);
    EXPECT_EQ (wheel (0.25f), 0);
}

TEST_F (RegionEditTableTest, HeaderClicksSortAndKeepTheSelection)
{
    auto rows = makeRows (4);
    rows[0].keyLow = 50; // region 100
    rows[1].keyLow = 40; // 101
    rows[2].keyLow = 45; // 102
    rows[3].keyLow = 40; // 103
    table.setRows (rows);
    table.setSingleSelection (2);
    // Selecting the row above was itself reported; clearing here lets the later check see only
    // what sorting causes.
    selected.clear();

    mouse.click (table, header (C::lowKey));
    EXPECT_EQ (table.sortState, (RegionEditTableSortModel::State { C::lowKey, true }));
    // Regions 101 and 103 tie at key 40 and keep their region order when ascending. The second
    // click turns the whole order round, ties included, which puts 103 before 101.
    EXPECT_EQ (regionOrder(), (std::vector<int> { 101, 103, 102, 100 }));
    mouse.click (table, header (C::lowKey));
    EXPECT_EQ (table.sortState, (RegionEditTableSortModel::State { C::lowKey, false }));
    EXPECT_EQ (regionOrder(), (std::vector<int> { 100, 102, 103, 101 }));
    // The right button sorts as well, and a newly chosen column starts ascending although the
    // previous one was descending.
    mouse.click (table, header (C::highKey), SyntheticMouse::right);
    EXPECT_EQ (table.sortState, (RegionEditTableSortModel::State { C::highKey, true }));
    EXPECT_EQ (regionOrder(), (std::vector<int> { 100, 101, 102, 103 }));

    // The selection is kept by region index, not by row: 102 moved from row 2 to row 1 and back
    // while it stayed selected.
    EXPECT_EQ (table.selectionState.selectedRegionIndices, (std::vector<int> { 102 }));
    EXPECT_TRUE (selected.empty()) << "sorting reports nothing";
    EXPECT_TRUE (edits.empty());

    // A refresh keeps the sort.
    table.setRows (rows);
    EXPECT_EQ (regionOrder(), (std::vector<int> { 100, 101, 102, 103 }));
}

TEST_F (RegionEditTableTest, DraggingSelectedRowsReportsThemOnceOnRelease)
{
    table.setSingleSelection (1);
    mouse.click (table, cell (C::regionName, 3), SyntheticMouse::command);
    mouse.click (table, cell (C::regionName, 4), SyntheticMouse::command);
    auto start = table.rows;
    start[3].tuneCents = -5.0;
    start[4].tuneCents = 1195.0;
    // The new values go in before the press, because a refresh during a drag would cancel it. The
    // selection of rows 1, 3 and 4 survives the refresh.
    table.setRows (start);

    const auto from = cell (C::tuneTrim, 3);
    mouse.press (table, from);
    mouse.drag (from.translated (0, -20));
    // Upward movement raises the value, here by one cent for 4 pixels: 20 pixels give 5.
    EXPECT_DOUBLE_EQ (table.rows[1].tuneCents, 5.0) << "the rows follow the drag";
    EXPECT_TRUE (edits.empty()) << "nothing reported while dragging";
    // Movement is measured from the press, not from the last step, so 40 pixels up give 10 in
    // total and not 15.
    mouse.drag (from.translated (0, -40));
    mouse.release (from.translated (0, -40));

    ASSERT_EQ (edits.size(), 1u);
    ASSERT_EQ (edits[0].size(), 3u);
    EXPECT_EQ (edits[0][0].regionIndex, 101);
    EXPECT_DOUBLE_EQ (edits[0][0].tuneCents, 10.0);
    // Each row moves from its own start value: -5 + 10 = 5, and 1195 + 10 = 1205 is cut to 1200.
    EXPECT_DOUBLE_EQ (edits[0][1].tuneCents, 5.0);
    EXPECT_DOUBLE_EQ (edits[0][2].tuneCents, 1200.0) << "capped";
    EXPECT_FALSE (table.dragState.isActive());
}

TEST_F (RegionEditTableTest, OnlyChangedRowsAreReported)
{
    std::vector<RegionEditState> perRow;
    // With the batch callback cleared, edits arrive through onRegionEdited, one call for each
    // changed row.
    table.onRegionsEdited = nullptr;
    table.onRegionEdited = [&perRow] (const RegionEditState& r) { perRow.push_back (r); };

    // A plain click on a value cell edits nothing.
    mouse.click (table, cell (C::volumeTrim, 2));
    EXPECT_TRUE (perRow.empty());
    // Nor does a drag that comes back to where it started.
    mouse.press (table, cell (C::volumeTrim, 2));
    mouse.drag (cell (C::volumeTrim, 2).translated (0, -30));
    // Going back to the press position restores the start value, and the release then finds no
    // difference to report.
    mouse.drag (cell (C::volumeTrim, 2));
    mouse.release (cell (C::volumeTrim, 2));
    EXPECT_TRUE (perRow.empty());

    // Of two dragged rows only the one that moved is reported; the other is at its bound already.
    auto rows = table.rows;
    // 127 is the top of the key range, so dragging upwards cannot change this row.
    rows[3].keyHigh = 127;
    table.setRows (rows);
    mouse.click (table, cell (C::regionName, 3), SyntheticMouse::command); // rows 2 and 3
    mouse.press (table, cell (C::highKey, 2));
    mouse.drag (cell (C::highKey, 2).translated (0, -12));
    mouse.release (cell (C::highKey, 2).translated (0, -12));
    ASSERT_EQ (perRow.size(), 1u);
    EXPECT_EQ (perRow[0].regionIndex, 102);
    EXPECT_EQ (perRow[0].keyHigh, 52);
}

TEST_F (RegionEditTableTest, DoubleClickResetsTheSelectedRowsWithOneReport)
{
    table.setSingleSelection (5);
    // This plain click on an unselected row moves the selection from row 5 to row 0, so only
    // region 100 is reset below.
    mouse.click (table, cell (C::highKey, 0));
    mouse.doubleClick (table, cell (C::highKey, 0));
    ASSERT_EQ (edits.size(), 1u) << "the two clicks around the double-click report nothing";
    ASSERT_EQ (edits[0].size(), 1u);
    EXPECT_EQ (edits[0][0].keyHigh, 36) << "back to the row's low key";
    EXPECT_EQ (table.rows[0].keyHigh, 36);

    // On a selected row every selected row resets; a row at its reset value is not reported.
    mouse.click (table, cell (C::regionName, 1), SyntheticMouse::shift); // rows 0 and 1
    // Row 0 is already at 36 from the first reset, so the next report holds only region 101, which
    // goes to its low key 37.
    edits.clear();
    mouse.doubleClick (table, cell (C::highKey, 1));
    ASSERT_EQ (edits.size(), 1u);
    ASSERT_EQ (edits[0].size(), 1u);
    EXPECT_EQ (edits[0][0].regionIndex, 101);
    EXPECT_EQ (edits[0][0].keyHigh, 37);

    // Name cells and the header reset nothing.
    edits.clear();
    mouse.doubleClick (table, cell (C::regionName, 1));
    mouse.doubleClick (table, header (C::highKey));
    EXPECT_TRUE (edits.empty());
}

TEST_F (RegionEditTableTest, ShiftClickOnAValueCellExtendsTheSelectionAndDragsIt)
{
    table.setSingleSelection (1);
    const auto from = cell (C::lowVelocity, 3);
    mouse.press (table, from, SyntheticMouse::shift);
    // The selection grows at the press, from the anchor in row 1 to row 3, so the drag that
    // follows already carries all three rows.
    EXPECT_EQ (table.getSelectedRows(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (table.dragState.rowIndices, (std::vector<int> { 1, 2, 3 }));
    mouse.drag (from.translated (0, -12));
    mouse.release (from.translated (0, -12));
    ASSERT_EQ (edits.size(), 1u);
    EXPECT_EQ (edits[0].size(), 3u);

    // On a selected row a modifier does not change the selection: it only drags.
    mouse.press (table, cell (C::lowVelocity, 2), SyntheticMouse::command);
    EXPECT_EQ (table.getSelectedRows(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (table.dragState.rowIndices, (std::vector<int> { 1, 2, 3 }));
    mouse.release (cell (C::lowVelocity, 2));
}

TEST_F (RegionEditTableTest, RefreshingTheRowsCancelsADrag)
{
    table.setSingleSelection (2);
    const auto from = cell (C::offset, 2);
    mouse.press (table, from);
    mouse.drag (from.translated (0, -12));
    ASSERT_EQ (table.rows[2].offset, 200);

    // Another instrument's rows arrive mid-drag: the drag's row indices no longer mean its regions.
    auto other = makeRows (3);
    for (auto& r : other)
        r.regionIndex += 50;
    table.setRows (other);
    // Row 2 now holds region 152. A drag still alive would write the old region's offset into it,
    // and the release would report an edit the user never made there.
    EXPECT_FALSE (table.dragState.isActive());
    mouse.drag (from.translated (0, -60));
    mouse.release (from.translated (0, -60));
    // The value of 200 reached before the refresh is dropped as well, not reported late.
    EXPECT_TRUE (edits.empty());
    EXPECT_EQ (table.rows, other);
}

TEST_F (RegionEditTableTest, RowsEnterWithFiniteTrimsAndFireNothing)
{
    auto rows = makeRows (3);
    // NaN compares false with every number, which would leave the sort by volume without a valid
    // order. Non-finite trims therefore become 0 on entry.
    rows[1].volumeDb = std::numeric_limits<double>::quiet_NaN();
    rows[2].pan = std::numeric_limits<double>::infinity();
    table.sortState = { C::volumeTrim, true };
    table.setSingleSelection (0);
    selected.clear();
    table.setRows (rows);
    EXPECT_EQ (table.rows[1].volumeDb, 0.0);
    EXPECT_EQ (table.rows[2].pan, 0.0);
    EXPECT_EQ (regionOrder(), (std::vector<int> { 100, 101, 102 }));
    EXPECT_EQ (table.selectionState.selectedRegionIndices, (std::vector<int> { 100 }));
    EXPECT_TRUE (selected.empty());
}

TEST_F (RegionEditTableTest, ArrowKeysAndCommandAMoveTheSelection)
{
    const auto key = [this] (int code, int mods = 0) { return table.keyPressed (juce::KeyPress (code, juce::ModifierKeys (mods), 0)); };
    EXPECT_TRUE (key (juce::KeyPress::upKey));
    EXPECT_EQ (selected, (std::vector<int> { 109 })) << "no selection: up goes to the last row";
    // Row 109 is shown by scrolling to the end: 10 * 26 - 150 = 110.
    EXPECT_EQ (table.scrollOffset, 110);
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_EQ (selected.back(), 109) << "clamped at the last row";
    table.setSingleSelection (3);
    key (juce::KeyPress::upKey);
    EXPECT_EQ (selected.back(), 102);
    // Row 2 begins at 2 * 26 = 52, so it now sits right under the header.
    EXPECT_EQ (table.scrollOffset, 52) << "scrolled up to show row 2";

    selected.clear();
    EXPECT_TRUE (key ('a', juce::ModifierKeys::commandModifier));
    // All ten rows are selected, but the report names just one region, that of the anchor in row
    // 0.
    EXPECT_EQ (selected, (std::vector<int> { 100 }));
    EXPECT_EQ (table.getSelectedRows().size(), 10u);
    EXPECT_EQ (table.selectionState.anchorRow, 0);
    // Without the modifier the key is not consumed, so it stays available to other components.
    EXPECT_FALSE (key ('a'));
    EXPECT_FALSE (key ('x', juce::ModifierKeys::commandModifier));
}

TEST_F (RegionEditTableTest, SelectingARegionByIndexScrollsItIntoView)
{
    table.selectRegionByIndex (108);
    EXPECT_EQ (selected, (std::vector<int> { 108 }));
    // Region 108 is row 8, whose lower edge is at 234. The table scrolls only until that edge
    // meets the bottom of the body, 234 - 150 = 84.
    EXPECT_EQ (table.scrollOffset, 9 * 26 - 150);
    // No row has region 42, so nothing is reported and the count stays at one.
    table.selectRegionByIndex (42);
    EXPECT_EQ (selected.size(), 1u);
}

TEST_F (RegionEditTableTest, ContextMenuTextsFollowTheRowCountAndMissingSamples)
{
    auto rows = makeRows (3);
    const auto one = std::vector<RegionEditState> { rows[0] };
    EXPECT_EQ (menuTexts (table.createContextMenu (one)),
               juce::StringArray ("Remove Region=1", "Remove and Delete Sample=2"));
    rows[1].sampleMissing = true;
    // One missing sample among the rows is enough to bring up Locate. The item IDs stay the same
    // although the positions shift, so handling a result does not depend on the layout.
    EXPECT_EQ (menuTexts (table.createContextMenu (rows)),
               juce::StringArray ("Locate=3", "---", "Remove Regions=1", "Remove and Delete Samples=2"));
    EXPECT_EQ (table.createContextMenu ({}).getNumItems(), 0);

    int destructive = 0;
    const auto plural = table.createContextMenu (rows);
    for (juce::PopupMenu::MenuItemIterator it (plural); it.next();)
    {
        if (it.getItem().itemID == RegionEditTable::removeAndDeleteSamplesItem)
        {
            EXPECT_EQ (it.getItem().colour, brevont::ui::Theme::destructiveText);
            ++destructive;
        }
    }
    // Without this count the test would also pass if the loop never met the item.
    EXPECT_EQ (destructive, 1);
}

TEST_F (RegionEditTableTest, MenuActionsRunOnlyForTheRowsStillShown)
{
    std::vector<std::vector<RegionEditState>> removed, deleted;
    int locates = 0;
    table.onRemoveRegions = [&removed] (const std::vector<RegionEditState>& r) { removed.push_back (r); };
    table.onRemoveRegionsAndDeleteSamples = [&deleted] (const std::vector<RegionEditState>& r) { deleted.push_back (r); };
    table.onLocateMissingSamples = [&locates] { ++locates; };

    // These are copies of the rows as they were when the menu opened, to be compared with the
    // table once a choice comes back.
    const auto menuRows = std::vector<RegionEditState> { table.rows[2], table.rows[5] };
    table.handleMenuResult (RegionEditTable::removeAndDeleteSamplesItem, menuRows);
    table.handleMenuResult (RegionEditTable::removeRegionsItem, menuRows);
    table.handleMenuResult (RegionEditTable::locateItem, menuRows);
    // 0 is what a JUCE menu returns when it is dismissed without a choice, so no callback may run.
    table.handleMenuResult (0, menuRows);
    ASSERT_EQ (deleted.size(), 1u);
    EXPECT_EQ (deleted[0], menuRows);
    EXPECT_EQ (removed.size(), 1u);
    EXPECT_EQ (locates, 1);

    // The rows changed under the menu: region 105 now plays another sample, so nothing is deleted.
    auto rows = table.rows;
    rows[5].samplePath = "/lib/other/kick.wav";
    table.setRows (rows);
    // Region 102 still matches its copy, yet one changed row stops the whole request.
    table.handleMenuResult (RegionEditTable::removeAndDeleteSamplesItem, menuRows);
    table.setRows (makeRows (2)); // or the regions are gone
    table.handleMenuResult (RegionEditTable::removeRegionsItem, menuRows);
    EXPECT_EQ (deleted.size(), 1u);
    EXPECT_EQ (removed.size(), 1u);
}

TEST_F (RegionEditTableTest, CursorsShowWhatAPressWouldDo)
{
    const auto cursorAt = [this] (juce::Point<float> p)
    {
        // The cursor is chosen as the mouse moves, so a move has to be sent before it is read.
        table.mouseMove (mouse.event (table, p));
        return table.getMouseCursor();
    };
    EXPECT_EQ (cursorAt (header (C::offset)), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // x = 5 lies in the left padding, outside the header and the rows.
    EXPECT_EQ (cursorAt ({ 5.0f, 20.0f }), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (cursorAt (cell (C::offset, 1)), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_EQ (cursorAt (cell (C::path, 1)), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}
} // namespace
} // namespace velmora::ui::test

/*
 * Tests how clicks, ids and names change the panel's selection and what it then reports. The
 * selection model holds row indices, a current row and an anchor for shift ranges, while reports
 * carry group ids. Tests compare the model as text through stateText and count the reports the
 * fixture records, clearing them first where the setup has already caused some.
 */
#include "tests/ui/groups/GroupsPanelFixture.h"

namespace velmora::ui::test
{
namespace
{
using GroupsPanelSelection = GroupsPanelFixture;

// Gives for example "{1,4,5} current 1 anchor 1", with -1 for no row. Indices are listed in stored
// order, so a comparison also checks their order.
std::string stateText (const GroupSelectionModel::State& s)
{
    juce::StringArray list;
    for (auto i : s.selectedIndices)
        list.add (juce::String (i));
    return ("{" + list.joinIntoString (",") + "} current " + juce::String (s.focusedIndex) + " anchor "
            + juce::String (s.anchorIndex))
        .toStdString();
}

TEST_F (GroupsPanelSelection, ClicksFollowShiftRangesAndCommandToggles)
{
    // Ids are one more than the indices, so the two cannot be mixed up unnoticed.
    for (int i = 0; i < 6; ++i)
        addGroupRow ("G" + juce::String (i), i + 1);

    // Each step starts from the state the previous one left.
    struct Step
    {
        const char* what;
        int index;
        int mods;
        const char* expected;
    };
    // A shift-click replaces the selection with the range from the anchor and leaves the anchor
    // alone: from 4, row 1 gives {1,2,3,4}, then row 5 gives {4,5}. A command-click moves the
    // anchor to its row even when it deselects that row, which is why the later command+shift
    // range starts at the unselected 1. Ten of the twelve steps hit a row.
    const Step steps[] = {
        { "plain click", 4, leftClick, "{4} current 4 anchor 4" },
        { "shift-click above the anchor", 1, shiftClick, "{1,2,3,4} current 1 anchor 4" },
        { "shift-click below the anchor", 5, shiftClick, "{4,5} current 5 anchor 4" },
        { "command adds", 1, commandClick, "{1,4,5} current 1 anchor 1" },
        { "command removes, the last selected becomes current", 1, commandClick, "{4,5} current 5 anchor 1" },
        { "plain click resets", 3, leftClick, "{3} current 3 anchor 3" },
        { "command on the only selected row keeps it", 3, commandClick, "{3} current 3 anchor 3" },
        { "command adds 1", 1, commandClick, "{1,3} current 1 anchor 1" },
        { "command removes 1 of {1,3}", 1, commandClick, "{3} current 3 anchor 1" },
        { "command+shift extends from the anchor", 5, commandShiftClick, "{1,2,3,4,5} current 5 anchor 1" },
        { "an index past the rows does nothing", 6, leftClick, "{1,2,3,4,5} current 5 anchor 1" },
        { "a row no longer listed does nothing", -1, leftClick, "{1,2,3,4,5} current 5 anchor 1" },
    };
    for (const auto& s : steps)
    {
        click (s.index, s.mods);
        EXPECT_EQ (stateText (panel.getSelection()), s.expected) << s.what;
        // The flag on each row must agree with the model, for unselected rows too.
        for (int i = 0; i < 6; ++i)
        {
            const auto& list = panel.getSelection().selectedIndices;
            EXPECT_EQ (row (i).selected, std::find (list.begin(), list.end(), i) != list.end()) << s.what;
        }
    }
    EXPECT_EQ (reports.size(), 10u); // every valid click reports, also when nothing changed
}

TEST_F (GroupsPanelSelection, ShiftWithoutAnAnchorIsAPlainOrCommandClick)
{
    for (int i = 0; i < 4; ++i)
        addGroupRow ("G" + juce::String (i), i + 1);
    // A new panel has no anchor yet, so this works as a plain click and sets one.
    click (2, shiftClick);
    EXPECT_EQ (stateText (panel.getSelection()), "{2} current 2 anchor 2");

    GroupsPanel other;
    for (int i = 0; i < 4; ++i)
        other.addGroup (false, {}, true, 0, 0, false, RoundRobinKind::none, 0, false, 0);
    // Row 1 is selected but there is no anchor. With an anchor at 1 the next click would also take
    // in row 2; instead it only adds row 3.
    other.applySelectionState ({ 1, -1, { 1 } });
    other.selectGroupFromMouseEvent (3, groupsMouseEvent (other, commandShiftClick));
    EXPECT_EQ (stateText (other.getSelection()), "{1,3} current 3 anchor 3");
}

TEST_F (GroupsPanelSelection, SelectingByIdsAndByName)
{
    addGroupRow ("Kick", 1);
    addGroupRow ("Snare", 2);
    addGroupRow ("Hat", 3);
    panel.selectGroup (1);
    reports.clear();

    // The unknown id 99 is skipped and the rest is put in row order, so the report lists {1,3}.
    // Its main id is 3, from the current row.
    panel.selectGroupsByIds ({ 3, 99, 1 }, 3);
    EXPECT_EQ (stateText (panel.getSelection()), "{0,2} current 2 anchor 2");
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0], (SelectionReport { 3, true, { 1, 3 } }));

    reports.clear();
    panel.selectGroupsByIds ({ 3 }, 42); // no row 42: nothing changes, nothing fires
    EXPECT_EQ (stateText (panel.getSelection()), "{0,2} current 2 anchor 2");
    // None of the listed ids exists, but the anchor id does, so its row is selected and the one
    // report comes from this call.
    panel.selectGroupsByIds ({ 99 }, 1); // the anchor's row alone
    EXPECT_EQ (stateText (panel.getSelection()), "{0} current 0 anchor 0");
    EXPECT_EQ (reports.size(), 1u);

    reports.clear();
    // The name is matched without outer spaces and regardless of case. Blank or unknown names
    // return false and leave selection and reports alone.
    EXPECT_TRUE (panel.selectGroupByName ("  snare "));
    EXPECT_EQ (stateText (panel.getSelection()), "{1} current 1 anchor 1");
    EXPECT_FALSE (panel.selectGroupByName ("   "));
    EXPECT_FALSE (panel.selectGroupByName ("Tom"));
    EXPECT_EQ (stateText (panel.getSelection()), "{1} current 1 anchor 1");
    EXPECT_EQ (reports.size(), 1u);

    reports.clear();
    panel.selectGroup (1); // the same single row again still reports
    // Index 7 is out of range and is ignored, so only the call before it reports.
    panel.selectGroup (7);
    EXPECT_EQ (reports.size(), 1u);
}

TEST_F (GroupsPanelSelection, ALaneStandsForItsGroupInReportsAndIds)
{
    addGroupRow ("Kick", 7, false);
    // The lane gets an automatic id of its own, 8, the next after 7.
    const auto lane7 = addLaneRow ("RR1", 7);
    addGroupRow ("Snare", 9);
    addLaneRow ("RR1", 9);
    addLaneRow ("Orphan", 0); // a lane row without a parent reports itself
    row (1).enabled = true;   // the lane's own switch differs from its group's

    // The report has the parent's id 7 and the parent's switched-off state, not the lane's.
    panel.selectGroup (1);
    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (reports.back(), (SelectionReport { 7, false, { 7 } }));

    // Row 3 is Snare's lane, so it contributes 9.
    panel.selectGroupIndices ({ 0, 3 }, 0);
    EXPECT_EQ (reports.back(), (SelectionReport { 7, false, { 7, 9 } }));

    panel.selectGroup (4);
    EXPECT_EQ (reports.back().id, row (4).editGroupId);
    EXPECT_TRUE (reports.back().enabled);

    // Five rows give three ids, because each lane with a parent merges into its group.
    EXPECT_EQ (panel.getEditGroupIdsInDisplayOrder(), (std::vector<int> { 7, 9, row (4).editGroupId }));
    EXPECT_EQ (panel.getAllEditGroupIds(), (std::vector<int> { 7, 9, row (4).editGroupId }));
    // Look-ups by id use the rows' own ids: the lane's id selects the lane.
    panel.selectGroupsByIds ({ lane7 }, lane7);
    EXPECT_EQ (stateText (panel.getSelection()), "{1} current 1 anchor 1");
}
} // namespace
} // namespace velmora::ui::test

/*
 * Tests the panel's list of rows: adding and replacing them, layout, scale, renaming and switching
 * groups on or off. Rows get ids from a rising counter that explicit ids can push ahead, and lanes
 * are placed behind their parent group. Selection reports recorded by the fixture show which
 * changes reach the current row, and callbacks set in the tests record the rest.
 */
#include "tests/ui/groups/GroupsPanelFixture.h"

namespace velmora::ui::test
{
namespace
{
using GroupsPanelList = GroupsPanelFixture;

TEST_F (GroupsPanelList, AddGroupHandsOutIdsAndPlacesLanesAfterTheirGroup)
{
    std::vector<std::pair<int, int>> added;
    // The second value is the parent's id for a lane and 0 for a group row.
    panel.onGroupAdded = [&] (int id, int source) { added.emplace_back (id, source); };
    struct Case
    {
        const char* what;
        int explicitId;
        int parent; // 0: a group row
        bool notify;
        int id;
        int index;
        int next;
    };
    // The cases build on each other in one panel. An explicit id moves the counter only when it is
    // not below it: 7 makes the next id 8, while 3 leaves it at 11. The index is the place at the
    // time of adding: the first lane of group 1 goes in at 1 and pushes group 7 from 1 to 2.
    const Case cases[] = {
        { "automatic", 0, 0, true, 1, 0, 2 },
        { "explicit 7", 7, 0, false, 7, 1, 8 },
        { "automatic after 7", 0, 0, true, 8, 2, 9 },
        { "lane of 1", 0, 1, false, 9, 1, 10 },
        { "second lane of 1 after the first", 0, 1, true, 10, 2, 11 },
        { "explicit id below the next", 3, 0, false, 3, 5, 11 },
        { "lane of a missing group goes last", 0, 99, false, 11, 6, 12 },
        { "negative id is automatic", -4, 0, false, 12, 7, 13 },
    };
    for (const auto& c : cases)
    {
        const auto id = panel.addGroup (false, {}, true, c.parent, c.parent != 0 ? 1 : 0, c.parent != 0,
                                        c.parent != 0 ? RoundRobinKind::sequential : RoundRobinKind::none, 1, c.notify,
                                        c.explicitId);
        EXPECT_EQ (id, c.id) << c.what;
        EXPECT_EQ (panel.findRowIndex (id), c.index) << c.what;
        EXPECT_EQ (panel.getNextEditGroupId(), c.next) << c.what;
        // An empty name is replaced by "Group " and the id, for lanes as well.
        EXPECT_EQ (row (panel.findRowIndex (id)).groupName, "Group " + juce::String (id)) << c.what;
    }
    // Only the three cases with notify set are announced.
    EXPECT_EQ (added, (std::vector<std::pair<int, int>> { { 1, 0 }, { 8, 0 }, { 10, 1 } }));
    EXPECT_EQ (row (1).parentEditGroupId, 1);
    // No row was added as selected, so the selection has not changed.
    EXPECT_TRUE (reports.empty());

    // On a new panel an explicit first id also moves the counter, so the next automatic id is 8
    // rather than 1.
    GroupsPanel fresh;
    EXPECT_EQ (fresh.addGroup (false, "Kick", true, 0, 0, false, RoundRobinKind::none, 0, false, 7), 7);
    EXPECT_EQ (fresh.getNextEditGroupId(), 8);
    EXPECT_EQ (fresh.addGroup (false, "Snare", true, 0, 0, false, RoundRobinKind::none, 0, false, 0), 8);
}

TEST_F (GroupsPanelList, AddGroupClampsTheLevelAndSelectsWhenAsked)
{
    // Level 9 is limited to 4, and -2 below to 0. The first argument selects the new row, which
    // causes the single report.
    const auto id = panel.addGroup (true, "Kick", false, 0, 9, false, RoundRobinKind::none, 0, false, 0);
    EXPECT_EQ (row (0).indentLevel, 4);
    EXPECT_FALSE (row (0).enabled);
    EXPECT_FALSE (row (0).getEnableSwitch().getToggleState());
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0], (SelectionReport { id, false, { id } }));
    panel.addGroup (false, "Snare", true, 0, -2, false, RoundRobinKind::none, 0, false, 0);
    EXPECT_EQ (row (1).indentLevel, 0);
}

TEST_F (GroupsPanelList, SetGroupsFromNamesTrimsSkipsBlanksAndSelectsTheFirst)
{
    addGroupRow ("Old", 40);
    reports.clear();
    // Replacing the rows restarts the ids at 1 despite the old id 40. The blank name is skipped
    // without using up an id, so Snare gets 2.
    panel.setGroupsFromNames ({ "  Kick ", "   ", "Snare" });
    EXPECT_EQ (rowsText(), "Kick*|Snare");
    EXPECT_EQ (row (0).editGroupId, 1);
    EXPECT_EQ (row (1).editGroupId, 2);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0], (SelectionReport { 1, true, { 1 } }));

    // With only blank names no row is left: the selection is emptied and the content shrinks to
    // the viewport's height.
    panel.setGroupsFromNames ({ " ", "" });
    EXPECT_EQ (rowCount(), 0);
    EXPECT_TRUE (panel.getSelection().selectedIndices.empty());
    EXPECT_EQ (panel.getContent().getHeight(), panel.getViewport().getHeight());
}

TEST_F (GroupsPanelList, LayoutStacksRowsAndNarrowsThemByTheScrollbar)
{
    panel.setSize (260, 900); // the viewport is taller than ten rows
    for (int i = 0; i < 10; ++i)
        addGroupRow ("G" + juce::String (i));
    const auto viewportWidth = panel.getViewport().getWidth();
    EXPECT_EQ (panel.getContent().getHeight(), panel.getViewport().getHeight());
    // Ten rows need 11 gaps of 4 and 10 heights of 48, which is 524, so no scrollbar is needed at
    // this size.
    EXPECT_GE (panel.getViewport().getHeight(), 524);
    // The row starts 1 px inside the 4 px margin and ends 4 px before the viewport's right edge.
    EXPECT_EQ (row (0).getBounds(), juce::Rectangle<int> (4 + 1, 4, viewportWidth - 8 - 1, 48));
    EXPECT_EQ (row (9).getY(), 4 + 9 * 52);

    panel.setSize (260, 300); // now lower than the content
    EXPECT_EQ (panel.getContent().getHeight(), 11 * 4 + 10 * 48);
    // The panel's width is unchanged, so the width stored earlier still holds and the row loses
    // just the scrollbar's thickness.
    EXPECT_EQ (row (0).getWidth(), viewportWidth - panel.getViewport().getScrollBarThickness() - 8 - 1);

    addLaneRow ("lane", 1);
    // One level of indent is 18 px.
    EXPECT_EQ (row (1).getX(), 4 + 18);
}

TEST_F (GroupsPanelList, ScaleIsLimitedAndReachesRowsAndScrollbar)
{
    addGroupRow ("Kick");
    struct Case
    {
        float asked, used;
        int scrollbar, rowHeight;
    };
    // The scale is limited to 0.5..2 and rows are 48 px times the scale used. The scrollbar fits
    // 10 px times the scale at the larger two, with 12.5 rounded to 13, but is still 8 px at 0.5.
    for (const auto& c : { Case { 0.3f, 0.5f, 8, 24 }, Case { 3.0f, 2.0f, 20, 96 }, Case { 1.25f, 1.25f, 13, 60 } })
    {
        panel.setUiScale (c.asked);
        EXPECT_FLOAT_EQ (panel.getUiScale(), c.used) << c.asked;
        EXPECT_FLOAT_EQ (row (0).uiScale, c.used) << c.asked;
        EXPECT_EQ (panel.getViewport().getScrollBarThickness(), c.scrollbar) << c.asked;
        EXPECT_EQ (row (0).getHeight(), c.rowHeight) << c.asked;
    }
}

TEST_F (GroupsPanelList, OnlyGroupRowsAskBeforeARenameAndAVetoKeepsTheOldName)
{
    addGroupRow ("Kick", 1);
    addLaneRow ("RR1", 1);
    panel.selectGroup (0);
    reports.clear();
    juce::StringArray asked;
    bool accept = false;
    // The return value decides whether the new name is kept; it reads accept at the time of each
    // call.
    panel.onGroupRenamed = [&] (int id, const juce::String& oldName, const juce::String& newName)
    {
        asked.add (juce::String (id) + ":" + oldName + ">" + newName);
        return accept;
    };
    // Sent synchronously, so the callback has run and a refused name is already undone when the
    // checks follow.
    row (0).getNameLabel().setText ("Boom", juce::sendNotificationSync);
    // A lane takes its new name without the callback, so asked holds one entry.
    row (1).getNameLabel().setText ("Lane A", juce::sendNotificationSync);
    EXPECT_EQ (rowsText(), "Kick*|  Lane A");
    EXPECT_EQ (asked.joinIntoString (","), "1:Kick>Boom");
    EXPECT_TRUE (reports.empty());

    accept = true;
    row (0).getNameLabel().setText ("Boom", juce::sendNotificationSync);
    EXPECT_EQ (row (0).groupName, "Boom");
    EXPECT_EQ (reports.size(), 1u); // the current row's name changed
}

TEST_F (GroupsPanelList, SwitchingAGroupOffTakesItsLanesAlongAndReportsOnce)
{
    addGroupRow ("Kick", 7);
    addLaneRow ("RR1", 7, 1);
    addLaneRow ("RR2", 7, 2);
    addGroupRow ("Snare", 8);
    panel.selectGroup (1);
    reports.clear();
    std::vector<std::pair<int, bool>> switched;
    panel.onGroupEnabledChanged = [&] (int id, bool on) { switched.emplace_back (id, on); };

    // JUCE delivers triggerClick through the message queue, so the loop has to run before the
    // result can be checked.
    row (0).getEnableSwitch().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (rowsText(), "Kick-|  RR1*-|  RR2-|Snare");
    // The lanes follow their group without a callback of their own.
    EXPECT_EQ (switched, (std::vector<std::pair<int, bool>> { { 7, false } }));
    EXPECT_TRUE (reports.empty()); // the current row is a lane, not the toggled group

    // With the group itself current, the same switch now causes one report.
    panel.selectGroup (0);
    reports.clear();
    row (0).getEnableSwitch().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0], (SelectionReport { 7, true, { 7 } }));

    // Changes only the lanes: Kick stays on, and the count remains 2 from the two clicks above.
    panel.updateChildGroupEnabledStates (7, false);
    EXPECT_EQ (rowsText(), "Kick*|  RR1-|  RR2-|Snare");
    EXPECT_EQ (switched.size(), 2u);
}
} // namespace
} // namespace velmora::ui::test

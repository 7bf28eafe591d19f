/*
 * Checks that right-clicks on the groups panel open its menus as real popup windows. SetUp puts
 * the panel on the desktop with three rows, the first selected, and empties the reports. Each test
 * then sends mouse events and runs the message loop before it counts menu windows, so that pending
 * messages are handled first.
 */
#include "tests/ui/groups/GroupsPanelFixture.h"
#include "tests/ui/support/DesktopMenus.h"
#include "tests/ui/support/Snapshot.h"

namespace velmora::ui::test
{
namespace
{
/** The panel on the desktop, so that its menus open as real popups. */
struct GroupsPanelDisplay : GroupsPanelFixture
{
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display to open a menu on";
        panel.setBounds (40, 40, 260, 400);
        panel.addToDesktop (0);
        panel.setVisible (true);
        panel.toFront (true);
        for (auto name : { "Kick", "Snare", "Hat" })
            addGroupRow (name);
        panel.selectGroup (0);
        reports.clear();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // GoogleTest calls this even when SetUp has skipped, so it also runs for a panel that never
    // reached the desktop.
    void TearDown() override
    {
        closeMenusAndLeaveDesktop (panel);
    }
};

TEST_F (GroupsPanelDisplay, RightClickOnAnUnselectedRowSelectsItAloneThenOpensItsMenu)
{
    row (2).mouseDown (groupsMouseEvent (row (2), rightClick, { 20.0f, 20.0f }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_EQ (reports.size(), 1u);
    // Automatic ids count up from 1, so Hat, the third row added, has id 3.
    EXPECT_EQ (reports[0].ids, (std::vector<int> { 3 }));
    EXPECT_EQ (rowsText(), "Kick|Snare|Hat*");
    EXPECT_GE (openMenuWindows(), 1);

    // A rebuild closes the menu: its items could not act on the new rows anyway.
    panel.setGroupsFromNames ({ "A", "B" });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (openMenuWindows(), 0);
}

TEST_F (GroupsPanelDisplay, OnlyARightClickOnEmptySpaceOpensTheEmptyAreaMenu)
{
    // Three rows end at about 4 + 3 * 52 = 160 px, while the content is at least as high as the
    // viewport, so 5 px above its bottom is clear of them.
    const auto below = juce::Point<float> (30.0f, (float) panel.getContent().getHeight() - 5.0f);
    panel.mouseDown (groupsMouseEvent (panel.getContent(), leftClick, below));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (openMenuWindows(), 0);

    panel.mouseDown (groupsMouseEvent (panel.getContent(), rightClick, below));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_GE (openMenuWindows(), 1);
    EXPECT_TRUE (reports.empty());
}
} // namespace
} // namespace velmora::ui::test

/*
 * Plays out reordering tone groups in the panel by a drag with the command modifier held. A test
 * builds rows, presses one, drags to a content y and releases; the panel then either moves its own
 * rows or hands the new id order to onToneGroupsReordered and goes by the answer. After an
 * accepted drop the rows slide into place through tickToneReorderDrag, with time taken from nowMs
 * so that a test can stop the slide at an exact moment. Events go straight to the row's mouse
 * handlers.
 */
#include "ui/kit/Theme.h"

#include "tests/ui/groups/GroupsPanelFixture.h"
#include "tests/ui/support/Snapshot.h"

#include <optional>

namespace velmora::ui::test
{
namespace
{
/** Rows 48 px high every 52 px from y 4 of the content (scale 1), so block centres lie at 28 + 52 k. */
struct ToneReorderDrag : GroupsPanelFixture
{
    double nowMs = 1000.0;
    // The row of the current press. dragTo and release use it without a check, so press has to
    // come first.
    GroupItemComponent* pressed = nullptr;
    juce::Point<float> pressAt;

    // The settle animation reads this clock, so it moves on only when a test raises nowMs and
    // ticks.
    ToneReorderDrag() { panel.setAnimationClock ([this] { return nowMs; }); }

    // Converted anew for each event, because a dragged row moves: the same content y is a
    // different local y once the row has shifted.
    juce::Point<float> contentToRow (GroupItemComponent& r, float contentY)
    {
        return r.getLocalPoint (&panel.getContent(), juce::Point<float> (20.0f, contentY));
    }

    // pressAt goes in as the mouse-down position, from which a JUCE MouseEvent measures its
    // distance from the start of the drag.
    juce::MouseEvent event (juce::Point<float> position, int mods = commandClick)
    {
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (mods),
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, pressed, pressed, t, pressAt, t, 1, false);
    }

    /** A command press on a row at a content y, the way the framework delivers it to the row. */
    void press (int index, float contentY, int mods = commandClick)
    {
        pressed = &row (index);
        pressAt = contentToRow (*pressed, contentY);
        pressed->mouseDown (event (pressAt, mods));
    }
    void dragTo (float contentY) { pressed->mouseDrag (event (contentToRow (*pressed, contentY))); }
    // A dragged row has followed the pointer, so the press point in row coordinates is still where
    // the pointer is.
    void release() { pressed->mouseUp (event (pressAt)); }

    void addRows (std::initializer_list<const char*> names)
    {
        for (auto* n : names)
            addGroupRow (n);
    }
    int rowY (int index) { return row (index).getY(); }
};

TEST_F (ToneReorderDrag, SelectedGroupsLandTogetherAtTheDropSlot)
{
    // The same drag must give the same order whether the panel moves its rows itself or a callback
    // rebuilds them.
    for (const auto withCallback : { false, true })
    {
        SCOPED_TRACE (withCallback ? "main view applies" : "panel moves its rows");
        panel.setGroupsFromNames ({ "A", "X", "B", "Y", "C" }); // ids 1..5
        std::vector<std::vector<int>> asked;
        panel.onToneGroupsReordered = nullptr;
        if (withCallback)
            panel.onToneGroupsReordered = [&] (const std::vector<int>& order) -> std::optional<std::vector<int>>
            {
                asked.push_back (order);
                juce::StringArray names;
                // The ids count from 1 in the starting list, so 2, 4, 1, 3, 5 becomes X, Y, A, B,
                // C.
                for (auto id : order)
                    names.add (juce::StringArray { "A", "X", "B", "Y", "C" }[id - 1]);
                panel.setGroupsFromNames (names); // a rebuild inside the callback
                // The rebuild has numbered the groups from 1 again, so the answer gives the new
                // ids in the new order, one per group.
                return std::vector<int> { 1, 2, 3, 4, 5 };
            };
        // Row 0 is already selected once the names are set, and the command clicks add to it.
        click (2, commandClick);
        click (4, commandClick); // A, B, C selected

        // The centres are 28, 80, 132, 184 and 236. Of the rows that stay, X and Y both have their
        // centres above 200, so the block A, B, C goes in after them.
        press (2, 128.0f); // B
        dragTo (200.0f);   // below Y's centre (184), above C's (236)
        EXPECT_TRUE (panel.isToneReorderDragging());
        release();

        EXPECT_FALSE (panel.isToneReorderDragging());
        if (withCallback)
        {
            ASSERT_EQ (asked.size(), 1u);
            EXPECT_EQ (asked[0], (std::vector<int> { 2, 4, 1, 3, 5 }));
            EXPECT_EQ (rowsText(), "X*|Y|A|B|C"); // what the rebuild selected
        }
        else
            EXPECT_EQ (rowsText(), "X|Y|A*|B*|C*");
        EXPECT_TRUE (panel.isToneReorderTimerRunning()); // settling
    }
}

TEST_F (ToneReorderDrag, AGroupMovesWithItsLanes)
{
    addGroupRow ("G", 1);
    addLaneRow ("L1", 1, 1);
    addLaneRow ("L2", 1, 2);
    addLaneRow ("L3", 1, 3);
    addGroupRow ("H"); // lanes took ids 2..4
    addGroupRow ("K");
    panel.selectGroup (0);

    press (0, 20.0f);
    dragTo (60.0f);
    // The group and its three lanes shift together by the pointer's 40 px, from y 20 to 60.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (row (i).getAlpha(), 0.88f, 0.005f) << i; // stored in eight bits
        EXPECT_EQ (rowY (i), 4 + i * 52 + 40) << i;
    }
    EXPECT_FLOAT_EQ (row (4).getAlpha(), 1.0f);
    dragTo (400.0f); // past K's centre
    release();
    EXPECT_EQ (rowsText(), "H|K|G*|  L1|  L2|  L3");
    for (int i = 0; i < rowCount(); ++i)
        EXPECT_FLOAT_EQ (row (i).getAlpha(), 1.0f);
}

TEST_F (ToneReorderDrag, ACommandClickWithoutMovingSelectsAndKeepsTheOrder)
{
    addRows ({ "A", "B", "C" });
    panel.selectGroup (0);
    int calls = 0;
    panel.onToneGroupsReordered = [&] (const std::vector<int>& o) { ++calls; return std::optional (o); };

    // C is not selected yet. The command press adds it to A, and as no drag begins, that is all
    // that may change.
    press (2, 130.0f);
    dragTo (136.0f); // 6 px: below the 8 px threshold
    EXPECT_FALSE (panel.isToneReorderDragging());
    release();
    EXPECT_EQ (rowsText(), "A*|B|C*");
    EXPECT_EQ (calls, 0);
    EXPECT_FALSE (panel.isToneReorderTimerRunning());
}

TEST_F (ToneReorderDrag, ADropOnItsOwnSlotChangesNothingButSettlesBack)
{
    addRows ({ "A", "B", "C" });
    panel.selectGroup (1);
    int calls = 0;
    panel.onToneGroupsReordered = [&] (const std::vector<int>& o) { ++calls; return std::optional (o); };

    press (1, 70.0f);
    dragTo (92.0f); // 22 px down, still before C's centre
    release();
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (rowsText(), "A|B*|C");
    EXPECT_EQ (rowY (1), 56 + 22); // starts where the pointer left it
    ASSERT_TRUE (panel.isToneReorderTimerRunning());
    // By 180 ms the settle is over, so one tick puts the row on its slot and stops the timer.
    nowMs += 180.0;
    panel.tickToneReorderDrag();
    EXPECT_EQ (rowY (1), 56);
    EXPECT_FALSE (panel.isToneReorderTimerRunning());
}

TEST_F (ToneReorderDrag, ARefusedOrderRestoresRowsAndSelection)
{
    // Two answers count as a refusal: none at all, or a list with two ids for three groups.
    const std::optional<std::vector<int>> answers[] = { std::nullopt, std::vector<int> { 2, 1 } };
    for (const auto& answer : answers)
    {
        panel.setGroupsFromNames ({ "A", "B", "C" }); // A selected
        panel.onToneGroupsReordered = [&] (const std::vector<int>&) { return answer; };
        press (1, 70.0f); // B, not selected: it moves alone
        // 200 is past C's centre at 132, so there is a changed order for the callback to refuse.
        dragTo (200.0f);
        EXPECT_EQ (rowsText(), "A|B*|C"); // the drag selects what it moves
        release();
        // The selection returns to what it was before the press, and B goes straight back to its
        // place with no settle to run.
        EXPECT_EQ (rowsText(), "A*|B|C");
        EXPECT_EQ (rowY (1), 56);
        EXPECT_FALSE (panel.isToneReorderTimerRunning());
    }
}

TEST_F (ToneReorderDrag, TheSettleIsHalfwayAtNinetyMilliseconds)
{
    addRows ({ "A" });
    panel.selectGroup (0);
    press (0, 24.0f);
    dragTo (124.0f); // 100 px, still the only slot
    release();
    // The top went from 4 to 104 with the pointer and has to return to 4, so halfway is 4 + 100 /
    // 2 = 54.
    EXPECT_EQ (rowY (0), 104);
    nowMs += 90.0;
    panel.tickToneReorderDrag();
    EXPECT_EQ (rowY (0), 54);
}

TEST_F (ToneReorderDrag, ThePointerBelowTheListScrollsItSixteenPixelsPerTick)
{
    for (int i = 0; i < 20; ++i)
        addGroupRow ("G" + juce::String (i));
    panel.selectGroup (0);
    auto& viewport = panel.getViewport();
    // The rows must be taller than the viewport, or there would be nothing to scroll.
    ASSERT_GT (panel.getContent().getHeight(), viewport.getHeight());

    // The press lands 16 px below the row's top at y 4, and that offset between row and pointer
    // has to hold through the scrolling.
    press (0, 20.0f);
    const auto belowInPanel = juce::Point<float> (40.0f, (float) viewport.getBottom() + 10.0f);
    pressed->mouseDrag (event (pressed->getLocalPoint (&panel, belowInPanel)));
    ASSERT_TRUE (panel.isToneReorderDragging());
    // The drag event alone does not scroll; the ticks do, with no further mouse events while the
    // pointer stays below the list.
    EXPECT_EQ (viewport.getViewPositionY(), 0);
    panel.tickToneReorderDrag();
    EXPECT_EQ (viewport.getViewPositionY(), 16);
    panel.tickToneReorderDrag();
    EXPECT_EQ (viewport.getViewPositionY(), 32);
    // The dragged row follows the scrolled pointer.
    EXPECT_EQ (row (0).getY() + 16, (int) panel.getContent().getLocalPoint (&panel, belowInPanel).y);
    release();
}

TEST_F (ToneReorderDrag, MidDragSnapshotShowsTheDropBarAndTranslucentRows)
{
    panel.setSize (300, 400);
    addRows ({ "Kick", "Snare", "Hat", "Tom" });
    panel.selectGroup (0);
    // Taken before the press, this image supplies the background colour under the bar and the
    // pixels that must stay unchanged.
    const auto before = paintSnapshot (panel);
    press (0, 20.0f);
    dragTo (150.0f); // target: Hat's slot (centre 132 above, Tom's 184 below) -> the top of Tom
    ASSERT_TRUE (panel.isToneReorderDragging());
    const auto image = snapshot (panel, "mid_drag");

    // Tom is not being dragged, so its top, at content y 160, still marks the drop slot.
    const auto lineY = panel.getLocalPoint (&panel.getContent(), juce::Point<int> (0, row (3).getY())).y;
    const auto x = panel.getViewport().getX() + 3; // inside the bar, left of every row
    const auto background = juce::Colour (argbAt (before, x, lineY));
    // The bar is partly transparent, so the expected colour is blended over the background seen
    // earlier. The tolerance of 4 below leaves room for rounding in the blend.
    const auto want = background.overlaidWith (brevont::ui::Theme::accentGroup.brighter (0.55f).withAlpha ((juce::uint8) 0xE0));
    const auto bar = juce::Colour (argbAt (image, x, lineY));
    EXPECT_TRUE (nearlyEqual (bar, want, 4)) << hexArgb (bar.getARGB()) << " want " << hexArgb (want.getARGB());
    EXPECT_EQ (argbAt (image, x, lineY - 6), argbAt (before, x, lineY - 6)); // a thin bar
    EXPECT_NEAR (row (0).getAlpha(), 0.88f, 0.005f);
    release();
    EXPECT_FALSE (panel.isToneReorderDragging());
}
} // namespace
} // namespace velmora::ui::test

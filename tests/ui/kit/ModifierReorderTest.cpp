#include "ui/kit/ModifierReorder.h"

#include "tests/ui/support/HeaderMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::ui::test
{
namespace
{
const juce::ModifierKeys command{ juce::ModifierKeys::commandModifier };

/** Rows of equal height stacked from y = 0. */
std::vector<juce::Rectangle<int>> stackedRows (int count, int height = 20)
{
    std::vector<juce::Rectangle<int>> rows;
    for (int i = 0; i < count; ++i)
        rows.emplace_back (0, i * height, 200, height);
    return rows;
}

/** A gesture on five 20-pixel rows (middles at 10, 30, 50, 70, 90), pressed in the middle of a row and
    dragged straight down or up to pointerY. */
ModifierReorder dragged (int pressed, const std::vector<int>& selection, float pointerY, int rowCount = 5)
{
    ModifierReorder reorder;
    const auto rows = stackedRows (rowCount);
    const auto pressY = (float) rows[(size_t) pressed].getCentreY();
    EXPECT_TRUE (reorder.begin (pressed, selection, rows, pressY, command, 1.0f));
    EXPECT_TRUE (reorder.updateDrag ({ 50.0f, pressY }, { 50.0f + 20.0f, pointerY })) << "the drag starts";
    return reorder;
}

TEST (ModifierReorder, DropOrderInsertIndexAndChangedForMovedRows)
{
    struct Case
    {
        int pressed;
        std::vector<int> selection;
        float pointerY;
        int target;
        std::vector<int> order;
        int insertIndex;
        bool changed;
    };
    const Case cases[] = {
        { 1, { 1, 3 }, 95.0f, 5, { 0, 2, 4, 1, 3 }, 3, true },      // below the last middle: to the end
        { 1, { 1, 2 }, 25.0f, 1, { 0, 1, 2, 3, 4 }, 1, false },     // back into their own slot
        { 2, { 1, 2 }, 65.0f, 3, { 0, 1, 2, 3, 4 }, 1, false },     // just below themselves: still unchanged
        { 4, { 4 }, 5.0f, 0, { 4, 0, 1, 2, 3 }, 0, true },          // above the first middle: to the top
        { 0, { 0 }, 95.0f, 5, { 1, 2, 3, 4, 0 }, 4, true },
        { 0, { 4, 0 }, 45.0f, 2, { 1, 0, 4, 2, 3 }, 1, true },      // the moving rows keep their order
        { 3, { 1 }, 5.0f, 0, { 3, 0, 1, 2, 4 }, 0, true },          // pressed outside the selection: alone
        { 2, { 2, 2, -1, 9, 0 }, 95.0f, 5, { 1, 3, 4, 0, 2 }, 3, true }, // invalid and repeated rows dropped
        { 1, { 1 }, 10.0f, 1, { 0, 1, 2, 3, 4 }, 1, false },        // on a middle: that row is not below it
        { 1, { 1 }, 9.9f, 0, { 1, 0, 2, 3, 4 }, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pressed " << c.pressed << " at y " << c.pointerY);
        auto reorder = dragged (c.pressed, c.selection, c.pointerY);
        EXPECT_EQ (reorder.getTargetIndex(), c.target);
        const auto drop = reorder.getDrop();
        EXPECT_EQ (drop.order, c.order);
        EXPECT_EQ (drop.insertIndex, c.insertIndex);
        EXPECT_EQ (drop.changed, c.changed);
    }

    const auto none = ModifierReorder().getDrop();
    EXPECT_TRUE (none.order.empty());
    EXPECT_EQ (none.insertIndex, -1);
    EXPECT_FALSE (none.changed);
}

TEST (ModifierReorder, MovingRowsAreTheValidSelectionOrThePressedRowAlone)
{
    struct Case
    {
        int pressed;
        std::vector<int> selection;
        std::vector<int> moving;
    };
    const Case cases[] = {
        { 1, { 3, 1, 1 }, { 1, 3 } }, { 1, { 0, 2, 3 }, { 1 } }, // pressed outside: alone, whatever else
        { 2, {}, { 2 } },             { 4, { 7, -2, 4 }, { 4 } },
    };
    for (const auto& c : cases)
    {
        ModifierReorder reorder;
        ASSERT_TRUE (reorder.begin (c.pressed, c.selection, stackedRows (5), 0.0f, command, 1.0f));
        EXPECT_TRUE (reorder.isActive());
        EXPECT_FALSE (reorder.isDragging()) << "pressed, not dragging yet";
        for (int row = -1; row <= 5; ++row)
            EXPECT_EQ (reorder.isMoving (row), std::count (c.moving.begin(), c.moving.end(), row) == 1)
                << "pressed " << c.pressed << ", row " << row;
    }
}

TEST (ModifierReorder, GestureNeedsTheCommandKeyAndAPressOnARow)
{
    struct Case
    {
        const char* name;
        int pressed, rows;
        juce::ModifierKeys modifiers;
        bool starts;
    };
    const Case cases[] = {
        { "command", 2, 5, command, true },
        { "command with shift", 2, 5, command.withFlags (juce::ModifierKeys::shiftModifier), true },
        { "no modifier", 2, 5, {}, false },
        { "shift", 2, 5, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), false },
        { "alt", 2, 5, juce::ModifierKeys (juce::ModifierKeys::altModifier), false },
        { "below the first row", -1, 5, command, false },
        { "past the last row", 5, 5, command, false },
        { "no rows", 0, 0, command, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ModifierReorder reorder;
        EXPECT_EQ (reorder.begin (c.pressed, { c.pressed }, stackedRows (c.rows), 50.0f, c.modifiers, 1.0f), c.starts);
        EXPECT_EQ (reorder.isActive(), c.starts);
        EXPECT_EQ (reorder.updateDrag ({ 0.0f, 50.0f }, { 0.0f, 90.0f }), c.starts)
            << "without a gesture nothing drags";
        EXPECT_EQ (reorder.isDragging(), c.starts);
    }
}

TEST (ModifierReorder, DragStartsOnlyPastTheScaledThresholdOfTheRoundedDistance)
{
    struct Case
    {
        float scale;
        juce::Point<float> move;
        bool drags;
    };
    const Case cases[] = {
        { 1.0f, { 0, 8 }, false },   { 1.0f, { 0, 8.4f }, false }, // rounds to 8
        { 1.0f, { 0, 8.5f }, true }, { 1.0f, { 0, 9 }, true },     { 1.0f, { 6, 6 }, false }, // 8.49
        { 1.0f, { 6, 7 }, true },    { 1.0f, { -9, 0 }, true },    // sideways counts too
        { 0.1f, { 0, 1 }, false },   { 0.1f, { 0, 1.5f }, true },  // max (1, 0.8)
        { 2.0f, { 0, 16 }, false },  { 2.0f, { 0, 17 }, true },
        { 1.5f, { 0, 12 }, false },  { 1.5f, { 0, 13 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "scale " << c.scale << ", move " << c.move.x << ", " << c.move.y);
        ModifierReorder reorder;
        const juce::Point<float> press{ 40.0f, 50.0f };
        ASSERT_TRUE (reorder.begin (2, {}, stackedRows (5), press.y, command, c.scale));
        EXPECT_EQ (reorder.updateDrag (press, press + c.move), c.drags);
        EXPECT_EQ (reorder.isDragging(), c.drags);
        if (c.drags)
        {
            EXPECT_TRUE (reorder.updateDrag (press, press)) << "once started, a drag stays one";
        }
        else
        {
            EXPECT_EQ (reorder.getTargetIndex(), 2) << "the target stays on the pressed row until the drag starts";
        }
    }
}

TEST (ModifierReorder, MouseEventFormReadsThePressAndCurrentPositions)
{
    juce::Component list;
    list.setSize (200, 100);
    ModifierReorder reorder;
    ASSERT_TRUE (reorder.begin (0, {}, stackedRows (5), 10.0f, command, 1.0f));
    EXPECT_FALSE (reorder.updateDrag (mouseEventAt (list, { 20.0f, 18.0f }, command, juce::Point<float> (20.0f, 10.0f))));
    EXPECT_TRUE (reorder.updateDrag (mouseEventAt (list, { 20.0f, 75.0f }, command, juce::Point<float> (20.0f, 10.0f))));
    EXPECT_EQ (reorder.getTargetIndex(), 4); // middles 10, 30, 50, 70, 90: 90 is the first below 75
    EXPECT_EQ (reorder.getDragOffset(), 65);
}

TEST (ModifierReorder, DragOffsetAndInsertionLineFollowThePointer)
{
    struct Case
    {
        float pointerY;
        int dragOffset;
        int insertionY;
    };
    // Row 1 (top 20) pressed at y 25, so it is grabbed 5 pixels below its top.
    const Case cases[] = {
        { 67.0f, 42, 60 },  // target 3 (its middle, 70, is the first below 67): the top of row 3
        { 95.0f, 70, 100 }, // target 5, past the end: the bottom of the last row
        { 500.0f, 475, 100 },
        { 2.0f, -23, 0 },   // target 0: the top of the first row
        { -40.0f, -65, 0 },
        { 45.4f, 20, 40 },  // 20.4 rounds to 20
        { 45.5f, 21, 40 },  // halves away from zero
        { -0.5f, -26, 0 },  // -25.5 rounds to -26
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pointerY);
        ModifierReorder reorder;
        ASSERT_TRUE (reorder.begin (1, {}, stackedRows (5), 25.0f, command, 1.0f));
        ASSERT_TRUE (reorder.updateDrag ({ 0.0f, 25.0f }, { 30.0f, c.pointerY }));
        EXPECT_EQ (reorder.getDragOffset(), c.dragOffset);
        EXPECT_EQ (reorder.getInsertionY(), c.insertionY);
    }

    ModifierReorder idle;
    EXPECT_EQ (idle.getDragOffset(), 0);
    EXPECT_EQ (idle.getInsertionY(), 0) << "no rows";
    ModifierReorder pressed;
    ASSERT_TRUE (pressed.begin (3, {}, stackedRows (5), 70.0f, command, 1.0f));
    EXPECT_EQ (pressed.getInsertionY(), 60) << "before the drag: the pressed row's top";
    pressed.reset();
    EXPECT_FALSE (pressed.isActive());
    EXPECT_EQ (pressed.getInsertionY(), 0);
}

TEST (ModifierReorder, DropAnimationEasesEachRowFromWhereItWasSeenToItsNewPlace)
{
    // Three 100-pixel rows; row 0 pressed at y 50 and dragged to y 270, past the last middle: the order
    // becomes 1, 2, 0.
    const auto rows = stackedRows (3, 100);
    ModifierReorder reorder;
    ASSERT_TRUE (reorder.begin (0, {}, rows, 50.0f, command, 1.0f));
    ASSERT_TRUE (reorder.updateDrag ({ 10.0f, 50.0f }, { 10.0f, 270.0f }));
    const auto drop = reorder.getDrop();
    ASSERT_EQ (drop.order, (std::vector<int>{ 1, 2, 0 }));
    reorder.startAnimation (drop, stackedRows (3, 100), 1000.0);
    reorder.reset();
    EXPECT_FALSE (reorder.isActive()) << "the gesture ends, the animation runs on";

    struct Step
    {
        double atMs;
        int position0, position2;
        bool animating;
    };
    const Step steps[] = {
        { 990, 100, 20, true }, // before the start: at the start offset
        { 1000, 100, 20, true },
        { 1045, 94, 19, true }, // (1 - 4 x 0.25^3) x 100 = 93.75
        { 1090, 50, 10, true },
        { 1135, 6, 1, true },   // 1 - 4 (1 - 0.75)^3 = 0.9375
        { 1179.9, 0, 0, true },
        { 1180, 0, 0, false },
        { 5000, 0, 0, false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.atMs);
        EXPECT_EQ (reorder.getAnimationOffset (0, step.atMs), step.position0);
        EXPECT_EQ (reorder.getAnimationOffset (1, step.atMs), step.position0) << "row 2 moved up by 100 too";
        // The dragged row starts where the pointer left it: 220 below its old top, 20 below its new one.
        EXPECT_EQ (reorder.getAnimationOffset (2, step.atMs), step.position2);
        EXPECT_EQ (reorder.getAnimationOffset (3, step.atMs), 0) << "beyond the offsets";
        EXPECT_EQ (reorder.getAnimationOffset (-1, step.atMs), 0);
        EXPECT_EQ (reorder.isAnimating (step.atMs), step.animating);
    }

    // The next press ends the animation, with or without the command key.
    for (const auto& modifiers : { command, juce::ModifierKeys() })
    {
        reorder.startAnimation (drop, stackedRows (3, 100), 2000.0);
        ASSERT_TRUE (reorder.isAnimating (2010.0));
        reorder.begin (0, {}, rows, 50.0f, modifiers, 1.0f);
        EXPECT_FALSE (reorder.isAnimating (2010.0));
        EXPECT_EQ (reorder.getAnimationOffset (0, 2010.0), 0);
    }
}

TEST (ModifierReorder, AnimationWithoutADragAndOnTheClock)
{
    // A press without a drag: the rows did not move with the pointer, only their places changed.
    double nowMs = 500.0;
    ModifierReorder reorder;
    reorder.setClock ([&nowMs] { return nowMs; });
    ASSERT_TRUE (reorder.begin (1, {}, stackedRows (3, 40), 60.0f, command, 1.0f));
    ModifierReorder::Drop drop;
    drop.order = { 1, 0, 7 }; // an index the old rows do not have starts at its place
    drop.changed = true;
    reorder.startAnimation (drop, { { 0, 0, 10, 40 }, { 0, 40, 10, 40 } }); // fewer new rectangles
    EXPECT_TRUE (reorder.isAnimating());
    EXPECT_EQ (reorder.getAnimationOffset (0), 40);
    EXPECT_EQ (reorder.getAnimationOffset (1), -40);
    EXPECT_EQ (reorder.getAnimationOffset (2), 0);
    nowMs += 90.0;
    EXPECT_EQ (reorder.getAnimationOffset (0), 20);
    nowMs += 90.0;
    EXPECT_FALSE (reorder.isAnimating());
    EXPECT_EQ (reorder.getAnimationOffset (1), 0);
}
TEST (ModifierReorder, ResizedRowsReplaceTheCapturedOnesOnlyWhenTheCountMatches)
{
    ModifierReorder reorder;
    EXPECT_FALSE (reorder.replaceRows (stackedRows (3, 40))); // no gesture
    ASSERT_TRUE (reorder.begin (0, {}, stackedRows (3, 20), 10.0f, command, 1.0f));
    ASSERT_TRUE (reorder.updateDrag ({ 5.0f, 10.0f }, { 5.0f, 45.0f })); // below row 1's middle (30)
    EXPECT_EQ (reorder.getTargetIndex(), 2);
    EXPECT_FALSE (reorder.replaceRows (stackedRows (2, 40)));
    EXPECT_EQ (reorder.getTargetIndex(), 2);
    EXPECT_TRUE (reorder.replaceRows (stackedRows (3, 40))); // the same pointer now lies above row 1's middle
    EXPECT_EQ (reorder.getTargetIndex(), 1);
    EXPECT_EQ (reorder.getInsertionY(), 40);
}
} // namespace
} // namespace velmora::ui::test

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace velmora::ui
{
/** Moves one or more rows of a vertical list by dragging them with the command key held (Ctrl on
    Linux and Windows), then slides every row into its new place over 180 ms. It knows nothing of the
    rows: the owner hands it their rectangles and the selection on mouse down, asks where a drop would
    put them, applies the order to its own data and paints the offsets it answers; while isAnimating,
    the owner repaints about every 16 ms. Owned by value by list components; message thread only. */
class ModifierReorder
{
public:
    /** The order a drop at the current pointer gives. */
    struct Drop
    {
        std::vector<int> order; // entry k: the old index of the row going to position k
        int insertIndex = -1;   // where the moved rows go among the staying ones; -1: no gesture
        bool changed = false;   // the order differs from the old one
    };

    /** Starts a gesture on a press with the command key on one of the rows; false (and no gesture)
        otherwise. The moving rows are the valid selected rows, or the pressed row alone when the
        selection does not hold it. Ends a running animation. */
    bool begin (int pressedRow, const std::vector<int>& selectedRows, const std::vector<juce::Rectangle<int>>& rows,
                float pointerY, juce::ModifierKeys modifiers, float uiScale);

    /** Follows the pointer: the drag starts once the pointer has moved (rounded) further than
        max (1, 8 x scale) from where it was pressed. True while a drag is under way. */
    bool updateDrag (const juce::MouseEvent& e);
    /** The same with the press and current positions, in the owner's coordinates. */
    bool updateDrag (juce::Point<float> mouseDownPosition, juce::Point<float> position);

    Drop getDrop() const;

    /** Starts the slide into the new order: each row starts where it was last seen (a dragged row
        where the pointer left it) and ends at its new rectangle. Call before reset. */
    void startAnimation (const Drop& drop, const std::vector<juce::Rectangle<int>>& newRows, double nowMs);
    void startAnimation (const Drop& drop, const std::vector<juce::Rectangle<int>>& newRows);

    /** Takes new rectangles for the rows of a gesture under way (after a resize), when there are as
        many as were captured, and finds the drop target again while dragging; false otherwise. */
    bool replaceRows (const std::vector<juce::Rectangle<int>>& rows);

    /** Ends the gesture; a running animation continues. */
    void reset();

    bool isActive() const noexcept { return pressedIndex >= 0; }
    bool isDragging() const noexcept { return dragging; }
    bool isMoving (int row) const;
    /** How far the moving rows are drawn from their places while dragging. */
    int getDragOffset() const;
    /** The y of the drop line: the top of the target row, or the bottom of the last row. */
    int getInsertionY() const;
    int getTargetIndex() const noexcept { return targetIndex; }

    bool isAnimating (double nowMs) const;
    bool isAnimating() const { return isAnimating (now()); }
    /** How far the row at a position of the new order is drawn from its place: the start offset,
        eased in and out (cubic) to 0 over 180 ms; 0 for positions the animation does not hold. */
    int getAnimationOffset (int position, double nowMs) const;
    int getAnimationOffset (int position) const { return getAnimationOffset (position, now()); }

    /** Replaces the millisecond clock of the overloads without a time (the high-resolution counter). */
    void setClock (std::function<double()> millisecondClock) { clock = std::move (millisecondClock); }
    double now() const;

    static constexpr double animationMs = 180.0;

private:
    float getDragDelta() const;
    void findTarget();

    std::vector<juce::Rectangle<int>> rowBounds;
    std::vector<int> movingRows; // ascending, no duplicates
    std::vector<float> animationOffsets;
    int pressedIndex = -1;
    int targetIndex = -1;
    float pointerY = 0.0f;
    float grabOffset = 0.0f;
    float dragThreshold = 8.0f;
    bool dragging = false;
    double animationStartMs = 0.0;
    std::function<double()> clock;
};
} // namespace velmora::ui

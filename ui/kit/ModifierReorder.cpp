#include "ui/kit/ModifierReorder.h"

#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
double ModifierReorder::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

bool ModifierReorder::begin (int pressedRow, const std::vector<int>& selectedRows,
                             const std::vector<juce::Rectangle<int>>& rows, float y, juce::ModifierKeys modifiers,
                             float uiScale)
{
    reset();
    animationOffsets.clear();

    const auto count = (int) rows.size();
    if (! modifiers.isCommandDown() || pressedRow < 0 || pressedRow >= count)
        return false;

    pressedIndex = pressedRow;
    rowBounds = rows;
    for (auto row : selectedRows)
        if (row >= 0 && row < count)
            movingRows.push_back (row);
    std::sort (movingRows.begin(), movingRows.end());
    movingRows.erase (std::unique (movingRows.begin(), movingRows.end()), movingRows.end());
    if (! isMoving (pressedRow))
        movingRows.assign (1, pressedRow);

    pointerY = y;
    grabOffset = y - (float) rows[(size_t) pressedRow].getY();
    dragThreshold = std::max (1.0f, 8.0f * uiScale);
    targetIndex = pressedIndex;
    return true;
}

bool ModifierReorder::updateDrag (const juce::MouseEvent& e)
{
    return updateDrag (e.mouseDownPosition, e.position);
}

bool ModifierReorder::updateDrag (juce::Point<float> mouseDownPosition, juce::Point<float> position)
{
    if (pressedIndex < 0)
        return false;

    pointerY = position.y;
    if (! dragging)
    {
        const auto distance = roundHalfAway (mouseDownPosition.getDistanceFrom (position));
        if ((float) distance <= dragThreshold)
            return false;
        dragging = true;
    }

    findTarget();
    return true;
}

void ModifierReorder::findTarget()
{
    // The first row whose middle lies below the pointer; past the last one, the end of the list.
    const auto below = std::find_if (rowBounds.begin(), rowBounds.end(), [this] (const juce::Rectangle<int>& r)
                                     { return (float) (r.getY() + r.getHeight() / 2) > pointerY; });
    targetIndex = (int) std::distance (rowBounds.begin(), below);
}

bool ModifierReorder::replaceRows (const std::vector<juce::Rectangle<int>>& rows)
{
    if (pressedIndex < 0 || rows.size() != rowBounds.size())
        return false;
    rowBounds = rows;
    if (dragging)
        findTarget();
    return true;
}

ModifierReorder::Drop ModifierReorder::getDrop() const
{
    Drop drop;
    if (pressedIndex < 0)
        return drop;

    std::vector<int> staying;
    for (int row = 0; row < (int) rowBounds.size(); ++row)
        if (! isMoving (row))
            staying.push_back (row);

    const auto before = (int) std::count_if (movingRows.begin(), movingRows.end(),
                                             [this] (int row) { return row < targetIndex; });
    drop.insertIndex = juce::jlimit (0, (int) staying.size(), targetIndex - before);
    drop.order = staying;
    drop.order.insert (drop.order.begin() + drop.insertIndex, movingRows.begin(), movingRows.end());
    for (int k = 0; k < (int) drop.order.size() && ! drop.changed; ++k)
        drop.changed = drop.order[(size_t) k] != k;
    return drop;
}

float ModifierReorder::getDragDelta() const
{
    if (pressedIndex < 0)
        return 0.0f;
    return (pointerY - grabOffset) - (float) rowBounds[(size_t) pressedIndex].getY();
}

void ModifierReorder::startAnimation (const Drop& drop, const std::vector<juce::Rectangle<int>>& newRows, double nowMs)
{
    animationOffsets.assign (newRows.size(), 0.0f);
    const auto dragDelta = getDragDelta();
    const auto positions = std::min (drop.order.size(), newRows.size());
    for (size_t k = 0; k < positions; ++k)
    {
        const auto old = drop.order[k];
        if (old < 0 || old >= (int) rowBounds.size())
            continue;
        const auto carried = dragging && isMoving (old) ? dragDelta : 0.0f;
        animationOffsets[k] = (float) rowBounds[(size_t) old].getY() + carried - (float) newRows[k].getY();
    }
    animationStartMs = nowMs;
}

void ModifierReorder::startAnimation (const Drop& drop, const std::vector<juce::Rectangle<int>>& newRows)
{
    startAnimation (drop, newRows, now());
}

void ModifierReorder::reset()
{
    pressedIndex = -1;
    targetIndex = -1;
    dragging = false;
    rowBounds.clear();
    movingRows.clear();
}

bool ModifierReorder::isMoving (int row) const
{
    return std::binary_search (movingRows.begin(), movingRows.end(), row);
}

int ModifierReorder::getDragOffset() const
{
    return roundHalfAway (getDragDelta());
}

int ModifierReorder::getInsertionY() const
{
    if (rowBounds.empty())
        return 0;
    if (targetIndex < (int) rowBounds.size())
        return rowBounds[(size_t) std::max (0, targetIndex)].getY();
    return rowBounds.back().getBottom();
}

bool ModifierReorder::isAnimating (double nowMs) const
{
    return ! animationOffsets.empty() && nowMs < animationStartMs + animationMs;
}

int ModifierReorder::getAnimationOffset (int position, double nowMs) const
{
    if (position < 0 || position >= (int) animationOffsets.size())
        return 0;
    const auto t = juce::jlimit (0.0, 1.0, (nowMs - animationStartMs) / animationMs);
    const auto eased = t < 0.5 ? 4.0 * t * t * t : 1.0 - 4.0 * std::pow (1.0 - t, 3.0);
    return roundHalfAway ((1.0 - eased) * animationOffsets[(size_t) position]);
}
} // namespace velmora::ui

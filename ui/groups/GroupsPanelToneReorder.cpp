/*
 * Carries a drag of whole tone-group blocks through the list, from the press to the settled drop.
 * The press snapshots row ids and bounds into a ToneReorderDrag; pointer moves and timer ticks
 * feed its reorder object and place the rows from that snapshot. The release takes the drag out of
 * the panel, applies the new order itself or through onToneGroupsReordered, and puts the drag back
 * so that ticks can play the settling slide. Rows are looked up by id on every pass, because their
 * indices can change while a drag lives.
 */
#include "ui/groups/GroupsPanel.h"
#include "ui/groups/GroupsPanelToneReorderDrag.h"

#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
bool holds (const std::vector<int>& values, int value)
{
    return std::find (values.begin(), values.end(), value) != values.end();
}
} // namespace

// Offsets are applied to the bounds stored at the press, not to the current ones, so repeated
// calls do not add up: a moving row stored at y 40 with an offset of 15 lands at 55 each time.
void GroupsPanel::ToneReorderDrag::preview()
{
    const auto moving = reorder.isDragging();
    const auto offset = moving ? reorder.getDragOffset() : 0;
    for (std::size_t b = 0; b < blockRowIds.size(); ++b)
    {
        const auto moved = moving && reorder.isMoving ((int) b);
        for (std::size_t k = 0; k < blockRowIds[b].size(); ++k)
        {
            const auto index = panel.findRowIndex (blockRowIds[b][k]);
            if (index < 0)
                continue;
            auto& row = *panel.groupItems[(std::size_t) index];
            row.setBounds (blockRowBounds[b][k].translated (0, moved ? offset : 0));
            row.setAlpha (moved ? 0.88f : 1.0f);
            // Raises the row above the ones it passes; false keeps it from taking keyboard focus.
            if (moved)
                row.toFront (false);
        }
    }
    panel.repaint();
}

// The time is read once, so the rows of one frame share the same instant. Each row sits at its
// final bounds plus its block's remaining offset.
void GroupsPanel::ToneReorderDrag::animate()
{
    const auto now = reorder.now();
    for (const auto& animated : animatedRows)
        if (const auto index = panel.findRowIndex (animated.editGroupId); index >= 0)
        {
            auto& row = *panel.groupItems[(std::size_t) index];
            row.setAlpha (1.0f);
            row.setBounds (animated.targetBounds.translated (0, reorder.getAnimationOffset (animated.blockIndex, now)));
        }
    panel.repaint();
}

void GroupsPanel::ToneReorderDrag::selectMovedGroups()
{
    std::vector<int> movedIds;
    for (std::size_t b = 0; b < blockGroupIds.size(); ++b)
        if (reorder.isMoving ((int) b))
            movedIds.push_back (blockGroupIds[b]);
    // pressedBlock is a valid index here, because toneReorderStarted discards a drag whose pressed
    // block was not found.
    const auto anchor = holds (movedIds, currentGroupId) ? currentGroupId : blockGroupIds[(std::size_t) pressedBlock];
    panel.selectGroupsByIds (movedIds, anchor);
}

//==============================================================================
void GroupsPanel::setAnimationClock (std::function<double()> millisecondClock)
{
    animationClock = std::move (millisecondClock);
    // A drag that already exists switches clocks at once; later drags pick up the stored clock
    // when they are created.
    if (toneReorderDrag != nullptr)
        toneReorderDrag->reorder.setClock (animationClock);
}

// False while the rows settle after a drop, although the drag object still exists then; this is
// what removes the drop bar at the release.
bool GroupsPanel::isToneReorderDragging() const
{
    return toneReorderDrag != nullptr && toneReorderDrag->reorder.isDragging();
}

bool GroupsPanel::isToneReorderTimerRunning() const
{
    return toneReorderDrag != nullptr && toneReorderDrag->running();
}

void GroupsPanel::toneReorderStarted (GroupItemComponent& row, const juce::MouseEvent& e)
{
    const auto pressedIndex = indexOfRow (row);
    if (pressedIndex < 0 || drumModeActive)
        return;

    // An earlier drag may still be sliding its rows. Dropping it and laying the rows out again
    // puts them at rest, so the bounds recorded below are not caught in mid-slide.
    toneReorderDrag.reset();
    layoutGroupItems();

    auto drag = std::make_unique<ToneReorderDrag> (*this);
    drag->reorder.setClock (animationClock);
    drag->selectionBeforeDrag = getSelectedGroupIds();
    const auto focused = selection.focusedIndex;
    drag->currentGroupId = focused >= 0 && focused < (int) groupItems.size() ? groupIdOfRow (focused) : 0;
    drag->pressedRowIndex = pressedIndex;
    drag->pressModifiers = e.mods;

    const auto pressedGroupId = groupIdOfRow (pressedIndex);
    std::vector<juce::Rectangle<int>> blockBounds;
    for (int i = 0; i < (int) groupItems.size(); ++i)
    {
        // Lane rows start no block of their own; they are collected with their group through
        // getGroupAndChildIndices.
        const auto& groupRow = *groupItems[(std::size_t) i];
        if (groupRow.isLane)
            continue;
        const auto b = (int) drag->blockGroupIds.size();
        drag->blockGroupIds.push_back (groupRow.editGroupId);
        if (holds (drag->selectionBeforeDrag, groupRow.editGroupId))
            drag->selectedBlocks.push_back (b);
        if (groupRow.editGroupId == pressedGroupId)
            drag->pressedBlock = b;

        // ids and bounds grow in step: entry k of both describes the same row, which preview
        // relies on.
        auto& ids = drag->blockRowIds.emplace_back();
        auto& bounds = drag->blockRowBounds.emplace_back();
        auto rect = groupRow.getBounds();
        for (auto index : getGroupAndChildIndices (i))
        {
            auto& member = *groupItems[(std::size_t) index];
            member.setAlpha (1.0f);
            ids.push_back (member.editGroupId);
            bounds.push_back (member.getBounds());
            // A row with empty bounds still belongs to the block but does not stretch its
            // rectangle.
            if (! member.getBounds().isEmpty())
                rect = rect.getUnion (member.getBounds());
        }
        blockBounds.push_back (rect);
    }

    // Positions are kept relative to the scrolled content, so scrolling under a still pointer
    // counts as movement over the rows.
    const auto inContent = e.getEventRelativeTo (&content);
    drag->pressPositionInContent = inContent.mouseDownPosition;
    // The drag reaches the panel only if begin accepts it. Otherwise toneReorderDrag stays null,
    // and the move and end handlers return at once for this press.
    if (drag->pressedBlock < 0
        || ! drag->reorder.begin (drag->pressedBlock, drag->selectedBlocks, blockBounds, inContent.position.y, e.mods,
                                  uiScale))
        return;

    drag->lastScreenPosition = e.getScreenPosition();
    toneReorderDrag = std::move (drag);
}

void GroupsPanel::toneReorderMoved (const juce::MouseEvent& e)
{
    if (toneReorderDrag == nullptr)
        return;
    auto& drag = *toneReorderDrag;
    // Ticks read this position, so scrolling and previewing go on while the pointer rests and
    // sends no events.
    drag.lastScreenPosition = e.getScreenPosition();
    if (! drag.reorder.isActive())
        return;

    const auto wasDragging = drag.reorder.isDragging();
    if (! drag.reorder.updateDrag (drag.pressPositionInContent, e.getEventRelativeTo (&content).position))
        return;

    // Runs once per drag, on the update that turns the press into one. The selection changes only
    // here, so a plain press leaves it alone.
    if (! wasDragging)
    {
        drag.selectMovedGroups();
        drag.start();
    }
    drag.preview();
}

// Serves two phases: while dragging it scrolls near the viewport's edges and follows the pointer;
// after the drop it advances the slide. The last slide frame is placed before the timer stops, and
// the idle drag object stays until something replaces or deletes it.
void GroupsPanel::tickToneReorderDrag()
{
    if (toneReorderDrag == nullptr)
        return;
    auto& drag = *toneReorderDrag;
    if (! drag.reorder.isDragging())
    {
        drag.animate();
        if (! drag.reorder.isAnimating())
            drag.stop();
        return;
    }

    const auto pointer = getLocalPoint (nullptr, drag.lastScreenPosition);
    const auto edge = roundHalfAway (28.0 * uiScale);
    const auto vp = viewport.getBounds();
    // At scale 1, with a viewport from y 100 to 500, a pointer at 120 scrolls up by 16 pixels per
    // tick and one at 480 scrolls down by 16.
    if (pointer.y < vp.getY() + edge || pointer.y > vp.getBottom() - edge)
    {
        const auto step = std::max (1, roundHalfAway (16.0 * uiScale));
        const auto up = pointer.y < vp.getY() + edge;
        viewport.setViewPosition (viewport.getViewPositionX(), viewport.getViewPositionY() + (up ? -step : step));
    }
    // Computed after the scroll, since the same screen point now lies over another part of the
    // content.
    const auto inContent = content.getLocalPoint (nullptr, drag.lastScreenPosition.toFloat());
    if (drag.reorder.isActive())
        drag.reorder.updateDrag (drag.pressPositionInContent, inContent);
    drag.preview();
}

// Moves row ownership block by block into a new list. With block 0 holding rows 1 and 2 and block
// 1 holding row 3, the order {1, 0} gives 3, 1, 2. Rows already taken leave null pointers behind,
// which is why both searches test for null.
void GroupsPanel::moveRowsToBlockOrder (const ToneReorderDrag& drag, const std::vector<int>& blockOrder)
{
    std::vector<std::unique_ptr<GroupItemComponent>> reordered;
    reordered.reserve (groupItems.size());
    const auto take = [this, &reordered] (int id)
    {
        for (auto& row : groupItems)
            if (row != nullptr && row->editGroupId == id)
            {
                reordered.push_back (std::move (row));
                return;
            }
    };
    for (auto b : blockOrder)
        for (auto id : drag.blockRowIds[(std::size_t) b])
            take (id);
    for (auto& row : groupItems) // rows that joined no block keep their order at the end
        if (row != nullptr)
            reordered.push_back (std::move (row));
    groupItems = std::move (reordered);
}

void GroupsPanel::toneReorderEnded()
{
    // Out of the panel first: a rebuild inside onToneGroupsReordered deletes the panel's drag.
    auto drag = std::move (toneReorderDrag);
    if (drag == nullptr)
        return;
    drag->stop();

    // The press never became a drag, so it counts as a click and selects with the modifiers held
    // at the press.
    if (! drag->reorder.isDragging())
    {
        layoutGroupItems();
        selectGroupFromModifiers (drag->pressedRowIndex, drag->pressModifiers);
        return;
    }

    const auto drop = drag->reorder.getDrop();
    for (auto& row : groupItems)
        row->setAlpha (1.0f);
    // drop.order lists old block numbers in their new sequence: with groups 11, 12, 13 and the
    // order {1, 2, 0}, newOrder is 12, 13, 11.
    std::vector<int> newOrder;
    for (auto b : drop.order)
        newOrder.push_back (drag->blockGroupIds[(std::size_t) b]);

    // Starting the drag changed the selection, so undoing it must bring back the earlier selection
    // as well as the layout.
    const auto restore = [this, &drag]
    {
        layoutGroupItems();
        selectGroupsByIds (drag->selectionBeforeDrag, drag->currentGroupId);
        repaint();
    };

    std::vector<int> finalIds = newOrder;
    if (drop.changed && ! onToneGroupsReordered)
    {
        // With no callback the panel reorders its own rows. The block numbers in the drag still
        // refer to the old order, so selectMovedGroups works after the move.
        moveRowsToBlockOrder (*drag, drop.order);
        drag->selectMovedGroups();
        layoutGroupItems();
    }
    else if (drop.changed)
    {
        // The callback may rebuild the rows, so its answer supplies the ids to look up from here
        // on, one per block. No answer, or a different count, counts as a refusal.
        const auto answer = onToneGroupsReordered (newOrder);
        if (! answer.has_value() || answer->size() != newOrder.size())
            return restore();
        finalIds = *answer;
    }
    else
        layoutGroupItems();

    std::vector<juce::Rectangle<int>> newBlocks;
    for (std::size_t i = 0; i < finalIds.size(); ++i)
    {
        const auto index = findRowIndex (finalIds[i]);
        // Without a row for this id there is no target to slide to, so the animation is given up
        // and the rows go straight to their places.
        if (index < 0)
        {
            layoutGroupItems();
            repaint();
            return;
        }
        juce::Rectangle<int> rect = groupItems[(std::size_t) index]->getBounds();
        for (auto member : getGroupAndChildIndices (index))
        {
            const auto& row = *groupItems[(std::size_t) member];
            drag->animatedRows.push_back ({ row.editGroupId, (int) i, row.getBounds() });
            rect = rect.getUnion (row.getBounds());
        }
        newBlocks.push_back (rect);
    }

    // The offsets started here are still read after the reset, by animate and by each tick.
    drag->reorder.startAnimation (drop, newBlocks);
    drag->reorder.reset();
    // Places the first frame at once, so the rows do not show at their final places until the
    // first tick. The drag must then return to the panel, because a tick does nothing without it.
    drag->animate();
    drag->start();
    toneReorderDrag = std::move (drag);
}

void GroupsPanel::paintOverChildren (juce::Graphics& g)
{
    if (! isToneReorderDragging())
        return;
    const auto lineY = (float) getLocalPoint (&content, juce::Point<int> (0, toneReorderDrag->reorder.getInsertionY())).y;
    const auto t = 2.0f * uiScale;
    const auto vp = viewport.getBounds().toFloat();
    // The bar stays at least 2 pixels high: at scale 0.5, t is 1 but the height is 2.
    const auto height = std::max (t, 2.0f);
    const juce::Rectangle<float> bar (vp.getX() + t, lineY - height / 2.0f, std::max (0.0f, vp.getWidth() - 2.0f * t),
                                      height);
    juce::Graphics::ScopedSaveState saved (g);
    // Keeps a drop line that is scrolled out of view from being drawn over the rest of the panel.
    g.reduceClipRegion (viewport.getBounds());
    g.setColour (brevont::ui::Theme::accentGroup.brighter (0.55f).withAlpha ((juce::uint8) 0xE0));
    g.fillRoundedRectangle (bar, height / 2.0f);
}
} // namespace velmora::ui

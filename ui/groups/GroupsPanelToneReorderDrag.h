#pragma once

#include "ui/groups/GroupsPanel.h"
#include "ui/kit/ModifierReorder.h"

#include <vector>

namespace velmora::ui
{
/** One Ctrl-drag of tone groups in the groups panel. A block is a group row with its lane rows; the
    blocks are numbered in display order. The drag keeps the press's modifiers and position rather than
    the mouse event, whose component pointers a rebuild of the rows may leave dangling. While dragging
    and while settling after the drop its 16 ms timer drives the panel's tickToneReorderDrag. */
class GroupsPanel::ToneReorderDrag : private juce::Timer
{
public:
    struct AnimatedRow
    {
        int editGroupId = 0;
        int blockIndex = 0; // the block's index in the new order
        juce::Rectangle<int> targetBounds;
    };

    explicit ToneReorderDrag (GroupsPanel& owner) : panel (owner) {}
    ~ToneReorderDrag() override { stopTimer(); }

    /** Places the rows for the current pointer, then repaints the panel (which draws the drop bar). */
    void preview();
    /** Places the rows of the drop animation for the current time, then repaints the panel. */
    void animate();
    /** Selects the moved blocks' groups; the anchor is the current group when it moves, else the
        pressed block's group. */
    void selectMovedGroups();

    void start() { startTimer (16); }
    void stop() { stopTimer(); }
    bool running() const { return isTimerRunning(); }

    GroupsPanel& panel;
    ModifierReorder reorder;
    std::vector<int> blockGroupIds;
    std::vector<std::vector<int>> blockRowIds;
    std::vector<std::vector<juce::Rectangle<int>>> blockRowBounds;
    std::vector<int> selectedBlocks;
    std::vector<int> selectionBeforeDrag;
    int currentGroupId = 0;
    int pressedRowIndex = -1;
    int pressedBlock = -1;
    juce::ModifierKeys pressModifiers;
    juce::Point<float> pressPositionInContent;
    juce::Point<int> lastScreenPosition;
    std::vector<AnimatedRow> animatedRows;

private:
    void timerCallback() override
    {
        if (! panel.isShowing()) // hidden: no scrolling or sliding behind the user's back
            return stopTimer();
        panel.tickToneReorderDrag();
    }
};
} // namespace velmora::ui

/*
 * Keeps the row selection and translates between row indices, which the selection stores, and edit
 * group ids, which callers see. A user or programmatic selection is checked against the row count,
 * stored, copied into the rows' selected flags and then announced through the callback, in that
 * order. Restoring a saved state skips the announcement. Lane rows stand for their parent group
 * whenever an id or enabled state is reported.
 */
#include "ui/groups/GroupsPanel.h"

#include "ui/models/GroupsPanelIndexModel.h"

#include <algorithm>

namespace velmora::ui
{
// Returns 0 for an index outside the list, so callers treat ids below 1 as no group. A lane
// without a valid parent falls back to its own id.
int GroupsPanel::groupIdOfRow (int index) const
{
    if (index < 0 || index >= (int) groupItems.size())
        return 0;
    const auto& row = *groupItems[(std::size_t) index];
    return row.isLane && row.parentEditGroupId >= 1 ? row.parentEditGroupId : row.editGroupId;
}

std::vector<int> GroupsPanel::getAllEditGroupIds() const
{
    auto ids = getEditGroupIdsInDisplayOrder();
    std::sort (ids.begin(), ids.end());
    return ids;
}

std::vector<int> GroupsPanel::getEditGroupIdsInDisplayOrder() const
{
    // A group and its lanes share one id, so repeats are skipped. Rows for group 3, a lane of 3
    // and group 1 give 3, 1.
    std::vector<int> ids;
    for (int i = 0; i < (int) groupItems.size(); ++i)
        if (const auto id = groupIdOfRow (i); id >= 1 && std::find (ids.begin(), ids.end(), id) == ids.end())
            ids.push_back (id);
    return ids;
}

void GroupsPanel::selectGroupsByIds (const std::vector<int>& ids, int anchorEditGroupId)
{
    std::vector<int> indices;
    // Ids that match no row are dropped silently.
    for (auto id : ids)
        if (const auto index = findRowIndex (id); index >= 0)
            indices.push_back (index);
    selectGroupIndices (std::move (indices), findRowIndex (anchorEditGroupId));
}

void GroupsPanel::selectGroupIndices (std::vector<int> indices, int anchorIndex)
{
    GroupSelectionModel::State state { anchorIndex, anchorIndex, std::move (indices) };
    GroupSelectionModel::normalise (state, (int) groupItems.size());
    // If no usable row is left, the old selection stays and no callback fires.
    if (state.selectedIndices.empty())
        return;
    selection = std::move (state);
    refreshSelectedFlags();
    notifySelectionChanged();
}

void GroupsPanel::selectGroup (int index)
{
    if (index < 0 || index >= (int) groupItems.size())
        return;
    selection = { index, index, { index } };
    refreshSelectedFlags();
    notifySelectionChanged();
}

bool GroupsPanel::selectGroupByName (const juce::String& name)
{
    const auto wanted = name.trim();
    // A blank name must not match a row whose own name is empty.
    if (wanted.isEmpty())
        return false;
    // The first match in row order wins, ignoring case.
    for (int i = 0; i < (int) groupItems.size(); ++i)
        if (groupItems[(std::size_t) i]->groupName.equalsIgnoreCase (wanted))
        {
            selectGroup (i);
            return true;
        }
    return false;
}

void GroupsPanel::selectGroupFromMouseEvent (int index, const juce::MouseEvent& event)
{
    selectGroupFromModifiers (index, event.mods);
}

void GroupsPanel::selectGroupFromModifiers (int index, juce::ModifierKeys mods)
{
    const auto count = (int) groupItems.size();
    if (index < 0 || index >= count)
        return;

    // Works on a copy, so the live selection changes only once the new state is normalised.
    auto state = selection;
    auto& list = state.selectedIndices;
    // Shift takes priority over command, but needs a valid anchor. The anchor stays put, so
    // successive shift-clicks stretch from the same row: with anchor 2, clicking 5 selects 2 to 5,
    // and then clicking 0 selects 0 to 2.
    if (mods.isShiftDown() && state.anchorIndex >= 0 && state.anchorIndex < count)
    {
        list.clear();
        for (auto i = std::min (index, state.anchorIndex); i <= std::max (index, state.anchorIndex); ++i)
            list.push_back (i);
        state.focusedIndex = index;
    }
    else if (mods.isCommandDown())
    {
        if (auto it = std::find (list.begin(), list.end(), index); it != list.end())
        {
            // The last selected row cannot be toggled off, which also keeps list.back() below
            // valid.
            if (list.size() >= 2)
                list.erase (it);
        }
        else
            list.push_back (index);
        state.anchorIndex = index;
        // If the click removed the row, focus moves to the last entry left: command-clicking 3 in
        // 1, 3, 4 leaves 1, 4 with focus on 4.
        state.focusedIndex = std::find (list.begin(), list.end(), index) != list.end() ? index : list.back();
    }
    else
        state = { index, index, { index } };

    GroupSelectionModel::normalise (state, count);
    selection = std::move (state);
    refreshSelectedFlags();
    notifySelectionChanged();
}

void GroupsPanel::applySelectionState (const GroupSelectionModel::State& state)
{
    // Stored as given, without normalising or notifying, so the caller must supply indices that
    // fit the current rows.
    selection = state;
    refreshSelectedFlags();
}

void GroupsPanel::refreshSelectedFlags()
{
    const auto& list = selection.selectedIndices;
    for (int i = 0; i < (int) groupItems.size(); ++i)
    {
        auto& row = *groupItems[(std::size_t) i];
        const auto selected = std::find (list.begin(), list.end(), i) != list.end();
        // Rows whose flag already matches are skipped, which avoids needless restyling and
        // repainting.
        if (row.selected == selected)
            continue;
        row.selected = selected;
        row.updateLabelStyle();
        row.repaint();
    }
}

void GroupsPanel::notifySelectionChanged()
{
    if (! onSelectionChanged)
        return;
    // These defaults, id 0 and disabled, are what listeners receive when the focused index fits no
    // row.
    int id = 0;
    bool enabled = false;
    if (const auto current = selection.focusedIndex; current >= 0 && current < (int) groupItems.size())
    {
        const auto& row = *groupItems[(std::size_t) current];
        id = groupIdOfRow (current);
        enabled = row.enabled;
        if (row.isLane && row.parentEditGroupId >= 1)
        {
            // The id sent is the parent's, so the enabled state must be too. A parent that has no
            // row counts as disabled.
            const auto parent = findRowIndex (row.parentEditGroupId);
            enabled = parent >= 0 && groupItems[(std::size_t) parent]->enabled;
        }
    }

    onSelectionChanged (id, enabled, getSelectedGroupIds());
}

std::vector<int> GroupsPanel::getSelectedGroupIds() const
{
    std::vector<GroupsPanelIndexModel::RowView> rows;
    rows.reserve (groupItems.size());
    for (const auto& row : groupItems)
        rows.push_back ({ row->editGroupId, row->isLane, row->parentEditGroupId });
    return GroupsPanelIndexModel::getSelectedGroupIds (rows, selection.selectedIndices);
}

void GroupsPanel::updateChildGroupEnabledStates (int parentEditGroupId, bool enabled)
{
    for (auto& row : groupItems)
    {
        if (! row->isLane || row->parentEditGroupId != parentEditGroupId)
            continue;
        // The switch is set in both branches, so it follows the group even when the row's flag was
        // already right. Only a real change restyles the row.
        if (row->enabled != enabled)
        {
            row->enabled = enabled;
            row->setEnabledSwitchState (enabled);
            row->updateLabelStyle();
            row->repaint();
        }
        else
            row->setEnabledSwitchState (enabled);
    }
    refreshSelectedFlags();
}
} // namespace velmora::ui

/*
 * Builds the context menus of the group list and carries out their actions: copy, paste, merge,
 * remove and duplicate. A menu is shown asynchronously, so its items keep row identities and a
 * safe pointer to the panel and turn the identities back into indices when chosen. The actions
 * that change the list then follow one pattern: note ids and names, call the main view's callback,
 * find the rows again by id since the callback may have rebuilt them, and only then change rows
 * and selection. Indices are therefore never carried across a callback that can refuse the action.
 */
#include "ui/groups/GroupsPanel.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
// Result ids start at 1 because JUCE reports 0 for a menu closed without a choice.
enum EmptyAreaMenuItem
{
    addGroupItem = 1
};
} // namespace

//==============================================================================
// Identities: menus remember rows by id and name and find them again when an item is chosen, so a
// rebuild in between (a load finished, a reorder) never lets an action hit another group.

GroupsPanel::RowIdentity GroupsPanel::identityOf (int index) const
{
    // The index must be valid, as nothing is checked here.
    const auto& row = *groupItems[(std::size_t) index];
    return { row.editGroupId, row.groupName };
}

std::vector<GroupsPanel::RowIdentity> GroupsPanel::identitiesOf (const std::vector<int>& indices) const
{
    std::vector<RowIdentity> identities;
    for (auto index : indices)
        identities.push_back (identityOf (index));
    return identities;
}

// The id alone is not enough, because ids start again at 1 on a rebuild. If id 3 was "Pad" when
// the menu opened and is "Bass" now, the result is -1. The name must match exactly, including
// case.
int GroupsPanel::resolve (const RowIdentity& identity) const
{
    const auto index = findRowIndex (identity.editGroupId);
    return index >= 0 && groupItems[(std::size_t) index]->groupName == identity.name ? index : -1;
}

// All or nothing: one row gone or renamed gives no value, so an action never runs on part of its
// rows. The indices keep the order of the identities and hold only until the rows change.
std::optional<std::vector<int>> GroupsPanel::resolve (const std::vector<RowIdentity>& identities) const
{
    std::vector<int> indices;
    for (const auto& identity : identities)
    {
        const auto index = resolve (identity);
        if (index < 0)
            return std::nullopt;
        indices.push_back (index);
    }
    return indices;
}

//==============================================================================
juce::PopupMenu::Options GroupsPanel::getMenuOptions (juce::Component& target, juce::Point<int> screenPosition) const
{
    // The target component first: setting it resets the target area.
    return juce::PopupMenu::Options()
        .withTargetComponent (&target)
        .withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 });
}

// Also receives presses on the viewport and its content, where the constructor registered the
// panel as listener. In drum mode the rows are not shown, so no list menu opens.
void GroupsPanel::mouseDown (const juce::MouseEvent& e)
{
    if (drumModeActive || ! e.mods.isPopupMenu())
        return;
    showEmptyContextMenu (e.getScreenPosition());
}

juce::PopupMenu GroupsPanel::createEmptyAreaMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (addGroupItem, "Add Group");
    // The menu can outlive the panel; the safe pointer turns null then and the item does nothing.
    juce::Component::SafePointer<GroupsPanel> safe (this);
    menu.addItem ("Import Group", [safe]
                  {
                      if (safe != nullptr && safe->onImportGroup)
                          safe->onImportGroup();
                  });
    // Whether the item is enabled is settled when the menu is built; the action reads the
    // clipboard again when chosen.
    menu.addItem ("Paste", canPasteGroup && canPasteGroup(), false, [safe]
                  {
                      if (safe != nullptr)
                          safe->pasteIntoEmptyArea();
                  });
    return menu;
}

void GroupsPanel::handleEmptyAreaMenuResult (int result)
{
    // A dismissed menu gives 0 and changes nothing. The new group gets a default name, has no
    // source group, is announced through onGroupAdded and becomes selected.
    if (result == addGroupItem)
        addGroup (true, {}, true, 0, 0, false, RoundRobinKind::none, 0, true, 0);
}

void GroupsPanel::showEmptyContextMenu (juce::Point<int> screenPosition)
{
    juce::Component::SafePointer<GroupsPanel> safe (this);
    createEmptyAreaMenu().showMenuAsync (getMenuOptions (*this, screenPosition), [safe] (int result)
                                         {
                                             if (safe != nullptr)
                                                 safe->handleEmptyAreaMenuResult (result);
                                         });
}

void GroupsPanel::showGroupContextMenu (GroupItemComponent& row, juce::Point<int> screenPosition)
{
    const auto index = indexOfRow (row);
    if (index < 0)
        return;
    // The menu is built from the selection, so an unselected row is selected first. A click on a
    // row that is already selected leaves a multiple selection as it is.
    if (! row.selected)
        selectGroup (index);
    createGroupContextMenu (index).showMenuAsync (getMenuOptions (row, screenPosition));
}

juce::PopupMenu GroupsPanel::createGroupContextMenu (int index)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    const auto count = (int) groupItems.size();
    if (index < 0 || index >= count)
        return menu;

    const auto selected = GroupActionIndexModel::normaliseIndices (selection.selectedIndices, count);
    // Merging works on group rows only, while removing a group takes its lanes along. With a group
    // at 0, its lanes at 1 and 2, and rows 0 and 1 selected, mergeSet is 0 and removeSet collects
    // 0, 1, 2 and again 1, which is why it is normalised below.
    std::vector<int> mergeSet, removeSet;
    for (auto i : selected)
    {
        if (groupItems[(std::size_t) i]->isLane)
            removeSet.push_back (i);
        else
        {
            mergeSet.push_back (i);
            const auto block = getGroupAndChildIndices (i);
            removeSet.insert (removeSet.end(), block.begin(), block.end());
        }
    }
    removeSet = GroupActionIndexModel::normaliseIndices (removeSet, count);

    // The identities are taken now, while the indices still fit the rows the user sees.
    const auto clicked = identityOf (index);
    const auto selectedRows = identitiesOf (selected);
    const auto mergeRows = identitiesOf (mergeSet);
    const auto removeRows = identitiesOf (removeSet);
    juce::Component::SafePointer<GroupsPanel> safe (this);
    // Runs the action with the rows resolved again; drops it when any of them is gone or renamed.
    const auto onRows = [safe] (std::vector<RowIdentity> rows, std::function<void (GroupsPanel&, std::vector<int>)> act)
    {
        // The item owns its copies of the rows and the action, as this function has returned long
        // before it runs. The indices arrive in the order of rows, so i[0] is the clicked row
        // where only that one was passed.
        return [safe, rows = std::move (rows), act = std::move (act)]
        {
            if (safe == nullptr)
                return;
            if (auto indices = safe->resolve (rows))
                act (*safe, std::move (*indices));
        };
    };

    menu.addItem ("Copy", onRows ({ clicked }, [] (GroupsPanel& p, std::vector<int> i)
                                  {
                                      const auto& row = *p.groupItems[(std::size_t) i[0]];
                                      if (p.onCopyGroup)
                                          p.onCopyGroup ({ row.editGroupId, row.groupName, row.enabled });
                                  }));
    // For a lane this passes the id of its group, whereas "Copy" above hands over the row's own
    // id, name and switch.
    menu.addItem ("Copy Settings", onRows ({ clicked }, [] (GroupsPanel& p, std::vector<int> i)
                                           {
                                               if (p.onCopyGroupSettings)
                                                   p.onCopyGroupSettings (p.groupIdOfRow (i[0]));
                                           }));
    menu.addItem ("Import Group", [safe]
                  {
                      if (safe != nullptr && safe->onImportGroup)
                          safe->onImportGroup();
                  });
    menu.addItem ("Paste", canPasteGroup && canPasteGroup(), false,
                  onRows ({ clicked }, [clicked] (GroupsPanel& p, std::vector<int>) { p.pasteIntoRow (clicked); }));
    menu.addItem ("Paste Settings", canPasteGroupSettings && canPasteGroupSettings(), false,
                  onRows ({ clicked }, [] (GroupsPanel& p, std::vector<int> i)
                          {
                              // Asked again because the clipboard may have changed while the menu
                              // was open.
                              if (! p.canPasteGroupSettings || ! p.canPasteGroupSettings() || ! p.onPasteGroupSettings)
                                  return;
                              // The selection is announced again only if the settings changed
                              // under the focused row.
                              if (p.onPasteGroupSettings (p.groupIdOfRow (i[0])) && p.selection.focusedIndex == i[0])
                                  p.notifySelectionChanged();
                          }));
    // Counts group rows, so a group selected together with its own lanes is still one and cannot
    // be merged.
    const auto canMerge = mergeSet.size() >= 2;
    menu.addItem ("Merge", canMerge, false,
                  onRows (mergeRows, [] (GroupsPanel& p, std::vector<int> i) { p.mergeGroups (std::move (i), false); }));
    menu.addItem ("Merge to Round Robin", canMerge, false,
                  onRows (mergeRows, [] (GroupsPanel& p, std::vector<int> i) { p.mergeGroups (std::move (i), true); }));
    // At least one row has to stay. The lanes count too: with a single group and its two lanes
    // listed, selecting the group gives 3 of 3 rows and the item is disabled.
    menu.addItem ("Remove", count >= 1 && (int) removeSet.size() < count, false,
                  onRows (removeRows, [] (GroupsPanel& p, std::vector<int> i) { p.removeGroups (std::move (i)); }));
    // Needs no onRows wrapper, since duplicateRows resolves the identities itself.
    menu.addItem ("Duplicate", [safe, selectedRows]
                  {
                      if (safe != nullptr)
                          safe->duplicateRows (selectedRows);
                  });

    // The clicked group's settings onto the other selected groups (a lane counts as its group).
    const auto source = groupIdOfRow (index);
    // Each group is listed once and the clicked one is left out. If group 1 is clicked while
    // groups 1 and 2 and a lane of 2 are selected, the only target is 2.
    std::vector<int> stateTargets;
    for (const auto i : selected)
        if (const auto id = groupIdOfRow (i); id >= 1 && id != source
                                             && std::find (stateTargets.begin(), stateTargets.end(), id) == stateTargets.end())
            stateTargets.push_back (id);
    menu.addItem ("Apply Settings to Selected", source >= 1 && ! stateTargets.empty(), false,
                  onRows ({ clicked }, [source, stateTargets] (GroupsPanel& p, std::vector<int>)
                          {
                              if (p.onCopyGroupState)
                                  for (const auto target : stateTargets)
                                      p.onCopyGroupState (source, target);
                          }));
    return menu;
}

//==============================================================================
void GroupsPanel::pasteIntoRow (const RowIdentity& identity)
{
    if (! getClipboardGroup)
        return;
    const auto clipboard = getClipboardGroup();
    const auto index = resolve (identity);
    if (! clipboard || index < 0)
        return;

    auto* row = groupItems[(std::size_t) index].get();
    // Kept for two uses: onPasteGroup receives it, and a refused paste puts it back.
    const auto oldName = row->groupName;
    auto newName = clipboard->name.trim();
    if (newName.isEmpty())
        newName = makeDuplicateGroupName ("Group");
    // The new name is in place before the callback, so a main view that reads the rows there
    // already finds it.
    row->setGroupName (newName);

    // From the callback on only the id is used to reach the row; the pointer may refer to a
    // destroyed component.
    const auto id = row->editGroupId;
    if (onPasteGroup && onPasteGroup (id, oldName))
    {
        // The main view may have rebuilt the rows inside the callback: find the row again.
        const auto now = findRowIndex (id);
        if (now < 0)
            return;
        row = groupItems[(std::size_t) now].get();
        if (row->enabled != clipboard->enabled)
        {
            row->enabled = clipboard->enabled;
            row->setEnabledSwitchState (row->enabled);
            row->updateLabelStyle();
            row->repaint();
        }
        else
            row->setEnabledSwitchState (row->enabled);
        // Reported even if the switch did not move, because the pasted group's state replaced the
        // old one.
        if (onGroupEnabledChanged)
            onGroupEnabledChanged (id, row->enabled);
        if (now == selection.focusedIndex)
            notifySelectionChanged();
        return;
    }
    // Reached when the paste was refused, and also when onPasteGroup is unset. The row may be gone
    // by now, so it is looked up before its name is restored.
    if (const auto now = findRowIndex (id); now >= 0)
        groupItems[(std::size_t) now]->setGroupName (oldName);
}

void GroupsPanel::pasteIntoEmptyArea()
{
    if (! getClipboardGroup)
        return;
    const auto clipboard = getClipboardGroup();
    if (! clipboard)
        return;
    auto name = clipboard->name.trim();
    if (name.isEmpty())
        name = makeDuplicateGroupName ("Group");
    // The row is added and announced first, because onPasteGroup needs the id of a group to paste
    // into.
    const auto id = addGroup (false, name, clipboard->enabled, 0, 0, false, RoundRobinKind::none, 0, true, 0);
    const auto k = findRowIndex (id);
    if (onPasteGroup && onPasteGroup (id, {}))
    {
        // Selected only after the paste, so the selection callback comes when the group already
        // has its pasted content.
        if (const auto now = findRowIndex (id); now >= 0)
            selectGroup (now);
        return;
    }
    // Undoes the addition after a refused paste. Going through removeGroups also tells the main
    // view, which heard of the new group through onGroupAdded.
    if (const auto now = findRowIndex (id); now >= 0 && k >= 0)
        removeGroups ({ now });
}

void GroupsPanel::duplicateRows (const std::vector<RowIdentity>& rows)
{
    const auto resolved = resolve (rows);
    if (! resolved)
        return;
    // Ids rather than indices: each copy is appended, and onGroupAdded may run any code.
    struct Source
    {
        int id;
        juce::String name;
        bool enabled;
    };
    std::vector<Source> sources;
    for (auto i : GroupActionIndexModel::normaliseIndices (*resolved, (int) groupItems.size()))
    {
        const auto& row = *groupItems[(std::size_t) i];
        sources.push_back ({ row.editGroupId, row.groupName, row.enabled });
    }
    std::vector<int> copies;
    // The source's id goes along as the related group, so the main view knows whose settings to
    // copy. A copy keeps the source's name and switch and is a group row at the end of the list,
    // even when the source is a lane.
    for (const auto& source : sources)
        copies.push_back (addGroup (false, source.name, source.enabled, source.id, 0, false, RoundRobinKind::none, 0,
                                    true, 0));
    std::vector<int> indices;
    // Looked up only after the last copy was added, since each onGroupAdded call may have moved
    // rows.
    for (auto id : copies)
        if (const auto index = findRowIndex (id); index >= 0)
            indices.push_back (index);
    // The copies become the selection, with the last one as the anchor.
    if (! indices.empty())
        selectGroupIndices (indices, indices.back());
}

//==============================================================================
void GroupsPanel::removeGroups (std::vector<int> indices)
{
    const auto count = (int) groupItems.size();
    const auto remove = GroupActionIndexModel::normaliseIndices (std::move (indices), count);
    // Refuses to empty the list: 3 of 3 rows does nothing. Exactly the given rows are removed, so
    // a caller that wants a group's lanes gone has to include them.
    if (remove.empty() || count == 0 || (int) remove.size() >= count)
        return;

    std::vector<int> ids;
    for (auto i : remove)
        ids.push_back (groupItems[(std::size_t) i]->editGroupId);
    // Asked before any row is touched, so a refusal leaves the list and the selection unchanged.
    if (onRemoveGroups && ! onRemoveGroups (ids))
        return;

    // The veto may have changed the rows: remove the rows that still carry those ids.
    std::vector<int> now;
    for (auto id : ids)
        if (const auto index = findRowIndex (id); index >= 0)
            now.push_back (index);
    now = GroupActionIndexModel::normaliseIndices (now, (int) groupItems.size());
    // The limit is tested again because the number of rows may have changed during the callback.
    if (now.empty() || now.size() >= groupItems.size())
        return;
    const auto first = now.front();
    // From the back, so the indices still to be removed stay right.
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        destroyRow ((std::size_t) *it);

    const auto left = (int) groupItems.size();
    // Selects the row that moved into the first gap, or the last row if there is none. Removing 1
    // and 2 of 5 rows selects 1, the former row 3; removing 3 and 4 leaves 3 rows and selects 2.
    const auto k = juce::jlimit (0, left - 1, first);
    // Fires nothing by itself; the callbacks follow once rows and selection agree.
    applySelectionState ({ k, k, { k } });
    if (onGroupsRemoved)
        onGroupsRemoved();
    layoutGroupItems();
    notifySelectionChanged();
}

void GroupsPanel::mergeGroups (std::vector<int> indices, bool toRoundRobin)
{
    // Lanes are dropped from the request, and fewer than two remaining groups means there is
    // nothing to merge.
    std::vector<int> groups;
    for (auto i : GroupActionIndexModel::normaliseIndices (std::move (indices), (int) groupItems.size()))
        if (! groupItems[(std::size_t) i]->isLane)
            groups.push_back (i);
    if (groups.size() < 2)
        return;

    // The first group is the target and keeps its row. Its id and name are copied because the
    // callback may destroy the component.
    const auto targetId = groupItems[(std::size_t) groups.front()]->editGroupId;
    const auto targetName = groupItems[(std::size_t) groups.front()]->groupName;
    juce::StringArray names (targetName);
    std::vector<int> mergedIds;
    // Starts at 1, so names begins with the target while mergedIds leaves it out: names[k] belongs
    // to mergedIds[k - 1].
    for (std::size_t k = 1; k < groups.size(); ++k)
    {
        names.add (groupItems[(std::size_t) groups[k]]->groupName);
        mergedIds.push_back (groupItems[(std::size_t) groups[k]]->editGroupId);
    }
    // Without a callback the merge goes ahead; a false result cancels it before any row changes.
    if (onGroupsMerged && ! onGroupsMerged (targetId, targetName, mergedIds, names, toRoundRobin))
        return;

    // By id again: the callback may have changed the rows.
    std::vector<int> removal;
    for (auto id : mergedIds)
        if (const auto index = findRowIndex (id); index >= 0)
        {
            // A merged group leaves together with its lanes.
            const auto block = getGroupAndChildIndices (index);
            removal.insert (removal.end(), block.begin(), block.end());
        }
    removal = GroupActionIndexModel::normaliseIndices (removal, (int) groupItems.size());
    const auto targetIndex = findRowIndex (targetId);
    // Goes from the back so the remaining indices, and targetIndex as a guard, are not shifted
    // before they are used.
    for (auto it = removal.rbegin(); it != removal.rend(); ++it)
        if (*it != targetIndex)
            destroyRow ((std::size_t) *it);

    // The target may have vanished during the callback; then neither lanes nor a selection are
    // set.
    if (findRowIndex (targetId) >= 0)
    {
        // Every merged group becomes a lane of the target, numbered from 1 and including the
        // target itself. Merging "A", "B" and "C" adds the lanes "A" 1, "B" 2 and "C" 3 under "A".
        // They are added without notice, as the main view already knows of the merge.
        if (toRoundRobin)
            for (int k = 0; k < (int) groups.size(); ++k)
                addGroup (false, k < names.size() ? names[k] : juce::String(), true, targetId, 1, true,
                          RoundRobinKind::sequential, k + 1, false, 0);
        selectGroup (findRowIndex (targetId));
    }
    layoutGroupItems();
}

// For a group row this gives the row and its lanes. For a lane it gives the lane and its siblings
// but not the group row, because only lanes are collected by parent id. An index outside the list
// gives nothing.
std::vector<int> GroupsPanel::getGroupAndChildIndices (int index) const
{
    const auto groupId = groupIdOfRow (index);
    if (index < 0 || index >= (int) groupItems.size() || groupId < 1)
        return {};
    std::vector<int> result { index };
    for (int i = 0; i < (int) groupItems.size(); ++i)
        if (groupItems[(std::size_t) i]->isLane && groupItems[(std::size_t) i]->parentEditGroupId == groupId)
            result.push_back (i);
    return GroupActionIndexModel::normaliseIndices (result, (int) groupItems.size());
}

juce::String GroupsPanel::makeDuplicateGroupName (const juce::String& name) const
{
    // The function passed in answers whether a candidate name is taken, first by a row with that
    // very name, ignoring case.
    return GroupActionIndexModel::makeDuplicateName (name, [this] (const juce::String& candidate)
    {
        const auto t = candidate.trim();
        if (t.isNotEmpty())
            for (const auto& row : groupItems)
                if (row->groupName.equalsIgnoreCase (t))
                    return row->editGroupId != 0;
        // A name also counts as taken while a row still carries it with a duplicate suffix, even
        // if no row has the plain name.
        for (const auto& row : groupItems)
            if (GroupActionIndexModel::stripDuplicateSuffix (row->groupName).equalsIgnoreCase (candidate))
                return true;
        return false;
    });
}
} // namespace velmora::ui

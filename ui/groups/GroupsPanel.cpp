/*
 * Builds the rows of the group list and refills it. Both setGroupsFromNames and setToneStructure
 * clear the list and add rows again through addGroup. A rebuild from a structure keeps what the
 * user sees in a fixed order: describe the old selection and switches, destroy the old rows, add
 * the new ones, then match the descriptions against them. Rows report edits through callbacks
 * bound to their own component, and the panel looks up the current index at each call, because
 * indices shift whenever rows come or go.
 */
#include "ui/groups/GroupsPanel.h"
#include "ui/groups/GroupsPanelToneReorderDrag.h"

#include "ui/groups/GroupsPanelToneStructureModel.h"
#include "ui/kit/Theme.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
/** What a selected row was before a rebuild, to find it again among the new rows. */
struct PreviousRowSelection
{
    int editGroupId = 0;
    juce::String name;
    // Empty for a group row, and for a lane whose group row was not found above it.
    juce::String parentName;
    bool isLane = false;
    RoundRobinKind roundRobinKind = RoundRobinKind::none;
    int roundRobinPosition = 0;
    int nameOccurrence = 0;
};

// A group row's switch before a rebuild. Lanes are not recorded, because a rebuilt lane takes the
// switch of its group.
struct PreviousGroupState
{
    int editGroupId = 0;
    bool enabled = true;
    juce::String name;
};

/** A row's description for matching: its own fields, its group row's name, and how many group rows
    above its group row carry that name. */
PreviousRowSelection describeRow (const std::vector<std::unique_ptr<GroupItemComponent>>& rows, int index)
{
    const auto& row = *rows[(std::size_t) index];
    auto groupRow = index;
    // Walks upwards because a lane is listed below its group row. If no row above has the parent's
    // id, the lane counts as its own group row and its parent name stays empty.
    if (row.isLane)
        for (int i = index - 1; i >= 0; --i)
            if (! rows[(std::size_t) i]->isLane && rows[(std::size_t) i]->editGroupId == row.parentEditGroupId)
            {
                groupRow = i;
                break;
            }
    const auto& groupName = rows[(std::size_t) groupRow]->groupName;
    int occurrence = 0;
    // With the rows "Pad", "Bass", "Pad", the first "Pad" gets 0 and the second gets 1, which
    // tells the two apart.
    for (int i = 0; i < groupRow; ++i)
        if (! rows[(std::size_t) i]->isLane && rows[(std::size_t) i]->groupName == groupName)
            ++occurrence;
    return { row.editGroupId, row.groupName, row.isLane && groupRow != index ? groupName : juce::String(),
             row.isLane, row.roundRobinKind, row.roundRobinPosition, occurrence };
}

// Leaves the ids out, so the caller can ask for a match with or without them. For a lane,
// nameOccurrence counts its group's name, so equal lanes of two groups with one name still differ.
bool matches (const PreviousRowSelection& entry, const PreviousRowSelection& row)
{
    if (entry.isLane != row.isLane || entry.name != row.name || entry.nameOccurrence != row.nameOccurrence)
        return false;
    return ! entry.isLane
           || (entry.parentName == row.parentName && entry.roundRobinKind == row.roundRobinKind
               && entry.roundRobinPosition == row.roundRobinPosition);
}
} // namespace

GroupsPanel::GroupsPanel() : drumKeyboard (keyboardState, juce::KeyboardComponentBase::verticalKeyboardFacingLeft)
{
    title = "Groups";
    lookAndFeel.setAccentColour (brevont::ui::Theme::accentGroup);
    // The import rows draw no icon, so they keep no icon area: their text lines up with the other rows.
    setLookAndFeel (&lookAndFeel);
    viewport.setLookAndFeel (&lookAndFeel);
    content.setLookAndFeel (&lookAndFeel);

    // The false keeps ownership here: content is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (10);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);

    // Presses on the empty list area land on the viewport or content, and listening brings them to
    // the panel's mouseDown. The false leaves out events of nested children such as the rows.
    viewport.addMouseListener (this, false);
    content.addMouseListener (this, false);
    addAndMakeVisible (viewport);
    initialiseDrumControls();
}

GroupsPanel::~GroupsPanel()
{
    // lookAndFeel is a member and dies with the panel, and JUCE asserts if a component still uses
    // it then. So the components let go of it here first.
    for (auto& row : groupItems)
        row->setLookAndFeel (nullptr);
    viewport.removeMouseListener (this);
    content.removeMouseListener (this);
    content.setLookAndFeel (nullptr);
    viewport.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

int GroupsPanel::findRowIndex (int editGroupId) const
{
    for (std::size_t i = 0; i < groupItems.size(); ++i)
        if (groupItems[i]->editGroupId == editGroupId)
            return (int) i;
    return -1;
}

// Compares addresses, not ids, and gives -1 for a component outside the list.
int GroupsPanel::indexOfRow (const GroupItemComponent& row) const
{
    for (std::size_t i = 0; i < groupItems.size(); ++i)
        if (groupItems[i].get() == &row)
            return (int) i;
    return -1;
}

// Moves the later rows down by one index. Callers that destroy several rows therefore go from the
// highest index to the lowest.
void GroupsPanel::destroyRow (std::size_t index)
{
    groupItems[index]->setLookAndFeel (nullptr);
    groupItems.erase (groupItems.begin() + (std::ptrdiff_t) index);
}

void GroupsPanel::clearRows()
{
    // Menus and the reorder drag act on rows, so both end before the rows are destroyed. The JUCE
    // call closes all popup menus of the application, not just the panel's.
    juce::PopupMenu::dismissAllActiveMenus();
    toneReorderDrag.reset();
    while (! groupItems.empty())
        destroyRow (groupItems.size() - 1);
    // Numbering starts again, so after a rebuild an id may stand for a different group. Whoever
    // keeps an id across one needs a second check, such as the name.
    nextEditGroupId = 1;
    selection = {};
}

int GroupsPanel::addGroup (bool selectAfterAdding, juce::String name, bool enabled, int relatedEditGroupId,
                           int indentLevel, bool isLane, RoundRobinKind roundRobinKind, int roundRobinPosition,
                           bool notify, int editGroupId)
{
    // With nextEditGroupId at 4, a given id of 9 is used and the next free one becomes 10; a given
    // id of 2 is used and leaves it at 4; a given 0 takes 4.
    const auto id = editGroupId >= 1 ? editGroupId : nextEditGroupId;
    nextEditGroupId = std::max (nextEditGroupId, id + 1);
    if (name.isEmpty())
        name = "Group " + juce::String (id);

    auto row = std::make_unique<GroupItemComponent> (id, name);
    row->setUiScale (uiScale);
    row->setLookAndFeel (&lookAndFeel);
    row->indentLevel = juce::jlimit (0, 4, indentLevel);
    row->isLane = isLane;
    // For a group row relatedEditGroupId is only passed on to onGroupAdded; storing it here would
    // make the row look like a child in the insertion below.
    row->parentEditGroupId = isLane ? relatedEditGroupId : 0;
    row->roundRobinKind = roundRobinKind;
    row->roundRobinPosition = roundRobinPosition;
    row->enabled = enabled;
    row->setEnabledSwitchState (enabled);
    row->updateLabelStyle();
    configureGroupCallbacks (*row);
    content.addAndMakeVisible (*row);

    // A group row, or a lane whose group is not listed, goes to the end. With a group at row 2 and
    // its lanes at 3 and 4, a new lane goes to 5.
    auto insertAt = (int) groupItems.size();
    if (const auto parent = row->parentEditGroupId; parent >= 1)
        if (auto p = findRowIndex (parent); p >= 0)
        {
            insertAt = p + 1;
            while (insertAt < (int) groupItems.size() && groupItems[(std::size_t) insertAt]->parentEditGroupId == parent)
                ++insertAt;
        }
    // The list takes ownership and row is null from here on; content only refers to the component.
    groupItems.insert (groupItems.begin() + insertAt, std::move (row));

    if (notify && onGroupAdded)
        onGroupAdded (id, relatedEditGroupId);
    if (selectAfterAdding)
        selectGroup (insertAt);
    layoutGroupItems();
    return id;
}

void GroupsPanel::setGroupsFromNames (const juce::StringArray& names)
{
    clearRows();
    // Blank names use up no id: "A", "", "B" give the ids 1 and 2. onGroupAdded stays silent
    // because notify is false.
    for (const auto& name : names)
        if (name.trim().isNotEmpty())
            addGroup (false, name.trim(), true, 0, 0, false, RoundRobinKind::none, 0, false, 0);
    selectGroup (0);
    layoutGroupItems();
}

void GroupsPanel::setToneStructure (const InstrumentStructure& structure)
{
    const auto count = (int) groupItems.size();
    const auto currentId = selection.focusedIndex >= 0 && selection.focusedIndex < count
                               ? groupItems[(std::size_t) selection.focusedIndex]->editGroupId
                               : 0;
    std::vector<PreviousRowSelection> previousSelection;
    for (auto index : selection.selectedIndices)
        if (index >= 0 && index < count)
            previousSelection.push_back (describeRow (groupItems, index));
    std::vector<PreviousGroupState> previousGroups;
    for (const auto& row : groupItems)
        if (! row->isLane)
            previousGroups.push_back ({ row->editGroupId, row->enabled, row->groupName });

    // The snapshots above hold copies. From here on the old rows are gone and the selection is
    // reset.
    clearRows();
    const auto rows = GroupsPanelToneStructureModel::buildRows (structure);
    // Lanes draw fresh ids, so the counter is first raised above every group id. With groups 1 and
    // 2, the first lane gets 3 rather than the 2 that the second group still needs.
    for (const auto& row : rows)
        if (! row.isLane)
            nextEditGroupId = std::max (nextEditGroupId, row.editGroupId + 1);

    // Both lists run parallel to rows and are read through parentRowIndex, so a group row has to
    // come before its lanes.
    std::vector<int> assignedIds;
    std::vector<bool> enabledFlags;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        bool enabled = true;
        if (row.isLane)
            enabled = enabledFlags[(std::size_t) row.parentRowIndex];
        else
        {
            // The n-th new group of a name inherits from the n-th old group of that name. If the
            // old list had "Pad" on and "Pad" off, the second new "Pad" has one earlier and comes
            // up off.
            const auto earlier = std::count_if (rows.begin(), rows.begin() + (std::ptrdiff_t) i, [&row] (const auto& r)
                                                { return ! r.isLane && r.name == row.name; });
            std::vector<const PreviousGroupState*> sameName;
            for (const auto& previous : previousGroups)
                if (previous.name == row.name)
                    sameName.push_back (&previous);
            // The id decides only when the old rows of that name are used up, which keeps the
            // switch of a renamed group. A group found neither way stays on.
            if (earlier < (std::ptrdiff_t) sameName.size())
                enabled = sameName[(std::size_t) earlier]->enabled;
            else if (auto it = std::find_if (previousGroups.begin(), previousGroups.end(), [&row] (const auto& p)
                                             { return row.editGroupId >= 1 && p.editGroupId == row.editGroupId; });
                     it != previousGroups.end())
                enabled = it->enabled;
        }
        enabledFlags.push_back (enabled);
        const auto parentId = row.isLane ? assignedIds[(std::size_t) row.parentRowIndex] : 0;
        assignedIds.push_back (addGroup (false, row.name, enabled, parentId, row.indentLevel, row.isLane,
                                         row.roundRobinKind, row.roundRobinPosition, false,
                                         row.isLane ? 0 : row.editGroupId));
    }

    GroupSelectionModel::State restored;
    const auto newCount = (int) groupItems.size();
    std::vector<PreviousRowSelection> described;
    for (int i = 0; i < newCount; ++i)
        described.push_back (describeRow (groupItems, i));
    for (const auto& entry : previousSelection)
    {
        auto found = -1;
        // The strictest match comes first: same id and same description.
        for (int i = 0; i < newCount && found < 0; ++i)
            if (described[(std::size_t) i].editGroupId == entry.editGroupId && matches (entry, described[(std::size_t) i]))
                found = i;
        // Next the description alone, which finds lanes, whose ids change with each rebuild, and
        // groups that now have another id.
        for (int i = 0; i < newCount && found < 0; ++i)
            if (matches (entry, described[(std::size_t) i]))
                found = i;
        // Last the id alone, for a group that was renamed.
        if (found < 0)
            found = findRowIndex (entry.editGroupId);
        if (found < 0)
            continue;
        auto& list = restored.selectedIndices;
        // Two old rows can end up at the same new row, which may be listed only once.
        if (std::find (list.begin(), list.end(), found) == list.end())
            list.push_back (found);
        if (entry.editGroupId == currentId)
            restored.focusedIndex = found;
    }

    if (! restored.selectedIndices.empty())
    {
        const auto& list = restored.selectedIndices;
        // The row that had the focus may be gone; then the last restored row takes it, and the
        // anchor follows.
        if (std::find (list.begin(), list.end(), restored.focusedIndex) == list.end())
            restored.focusedIndex = list.back();
        restored.anchorIndex = restored.focusedIndex;
        GroupSelectionModel::normalise (restored, newCount);
        applySelectionState (restored);
    }
    else if (newCount > 0)
        applySelectionState ({ 0, 0, { 0 } });
    layoutGroupItems();
}

void GroupsPanel::configureGroupCallbacks (GroupItemComponent& row)
{
    // The raw pointer is good for as long as the callbacks can run, since the row itself holds
    // them.
    auto* r = &row;
    row.onSelectRequested = [this, r] (const juce::MouseEvent& e) { selectGroupFromMouseEvent (indexOfRow (*r), e); };
    row.onEnabledChanged = [this, r] (bool on) { rowEnabledChanged (*r, on); };
    row.onNameChanged = [this, r] (const juce::String& oldName, const juce::String& newName)
    { return rowRenamed (*r, oldName, newName); };
    row.onContextMenuRequested = [this, r] (juce::Point<int> screen) { showGroupContextMenu (*r, screen); };
    // A command press starts a reorder drag; released without moving it selects as a command-click.
    row.onReorderDragStarted = [this, r] (const juce::MouseEvent& e) { toneReorderStarted (*r, e); };
    row.onReorderDragMoved = [this] (const juce::MouseEvent& e) { toneReorderMoved (e); };
    row.onReorderDragEnded = [this] (const juce::MouseEvent&) { toneReorderEnded(); };
}

void GroupsPanel::rowEnabledChanged (GroupItemComponent& row, bool enabled)
{
    // The lanes follow first, so the list already agrees with the group when the callback runs.
    if (! row.isLane)
        updateChildGroupEnabledStates (row.editGroupId, enabled);
    const auto index = indexOfRow (row);
    if (index >= 0 && onGroupEnabledChanged)
        onGroupEnabledChanged (row.editGroupId, enabled);
    if (index >= 0 && index == selection.focusedIndex)
        notifySelectionChanged();
}

bool GroupsPanel::rowRenamed (GroupItemComponent& row, const juce::String& oldName, const juce::String& newName)
{
    // False tells the row that its new name was refused. Only group rows ask for consent; a lane's
    // new name is accepted without asking.
    if (! row.isLane && onGroupRenamed && ! onGroupRenamed (row.editGroupId, oldName, newName))
        return false;
    if (const auto index = indexOfRow (row); index >= 0 && index == selection.focusedIndex)
        notifySelectionChanged();
    return true;
}
} // namespace velmora::ui

/*
 * Exercises the context menus of the groups panel by building a menu, running an item's action
 * directly and comparing the rows, ids and callbacks that result. No menu is opened on screen. The
 * callbacks that return a bool can refuse an action, and several tests run the same item once
 * refused and once accepted to show that a refusal changes nothing. Rows are compared as one text,
 * in which a bar separates rows, an indent marks a lane, a star marks a selected row and a
 * trailing minus one that is switched off.
 */
#include "tests/ui/groups/GroupsPanelFixture.h"

namespace velmora::ui::test
{
namespace
{
/** "1" per enabled item, "0" per disabled one, in menu order; the texts separately. */
std::pair<juce::String, juce::String> itemsOf (const juce::PopupMenu& menu)
{
    juce::String flags;
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The flags have one digit per item, so a separator, tick or submenu would break the
        // reading by position and counts as a failure.
        EXPECT_FALSE (item.isSeparator || item.isTicked || item.subMenu != nullptr) << item.text;
        flags << (item.isEnabled ? "1" : "0");
        texts.add (item.text);
    }
    return { flags, texts.joinIntoString (",") };
}

/** Runs a menu item's action, as choosing it would. */
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // The enabled flag is not looked at, so a greyed item runs as well. A failure in here returns
    // from this helper and not from the test that called it.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
        {
            ASSERT_TRUE (it.getItem().action != nullptr) << text;
            it.getItem().action();
            return;
        }
    FAIL() << "no item " << text;
}

struct GroupsPanelActions : GroupsPanelFixture
{
    int removedCalls = 0;
    // Records each request to remove, including those that are refused, so a test can tell a
    // refused removal from one that was never asked for.
    std::vector<std::vector<int>> removeAsked;
    bool allowRemove = true;

    GroupsPanelActions()
    {
        panel.onRemoveGroups = [this] (const std::vector<int>& ids)
        {
            removeAsked.push_back (ids);
            return allowRemove;
        };
        panel.onGroupsRemoved = [this] { ++removedCalls; };
    }

    /** A (id 1) with lanes a1, a2, then B (2) and C (3). */
    void addLanedRows()
    {
        // The rows land at index 0 for A, 1 and 2 for its lanes, 3 for B and 4 for C. Tests select
        // by these indices but compare ids.
        addGroupRow ("A", 1);
        addLaneRow ("a1", 1, 1);
        addLaneRow ("a2", 1, 2);
        addGroupRow ("B", 2);
        addGroupRow ("C", 3);
    }
};

TEST_F (GroupsPanelActions, TheRowMenuEnablesWhatTheSelectionAllows)
{
    addLanedRows();
    EXPECT_EQ (itemsOf (panel.createGroupContextMenu (0)).second,
               "Copy,Copy Settings,Import Group,Paste,Paste Settings,Merge,Merge to Round Robin,Remove,Duplicate,"
               "Apply Settings to Selected");
    struct Case
    {
        const char* what;
        std::vector<int> selected;
        bool canPaste, canPasteSettings;
        const char* flags;
    };
    // Each digit follows the item order checked above: the fourth and fifth are the pastes, the
    // sixth and seventh the merges, the eighth Remove and the tenth Apply Settings. For example,
    // selecting rows 0, 3 and 4 covers all groups, because A takes its lanes along, so the eighth
    // digit is 0. Lanes of one group count as that group and give no second merge candidate.
    const Case cases[] = {
        { "one group", { 0 }, false, false, "1110000110" },
        { "paste queries answer yes", { 0 }, true, true, "1111100110" },
        { "two groups merge", { 0, 3 }, false, false, "1110011111" },
        { "every row would go: no remove", { 0, 3, 4 }, false, false, "1110011011" },
        { "a group and its own lanes: one merge candidate", { 0, 1, 2 }, false, false, "1110000110" },
        { "one lane", { 1 }, false, false, "1110000110" },
        { "a lane and another group: its group gives", { 1, 3 }, false, false, "1110000111" },
    };
    for (const auto& c : cases)
    {
        panel.canPasteGroup = [&c] { return c.canPaste; };
        panel.canPasteGroupSettings = [&c] { return c.canPasteSettings; };
        panel.selectGroupIndices (c.selected, c.selected.front());
        EXPECT_EQ (itemsOf (panel.createGroupContextMenu (c.selected.front())).first, juce::String (c.flags)) << c.what;
    }

    // A panel with one group cannot remove it, but can still duplicate it. No paste queries are
    // set here, which leaves both paste items off.
    GroupsPanel single;
    single.addGroup (true, {}, true, 0, 0, false, RoundRobinKind::none, 0, false, 0);
    EXPECT_EQ (itemsOf (single.createGroupContextMenu (0)).first, "1110000010");
}

TEST_F (GroupsPanelActions, ApplySettingsToSelectedCopiesTheClickedGroupOntoEachOtherSelectedGroupOnce)
{
    addLanedRows();
    std::vector<std::pair<int, int>> copies;
    panel.onCopyGroupState = [&] (int source, int target) { copies.emplace_back (source, target); };

    // Clicked on A, with its own lane, B and C selected: B and C, in row order; the lane is A itself.
    panel.selectGroupIndices ({ 0, 1, 3, 4 }, 0);
    choose (panel.createGroupContextMenu (0), "Apply Settings to Selected");
    // The pairs are source id and target id. Lane a1 belongs to A, so it yields no copy of A onto
    // itself.
    EXPECT_EQ (copies, (std::vector<std::pair<int, int>> { { 1, 2 }, { 1, 3 } }));
}

TEST_F (GroupsPanelActions, RemovingAGroupTakesItsLanesAndALaneGoesAlone)
{
    addLanedRows();
    // The ids are taken before the removal, since the rows are gone by the time they are compared.
    const std::vector<int> laneIds { row (1).editGroupId, row (2).editGroupId };
    panel.selectGroup (0);

    allowRemove = false;
    choose (panel.createGroupContextMenu (0), "Remove");
    // The selection and the rows are untouched, and onGroupsRemoved stays silent, because the
    // removal was refused.
    EXPECT_EQ (rowsText(), "A*|  a1|  a2|B|C");
    EXPECT_EQ (removedCalls, 0);

    allowRemove = true;
    // Earlier selection reports are dropped, so the count below covers the removal alone.
    reports.clear();
    choose (panel.createGroupContextMenu (0), "Remove");
    // The owner is asked once for the whole set: the group's id first, then its lanes in row
    // order.
    EXPECT_EQ (removeAsked.back(), (std::vector<int> { 1, laneIds[0], laneIds[1] }));
    EXPECT_EQ (rowsText(), "B*|C");
    EXPECT_EQ (removedCalls, 1);
    ASSERT_EQ (reports.size(), 1u);
    // The selection moves to B, the row that takes the place of the removed one, and is reported
    // once.
    EXPECT_EQ (reports[0].id, 2);

    // This panel has no onRemoveGroups callback, and Remove still goes through below.
    GroupsPanel other;
    other.addGroup (false, "A", true, 0, 0, false, RoundRobinKind::none, 0, false, 1);
    const auto a1 = other.addGroup (false, "a1", true, 1, 1, true, RoundRobinKind::sequential, 1, false, 0);
    other.addGroup (false, "a2", true, 1, 1, true, RoundRobinKind::sequential, 2, false, 0);
    other.selectGroup (1);
    std::vector<GroupActionIndexModel::ClipboardGroup> copied;
    other.onCopyGroup = [&] (const GroupActionIndexModel::ClipboardGroup& g)
    {
        copied.push_back (g);
        return true;
    };
    std::vector<int> settingsOf;
    other.onCopyGroupSettings = [&] (int id)
    {
        settingsOf.push_back (id);
        return true;
    };
    choose (other.createGroupContextMenu (1), "Copy");
    choose (other.createGroupContextMenu (1), "Copy Settings");
    ASSERT_EQ (copied.size(), 1u);
    EXPECT_EQ (copied[0].editGroupId, a1); // the lane's own id
    EXPECT_EQ (copied[0].name, "a1");
    // Copy takes the lane under its own id, but settings belong to the group, so the id given is
    // that of parent A.
    EXPECT_EQ (settingsOf, (std::vector<int> { 1 })); // settings are the group's
    choose (other.createGroupContextMenu (1), "Remove");
    EXPECT_EQ (other.getGroupItems().size(), 2u);
    EXPECT_EQ (other.getGroupItems()[1]->groupName, "a2");
}

TEST_F (GroupsPanelActions, MergeToRoundRobinMakesOneLanePerGroup)
{
    for (auto name : { "A", "B", "C", "D" })
        addGroupRow (name);
    std::vector<int> mergedIds;
    juce::StringArray mergedNames;
    bool accept = false;
    // The ids name the groups merged into the target and leave the target out, while the names
    // include it: ids 2 and 3, but A, B and C.
    panel.onGroupsMerged = [&] (int target, const juce::String& name, const std::vector<int>& ids,
                                const juce::StringArray& names, bool rr)
    {
        EXPECT_EQ (target, 1);
        EXPECT_EQ (name, "A");
        EXPECT_TRUE (rr);
        mergedIds = ids;
        mergedNames = names;
        return accept;
    };
    panel.selectGroupIndices ({ 0, 1, 2 }, 0);
    // The menu is opened on B, yet the target is A, the first of the selected groups.
    choose (panel.createGroupContextMenu (1), "Merge to Round Robin");
    EXPECT_EQ (rowsText(), "A*|B*|C*|D"); // refused: nothing changes

    accept = true;
    choose (panel.createGroupContextMenu (1), "Merge to Round Robin");
    EXPECT_EQ (mergedIds, (std::vector<int> { 2, 3 }));
    EXPECT_EQ (mergedNames.joinIntoString (","), "A,B,C");
    // The row of A stays as the parent and a new lane A holds its own share, so three groups give
    // three lanes. D is untouched.
    EXPECT_EQ (rowsText(), "A*|  A|  B|  C|D");
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_EQ (row (k).roundRobinKind, RoundRobinKind::sequential);
        EXPECT_EQ (row (k).roundRobinPosition, k);
        EXPECT_EQ (row (k).parentEditGroupId, 1);
    }
    // A merge has its own callback, so the groups that disappear must not be reported as removed.
    EXPECT_EQ (removedCalls, 0);
    EXPECT_TRUE (removeAsked.empty());
}

TEST_F (GroupsPanelActions, APlainMergeDropsTheOtherGroupsWithTheirLanesAndKeepsTheTargets)
{
    addGroupRow ("A", 1);
    addLaneRow ("a1", 1);
    addGroupRow ("B", 5);
    addLaneRow ("b1", 5);
    addGroupRow ("C", 6);
    // The selection covers both groups and their lanes, but each group counts once. B goes with
    // b1, while a1 stays under A. No merge callback is set, and the merge still happens.
    panel.selectGroupIndices ({ 0, 1, 2, 3 }, 0);
    choose (panel.createGroupContextMenu (0), "Merge");
    EXPECT_EQ (rowsText(), "A*|  a1|C");
}

TEST_F (GroupsPanelActions, DuplicateAppendsSameNamedCopiesThatKeepTheSwitch)
{
    addGroupRow ("Kick", 1);
    addGroupRow ("Snare", 2, false);
    std::vector<std::pair<int, int>> added;
    panel.onGroupAdded = [&] (int id, int source) { added.emplace_back (id, source); };
    panel.selectGroup (1);
    choose (panel.createGroupContextMenu (1), "Duplicate");
    EXPECT_EQ (rowsText(), "Kick|Snare-|Snare*-");
    // The pair holds the new id and the id it was copied from: row 3 is a copy of Snare, id 2.
    EXPECT_EQ (added, (std::vector<std::pair<int, int>> { { 3, 2 } }));
    EXPECT_EQ (panel.getSelection().focusedIndex, 2);

    panel.selectGroupIndices ({ 0, 1 }, 0);
    choose (panel.createGroupContextMenu (0), "Duplicate");
    // Copies go to the end in row order, after the copy made before. The selection moves to the
    // new rows, with focus and anchor on the last one.
    EXPECT_EQ (rowsText(), "Kick|Snare-|Snare-|Kick*|Snare*-");
    EXPECT_EQ (panel.getSelection().focusedIndex, 4);
    EXPECT_EQ (panel.getSelection().anchorIndex, 4);
}

TEST_F (GroupsPanelActions, PastesNameBlankClipboardGroupsAndARefusalUndoesThem)
{
    addGroupRow ("Kick", 1);
    // The name is blank and the group switched off. The blank name makes the paste choose one, and
    // the switch must carry over to the new row.
    std::optional<GroupActionIndexModel::ClipboardGroup> clipboard = GroupActionIndexModel::ClipboardGroup { 9, "   ", false };
    panel.canPasteGroup = [] { return true; };
    panel.getClipboardGroup = [&] { return clipboard; };
    bool accept = true;
    juce::StringArray pasted;
    panel.onPasteGroup = [&] (int id, const juce::String& oldName)
    {
        pasted.add (juce::String (id) + ":" + oldName);
        return accept;
    };
    std::vector<std::pair<int, bool>> switched;
    panel.onGroupEnabledChanged = [&] (int id, bool on) { switched.emplace_back (id, on); };

    choose (panel.createEmptyAreaMenu(), "Paste");
    // With one row present the new one is called Group 2, although Group 1 is free.
    EXPECT_EQ (rowsText(), "Kick|Group 2*-");
    row (0).setGroupName ("group 3");
    row (1).setGroupName ("Snare");
    // Existing names now differ from the generated form in case only, and the next paste gets
    // Group 4.
    addGroupRow ("GROUP 2");
    choose (panel.createEmptyAreaMenu(), "Paste");
    EXPECT_EQ (rowsText(), "group 3|Snare-|GROUP 2|Group 4*-");

    accept = false;
    choose (panel.createEmptyAreaMenu(), "Paste");
    EXPECT_EQ (rowsText(), "group 3|Snare-|GROUP 2|Group 4*-"); // the added row went again
    // Undoing the refused paste goes through the normal removal, so the owner is asked about the
    // row that was added.
    EXPECT_EQ (removeAsked.size(), 1u);

    // Pasting on a row replaces that group instead of adding one. The spaces around the name are
    // trimmed, so it reads Hat.
    clipboard = GroupActionIndexModel::ClipboardGroup { 9, " Hat ", true };
    panel.selectGroup (1);
    choose (panel.createGroupContextMenu (1), "Paste");
    EXPECT_EQ (rowsText(), "group 3|Snare*-|GROUP 2|Group 4-"); // refused: the old name, still off
    accept = true;
    reports.clear();
    choose (panel.createGroupContextMenu (1), "Paste");
    EXPECT_EQ (rowsText(), "group 3|Hat*|GROUP 2|Group 4-"); // the clipboard's switch applies
    // The list is not cleared during the test, so its single entry also shows that the earlier
    // pastes and the refused one reported no switch.
    EXPECT_EQ (switched, (std::vector<std::pair<int, bool>> { { row (1).editGroupId, true } }));
    EXPECT_EQ (reports.size(), 1u);
    // The callback gets the name the row had before the paste, even though the row now shows the
    // new one.
    EXPECT_EQ (pasted[pasted.size() - 1], juce::String (row (1).editGroupId) + ":Snare");

    // With nothing on the clipboard the paste must leave the row alone, even though the query
    // still says that pasting is possible.
    clipboard.reset();
    choose (panel.createGroupContextMenu (1), "Paste");
    EXPECT_EQ (row (1).groupName, "Hat");
}

TEST_F (GroupsPanelActions, AMenuOpenedBeforeARebuildActsOnNoOtherGroup)
{
    const auto abc = [] (juce::StringArray names)
    {
        InstrumentStructure s;
        for (int i = 0; i < names.size(); ++i)
        {
            ToneGroupStructure g;
            g.name = names[i];
            g.sourceIndex = i + 1;
            s.toneGroups.push_back (g);
        }
        return s;
    };
    panel.setToneStructure (abc ({ "A", "B", "C", "D" }));
    panel.selectGroupIndices ({ 1, 2 }, 2);
    // This menu stands for B and C, ids 2 and 3. It must recognise them by id and name, since X
    // and Y carry the same ids after the rebuild.
    const auto menuOnC = panel.createGroupContextMenu (2);
    int copies = 0, merges = 0, settingsPastes = 0;
    panel.onCopyGroup = [&] (const GroupActionIndexModel::ClipboardGroup&) { return ++copies > 0; };
    panel.onGroupsMerged = [&] (int, const juce::String&, const std::vector<int>&, const juce::StringArray&, bool)
    { return ++merges > 0; };
    panel.canPasteGroupSettings = [] { return true; };
    panel.onPasteGroupSettings = [&] (int) { return ++settingsPastes > 0; };

    // Another instrument loaded while the menu was open: ids 2 and 3 now name other groups.
    panel.setToneStructure (abc ({ "W", "X", "Y", "Z" }));
    for (auto item : { "Remove", "Merge", "Merge to Round Robin", "Copy", "Paste Settings", "Duplicate" })
        choose (menuOnC, item);
    EXPECT_EQ (rowsText(), "W|X*|Y*|Z"); // the rebuild keeps the selection by id
    EXPECT_TRUE (removeAsked.empty());
    EXPECT_EQ (copies + merges + settingsPastes, 0);

    // Rows that are still there under the same id and name are found again at their new index.
    panel.setToneStructure (abc ({ "A", "B", "C", "D" }));
    const auto menu = panel.createGroupContextMenu (2);
    // Removing A moves B and C to index 0 and 1 and puts D at 1 + 1 = 2 minus nothing else, so
    // acting on stored indices would hit the wrong rows.
    panel.removeGroups ({ 0 });
    choose (menu, "Remove");
    EXPECT_EQ (removeAsked.back(), (std::vector<int> { 2, 3 }));
    EXPECT_EQ (rowsText(), "D*");
}

TEST_F (GroupsPanelActions, TheEmptyAreaMenuAddsImportsAndPastes)
{
    addGroupRow ("Kick");
    panel.canPasteGroup = [] { return false; };
    int imports = 0;
    panel.onImportGroup = [&] { ++imports; };
    const auto menu = panel.createEmptyAreaMenu();
    EXPECT_EQ (itemsOf (menu).second, "Add Group,Import Group,Paste");
    EXPECT_EQ (itemsOf (menu).first, "110");
    choose (menu, "Import Group");
    EXPECT_EQ (imports, 1);

    std::vector<std::pair<int, int>> added;
    panel.onGroupAdded = [&] (int id, int source) { added.emplace_back (id, source); };
    // Result 0 is what JUCE returns for a dismissed menu, so it must add nothing. Result 1 is Add
    // Group.
    panel.handleEmptyAreaMenuResult (0); // dismissed
    panel.handleEmptyAreaMenuResult (1);
    EXPECT_EQ (rowsText(), "Kick|Group 2*");
    // Source 0 marks a group that was not copied from another one.
    EXPECT_EQ (added, (std::vector<std::pair<int, int>> { { 2, 0 } }));

    const auto options = panel.getMenuOptions (row (0), { 120, 340 });
    EXPECT_EQ (options.getTargetComponent(), &row (0));
    // The target area is one pixel at the click point, so the menu opens there instead of along
    // the edge of the row.
    EXPECT_EQ (options.getTargetScreenArea(), juce::Rectangle<int> (120, 340, 1, 1));
}
} // namespace
} // namespace velmora::ui::test

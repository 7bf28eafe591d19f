/*
 * Checks that reordering tone groups renumbers them without mixing up their settings, enable
 * switches or selection. A request lists the old ids in the order wanted; the state checks it,
 * asks a callback for a rebuilt structure and returns the new ids in the same order. The fixture's
 * callback notes what it was asked and answers with whatever structure the test prepared, or with
 * nothing to imitate a failed rebuild. An invalid request has to stop before the callback, with
 * nothing changed or sent.
 */
#include "tests/ui/support/MainViewFakes.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
/** Groups A 1, B 2, C 3 (the ids their SFZ group numbers), B focused and A, B selected, C disabled;
    each group's transpose is its old id. The callback renumbers the groups in the order it is given. */
struct ReorderFixture : MainViewFixture
{
    std::vector<std::vector<int>> ordersAsked;
    bool rebuildFails = false;

    // An empty structure is replaced by the three default groups. One passed in needs at least
    // three groups, because the setup uses row index 2.
    explicit ReorderFixture (InstrumentStructure structure = {})
    {
        if (structure.toneGroups.empty())
            structure.toneGroups = { toneGroup (1, "A"), toneGroup (2, "B"), toneGroup (3, "C") };
        groups.onSetToneStructure = [this] (const InstrumentStructure& st)
        {
            groups.rows.clear();
            for (const auto& g : st.toneGroups)
                groups.rows.push_back (groupRow (g.sourceIndex, g.name));
        };
        groups.onSetToneStructure (structure);
        groups.rows[2].enabled = false;
        groups.focusedRow = 1;
        groups.selectedRows = { 0, 1 };
        make();
        state->setImportedInstrumentStructure (structure);
        // The import above rebuilds the rows through the callback, which loses the switch set
        // before make(), so it is turned off again.
        groups.rows[2].enabled = false;
        for (const auto& g : structure.toneGroups)
            state->groupSettingsStates[g.sourceIndex].transpose = g.sourceIndex;
        settingsPanel.shown = state->groupSettingsStates.at (state->selectedGroupId); // B on screen
        // rebuilt is read when the callback runs, so a test can fill it in after the fixture has
        // been constructed.
        state->onToneGroupOrderChanged = [this] (const std::vector<int>& indexOrder) -> std::optional<InstrumentStructure>
        {
            ordersAsked.push_back (indexOrder);
            if (rebuildFails)
                return std::nullopt;
            return rebuilt;
        };
    }
    ui::MainViewEditState& s() { return *state; }
    InstrumentStructure rebuilt;
};

TEST (MainViewReorder, GroupsTakeTheirNewNumbersAndKeepRecordsSwitchesAndSelection)
{
    ReorderFixture f;
    auto& s = f.s();
    // What a rebuild for the order 3, 1, 2 gives: C becomes 1, A becomes 2 and B becomes 3.
    f.rebuilt.toneGroups = { toneGroup (1, "C"), toneGroup (2, "A"), toneGroup (3, "B") };
    f.recorder.log.clear();

    const auto newIds = s.handleToneGroupsReordered ({ 3, 1, 2 });

    ASSERT_TRUE (newIds.has_value());
    // Each entry answers the old id in the same place of the request: 3 became 1, 1 became 2 and 2
    // became 3.
    EXPECT_EQ (*newIds, (std::vector<int> { 1, 2, 3 }));
    ASSERT_EQ (f.ordersAsked.size(), 1u);
    EXPECT_EQ (f.ordersAsked[0], (std::vector<int> { 3, 1, 2 }));
    EXPECT_EQ (s.groupSettingsStates.at (2).transpose, 1); // A moved from 1 to 2
    EXPECT_EQ (s.groupSettingsStates.at (3).transpose, 2);
    EXPECT_EQ (s.groupSettingsStates.at (1).transpose, 3);
    EXPECT_FALSE (f.groups.rows[0].enabled) << "C lost its disabled switch";
    EXPECT_TRUE (f.groups.rows[1].enabled && f.groups.rows[2].enabled);
    EXPECT_EQ (s.selectedGroupId, 3); // B
    // A and B were selected as 1 and 2, and the selection follows them to 2 and 3.
    EXPECT_EQ (s.selectedGroupIds, (std::vector<int> { 2, 3 }));
    // Sent under the old ids first, then under the new ones: A's group goes out twice with its record.
    EXPECT_EQ (f.recorder.log.strings.getLast().startsWith ("fx "), true);
    EXPECT_FALSE (s.publishingBlocked);
}

TEST (MainViewReorder, AGroupOwningTwoNumbersSharesThemOutInTheNewOrder)
{
    InstrumentStructure structure;
    structure.toneGroups = { toneGroup (1, "A"), toneGroup (2, "B"), toneGroup (4, "C") };
    RoundRobinLane second;
    // The lane gives B a second number, 3, beside its own 2, which is why C starts at 4.
    second.sourceIndex = 3;
    structure.toneGroups[1].lanes = { second };
    ReorderFixture f (structure);
    f.rebuilt.toneGroups = { toneGroup (1, "B"), toneGroup (3, "C"), toneGroup (4, "A") };

    const auto newIds = f.s().handleToneGroupsReordered ({ 2, 4, 1 });
    ASSERT_TRUE (newIds.has_value());
    // B is asked for once but brings both of its numbers, kept together. The place in this list is
    // the new number: 2 becomes 1, 3 becomes 2, 4 becomes 3 and 1 becomes 4.
    EXPECT_EQ (f.ordersAsked[0], (std::vector<int> { 2, 3, 4, 1 }));
    EXPECT_EQ (*newIds, (std::vector<int> { 1, 3, 4 }));
    // The transposes are the old ids, so A's 1 is now under 4, B's 2 under 1 and C's 4 under 3.
    EXPECT_EQ (f.s().groupSettingsStates.at (4).transpose, 1);
    EXPECT_EQ (f.s().groupSettingsStates.at (1).transpose, 2);
    EXPECT_EQ (f.s().groupSettingsStates.at (3).transpose, 4);
}

TEST (MainViewReorder, RefusedOrdersChangeNothing)
{
    struct Case
    {
        const char* what;
        std::vector<int> order;
        std::function<void (ReorderFixture&)> setUp;
    };
    const Case cases[] = {
        { "drum mode", { 3, 1, 2 }, [] (ReorderFixture& f) { f.s().drumModeActive = true; } },
        { "no callback", { 3, 1, 2 }, [] (ReorderFixture& f) { f.s().onToneGroupOrderChanged = nullptr; } },
        { "a group missing", { 3, 1 }, {} },
        { "a group twice", { 3, 1, 1 }, {} },
        { "an unknown group", { 3, 1, 5 }, {} },
        { "empty", {}, {} },
        { "a group not found", { 3, 1, 2 },
          [] (ReorderFixture& f)
          {
              // The group has to vanish from both places, the runtime names and the structure's
              // own number, before id 2 can no longer be found.
              f.s().toneGroupRuntimeNames.erase (2);
              f.s().instrumentStructure.toneGroups[1].sourceIndex = 9;
          } },
        { "two groups sharing a number", { 3, 1, 2 },
          [] (ReorderFixture& f) { f.s().instrumentStructure.toneGroups[2].runtimeGroupNames = { "__velmora_group_3", "__velmora_group_1" }; f.s().toneGroupRuntimeNames[3] = { "__velmora_group_3", "__velmora_group_1" }; } },
    };
    for (const auto& c : cases)
    {
        ReorderFixture f;
        // Cases whose order alone is wrong have no setup, and calling an empty std::function would
        // throw.
        if (c.setUp)
            c.setUp (f);
        // Taken after the setup, so only changes made by the refused call itself would show.
        const auto before = f.s().groupSettingsStates;
        f.recorder.log.clear();
        EXPECT_FALSE (f.s().handleToneGroupsReordered (c.order).has_value()) << c.what;
        EXPECT_EQ (f.s().groupSettingsStates, before) << c.what;
        EXPECT_TRUE (f.ordersAsked.empty()) << c.what;
        EXPECT_TRUE (f.recorder.log.isEmpty()) << c.what;
    }
}

TEST (MainViewReorder, AFailedRebuildSendsUnderTheOldIdsOnly)
{
    ReorderFixture f;
    f.s().instrumentStructure.toneGroups[0].runtimeGroupNames = { "a" };
    // Importing again makes the state pick up the runtime name "a" that was just written into the
    // structure.
    f.s().setImportedInstrumentStructure (f.s().instrumentStructure);
    f.rebuildFails = true;
    f.recorder.log.clear();
    EXPECT_FALSE (f.s().handleToneGroupsReordered ({ 3, 1, 2 }).has_value());
    EXPECT_EQ (f.ordersAsked.size(), 1u);
    // The settings went out under the old name before the rebuild was tried, so a failure still
    // leaves this call in the log.
    EXPECT_TRUE (f.recorder.log.contains ("group a"));
    // Without a rebuilt structure no record moves, and B keeps both its id 2 and the focus.
    EXPECT_EQ (f.s().groupSettingsStates.at (1).transpose, 1);
    EXPECT_EQ (f.s().selectedGroupId, 2);
}
} // namespace
} // namespace velmora::test

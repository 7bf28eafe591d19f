/*
 * Checks what a changed group selection does to the stored records, the two panels, the subtitle
 * and the sends. Tests that switch groups first move the fake groups panel to its new row and then
 * call handleSelectionChanged with group ids. On a new focus the shown values are stored under the
 * old group, then the new group's records are shown, made from the defaults if it has none. With
 * an unchanged focus the panels keep what they show, and the mixed marks and the sends follow the
 * wider set.
 */
#include "tests/ui/support/MainViewFakes.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
/** Three tone groups (Pad 1 with lanes 11 and 12, Lead 2, Bass 3), Pad focused and selected. */
struct SelectionFixture : MainViewFixture
{
    // The lanes take up rows too, so Lead (id 2) is row 3 and Bass (id 3) is row 4. Bass is the
    // one disabled group. Rows and focus are set before make(), and the tests count on a state
    // that starts with group 1 selected.
    SelectionFixture()
    {
        groups.rows = { groupRow (1, "Pad"), laneRow (11, "RR1", 1), laneRow (12, "RR2", 1), groupRow (2, "Lead"),
                        groupRow (3, "Bass", false) };
        groups.focusedRow = 0;
        groups.selectedRows = { 0 };
        auto& s = make();
        s.instrumentStructure.toneGroups = { toneGroup (1, "Pad"), toneGroup (2, "Lead"), toneGroup (3, "Bass") };
    }
    ui::MainViewEditState& s() { return *state; }
    // Adds up both panels, so one full switch of the shown group counts as 2.
    int setStateCalls() const { return settingsPanel.setStateCalls + editorPanel.setStateCalls; }
};

TEST (MainViewSelection, APrimaryIdBelowOneChangesNothingNotEvenTheSelectedIds)
{
    for (const auto primary : { 0, -1 })
    {
        SelectionFixture f;
        const auto settingsBefore = f.s().groupSettingsStates;
        // The ids 2 and 3 are valid in themselves. The primary id has to be checked before they
        // are taken over, or the selection would change while the panels still show Pad.
        f.s().handleSelectionChanged (primary, true, { 2, 3 });
        EXPECT_EQ (f.s().selectedGroupIds, std::vector<int> { 1 });
        EXPECT_EQ (f.s().selectedGroupId, 1);
        EXPECT_EQ (f.s().groupSettingsStates, settingsBefore);
        EXPECT_EQ (f.setStateCalls(), 0);
        EXPECT_TRUE (f.recorder.log.isEmpty());
        EXPECT_EQ (f.editorPanel.heading.subtitleCalls, 0);
    }
}

TEST (MainViewSelection, SwitchingGroupsStoresTheOldOneShowsTheNewOneAndAWiderSetOnlyAddsMixedValues)
{
    SelectionFixture f;
    auto& s = f.s();
    // Lead's stored values differ from both the defaults and Pad's shown ones, so the checks can
    // tell where the panels got theirs.
    s.groupSettingsStates[2].transpose = 7; // Lead was shown before
    s.editorStates[2].volumeDb = -4.0;
    f.settingsPanel.shown.transpose = -2; // what the user made of Pad, not stored yet
    f.editorPanel.shown.volumeDb = -8.0;

    f.groups.focusedRow = 3;
    f.groups.selectedRows = { 3 };
    // Storing has to come before showing: once Lead's 7 is in the panel, the unsaved -2 of Pad
    // would be lost, or 7 would be stored under Pad.
    s.handleSelectionChanged (2, true, { 2 });

    EXPECT_EQ (s.groupSettingsStates.at (1).transpose, -2);
    EXPECT_EQ (s.editorStates.at (1).volumeDb, -8.0);
    EXPECT_EQ (f.settingsPanel.setStateCalls, 1);
    EXPECT_EQ (f.editorPanel.setStateCalls, 1);
    EXPECT_EQ (f.settingsPanel.shown.transpose, 7);
    EXPECT_EQ (f.editorPanel.shown.volumeDb, -4.0);
    EXPECT_EQ (f.editorPanel.heading.subtitle, "Lead");
    EXPECT_TRUE (f.recorder.log.contains ("enabled Lead 1"));
    EXPECT_TRUE (f.recorder.log.contains ("group Lead"));
    EXPECT_GT (f.editorPanel.fxRack.log.size(), 0); // Lead's FX shown

    // Pad joins the selection, Lead stays focused: its shown records are stored, the panels keep them.
    f.recorder.log.clear();
    f.settingsPanel.shown.transpose = 9;
    // The first switch may already have set mixed marks, so the check below counts from here.
    const auto mixedBefore = f.editorPanel.mixedShown.size();
    f.groups.selectedRows = { 0, 3 };
    s.handleSelectionChanged (2, true, { 1, 2 });

    // The 2 calls are those of the first switch, one for each panel. Another call would overwrite
    // the 9 the user has just entered.
    EXPECT_EQ (f.setStateCalls(), 2) << "the panels were given records for an unchanged focus";
    EXPECT_EQ (s.groupSettingsStates.at (2).transpose, 9);
    EXPECT_EQ (s.selectedGroupIds, (std::vector<int> { 1, 2 }));
    ASSERT_EQ (f.editorPanel.mixedShown.size(), mixedBefore + 1);
    EXPECT_TRUE (f.editorPanel.mixedShown.back().volumeDb); // Pad -8 against Lead -4
    EXPECT_TRUE (f.recorder.log.contains ("group Pad"));
    EXPECT_TRUE (f.recorder.log.contains ("group Lead"));
}

TEST (MainViewSelection, NewGroupsGetCopiesOfTheDefaultsAndStoredOnesKeepTheirsTheFocusedOneEvenUnselected)
{
    SelectionFixture f;
    auto& s = f.s();
    s.defaultSettingsState.transpose = 4;
    s.defaultEditorState.volumeDb = -6.0;
    s.defaultFxState.slots[0].amount = 0.25f;
    // Lead gets stored records that differ from the defaults, so overwriting them with copies
    // would be seen.
    s.groupSettingsStates[2].transpose = -11;
    s.editorStates[2].volumeDb = -1.0;

    // Bass is focused but only Lead is reported as selected.
    f.groups.focusedRow = 4;
    s.handleSelectionChanged (3, false, { 2 });

    EXPECT_EQ (s.groupSettingsStates.at (2).transpose, -11);
    EXPECT_EQ (s.editorStates.at (2).volumeDb, -1.0);
    EXPECT_FALSE (s.groupFxStates.count (2)); // a selected group's FX state is made when it is focused
    // Group 3 is missing from the reported ids, yet as the focused group it needs records of its
    // own before the panels can show it.
    EXPECT_EQ (s.groupSettingsStates.at (3), s.defaultSettingsState);
    EXPECT_EQ (s.editorStates.at (3).volumeDb, -6.0);
    EXPECT_EQ (s.groupFxStates.at (3), s.defaultFxState);
    EXPECT_EQ (f.settingsPanel.shown.transpose, 4);
}

TEST (MainViewSelection, TheEditorKeepsShowingItsLfoAndKeytrackSourceAcrossASwitch)
{
    SelectionFixture f;
    auto& s = f.s();
    // Lead's stored choice of 0 must lose against the 3 and 2 now on display. The rate of 7.5 must
    // still arrive, which proves that Lead's values were shown and only the choice was kept.
    s.editorStates[2].selectedLfo = 0;
    s.editorStates[2].selectedKeytrack = 0;
    s.editorStates[2].lfos[3].rate = 7.5f;
    f.editorPanel.shown.selectedLfo = 3;
    f.editorPanel.shown.lfoColumnSelection = 3;
    f.editorPanel.shown.selectedKeytrack = 2;
    f.editorPanel.shown.keytrackColumnSelection = 2;

    f.groups.focusedRow = 3;
    s.handleSelectionChanged (2, true, { 2 });

    const auto& shown = f.editorPanel.shown;
    EXPECT_EQ (shown.selectedLfo, 3);
    EXPECT_EQ (shown.lfoColumnSelection, 3);
    EXPECT_EQ (shown.selectedKeytrack, 2);
    EXPECT_EQ (shown.keytrackColumnSelection, 2);
    EXPECT_EQ (shown.lfos[3].rate, 7.5f);
}

TEST (MainViewSelection, OnlyAChangedEnabledFlagReachesThePanels)
{
    SelectionFixture f;
    auto& s = f.s();
    f.groups.focusedRow = 3;
    // Pad and Lead are both enabled, so the headings have nothing to update and their call counts
    // stay at 0.
    s.handleSelectionChanged (2, true, { 2 }); // enabled to enabled
    EXPECT_EQ (f.editorPanel.heading.enabledCalls, 0);
    EXPECT_EQ (f.settingsPanel.heading.enabledCalls, 0);

    f.groups.focusedRow = 4;
    s.handleSelectionChanged (3, false, { 3 }); // to the disabled Bass
    EXPECT_FALSE (f.editorPanel.heading.groupEnabled);
    EXPECT_FALSE (f.settingsPanel.heading.groupEnabled);
    EXPECT_EQ (f.editorPanel.heading.enabledCalls, 1);
    EXPECT_EQ (f.settingsPanel.heading.enabledCalls, 1);
    // The outgoing flag is not held back like the headings' one: a switch from Pad to Lead sends
    // "enabled Lead 1" although both are enabled.
    EXPECT_TRUE (f.recorder.log.contains ("enabled Bass 0"));
}

TEST (MainViewSelection, TheSubtitleNamesTheGroupALaneBelongsToOrTheFocusedDrumNote)
{
    struct Case
    {
        int focusedRow;
        bool drums;
        int note;
        juce::String expected;
    };
    // A lane row takes the name of its parent, so row 2 gives Pad. Drum notes use the octave count
    // where 60 is C4: 60 / 12 - 1 = 4, and 36 / 12 - 1 = 2.
    const Case cases[] = {
        { 2, false, 60, "Pad" },   // the second lane of Pad
        { 3, false, 60, "Lead" },
        { 9, false, 60, "" },      // no such row
        { -1, false, 60, "" },
        { 0, true, 60, "C4" },
        { 0, true, 36, "C2" },
    };
    for (const auto& c : cases)
    {
        SelectionFixture f;
        f.groups.focusedRow = c.focusedRow;
        f.s().drumModeActive = c.drums;
        f.s().focusedDrumNote = c.note;
        f.s().updateSelectedGroupName();
        EXPECT_EQ (f.editorPanel.heading.subtitle, c.expected) << c.focusedRow << " " << c.note;
        EXPECT_EQ (f.settingsPanel.heading.subtitle, c.expected);
        // Exactly one update, also when the name is empty, so that an old name does not stay in
        // the heading.
        EXPECT_EQ (f.editorPanel.heading.subtitleCalls, 1);
    }
}

TEST (MainViewSelection, AStructureChangeWithTheSelectionClearedAppliesTheNewSelectionInFull)
{
    SelectionFixture f;
    auto& s = f.s();
    s.groupSettingsStates[1].transpose = 5;
    f.settingsPanel.shown.transpose = -3; // must not be stored under the cleared id
    // An id of 0 means that no group is shown. The handler then has nothing to store, and going
    // from 0 to 1 counts as a new focus although the panels showed group 1 before.
    s.selectedGroupId = 0;
    s.selectedGroupIds.clear();
    s.handleSelectionChanged (1, true, { 1 });
    EXPECT_EQ (s.groupSettingsStates.at (1).transpose, 5);
    EXPECT_EQ (f.settingsPanel.shown.transpose, 5);
    EXPECT_EQ (f.settingsPanel.setStateCalls, 1);

    // The member itself may be passed as the selection.
    s.handleSelectionChanged (1, true, s.selectedGroupIds);
    EXPECT_EQ (s.selectedGroupIds, std::vector<int> { 1 });
}
} // namespace
} // namespace velmora::test

/*
 * Checks how one settings edit is written to the selected groups or drum notes and how a new
 * round-robin choice rewrites the instrument structure. The fixture's edit() loads the focused
 * target's stored record into the fake panel, changes it and calls the handler, so the edit is
 * exactly the difference between the two; stored records have to be prepared before that call. A
 * changed structure goes through onRoundRobinStructureChanged, and its answer is shown in the
 * groups panel or, when it is empty, the old structure comes back.
 */
#include "tests/ui/support/MainViewFakes.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using State = ui::GroupSettingsPanelState;

/** Tone groups Pad 1, Lead 2, Bass 3, all selected, Pad focused; the panel shows Pad's stored record. */
struct WriteFixture : MainViewFixture
{
    // Counts the requests for a rebuild; a count that stays put shows that an edit left the lanes
    // alone.
    int structureCallbacks = 0;
    // Read at the time of the callback, so a test can switch between failure and success from one
    // edit to the next.
    bool rebuildFails = false;

    explicit WriteFixture (bool drums = false)
    {
        // Rows and selection have to be in place before make(), which reads them to pick the
        // selected groups and give the focused one its first record.
        groups.rows = { groupRow (1, "Pad"), groupRow (2, "Lead"), groupRow (3, "Bass") };
        groups.focusedRow = 0;
        groups.selectedRows = { 0, 1, 2 };
        auto& s = make();
        s.instrumentStructure.toneGroups = { toneGroup (1, "Pad"), toneGroup (2, "Lead"), toneGroup (3, "Bass") };
        // Stands in for the rebuild: it hands the structure back unchanged, or nothing to report
        // failure. The lambda holds the fixture's address, so a fixture must stay where it was
        // built.
        s.onRoundRobinStructureChanged = [this] (const InstrumentStructure& st) -> std::optional<InstrumentStructure>
        {
            ++structureCallbacks;
            if (rebuildFails)
                return std::nullopt;
            return st;
        };
        if (drums)
        {
            // Switched after make(), so the state was built for tone groups; the groups are
            // cleared to leave the drum notes as the sole content of the structure.
            s.drumModeActive = true;
            s.instrumentMode = ui::MainViewEditState::InstrumentMode::drums;
            s.instrumentStructure.mode = InstrumentPlaybackMode::drums;
            s.instrumentStructure.toneGroups.clear();
        }
    }
    ui::MainViewEditState& s() { return *state; }

    /** The user turns the panel from the focused target's stored record to `edit` of it. */
    void edit (const std::function<void (State&)>& change, bool relative = false)
    {
        // at() throws when the focused target has no stored record, so a drum test must fill
        // drumNoteSettingsStates for the focused note before it edits.
        if (s().drumModeActive)
            settingsPanel.shown = s().drumNoteSettingsStates.at (s().focusedDrumNote);
        else
            settingsPanel.shown = s().groupSettingsStates.at (s().selectedGroupId);
        change (settingsPanel.shown);
        s().handleGroupSettingsStateChanged (relative);
    }
};

// Builds a lane that holds a single region and is named after its position, for example RR2 for
// position 2.
RoundRobinLane lane (std::uint32_t region, int position, int length, RoundRobinKind kind = RoundRobinKind::sequential)
{
    RoundRobinLane l;
    l.name = "RR" + juce::String (position);
    l.kind = kind;
    l.position = position;
    l.length = length;
    l.regions = { RegionRef { region } };
    return l;
}

TEST (MainViewStateWriteModel, OnlyTheChangedFieldReachesEverySelectedGroupAndIsPublished)
{
    WriteFixture f;
    auto& s = f.s();
    // The three records differ in other fields too, so copying the whole panel record to the
    // selection would show up as a lost transpose of 5 or a lost low key of 20.
    s.groupSettingsStates[1].ccCrossfadePercent = 30.0f;
    s.groupSettingsStates[2].transpose = 5;
    s.groupSettingsStates[2].ccCrossfadePercent = 80.0f;
    s.groupSettingsStates[3].keyLow = 20;
    auto expected2 = s.groupSettingsStates[2];
    auto expected3 = s.groupSettingsStates[3];

    f.edit ([] (State& st) { st.ccCrossfadePercent = 55.0f; });

    expected2.ccCrossfadePercent = expected3.ccCrossfadePercent = 55.0f;
    EXPECT_EQ (s.groupSettingsStates.at (1).ccCrossfadePercent, 55.0f);
    EXPECT_EQ (s.groupSettingsStates.at (2), expected2);
    EXPECT_EQ (s.groupSettingsStates.at (3), expected3);
    EXPECT_EQ (f.recorder.log, (juce::StringArray { "group Pad", "group Lead", "group Bass" }));
    // A field that has nothing to do with round robin must not cause a rebuild.
    EXPECT_EQ (f.structureCallbacks, 0);

    // While the panel is being shown a record its notifications are ignored.
    f.recorder.log.clear();
    s.applyingGroupSettingsState = true;
    f.edit ([] (State& st) { st.ccCrossfadePercent = 10.0f; });
    EXPECT_EQ (s.groupSettingsStates.at (2).ccCrossfadePercent, 55.0f);
    EXPECT_TRUE (f.recorder.log.isEmpty());
}

TEST (MainViewStateWriteModel, ARelativeStepMovesEachGroupWithinTheFieldsBounds)
{
    WriteFixture f;
    auto& s = f.s();
    s.groupSettingsStates[1].transpose = 0;
    s.groupSettingsStates[2].transpose = -23;
    s.groupSettingsStates[3].transpose = 22;
    s.groupSettingsStates[3].portamentoMs = 490.0f;
    // The step is the distance from group 1's stored values: +3 and +20. Group 2 goes from -23 to
    // -20. Group 3 would reach 25 and 510 and is held at 24 and 500. The limit applies to each
    // group by itself, so one group at its bound does not shorten the step of the others.
    f.edit ([] (State& st)
            {
                st.transpose += 3;
                st.portamentoMs += 20.0f;
            },
            true);
    EXPECT_EQ (s.groupSettingsStates.at (1).transpose, 3);
    EXPECT_EQ (s.groupSettingsStates.at (2).transpose, -20);
    EXPECT_EQ (s.groupSettingsStates.at (3).transpose, 24);
    EXPECT_EQ (s.groupSettingsStates.at (3).portamentoMs, 500.0f);
    EXPECT_EQ (s.groupSettingsStates.at (2).portamentoMs, 20.0f);
}

TEST (MainViewStateWriteModel, ARangeCrossedByARelativeStepFollowsTheEditedEndAnAbsoluteEditLeavesIt)
{
    struct Case
    {
        bool relative;
        int low, high;
    };
    // Group 1 goes from 40 to 60. As a relative step of +20 that takes group 2 from 50 to 70, past
    // its high key 55, which is pulled up to 70. As an absolute edit group 2 gets the low key 60
    // and its high key stays at 55, so the stored range may be inverted.
    for (const auto c : { Case { true, 70, 70 }, Case { false, 60, 55 } })
    {
        WriteFixture f;
        auto& s = f.s();
        s.groupSettingsStates[1].keyLow = 40;
        s.groupSettingsStates[2].keyLow = 50;
        s.groupSettingsStates[2].keyHigh = 55;
        f.edit ([] (State& st) { st.keyLow = 60; }, c.relative);
        EXPECT_EQ (s.groupSettingsStates.at (2).keyLow, c.low) << c.relative;
        EXPECT_EQ (s.groupSettingsStates.at (2).keyHigh, c.high) << c.relative;
    }

    // The high end edited: the low end follows it down.
    WriteFixture f;
    auto& s = f.s();
    s.groupSettingsStates[1].velocityHigh = 100;
    s.groupSettingsStates[2].velocityLow = 30;
    s.groupSettingsStates[2].velocityHigh = 40;
    // A step of -30 takes the high end of group 2 from 40 to 10, below its low end of 30, which
    // therefore drops to 10 as well.
    f.edit ([] (State& st) { st.velocityHigh = 70; }, true);
    EXPECT_EQ (s.groupSettingsStates.at (2).velocityLow, 10);
    EXPECT_EQ (s.groupSettingsStates.at (2).velocityHigh, 10);
}

TEST (MainViewStateWriteModel, DrumNotesKeepTheirOwnKeysAndRandomGathersLooseRegionsIntoAFirstLane)
{
    WriteFixture f (true);
    auto& s = f.s();
    s.focusedDrumNote = 36;
    s.selectedDrumNotes = { 36, 38, 40 };
    s.drumNoteSettingsStates[36] = s.defaultSettingsState;
    // For a drum note the centre, low and high key are the note itself; the test checks that these
    // survive an edit made for several notes at once.
    s.drumNoteSettingsStates[36].centerKey = s.drumNoteSettingsStates[36].keyLow = s.drumNoteSettingsStates[36].keyHigh = 36;
    s.drumNoteSettingsStates[38].centerKey = s.drumNoteSettingsStates[38].keyLow = s.drumNoteSettingsStates[38].keyHigh = 38;
    s.drumNoteSettingsStates[40].keyLow = 90; // inverted
    s.drumNoteSettingsStates[40].keyHigh = 10;
    DrumNoteStructure note;
    note.note = 36;
    note.regions = { RegionRef { 7 }, RegionRef { 8 } };
    note.lanes = { lane (1, 1, 3), lane (2, 2, 3), lane (3, 3, 3) };
    // The same content is stored twice, for note 36 and, after the next line, for note 50, so any
    // change to the second shows that the rewrite went past the selection.
    s.instrumentStructure.drumNotes = { note, note };
    s.instrumentStructure.drumNotes[1].note = 50; // not selected

    // Id 3 chooses random; the other tests use 2 for sequential and 1 for off. The high key is
    // changed in the same edit to show that it stays with the focused note.
    f.edit ([] (State& st)
            {
                st.roundRobinId = 3;
                st.keyHigh = 37;
            });

    const auto& lanes = s.instrumentStructure.drumNotes[0].lanes;
    // Three lanes plus a first one made from the loose regions 7 and 8, which would otherwise
    // belong to no lane.
    ASSERT_EQ (lanes.size(), 4u);
    EXPECT_EQ (lanes[0].name, "RR1");
    EXPECT_EQ (lanes[0].regions, (std::vector<RegionRef> { { 7 }, { 8 } }));
    EXPECT_TRUE (s.instrumentStructure.drumNotes[0].regions.empty());
    // Four lanes share the range 0 to 1 in equal parts without gaps: lane index 2 gets position 3
    // and 0.5 to 0.75. Positions count from 1, and the length is the new number of lanes, not the
    // old 3.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (lanes[i].kind, RoundRobinKind::random);
        EXPECT_EQ (lanes[i].position, (int) i + 1);
        EXPECT_EQ (lanes[i].length, 4);
        EXPECT_DOUBLE_EQ (lanes[i].randomLow, 0.25 * (double) i);
        EXPECT_DOUBLE_EQ (lanes[i].randomHigh, 0.25 * (double) (i + 1));
    }
    EXPECT_EQ (s.instrumentStructure.drumNotes[1].lanes, note.lanes) << "an unselected note was rewritten";
    EXPECT_EQ (s.instrumentStructure.drumNotes[1].regions, note.regions);
    // One rebuild for the whole edit, although three notes are selected.
    EXPECT_EQ (f.structureCallbacks, 1);

    EXPECT_EQ (s.drumNoteSettingsStates.at (36).keyHigh, 37); // the focused note's own edit stands
    EXPECT_EQ (s.drumNoteSettingsStates.at (38).keyHigh, 38);
    EXPECT_EQ (s.drumNoteSettingsStates.at (38).centerKey, 38);
    // The stored range ran from 90 down to 10, so it is not kept: all three keys fall back to the
    // note's own number.
    const auto& inverted = s.drumNoteSettingsStates.at (40);
    EXPECT_EQ (std::vector<int> ({ inverted.centerKey, inverted.keyLow, inverted.keyHigh }), std::vector<int> ({ 40, 40, 40 }));
    for (const auto n : { 36, 38, 40 })
        EXPECT_EQ (s.drumNoteSettingsStates.at (n).roundRobinId, 3);
    EXPECT_EQ (f.recorder.log, (juce::StringArray { "note 36", "note 38", "note 40" }));

    // "Off" for a drum note keeps its lanes.
    const auto before = s.instrumentStructure;
    f.edit ([] (State& st) { st.roundRobinId = 1; });
    EXPECT_EQ (s.instrumentStructure, before);
    EXPECT_EQ (f.structureCallbacks, 1);
}

TEST (MainViewStateWriteModel, LanesThatAlreadyMatchOrAFocusedLaneRowChangeNoLanes)
{
    for (const auto laneFocused : { false, true })
    {
        WriteFixture f;
        auto& s = f.s();
        // Added after make(), as row index 3 with parent group 1; the selection is then narrowed
        // in both the panel and the state so that the two agree.
        f.groups.rows.push_back (laneRow (11, "RR1", 1));
        f.groups.selectedRows = { 0 };
        s.selectedGroupIds = { 1 };
        if (laneFocused)
            f.groups.focusedRow = 3;
        s.instrumentStructure.toneGroups[0].lanes = { lane (1, 1, 2), lane (2, 2, 2) };
        const auto before = s.instrumentStructure;

        // Sequential is what these lanes already are, so id 2 finds nothing to write. With the
        // lane row focused the choice is random, which would change them, so there only the focus
        // holds the rewrite back.
        f.edit ([laneFocused] (State& st) { st.roundRobinId = laneFocused ? 3 : 2; });
        EXPECT_EQ (s.instrumentStructure, before);
        EXPECT_EQ (f.structureCallbacks, 0);
        EXPECT_TRUE (f.groups.toneStructuresShown.empty());
        EXPECT_EQ (s.groupSettingsStates.at (1).roundRobinId, laneFocused ? 3 : 2); // the choice is stored
    }
}

TEST (MainViewStateWriteModel, SequentialRewritesAGroupsLanesAndShowsTheRebuiltStructure)
{
    WriteFixture f;
    auto& s = f.s();
    // With one group selected the lanes inside it are rewritten; the last test shows two selected
    // groups being linked to each other instead.
    f.groups.selectedRows = { 0 };
    s.selectedGroupIds = { 1 };
    // Both lanes need work: the first has the wrong kind, the second claims position 5 of 9. The
    // new positions follow the order in the list, so they become 1 and 2 of 2.
    s.instrumentStructure.toneGroups[0].lanes = { lane (1, 1, 2, RoundRobinKind::random), lane (2, 5, 9) };
    f.edit ([] (State& st) { st.roundRobinId = 2; });

    const auto& lanes = s.instrumentStructure.toneGroups[0].lanes;
    EXPECT_EQ (lanes[1].position, 2);
    EXPECT_EQ (lanes[1].length, 2);
    EXPECT_EQ (lanes[0].kind, RoundRobinKind::sequential);
    ASSERT_EQ (f.groups.toneStructuresShown.size(), 1u);
    EXPECT_EQ (f.groups.toneStructuresShown[0], s.instrumentStructure);
    EXPECT_EQ (s.selectedGroupIds, std::vector<int> { 1 }); // read back from the panel
}

TEST (MainViewStateWriteModel, OffUnlinksTheWholeFamilyAndClearsItsRegionPositions)
{
    WriteFixture f;
    auto& s = f.s();
    f.groups.selectedRows = { 0 };
    s.selectedGroupIds = { 1 };
    // Refers to the vector inside the structure, not to its elements, so it stays usable after
    // push_back and after a new structure is assigned.
    auto& groups = s.instrumentStructure.toneGroups;
    groups.push_back (toneGroup (4, "Keys"));
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        // One lane per group, holding region i: this family is spread over three groups that are
        // tied by their link id.
        groups[i].lanes = { lane (i, (int) i + 1, 3) };
        groups[i].linkId = "family";
    }
    groups[3].lanes = { lane (3, 1, 1) };
    groups[3].linkId = "other";
    s.instrumentStructure.regions.resize (4);
    for (auto& row : s.instrumentStructure.regions)
        row.roundRobinPosition = 2;
    for (int i = 0; i < 4; ++i)
        s.instrumentStructure.regions[(size_t) i].regionIndex = i;
    // Without this the stored choice would already be 1, and choosing off would be no change.
    s.groupSettingsStates[1].roundRobinId = 2;

    // Only group 1 is selected, but groups 2 and 3 share its link id. Clearing group 1 alone would
    // leave them as parts of a rotation that has lost a member.
    f.edit ([] (State& st) { st.roundRobinId = 1; });

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (groups[i].lanes.empty()) << i;
        EXPECT_TRUE (groups[i].linkId.isEmpty());
        // The region moves from the lane back to the group's loose regions; dropping the lane
        // alone would lose it.
        EXPECT_EQ (groups[i].regions, std::vector<RegionRef> { RegionRef { (std::uint32_t) i } });
        EXPECT_EQ (s.instrumentStructure.regions[i].roundRobinPosition, 0);
    }
    EXPECT_EQ (groups[3].linkId, "other");
    EXPECT_EQ (s.instrumentStructure.regions[3].roundRobinPosition, 2);
    EXPECT_EQ (f.structureCallbacks, 1);
}

TEST (MainViewStateWriteModel, AFailedRebuildRestoresTheStructureAndTakesTheChoiceBack)
{
    WriteFixture f;
    auto& s = f.s();
    f.rebuildFails = true;
    f.groups.selectedRows = { 0, 1 };
    s.selectedGroupIds = { 1, 2 };
    auto& groups = s.instrumentStructure.toneGroups;
    groups[0].regions = { RegionRef { 0 } };
    groups[1].regions = { RegionRef { 1 } };
    const auto before = s.instrumentStructure;
    // Building the state may already have shown a record, so calls are counted from here.
    const auto settingsCallsBefore = f.settingsPanel.setStateCalls;

    f.edit ([] (State& st)
            {
                st.roundRobinId = 2;
                st.transpose = 4;
            });

    EXPECT_EQ (f.structureCallbacks, 1);
    EXPECT_EQ (s.instrumentStructure, before);
    EXPECT_TRUE (f.groups.toneStructuresShown.empty());
    // The choice returns to its former value in both groups; keeping 2 would claim a rotation that
    // the restored structure does not have.
    EXPECT_EQ (s.groupSettingsStates.at (1).roundRobinId, 1);
    EXPECT_EQ (s.groupSettingsStates.at (2).roundRobinId, 1);
    EXPECT_EQ (s.groupSettingsStates.at (2).transpose, 4); // the rest of the edit lands
    // The panel still shows the refused choice, so it has to be given the corrected record once
    // more.
    EXPECT_EQ (f.settingsPanel.setStateCalls, settingsCallsBefore + 1);
    EXPECT_EQ (f.settingsPanel.shown.roundRobinId, 1);

    // Choosing it again is a change again, and with a working rebuild it links the two groups.
    f.rebuildFails = false;
    f.edit ([] (State& st) { st.roundRobinId = 2; });
    EXPECT_EQ (f.structureCallbacks, 2);
    EXPECT_FALSE (groups[0].linkId.isEmpty());
    // The two groups must share one id, and it must not be empty, since an empty link id means a
    // group is not linked.
    EXPECT_EQ (groups[0].linkId, groups[1].linkId);
    EXPECT_EQ (s.groupSettingsStates.at (2).roundRobinId, 2);
}
} // namespace
} // namespace velmora::test

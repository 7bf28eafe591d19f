/*
 * Drives handleGroupsMerged of the view's edit state and checks which tone group keeps which
 * records when a merge renumbers the groups. The merge works in two steps: the call itself stores
 * the shown panel records, asks the editor and drops the merged groups' records, and a refresh
 * queued on the message loop then moves the surviving records to their new ids and rebuilds the
 * list. The tests therefore look at the state once after the call and again after pumpMessages.
 * MergeFixture supplies the groups, the marked records and the editor's answer; without an editor
 * callback the state merges its own structure, which describe turns into text for comparison.
 */
#include "tests/ui/support/MainViewFakes.h"
#include "tests/ui/support/MessagePump.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
/** Tone groups Keys 1, Lead 2, Pad 3, Bass 4 (the rows rebuilt from a structure as the panel does), Lead
    focused. Each group's records carry its id: transpose, the editor's volume (negated), the FX amount of
    group slot 0 and both override flags set for even ids. The editor's merge hands back `merged`. */
struct MergeFixture : MainViewFixture
{
    // One entry per call of the editor's merge, so its size tells whether a request got as far as
    // the editor.
    std::vector<juce::StringArray> namesAsked;
    // Left empty, it makes the editor's merge fail; a test that wants success must set it before
    // calling handleGroupsMerged.
    std::optional<InstrumentStructure> merged;
    // False leaves onToneGroupsMerged unset, which sends the state down its own local merge.
    bool bindEditor = true;

    // An empty list selects the four default groups. The constructor finishes with Lead, or
    // whichever group comes second, focused and selected, its records shown in the panels and the
    // recorder's log empty.
    explicit MergeFixture (std::vector<ToneGroupStructure> groupsOfStructure = {}, bool withEditor = true)
        : bindEditor (withEditor)
    {
        InstrumentStructure structure;
        structure.toneGroups = groupsOfStructure.empty() ? std::vector<ToneGroupStructure> { toneGroup (1, "Keys"),
                                                                                             toneGroup (2, "Lead"),
                                                                                             toneGroup (3, "Pad"),
                                                                                             toneGroup (4, "Bass") }
                                                         : std::move (groupsOfStructure);
        // A group without runtime names gets one made from its name, such as Keys_rt, so that
        // names sent to the runtime can be told apart from the names shown in the list.
        for (auto& g : structure.toneGroups)
            if (g.runtimeGroupNames.isEmpty())
                g.runtimeGroupNames = { g.name + "_rt" };
        // Stands in for the panel's own rebuild. It puts the focus back on row 0, so a test that
        // finds another row focused after a refresh knows that the state restored the selection.
        // An empty structure leaves no row focused, written as -1.
        groups.onSetToneStructure = [this] (const InstrumentStructure& st)
        {
            groups.rows.clear();
            for (const auto& g : st.toneGroups)
                groups.rows.push_back (groupRow (g.sourceIndex, g.name));
            groups.focusedRow = groups.rows.empty() ? -1 : 0;
            groups.selectedRows = groups.rows.empty() ? std::vector<int> {} : std::vector<int> { 0 };
        };
        // The rows have to exist before make() builds the view, so the hook is called by hand
        // here.
        groups.onSetToneStructure (structure);
        groups.focusedRow = 1;
        groups.selectedRows = { 1 };
        make();
        state->setImportedInstrumentStructure (structure);
        // Set a second time because the rebuild hook moves the focus to row 0 whenever a structure
        // is shown.
        groups.focusedRow = 1;
        groups.selectedRows = { 1 };
        // Ids start at 1, and 0 means that no group is selected, which is what a structure with a
        // single group gets here.
        state->selectedGroupId = structure.toneGroups.size() > 1 ? structure.toneGroups[1].sourceIndex : 0;
        state->selectedGroupIds = { state->selectedGroupId };
        for (const auto& g : structure.toneGroups)
            mark (g.sourceIndex, g.sourceIndex);
        // The panels must show the same values as the selected group's records. A merge stores the
        // shown records first, so panels left at their defaults would overwrite the marks. Id 0
        // has no records, and at() would throw for it.
        if (state->selectedGroupId >= 1)
        {
            settingsPanel.shown = state->groupSettingsStates.at (state->selectedGroupId);
            editorPanel.shown = state->editorStates.at (state->selectedGroupId);
        }
        if (bindEditor)
            state->onToneGroupsMerged = [this] (const juce::StringArray& names, const juce::String&, bool)
            {
                namesAsked.push_back (names);
                return merged;
            };
        // Drops what the setup sent, so the log holds just what the merge and its refresh send.
        recorder.log.clear();
    }

    // Gives all five maps values derived from one number, so a record that ends up under the wrong
    // id shows. Value 4 gives transpose 4, volume -4.0, amount 0.04 and both flags true; value 3
    // gives both flags false. Missing records are created.
    void mark (int id, int value)
    {
        state->groupSettingsStates[id].transpose = value;
        state->editorStates[id].volumeDb = -(double) value;
        state->groupFxStates[id].slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 0)].amount = (float) value / 100.0f;
        state->groupAmpEnvelopeOverrides[id] = value % 2 == 0;
        state->groupFilterEnvelopeOverrides[id] = value % 2 == 0;
    }

    /** The id's records carry the value in all five maps. */
    ::testing::AssertionResult carries (int id, int value) const
    {
        const auto& s = *state;
        // Checked first because at() below throws on a missing id, which would end the test
        // without this message.
        if (! s.groupSettingsStates.count (id) || ! s.editorStates.count (id) || ! s.groupFxStates.count (id)
            || ! s.groupAmpEnvelopeOverrides.count (id) || ! s.groupFilterEnvelopeOverrides.count (id))
            return ::testing::AssertionFailure() << "id " << id << " lacks a record";
        // The amount is compared exactly further down. That works because mark computes it with
        // the same float division.
        const auto amount = s.groupFxStates.at (id).slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 0)].amount;
        if (s.groupSettingsStates.at (id).transpose != value || s.editorStates.at (id).volumeDb != -(double) value
            || amount != (float) value / 100.0f || s.groupAmpEnvelopeOverrides.at (id) != (value % 2 == 0)
            || s.groupFilterEnvelopeOverrides.at (id) != (value % 2 == 0))
            return ::testing::AssertionFailure() << "id " << id << " carries transpose "
                                                 << s.groupSettingsStates.at (id).transpose << ", not " << value;
        return ::testing::AssertionSuccess();
    }

    ui::MainViewEditState& s() { return *state; }
};

InstrumentStructure structureOf (std::vector<ToneGroupStructure> groups)
{
    InstrumentStructure structure;
    structure.toneGroups = std::move (groups);
    return structure;
}

// Follows one merge through both steps. Lead (2) absorbs Pad (3), so Bass must travel from id 4 to
// id 3, the id that Pad has just given up.
TEST (MainViewMerge, TheTargetKeepsItsRecordsAtOnceAndTheSurvivorsFollowTheirNamesToNewIds)
{
    MergeFixture f;
    auto& s = f.s();
    // The editor merges Pad into Lead and numbers the groups again: Bass moves from 4 to 3, with its name
    // now written in another case and with blanks around it.
    f.merged = structureOf ({ toneGroup (1, "Keys", { "Keys_rt" }), toneGroup (2, "Lead", { "Lead_rt", "Pad_rt" }),
                              toneGroup (3, " bass ", { "Bass_rt" }) });
    f.settingsPanel.shown.transpose = 12; // shown for Lead, not yet stored

    // The arguments are the target's id, the merged name, the ids merged into it, the names of all
    // groups involved and the round robin flag.
    ASSERT_TRUE (s.handleGroupsMerged (2, "Lead", { 3 }, { "Lead", "Pad" }, false));

    ASSERT_EQ (f.namesAsked.size(), 1u);
    EXPECT_EQ (f.namesAsked[0], (juce::StringArray { "Lead", "Pad" }));
    EXPECT_EQ (s.groupSettingsStates.at (2).transpose, 12) << "the shown record was not stored first";
    EXPECT_EQ (s.selectedGroupId, 2);
    EXPECT_EQ (s.selectedGroupIds, (std::vector<int> { 2 }));
    EXPECT_EQ (f.settingsPanel.shown.transpose, 12);
    // Pad's records must go in the synchronous part, since Bass takes over id 3 in the refresh and
    // would otherwise meet leftovers there.
    EXPECT_FALSE (s.groupSettingsStates.count (3) || s.editorStates.count (3) || s.groupFxStates.count (3)
                  || s.groupAmpEnvelopeOverrides.count (3) || s.groupFilterEnvelopeOverrides.count (3))
        << "Pad's records stayed";
    EXPECT_TRUE (f.carries (4, 4)) << "Bass is still under its old id until the refresh";
    // Runtime names are taken from the editor's structure at once, so the target already stands
    // for both merged groups before the list is rebuilt.
    EXPECT_EQ (s.toneGroupRuntimeNames.at (2), (juce::StringArray { "Lead_rt", "Pad_rt" }));
    EXPECT_EQ (s.toneGroupRuntimeNames.at (1), (juce::StringArray { "Keys_rt" }));
    // At this point row names are compared as they stand, and "Bass" differs from " bass ". The
    // refresh is more lenient: it still finds Bass's records despite the case and the blanks.
    EXPECT_FALSE (s.toneGroupRuntimeNames.count (4)) << "Bass's row name no longer matches exactly";
    EXPECT_TRUE (f.recorder.log.isEmpty()) << "the synchronous part sent " << f.recorder.log[0];
    EXPECT_TRUE (f.groups.toneStructuresShown.size() == 1) << "the list was rebuilt before the refresh";

    // Runs the queued refresh; everything checked below depends on it.
    ui::test::pumpMessages();

    ASSERT_EQ (f.groups.rows.size(), 3u);
    EXPECT_EQ (s.groupSettingsStates.at (2).transpose, 12);
    // Id 3 with value 4 means that the records moved along with the name. Value 3 would be Pad's
    // old records.
    EXPECT_TRUE (f.carries (3, 4)) << "Bass lost its records on its way from 4 to 3";
    EXPECT_TRUE (f.carries (1, 1));
    EXPECT_FALSE (s.groupSettingsStates.count (4));
    EXPECT_EQ (s.toneGroupRuntimeNames.at (3), (juce::StringArray { "Bass_rt" }));
    EXPECT_EQ (s.selectedGroupId, 2);
    // The rebuild hook left the focus on row 0, so row 1 shows that the refresh selected Lead
    // again.
    EXPECT_EQ (f.groups.focusedRow, 1);
    EXPECT_EQ (f.groups.selectedRows, (std::vector<int> { 1 }));
    EXPECT_EQ (f.settingsPanel.shown.transpose, 12);
    EXPECT_EQ (f.settingsPanel.heading.subtitle, "Lead");
    EXPECT_FALSE (s.publishingBlocked);
    EXPECT_TRUE (f.recorder.log.contains ("group Bass_rt"));
    // Bass may be sent more than once, and each time the settings must be its own, with transpose
    // 4. A send between the renumbering and the move of the records would carry other values.
    for (const auto& [target, settings] : f.recorder.groupSettings)
        EXPECT_TRUE (target != "Bass_rt" || settings.transpose == 4) << "Bass was sent with another group's settings";
}

// Names alone cannot tell two groups called Pad apart, so the first old one pairs with the first
// new one and the second with the second: id 1 stays 1 and id 3 becomes 2. Keys goes from 4 to 3.
// An empty name pairs with nothing, so the records of old id 5 must not turn up under new id 4.
TEST (MainViewMerge, TwoGroupsOfOneNameKeepTheirRecordsInOrderAndANamelessRowLosesItsOwn)
{
    MergeFixture f ({ toneGroup (1, "Pad"), toneGroup (2, "Lead"), toneGroup (3, "Pad"), toneGroup (4, "Keys"),
                      toneGroup (5, "") });
    auto& s = f.s();
    f.mark (5, 5);
    f.merged = structureOf ({ toneGroup (1, "Pad"), toneGroup (2, "Pad"), toneGroup (3, "Keys"), toneGroup (4, "") });

    ASSERT_TRUE (s.handleGroupsMerged (4, "Keys", { 2 }, { "Keys", "Lead" }, false));
    ui::test::pumpMessages();

    EXPECT_TRUE (f.carries (1, 1));
    EXPECT_TRUE (f.carries (2, 3)) << "the second Pad took the first one's records";
    EXPECT_TRUE (f.carries (3, 4));
    // Id 4 may hold a fresh record after the refresh, just not the one with transpose 5 from the
    // nameless group.
    EXPECT_FALSE (s.groupSettingsStates.count (4) && s.groupSettingsStates.at (4).transpose == 5)
        << "a group without a name kept its records";
    EXPECT_EQ (s.selectedGroupId, 3);
}

// The refresh has to move the records as they are when it runs. A copy taken during the merge call
// would undo edits made in between.
TEST (MainViewMerge, AnEditMadeBeforeTheRefreshRunsIsKept)
{
    MergeFixture f;
    auto& s = f.s();
    f.merged = structureOf ({ toneGroup (1, "Keys"), toneGroup (2, "Lead"), toneGroup (3, "Bass") });
    ASSERT_TRUE (s.handleGroupsMerged (2, "Lead", { 3 }, { "Lead", "Pad" }, false));

    // Input queued before the refresh: Bass (still id 4) and Keys change.
    f.mark (4, 40);
    s.groupSettingsStates[1].transpose = -7;
    ui::test::pumpMessages();

    // Bass was edited under its old id 4, and the edit must arrive under the new id 3.
    EXPECT_TRUE (f.carries (3, 40)) << "the refresh put back what the merge had seen";
    EXPECT_EQ (s.groupSettingsStates.at (1).transpose, -7);
}

// Separates two ways to fail. Bad arguments are refused before anything is touched, while a
// failing editor is asked after the shown panel records were stored, so that one change remains.
TEST (MainViewMerge, RefusedAndFailedMergesChangeNothingButTheStoredPanelRecords)
{
    struct Case
    {
        const char* what;
        int target;
        juce::String name;
        juce::StringArray names;
        // True where the editor must not be asked at all and the panel's records must stay
        // unstored.
        bool refusedBeforeTheEditor;
    };
    const Case cases[] = {
        { "target 0", 0, "Lead", { "Lead", "Pad" }, true },
        { "blank merged name", 2, "  ", { "Lead", "Pad" }, true },
        { "no names", 2, "Lead", {}, true },
        { "the editor fails", 2, "Lead", { "Lead", "Pad" }, false },
    };
    for (const auto& c : cases)
    {
        MergeFixture f;
        auto& s = f.s();
        // Differs from the stored transpose of 2, so the test can see whether the panel's record
        // was stored.
        f.settingsPanel.shown.transpose = 9;
        const auto settingsBefore = s.groupSettingsStates;
        const auto fxBefore = s.groupFxStates.size();
        const auto namesBefore = s.toneGroupRuntimeNames;

        // f.merged stays empty in this test, so the case that does reach the editor gets a failure
        // back.
        EXPECT_FALSE (s.handleGroupsMerged (c.target, c.name, { 3 }, c.names, false)) << c.what;
        ui::test::pumpMessages();

        EXPECT_EQ (f.namesAsked.size(), c.refusedBeforeTheEditor ? 0u : 1u) << c.what;
        auto expected = settingsBefore;
        if (! c.refusedBeforeTheEditor)
            expected[2].transpose = 9;
        EXPECT_EQ (s.groupSettingsStates, expected) << c.what;
        EXPECT_EQ (s.groupFxStates.size(), fxBefore) << c.what;
        EXPECT_EQ (s.toneGroupRuntimeNames, namesBefore) << c.what;
        EXPECT_EQ (s.selectedGroupId, 2) << c.what;
        EXPECT_EQ (f.groups.toneStructuresShown.size(), 1u) << c.what << ": a refresh ran";
        EXPECT_TRUE (f.recorder.log.isEmpty()) << c.what;
    }
}

// The state is destroyed while its refresh is still queued. The test calls f.s() directly and
// holds no reference to the state, since that would dangle after the reset.
TEST (MainViewMerge, ARefreshFindingItsStateGoneDoesNothing)
{
    MergeFixture f;
    f.merged = structureOf ({ toneGroup (1, "Keys"), toneGroup (2, "Lead"), toneGroup (3, "Bass") });
    ASSERT_TRUE (f.s().handleGroupsMerged (2, "Lead", { 3 }, { "Lead", "Pad" }, false));
    f.state.reset();

    ui::test::pumpMessages();

    EXPECT_EQ (f.groups.toneStructuresShown.size(), 1u);
}

// Builds a group with direct regions and optional lanes. Lanes are named and numbered from 1 and
// share the lane count as length: two lanes become L1 at 1/2 and L2 at 2/2.
ToneGroupStructure groupWith (int id, const juce::String& name, std::vector<std::uint32_t> regions,
                              std::vector<std::vector<std::uint32_t>> lanes = {})
{
    auto g = toneGroup (id, name);
    for (const auto r : regions)
        g.regions.push_back ({ r });
    int position = 1;
    for (const auto& laneRegions : lanes)
    {
        RoundRobinLane lane;
        lane.name = "L" + juce::String (position);
        // The name above uses the same number, so the increment has to come after it.
        lane.position = position++;
        lane.length = (int) lanes.size();
        for (const auto r : laneRegions)
            lane.regions.push_back ({ r });
        g.lanes.push_back (lane);
    }
    return g;
}

std::vector<std::uint32_t> regionsOf (const std::vector<RegionRef>& refs)
{
    std::vector<std::uint32_t> out;
    for (const auto r : refs)
        out.push_back (r.regionIndex);
    return out;
}

/** A local merge's structure after the refresh: each tone group's name and regions, lanes as
    "name:position/length:regions". */
juce::StringArray describe (const InstrumentStructure& structure)
{
    juce::StringArray lines;
    for (const auto& g : structure.toneGroups)
    {
        juce::String line = g.name + " [";
        for (const auto r : regionsOf (g.regions))
            line << " " << (int) r;
        line << " ]";
        for (const auto& lane : g.lanes)
        {
            line << " " << lane.name << ":" << lane.position << "/" << lane.length << ":";
            for (const auto r : regionsOf (lane.regions))
                line << " " << (int) r;
        }
        lines.add (line);
    }
    return lines;
}

// Each case gives the groups and the expected text of the merged structure. In a round robin merge
// each merged group becomes one lane, its direct regions followed by those of its own lanes: A
// with 0 and lane 1, and B with 2 and lane 3, become RR1 with 0 1 and RR2 with 2 3. A plain merge
// joins the direct regions and keeps the lanes as they were, so two lanes named L1 may stand side
// by side. If no group bears the target's name, the structure stays unchanged, yet the call still
// returns true.
TEST (MainViewMerge, WithoutAnEditorTheViewMergesItsOwnStructure)
{
    struct Case
    {
        const char* what;
        std::vector<ToneGroupStructure> groups;
        int target;
        std::vector<int> mergedIds;
        juce::StringArray names;
        bool roundRobin;
        juce::StringArray expected;
        // The position each region's row must have afterwards. Regions outside a round robin lane
        // are expected at 1, and the list's size also sets how many rows the test creates.
        std::vector<int> expectedPositions; // of rows 0..n
    };
    const Case cases[] = {
        { "to round robin", { groupWith (1, "A", { 0, 1 }), groupWith (2, "B", { 2 }) }, 1, { 2 }, { "A", "B" }, true,
          { "A [ ] RR1:1/2: 0 1 RR2:2/2: 2" }, { 1, 1, 2 } },
        { "to round robin with lanes", { groupWith (1, "A", { 0 }, { { 1 } }), groupWith (2, "B", { 2 }, { { 3 } }), groupWith (3, "C", { 4 }) },
          1, { 2 }, { "A", "B" }, true, { "A [ ] RR1:1/2: 0 1 RR2:2/2: 2 3", "C [ 4 ]" }, { 1, 1, 2, 2, 1 } },
        { "plain", { groupWith (1, "A", { 0 }, { { 1 } }), groupWith (2, "B", { 2 }, { { 3 } }) }, 1, { 2 }, { "A", "B" }, false,
          { "A [ 0 2 ] L1:1/1: 1 L1:1/1: 3" }, { 1, 1, 1, 1 } },
        { "a group sharing the target's name", { groupWith (1, "A", { 0 }), groupWith (2, "a", { 1 }), groupWith (3, "B", { 2 }) },
          1, { 2 }, { "A", "a" }, false, { "A [ 0 1 ]", "B [ 2 ]" }, { 1, 1, 1 } },
        { "two others of one name", { groupWith (1, "A", { 0 }), groupWith (2, "P", { 1 }), groupWith (3, "P", { 2 }) },
          1, { 2, 3 }, { "A", "P", "P" }, false, { "A [ 0 1 2 ]" }, { 1, 1, 1 } },
        { "no target of that name", { groupWith (1, "A", { 0 }), groupWith (2, "B", { 1 }) }, 1, { 2 }, { "X", "B" }, false,
          { "A [ 0 ]", "B [ 1 ]" }, { 1, 1 } },
    };
    for (const auto& c : cases)
    {
        MergeFixture f (c.groups, false);
        auto& s = f.s();
        // Region rows are added by hand because the groups hold nothing but region indices. Row i
        // describes region i, which lets the check below index both lists alike.
        for (size_t i = 0; i < c.expectedPositions.size(); ++i)
        {
            RegionEditState row;
            row.regionIndex = (int) i;
            s.instrumentStructure.regions.push_back (row);
        }

        // The first name doubles as the merged name, which is how the case with X ends up without
        // a matching target.
        ASSERT_TRUE (s.handleGroupsMerged (c.target, c.names[0], c.mergedIds, c.names, c.roundRobin)) << c.what;
        ui::test::pumpMessages();

        EXPECT_EQ (describe (s.instrumentStructure), c.expected) << c.what << ": " << describe (s.instrumentStructure).joinIntoString (" | ");
        for (size_t i = 0; i < c.expectedPositions.size(); ++i)
            EXPECT_EQ (s.instrumentStructure.regions[i].roundRobinPosition, c.expectedPositions[i]) << c.what << " row " << i;
        // The merged group is first in the list in each round robin case, so front() is the group
        // to inspect.
        for (const auto& lane : s.instrumentStructure.toneGroups.front().lanes)
            EXPECT_TRUE (! c.roundRobin || lane.kind == RoundRobinKind::sequential) << c.what;
        EXPECT_EQ (f.groups.rows.size(), c.expected.size()) << c.what << ": the list did not follow";
    }
}

// Uses a merged name that neither group had, to show which labels it reaches: the group and its
// first lane, but not the second.
TEST (MainViewMerge, TheRoundRobinMergeLabelsItsFirstLaneWithTheMergedName)
{
    MergeFixture f ({ groupWith (1, "A", { 0, 1 }), groupWith (2, "B", { 2 }) }, false);
    auto& s = f.s();

    for (int i = 0; i < 3; ++i)
    {
        RegionEditState row;
        row.regionIndex = i;
        s.instrumentStructure.regions.push_back (row);
    }

    ASSERT_TRUE (s.handleGroupsMerged (1, "Both", { 2 }, { "A", "B" }, true));


    // Checked before the messages are pumped, because the local merge changes the structure within
    // the call and leaves just the display to the refresh.
    ASSERT_EQ (s.instrumentStructure.toneGroups.size(), 1u);
    const auto& merged = s.instrumentStructure.toneGroups[0];
    EXPECT_EQ (merged.name, "Both");
    EXPECT_EQ (merged.sourceLabel, "Both");
    ASSERT_EQ (merged.lanes.size(), 2u);
    EXPECT_EQ (merged.lanes[0].sourceLabel, "Both");
    EXPECT_EQ (merged.lanes[1].sourceLabel, "");
    // The new lane covers the full random range from 0 to 1.
    EXPECT_EQ (merged.lanes[1].randomLow, 0.0);
    EXPECT_EQ (merged.lanes[1].randomHigh, 1.0);

    ui::test::pumpMessages();
    EXPECT_EQ (f.groups.rows[(size_t) f.groups.focusedRow].name, "Both");
    EXPECT_EQ (s.selectedGroupId, 1);
    // The merged group has no direct regions left, so the table must collect its rows from both
    // lanes.
    std::vector<int> listed;
    for (const auto& row : f.editorPanel.regionTable.rows)
        listed.push_back (row.regionIndex);
    EXPECT_EQ (listed, (std::vector<int> { 0, 1, 2 })) << "the region table does not show the merged group";
}
} // namespace
} // namespace velmora::test

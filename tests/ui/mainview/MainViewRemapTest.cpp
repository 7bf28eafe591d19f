/*
 * Checks that the settings kept per group id stay with their group when a new structure renumbers
 * the groups. The fixture gives every group values derived from its old id, so a value found under
 * a new id tells which group it came from. Each test then passes in a structure as an import, a
 * save or an engine rebuild and looks at the records, the selection, what the fake panels show and
 * what was published. Groups are matched by name, and values still on screen are stored under the
 * old id before anything moves. Imports and saves publish nothing, while a structure from the
 * engine sends every group.
 */
#include "tests/ui/support/MainViewFakes.h"

#include <gtest/gtest.h>

#include <map>

namespace velmora::test
{
namespace
{
using Mode = ui::MainViewEditState::InstrumentMode;

// Keeps the groups in the order given, which need not be the order of their ids; tests use this to
// describe a renumbering.
InstrumentStructure toneStructure (std::initializer_list<std::pair<int, const char*>> groups)
{
    InstrumentStructure s;
    for (const auto& [id, name] : groups)
        s.toneGroups.push_back (toneGroup (id, name));
    return s;
}

/** A view over an old structure whose groups carry their id as transpose, the first row focused; the
    fake groups panel rebuilds its rows from each structure it is given. */
struct RemapFixture : MainViewFixture
{
    explicit RemapFixture (const InstrumentStructure& old)
    {
        // Rebuilds the rows but leaves focusedRow and selectedRows alone, so after a renumbering
        // the focus stays on the same row number, which may now hold another group.
        groups.onSetToneStructure = [this] (const InstrumentStructure& st)
        {
            groups.rows.clear();
            for (const auto& g : st.toneGroups)
                groups.rows.push_back (groupRow (g.sourceIndex, g.name));
        };
        // Called by hand before make(), so that the view is created over rows and a focus that
        // already exist.
        groups.onSetToneStructure (old);
        groups.focusedRow = 0;
        groups.selectedRows = { 0 };
        make();
        // Assigned directly instead of being imported, so no remap runs before the test's own
        // call.
        state->instrumentStructure = old;
        // Group 2, for example, gets transpose 2, volume -2, effect amount 0.2 and loaded
        // transpose 32. The two envelope overrides are true for id 1 only.
        for (const auto& g : old.toneGroups)
        {
            state->groupSettingsStates[g.sourceIndex].transpose = g.sourceIndex;
            state->editorStates[g.sourceIndex].volumeDb = -g.sourceIndex;
            state->groupFxStates[g.sourceIndex].slots[4].amount = 0.1f * (float) g.sourceIndex;
            state->groupAmpEnvelopeOverrides[g.sourceIndex] = g.sourceIndex == 1;
            state->groupFilterEnvelopeOverrides[g.sourceIndex] = g.sourceIndex == 1;
            state->loadedGroupRuntimeSettings[g.sourceIndex].transpose = 30 + g.sourceIndex;
        }
        // What the panels show is the focused group's record.
        settingsPanel.shown = state->groupSettingsStates[state->selectedGroupId];
        // The panels have to start out equal to the focused group's records: a remap first stores
        // what they show, and different values would overwrite the ones seeded above.
        editorPanel.shown = state->editorStates[state->selectedGroupId];
    }
    ui::MainViewEditState& s() { return *state; }
    // at() throws for an id without a record, so a lost record fails the test instead of passing
    // as a fresh default.
    int transposeOf (int id) { return s().groupSettingsStates.at (id).transpose; }
};

TEST (MainViewRemap, EveryRecordFollowsItsGroupAcrossRenumbering)
{
    RemapFixture f (toneStructure ({ { 1, "A" }, { 2, "B" } }));
    auto& s = f.s();
    f.settingsPanel.shown.portamentoMs = 40.0f; // shown for A, not stored yet
    s.setImportedInstrumentStructure (toneStructure ({ { 1, "B" }, { 2, "A" } }));

    // A moved from 1 to 2 and B from 2 to 1. The ids trade places, so writing one record straight
    // over the other would lose a value.
    EXPECT_EQ (f.transposeOf (2), 1);
    EXPECT_EQ (f.transposeOf (1), 2);
    EXPECT_EQ (s.groupSettingsStates.at (2).portamentoMs, 40.0f); // stored under A's old id, then moved
    EXPECT_EQ (s.editorStates.at (2).volumeDb, -1.0);
    EXPECT_FLOAT_EQ (s.groupFxStates.at (2).slots[4].amount, 0.1f);
    EXPECT_TRUE (s.groupAmpEnvelopeOverrides.at (2));
    EXPECT_FALSE (s.groupAmpEnvelopeOverrides.at (1));
    EXPECT_TRUE (s.groupFilterEnvelopeOverrides.at (2));
    // 30 plus A's old id 1.
    EXPECT_EQ (s.loadedGroupRuntimeSettings.at (2).transpose, 31);
    // The focused row is now B (id 1): its moved records are shown.
    EXPECT_EQ (s.selectedGroupId, 1);
    // Row 0 kept the focus but holds B after the rebuild, so the panel has to change from A's
    // values to B's.
    EXPECT_EQ (f.settingsPanel.shown.transpose, 2);
    EXPECT_TRUE (f.recorder.log.isEmpty());
    EXPECT_FALSE (s.publishingBlocked);
}

TEST (MainViewRemap, GroupsOfOneNameMatchInOrderAndAnUnmatchedOrRenamedGroupStartsFromTheDefaults)
{
    struct Case
    {
        InstrumentStructure before, after;
        std::vector<std::pair<int, int>> transposes; // new id, expected transpose (0: the defaults)
    };
    // With two Pads, the first old one pairs with the first new one and the second with the
    // second, so transpose 2 ends at id 3 and Lead starts from 0. "pad" does not match "Pad",
    // because case counts here. The last case moves three groups in a ring: 3 to 1, 1 to 2 and 2
    // to 3.
    const Case cases[] = {
        { toneStructure ({ { 1, "Pad" }, { 2, "Pad" } }), toneStructure ({ { 1, "Pad" }, { 2, "Lead" }, { 3, "Pad" } }),
          { { 1, 1 }, { 2, 0 }, { 3, 2 } } },
        { toneStructure ({ { 1, "Pad" } }), toneStructure ({ { 1, "pad" } }), { { 1, 0 } } },
        { toneStructure ({ { 1, "A" }, { 2, "B" }, { 3, "C" } }), toneStructure ({ { 1, "C" }, { 2, "A" }, { 3, "B" } }),
          { { 1, 3 }, { 2, 1 }, { 3, 2 } } },
    };
    for (const auto& c : cases)
    {
        RemapFixture f (c.before);
        f.s().setImportedInstrumentStructure (c.after);
        for (const auto& [id, transpose] : c.transposes)
            EXPECT_EQ (f.transposeOf (id), transpose) << "group " << id << " of " << c.after.toneGroups.size();
        // One record per new group, so none is left behind under an id that is gone.
        EXPECT_EQ (f.s().groupSettingsStates.size(), c.after.toneGroups.size());
    }
}

TEST (MainViewRemap, AnUnchangedStructureWithAnExtraGroupRunsNoRemapAndShowsNothing)
{
    RemapFixture f (toneStructure ({ { 1, "A" }, { 2, "B" } }));
    auto& s = f.s();
    // A remap would store this 9 under group 1. The transpose of 1 checked below shows that none
    // ran, because both old groups kept their id and name.
    f.settingsPanel.shown.transpose = 9; // not taken: no remap
    s.setImportedInstrumentStructure (toneStructure ({ { 1, "A" }, { 2, "B" }, { 3, "C" } }));
    EXPECT_EQ (f.transposeOf (1), 1);
    EXPECT_EQ (f.transposeOf (2), 2);
    EXPECT_EQ (s.groupSettingsStates.at (3), s.defaultSettingsState);
    // Both counters only go up, so a sum of 0 means that neither panel was given new values.
    EXPECT_EQ (f.settingsPanel.setStateCalls + f.editorPanel.setStateCalls, 0);
    EXPECT_EQ (f.groups.rows.size(), 3u);
}

TEST (MainViewRemap, RuntimeNamesAreListedPerGroupWithTheSyntheticNameForAnIdWithoutThem)
{
    RemapFixture f (InstrumentStructure {});
    // Id 0 gets no entry at all, which is why three groups give only two lists of names.
    auto structure = toneStructure ({ { 3, "Pad" }, { 0, "Loose" }, { 4, "Lead" } });
    structure.toneGroups[2].runtimeGroupNames = { "lead_a", "lead_b" };
    f.s().setImportedInstrumentStructure (structure);
    const auto& names = f.s().toneGroupRuntimeNames;
    EXPECT_EQ (names.size(), 2u);
    // A group without runtime names gets a single made-up one that ends in its id.
    EXPECT_EQ (names.at (3), juce::StringArray ("__velmora_group_3"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ (names.at (4), (juce::StringArray { "lead_a", "lead_b" }));
}

TEST (MainViewRemap, ADrumStructureSwitchesTheModeFirstAndMovesTheFocusToItsFirstNote)
{
    for (const auto includesFocused : { false, true })
    {
        RemapFixture f (toneStructure ({ { 1, "A" } }));
        auto& s = f.s();
        // Without saved defaults, a note that has no records yet starts with its amp envelope
        // override on and a release of 0.05, as checked for note 36 below.
        s.savedDrumDefaultsPresent = false;
        s.focusedDrumNote = 60;
        // Note 38 has records before the structure arrives and note 36 has none, so one shows what
        // is kept and the other what is filled in.
        s.drumNoteSettingsStates[38].transpose = 4;
        s.drumNoteEditorStates[38].volumeDb = -2.0;
        InstrumentStructure drums;
        drums.mode = InstrumentPlaybackMode::drums;
        for (const auto n : { 36, 38 })
        {
            DrumNoteStructure note;
            note.note = n;
            drums.drumNotes.push_back (note);
        }
        // Note 60 is added last, so keeping the focus on it cannot be confused with falling back
        // to the first note, 36.
        if (includesFocused)
            drums.drumNotes.push_back ([] { DrumNoteStructure n; n.note = 60; return n; }());
        // Counted after the fixture is set up. If the mode switched too late, the drum structure
        // would reach the groups panel as tone rows and raise this number.
        const auto rowsShown = f.groups.toneStructuresShown.size();

        s.setImportedInstrumentStructure (drums);

        EXPECT_EQ (s.instrumentMode, Mode::drums);
        EXPECT_TRUE (s.drumModeActive);
        EXPECT_EQ (f.groups.toneStructuresShown.size(), rowsShown) << "drum notes were built as tone rows";
        EXPECT_EQ (s.focusedDrumNote, includesFocused ? 60 : 36);
        EXPECT_EQ (s.selectedDrumNotes, std::vector<int> { includesFocused ? 60 : 36 });
        EXPECT_EQ (s.drumNoteSettingsStates.at (38).transpose, 4); // kept
        EXPECT_EQ (s.drumNoteEditorStates.at (38).volumeDb, -2.0);
        // count() looks without inserting. Note 38 already had records, so it gets no override
        // entry, unlike note 36.
        EXPECT_FALSE (s.drumNoteAmpEnvelopeOverrides.count (38));
        EXPECT_TRUE (s.drumNoteAmpEnvelopeOverrides.at (36)); // no saved defaults yet
        EXPECT_EQ (s.drumNoteEditorStates.at (36).ampShape.release, 0.05f);
        EXPECT_EQ (s.drumNoteFxStates.at (36), s.defaultFxState);
        EXPECT_EQ (f.transposeOf (1), 1) << "a drum structure remapped the tone records";
        EXPECT_TRUE (f.recorder.log.isEmpty());
    }
}
} // namespace
} // namespace velmora::test

namespace velmora::test
{
namespace
{
TEST (MainViewRemap, AfterASaveTheFocusedGroupIsFoundByNameAndTransposesAreZero)
{
    RemapFixture f (toneStructure ({ { 1, "A" }, { 2, "B" } }));
    auto& s = f.s();
    f.groups.focusedRow = 1; // B
    f.groups.selectedRows = { 1 };
    s.selectedGroupId = 2;
    s.selectedGroupIds = { 2 };
    s.drumNoteSettingsStates[36].transpose = 5;
    // The fixture filled the panels with A's records. With B focused they must show B's, or A's
    // values would be stored as B's before the move.
    f.settingsPanel.shown = s.groupSettingsStates.at (2);
    f.editorPanel.shown = s.editorStates.at (2);

    // The save renumbered the groups and the panel rebuilt its rows with the focus on the first.
    s.setSavedInstrumentStructure (toneStructure ({ { 1, "B" }, { 2, "A" } }));

    // B is followed by name to id 1. Keeping the old number 2 would have selected A.
    EXPECT_EQ (s.selectedGroupId, 1);
    EXPECT_EQ (s.selectedGroupIds, std::vector<int> { 1 });
    // A save clears the transposes of tone groups and drum notes alike; the volume checked below
    // shows that the other values stay.
    for (const auto& [id, settings] : s.groupSettingsStates)
        EXPECT_EQ (settings.transpose, 0) << id;
    EXPECT_EQ (s.drumNoteSettingsStates.at (36).transpose, 0);
    EXPECT_EQ (f.settingsPanel.shown.transpose, 0);
    EXPECT_EQ (s.editorStates.at (1).volumeDb, -2.0); // B's records moved with it
    EXPECT_TRUE (f.recorder.log.isEmpty());
    EXPECT_FALSE (s.applyingGroupSettingsState || s.publishingBlocked);
}
} // namespace
} // namespace velmora::test

namespace velmora::test
{
namespace
{
TEST (MainViewRemap, AStructureFromTheEngineIsTakenThenTheFocusedGroupIsShownAndEveryGroupSent)
{
    struct Case
    {
        const char* name;
        bool focusLane;       // the focused row is a round-robin lane of B
        int expectedFocus;    // B's new id either way
    };
    for (const auto& c : { Case { "group row", false, 1 }, Case { "lane row", true, 1 } })
    {
        SCOPED_TRACE (c.name);
        RemapFixture f (toneStructure ({ { 1, "A" }, { 2, "B" } }));
        auto& s = f.s();
        // Replaces the fixture's callback once the view exists, so that the rebuild can set the
        // focus too. It refers to f and c, which both outlive the call.
        f.groups.onSetToneStructure = [&f, &c] (const InstrumentStructure& st)
        {
            f.groups.rows.clear();
            for (const auto& g : st.toneGroups)
            {
                f.groups.rows.push_back (groupRow (g.sourceIndex, g.name, g.name != "A"));
                // The lane row goes right under B, giving the rows B, lane, A. Without it they are
                // B, A.
                if (c.focusLane && g.name == "B")
                    f.groups.rows.push_back (laneRow (10, "RR1", g.sourceIndex));
            }
            // The panel keeps the focus on B and selects both groups.
            f.groups.focusedRow = c.focusLane ? 1 : 0;
            // The last row is A in both layouts, at index 2 with the lane and at index 1 without
            // it, so both groups end up selected.
            f.groups.selectedRows = { 0, (int) f.groups.rows.size() - 1 };
        };
        const auto setStatesBefore = f.settingsPanel.setStateCalls;

        // The rebuild renumbered the groups: B 2 -> 1, A 1 -> 2.
        s.takeStructureFromEngine (toneStructure ({ { 1, "B" }, { 2, "A" } }));

        // A focused lane row counts as its parent group: the result is B's new id 1, not the lane
        // row's own number 10.
        EXPECT_EQ (s.selectedGroupId, c.expectedFocus);
        EXPECT_EQ (s.selectedGroupIds, (std::vector<int> { 1, 2 }));
        EXPECT_EQ (f.transposeOf (1), 2); // B's records moved with it
        EXPECT_EQ (f.transposeOf (2), 1);
        EXPECT_EQ (f.settingsPanel.shown.transpose, 2) << "the focused group's records are not shown";
        EXPECT_GT (f.settingsPanel.setStateCalls, setStatesBefore);
        EXPECT_TRUE (f.settingsPanel.heading.groupEnabled);
        EXPECT_EQ (f.settingsPanel.heading.subtitle, "B");
        EXPECT_FALSE (s.publishingBlocked);

        // Both groups are sent, each with its own moved records; B's enable switch too.
        std::map<juce::String, int> transposeSent;
        // Keyed by target, so the size counts different groups, and a group sent twice keeps its
        // last value.
        for (const auto& [target, settings] : f.recorder.groupSettings)
            transposeSent[target] = settings.transpose;
        ASSERT_EQ (transposeSent.size(), 2u) << f.recorder.log.joinIntoString (" | ");
        EXPECT_EQ (transposeSent.at ("B"), 2);
        EXPECT_EQ (transposeSent.at ("A"), 1);
        // The enable switch goes out ahead of everything else in the log.
        EXPECT_EQ (f.recorder.log[0], "enabled B 1");
    }
}

TEST (MainViewRemap, AStructureFromTheEngineWithNothingFocusedStillSendsEveryGroup)
{
    RemapFixture f (toneStructure ({ { 1, "A" } }));
    auto& s = f.s();
    f.groups.onSetToneStructure = [&f] (const InstrumentStructure& st)
    {
        f.groups.rows.clear();
        for (const auto& g : st.toneGroups)
            f.groups.rows.push_back (groupRow (g.sourceIndex, g.name));
        // Row -1 stands for no focus, which the state turns into group id 0 with an empty
        // selection.
        f.groups.focusedRow = -1;
        f.groups.selectedRows.clear();
    };
    s.takeStructureFromEngine (toneStructure ({ { 1, "A" }, { 2, "B" } }));
    EXPECT_EQ (s.selectedGroupId, 0);
    EXPECT_TRUE (s.selectedGroupIds.empty());
    // A and the newly added B are both sent, so sending does not depend on the selection.
    EXPECT_EQ (f.recorder.groupSettings.size(), 2u);
}
} // namespace
} // namespace velmora::test

/*
 * Checks the round robin section of the group settings panel, both what it shows and what a
 * position edit does to the region rows. The state for display comes from the focused note, layer,
 * lane or tone group, together with flags for what may be edited and whether positions differ.
 * Edits go through one handler in drum and tone mode, which takes the position as absolute or,
 * while a knob drag is held, as a step from a reference. A drum edit can also give a position to
 * layers that were not selected and sends nothing when no row changes, while a tone edit sends its
 * rows regardless.
 */
#include "tests/ui/mainview/MainViewDrumFixture.h"

#include <gtest/gtest.h>

#include <climits>

namespace velmora::test
{
namespace
{
using Flags = ui::GroupSettingsPanelPort::RoundRobinControlFlags;

// The kind, position and flags expected in the panel; mixed speaks of the position only.
struct Shown
{
    RoundRobinKind kind;
    int position;
    bool available, kindEditable, positionEditable, mixed;
};

void expectShown (const FakeGroupSettingsPanel& panel, const Shown& e)
{
    EXPECT_EQ (panel.roundRobinKindShown, e.kind);
    EXPECT_EQ (panel.roundRobinPositionShown, e.position);
    EXPECT_EQ (panel.flags.roundRobinAvailable, e.available);
    EXPECT_EQ (panel.flags.roundRobinKindEditable, e.kindEditable);
    EXPECT_EQ (panel.flags.roundRobinPositionEditable, e.positionEditable);
    EXPECT_EQ (panel.flags.positionMixed, e.mixed);
}

TEST (MainViewDrumRoundRobin, TheSectionShowsTheFocusedNoteOrLayerAndMarksDifferingPositions)
{
    auto kit = withRows (InstrumentPlaybackMode::drums, 6);
    kit.regions[2].roundRobinPosition = 3;
    kit.regions[4].roundRobinPosition = 2;
    kit.regions[5].roundRobinPosition = 3;
    // Layer 0 has no direct rows, only a lane at position 0, and the note has a random lane of its
    // own. So the note and its two layers give three different displays.
    auto withLanes = drumNote (38, { layer ({}, { lane (RoundRobinKind::sequential, 0, { 0 }) }), layer ({ 2 }) });
    withLanes.lanes = { lane (RoundRobinKind::random, 1, { 0 }) };
    kit.drumNotes = { drumNote (36, { layer ({ 1 }) }), withLanes, drumNote (40, { layer ({ 4 }), layer ({ 5 }) }) };

    struct Case
    {
        const char* name;
        int note;
        std::vector<int> layers;
        int focused;
        Shown shown;
        bool layerControls;
    };
    // Without a focused layer, the note's lanes decide, and only the kind can be edited. A focused
    // layer shows sequential with a fixed kind and an editable position. A stored 0 appears as 1.
    // Layers at 2 and 3 show the focused layer's 2 and set the mixed flag.
    for (const auto& c : {
             Case { "a note without lanes: Off", 36, {}, -1, { RoundRobinKind::none, 1, false, false, false, false }, false },
             Case { "a note with lanes: its kind", 38, {}, -1, { RoundRobinKind::random, 1, true, true, false, false }, false },
             Case { "a lane at position 0 shows 1", 38, { 0 }, 0, { RoundRobinKind::sequential, 1, true, false, true, false }, true },
             Case { "a layer without lanes: its row's position", 38, { 1 }, 1,
                    { RoundRobinKind::sequential, 3, true, false, true, false }, true },
             Case { "layers at 2 and 3", 40, { 0, 1 }, 0, { RoundRobinKind::sequential, 2, true, false, true, true }, true },
             Case { "a layer the note lacks: Off", 40, { 5 }, 5, { RoundRobinKind::none, 1, false, false, false, false }, true } })
    {
        SCOPED_TRACE (c.name);
        DrumFixture f (kit);
        f.selectLayers (c.note, c.layers, c.focused);
        f.s().updateRoundRobinControlsState();
        expectShown (f.settingsPanel, c.shown);
        EXPECT_EQ (f.settingsPanel.flags.drumLayerControlsEnabled, c.layerControls);

        // The flags are written only when they change.
        const auto writes = f.settingsPanel.flagWrites;
        f.s().updateRoundRobinControlsState();
        EXPECT_EQ (f.settingsPanel.flagWrites, writes + (c.shown.mixed ? 1 : 0)); // showing the state clears mixed
    }
}

TEST (MainViewDrumRoundRobin, ToneGroupsShowTheirLanesAndSeveralUniformGroupsMayChooseAKind)
{
    auto structure = withRows (InstrumentPlaybackMode::tone, 6);
    auto single = toneGroup (1, "Single");
    single.lanes = { lane (RoundRobinKind::sequential, 4, { 0 }) };
    auto two = toneGroup (2, "Two");
    // With two lanes there is no single position to edit, so the group shows the first lane's 1
    // and leaves only the kind editable.
    two.lanes = { lane (RoundRobinKind::sequential, 1, { 1 }), lane (RoundRobinKind::sequential, 2, { 2 }) };
    auto plainA = toneGroup (3, "PlainA");
    plainA.lanes = { lane (RoundRobinKind::none, 1, { 3 }) };
    auto plainB = toneGroup (4, "PlainB");
    plainB.lanes = { lane (RoundRobinKind::none, 1, { 4 }) };
    auto loose = toneGroup (5, "Loose");
    loose.regions = refs ({ 5 });
    structure.toneGroups = { single, two, plainA, plainB, loose };

    // A lane row carries its own kind and position: with it focused the panel shows 2, where its
    // group "Two" shows 1. The kind belongs to the group and cannot be edited from the lane.
    auto rrLane = laneRow (10, "RR2", 2);
    rrLane.laneKind = RoundRobinKind::sequential;
    rrLane.lanePosition = 2;

    struct Case
    {
        const char* name;
        ui::GroupsPanelRow focused;
        std::vector<int> selected;
        Shown shown;
        bool stateShown;
    };
    // Groups 3, 4 and 5 have no round robin in common, so a kind may be chosen for them together,
    // and the panel keeps what it showed. Groups 3 and 2 differ, so the section becomes
    // unavailable and is set to Off.
    for (const auto& c : {
             Case { "one lane, no loose regions", groupRow (1, "Single"), { 1 }, { RoundRobinKind::sequential, 4, true, true, true, false }, true },
             Case { "two lanes", groupRow (2, "Two"), { 2 }, { RoundRobinKind::sequential, 1, true, true, false, false }, true },
             Case { "a lane row", rrLane, { 2 }, { RoundRobinKind::sequential, 2, true, false, true, false }, true },
             Case { "a loose group", groupRow (5, "Loose"), { 5 }, { RoundRobinKind::none, 1, false, false, false, false }, true },
             Case { "uniform groups without round robin", groupRow (3, "PlainA"), { 3, 4, 5 },
                    { RoundRobinKind::random, 7, true, true, true, false }, false },
             Case { "not uniform", groupRow (3, "PlainA"), { 3, 2 }, { RoundRobinKind::none, 1, false, false, true, false }, true } })
    {
        SCOPED_TRACE (c.name);
        MainViewFixture f;
        auto& s = f.make();
        s.instrumentStructure = structure;
        f.groups.rows = { c.focused };
        f.groups.focusedRow = 0;
        s.selectedGroupIds = c.selected;
        // What the choice showed before: a uniform selection without round robin leaves it.
        f.settingsPanel.roundRobinKindShown = RoundRobinKind::random;
        f.settingsPanel.roundRobinPositionShown = 7;
        s.updateRoundRobinControlsState();
        // The uniform case is the only one in which the panel's state must not be set; random and
        // 7 then remain from the lines above.
        EXPECT_EQ (f.settingsPanel.roundRobinStateCalls > 0, c.stateShown);
        expectShown (f.settingsPanel, c.shown);
        EXPECT_TRUE (f.settingsPanel.flags.drumLayerControlsEnabled);
    }
}

/** A note with layers A (position 3), B (no position, A's trigger), C (position 1, A's trigger) and D
    (no position, another trigger). */
InstrumentStructure positionKit()
{
    auto kit = withRows (InstrumentPlaybackMode::drums, 6);
    for (auto& row : kit.regions)
    {
        row.ccController = 64;
        row.ccLow = 0;
        row.ccHigh = 63;
    }
    kit.regions[0].roundRobinPosition = kit.regions[1].roundRobinPosition = 3; // A
    kit.regions[2].roundRobinPosition = 0;                                     // B
    kit.regions[3].roundRobinPosition = 1;                                     // C
    kit.regions[4].roundRobinPosition = 0;                                     // D
    // D keeps the controller but has the other half of the range, which is enough to count as
    // another trigger.
    kit.regions[4].ccLow = 64;
    kit.regions[4].ccHigh = 127;
    kit.regions[5].roundRobinPosition = 4; // E, a second selected layer at 4
    kit.drumNotes = { drumNote (36, { layer ({ 0, 1 }), layer ({ 2 }), layer ({ 3 }), layer ({ 4 }), layer ({ 5 }) }) };
    return kit;
}

// Positions in row order, so entry i belongs to row i and can be compared with the expected list
// directly.
std::vector<int> positions (DrumFixture& f)
{
    std::vector<int> p;
    for (const auto& row : f.s().instrumentStructure.regions)
        p.push_back (row.roundRobinPosition);
    return p;
}

TEST (MainViewDrumRoundRobin, ADrumPositionEditMovesTheSelectedLayersAndLayersOfTheirTriggerWithoutPositionJoin)
{
    struct Case
    {
        const char* name;
        std::vector<int> layers;
        int position;
        bool relative;
        std::vector<int> after; // rows 0..5
    };
    // After a move to 2 or 3, an unselected layer with position 0 and the same trigger joins at 1:
    // B does, D with its other range does not, and C keeps its 1. A move to 1 lets nobody join.
    // The drag to 4 starts from A's 3, a step of 1: A goes to 4, E from 4 to 5, and B counts as 1
    // and goes to 2. A drag back to 3 is a step of 0, but still lifts B from 0 to 1.
    for (const auto& c : {
             Case { "already there: only B joins", { 0 }, 3, false, { 3, 3, 1, 1, 0, 4 } },
             Case { "C already at 1: nothing", { 2 }, 1, false, { 3, 3, 0, 1, 0, 4 } },
             Case { "2 on A: B joins at 1, C and D stay", { 0 }, 2, false, { 2, 2, 1, 1, 0, 4 } },
             Case { "1 on A: nobody joins", { 0 }, 1, false, { 1, 1, 0, 1, 0, 4 } },
             Case { "a drag from 3 to 4 moves each layer by one", { 0, 4, 1 }, 4, true, { 4, 4, 2, 1, 0, 5 } },
             Case { "a drag back to the reference raises 0 to 1", { 0, 1 }, 3, true, { 3, 3, 1, 1, 0, 4 } } })
    {
        SCOPED_TRACE (c.name);
        DrumFixture f (positionKit());
        // The focus is on layer 0 in all cases, so A's position 3 is the reference of both drags.
        f.selectLayers (36, c.layers, 0);
        const auto before = positions (f);
        const auto rowsShown = f.editorPanel.regionTable.setRowsCalls;
        {
            // The optional holds a drag only for the relative cases and ends it before the checks,
            // so the gesture state does not leak into the next case.
            std::optional<ScopedRelativeDrag> drag;
            if (c.relative)
                drag.emplace();
            f.s().handleSelectedDrumLayerRoundRobinPositionChanged (c.position);
        }
        EXPECT_EQ (positions (f), c.after);
        // Derived from the rows, so the case that changes nothing also requires that nothing is
        // sent and the table is not refreshed.
        const bool changed = c.after != before;
        EXPECT_EQ (f.sentRows.size(), changed ? 1u : 0u);
        EXPECT_EQ (f.editorPanel.regionTable.setRowsCalls > rowsShown, changed);
        if (changed)
        {
            // Remembered for the rebuild: the order of the note and the layer selection.
            EXPECT_TRUE (f.s().drumLayerStateStore.layerOrders.count (36));
            EXPECT_FALSE (f.s().drumLayerStateStore.selectedIdentities.empty());
        }
    }
}

TEST (MainViewDrumRoundRobin, TheRelativeDragOfTheExampleMoves4To5And0To2)
{
    // Reference 2, drag to 3: a layer at 4 goes to 5, one at 0 (normalised 1) to 2.
    auto kit = withRows (InstrumentPlaybackMode::drums, 3);
    kit.regions[0].roundRobinPosition = 2;
    kit.regions[1].roundRobinPosition = 4;
    kit.regions[2].roundRobinPosition = 0;
    kit.drumNotes = { drumNote (36, { layer ({ 0 }), layer ({ 1 }), layer ({ 2 }) }) };
    DrumFixture f (kit);
    f.selectLayers (36, { 0, 1, 2 }, 0);
    // Lives to the end of the test, so the edit on the second fixture is a relative drag as well:
    // its reference is 3 and the target 3, a step of 0.
    const ScopedRelativeDrag drag;
    f.s().handleSelectedDrumLayerRoundRobinPositionChanged (3);
    // 2 + 1 = 3 and 4 + 1 = 5. The third layer's 0 is taken as 1 before the step is added, which
    // gives 2 and not 1.
    EXPECT_EQ (positions (f), (std::vector<int> { 3, 5, 2 }));

    // The only layer of a note, all its regions at 3 already: nothing is sent or refreshed.
    auto single = withRows (InstrumentPlaybackMode::drums, 2);
    single.regions[0].roundRobinPosition = single.regions[1].roundRobinPosition = 3;
    single.drumNotes = { drumNote (36, { layer ({ 0, 1 }) }) };
    DrumFixture g (single);
    g.selectLayers (36, { 0 }, 0);
    const auto shown = g.editorPanel.regionTable.setRowsCalls;
    g.s().handleSelectedDrumLayerRoundRobinPositionChanged (3);
    EXPECT_TRUE (g.sentRows.empty());
    EXPECT_EQ (g.editorPanel.regionTable.setRowsCalls, shown);
}

TEST (MainViewDrumRoundRobin, AToneEditRewritesEveryRowOfTheSelectionAndClampsARelativeSumIn64Bits)
{
    auto structure = withRows (InstrumentPlaybackMode::tone, 3);
    structure.regions[0].roundRobinPosition = 2;
    // One below the largest int, so that the relative step of 2 leaves the 32-bit range.
    structure.regions[1].roundRobinPosition = INT_MAX - 1;
    structure.regions[2].roundRobinPosition = 2;
    auto pad = toneGroup (1, "Pad");
    pad.lanes = { lane (RoundRobinKind::sequential, 2, { 0, 1, 2 }) };
    structure.toneGroups = { pad };

    for (const auto relative : { false, true })
    {
        SCOPED_TRACE (relative ? "relative" : "absolute");
        MainViewFixture f;
        // The fake panel needs its rows before the view is made and the structure imported, since
        // the edit works on the focused and selected group.
        showToneRows (f, structure);
        auto& s = f.make();
        std::vector<std::vector<RegionEditState>> sent;
        s.onRegionEditStatesChanged = [&sent] (const std::vector<RegionEditState>& rows) { sent.push_back (rows); };
        s.setImportedInstrumentStructure (structure);
        // Counted after the import, which shows the structure itself; the edit should add exactly
        // one more.
        const auto shownStructures = f.groups.toneStructuresShown.size();

        std::optional<ScopedRelativeDrag> drag;
        if (relative)
            drag.emplace();
        // The group row's reference is 1: a drag to 3 adds 2.
        s.handleSelectedDrumLayerRoundRobinPositionChanged (relative ? 3 : 2);

        ASSERT_EQ (sent.size(), 1u);
        ASSERT_EQ (sent[0].size(), 3u) << "rows already at the target are sent too";
        // With the step of 2, the rows at 2 go to 4. INT_MAX - 1 + 2 would overflow an int, so the
        // sum is formed in a wider type and limited to INT_MAX.
        const std::vector<int> expected = relative ? std::vector<int> { 4, INT_MAX, 4 } : std::vector<int> { 2, 2, 2 };
        EXPECT_EQ (std::vector<int> ({ sent[0][0].roundRobinPosition, sent[0][1].roundRobinPosition, sent[0][2].roundRobinPosition }),
                   expected);
        EXPECT_EQ (f.groups.toneStructuresShown.size(), shownStructures + 1);
        // The structure is shown again after the edit, and the group selection has to survive
        // that.
        EXPECT_EQ (s.selectedGroupId, 1);
    }
}
} // namespace
} // namespace velmora::test

/*
 * Checks how the main view's edit state moves between its tone and drum sides, and how notes,
 * layers and groups decide which region rows are listed. The tests set what the panels show, call
 * the state, then read back stored records, panels and the recorder's log. A value put into
 * settingsPanel.shown is an edit not yet stored, so the record it later turns up in, if one has
 * it, tells what a call stored and for which group or note.
 */
#include "tests/ui/mainview/MainViewDrumFixture.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using Mode = ui::MainViewEditState::InstrumentMode;

// Both sides share one settings panel, so storing has to come before showing: the 5 must reach
// group 1's record before note 60's -3 replaces it on the panel.
TEST (MainViewDrum, SwitchingModesStoresTheSideLeftShowsTheSideEnteredAndASecondSwitchDoesNothing)
{
    MainViewFixture f;
    f.groups.rows = { groupRow (1, "Kit") };
    f.groups.focusedRow = 0;
    f.groups.selectedRows = { 0 };
    auto& s = f.make();
    s.instrumentStructure.toneGroups = { toneGroup (1, "Kit") };
    s.instrumentMode = Mode::drums;
    f.settingsPanel.shown.transpose = 5; // shown for group 1, not stored yet
    s.drumNoteSettingsStates[60].transpose = -3;

    s.setDrumModeActive (true);
    EXPECT_EQ (s.groupSettingsStates.at (1).transpose, 5);
    EXPECT_EQ (f.groups.title, "Notes");
    EXPECT_EQ (f.settingsPanel.title, "Note Settings");
    EXPECT_TRUE (f.groups.drumMode && f.settingsPanel.drumMode && f.editorPanel.drumMode);
    EXPECT_EQ (f.settingsPanel.shown.transpose, -3); // note 60's record
    EXPECT_EQ (f.groups.drumNotesShown, std::vector<int> { 60 });
    EXPECT_EQ (f.settingsPanel.heading.subtitle, "C4");
    EXPECT_TRUE (f.settingsPanel.heading.groupEnabled);
    EXPECT_TRUE (s.drumNoteFxStates.count (60));
    EXPECT_TRUE (f.recorder.log.isEmpty()) << "entering drum mode sent something";

    const auto counts = std::tuple (f.settingsPanel.setStateCalls, f.editorPanel.setStateCalls, f.groups.drumModeCalls,
                                    f.controls.layouts);
    // The panel now differs from the stored -3. A second switch that ran in full would copy this 7
    // into note 60's record and raise the counts.
    f.settingsPanel.shown.transpose = 7;
    s.setDrumModeActive (true);
    EXPECT_EQ (counts, std::tuple (f.settingsPanel.setStateCalls, f.editorPanel.setStateCalls, f.groups.drumModeCalls,
                                   f.controls.layouts));
    EXPECT_EQ (s.drumNoteSettingsStates.at (60).transpose, -3) << "the second switch stored the panels";

    // Leaving does store the panel, so the 7 reaches note 60 here and group 1's stored 5 comes
    // back. Unlike entering, this direction sends the group's values.
    s.setDrumModeActive (false);
    EXPECT_EQ (s.drumNoteSettingsStates.at (60).transpose, 7);
    EXPECT_EQ (f.groups.title, "Groups");
    EXPECT_EQ (f.settingsPanel.title, "Group Settings");
    EXPECT_FALSE (f.editorPanel.drumMode);
    EXPECT_EQ (f.settingsPanel.shown.transpose, 5);
    EXPECT_EQ (f.settingsPanel.heading.subtitle, "Kit");
    EXPECT_TRUE (f.recorder.log.contains ("enabled Kit 1"));
    EXPECT_TRUE (f.recorder.log.contains ("group Kit"));
}

// A plain switch stores the side it leaves, but a reset has given up that instrument, so its panel
// values must not enter the new one's records. The 9 and the 11 are markers: finding either in a
// record would mean old values were carried over.
TEST (MainViewDrum, AResetSwitchesThePresentationWithoutStoringTheInstrumentItForgets)
{
    // Drums with note 36 focused (shown, edited) -> a new Tone instrument -> a new Drums instrument.
    auto drums = withRows (InstrumentPlaybackMode::drums, 1);
    drums.drumNotes = { drumNote (36, { layer ({ 0 }) }) };
    DrumFixture f (drums);
    auto& s = f.s();
    ASSERT_EQ (s.focusedDrumNote, 36);
    f.settingsPanel.shown.transpose = 9;

    s.resetForNewInstrument (Mode::tone, "New Tone", false);
    EXPECT_FALSE (s.drumModeActive);
    EXPECT_EQ (f.settingsPanel.title, "Group Settings");
    EXPECT_TRUE (s.drumNoteSettingsStates.empty()) << "the old instrument's note was stored again";
    ASSERT_EQ (s.selectedGroupId, 1);
    EXPECT_EQ (s.groupSettingsStates.at (1), s.defaultSettingsState);

    f.settingsPanel.shown.transpose = 11; // shown for Group 1 of the tone instrument
    s.resetForNewInstrument (Mode::drums, "New Drums", false);
    EXPECT_TRUE (s.drumModeActive);
    EXPECT_EQ (s.groupSettingsStates.at (1), s.defaultSettingsState) << "the old group was stored again";
    // The focus has left 36. The new drum instrument starts at note 60 with a fresh record; at()
    // would throw if there were none.
    EXPECT_EQ (s.drumNoteSettingsStates.at (60).transpose, 0);
    EXPECT_EQ (f.settingsPanel.shown.transpose, 0);
    EXPECT_TRUE (f.groups.availableNotes.none());
    EXPECT_TRUE (f.recorder.log.isEmpty());
}

// Focus and notes are each limited to 0..127, then duplicates go and the notes are sorted: { 38,
// 36, 38, -4 } becomes { 0, 36, 38 }.
TEST (MainViewDrum, ANoteSelectionIsLimitedDedupedAndSortedAndTheSameSelectionChangesNothing)
{
    struct Case
    {
        int focus;
        std::vector<int> notes;
        int focused;
        std::vector<int> selected;
    };
    // With no notes given, the limited focus becomes the selection, so 200 selects 127. In the
    // last case the focus 0 is not among the notes and is not added to them.
    for (const auto& c : { Case { 200, {}, 127, { 127 } }, Case { 36, { 38, 36, 38, -4 }, 36, { 0, 36, 38 } },
                           Case { -9, { 200 }, 0, { 127 } } })
    {
        MainViewFixture f;
        auto& s = f.make();
        s.handleDrumNotesSelected (c.focus, c.notes);
        EXPECT_EQ (s.focusedDrumNote, c.focused);
        EXPECT_EQ (s.selectedDrumNotes, c.selected);
        EXPECT_EQ (f.groups.drumNotesShown, c.selected);
        for (const auto note : c.selected)
            EXPECT_TRUE (s.drumNoteSettingsStates.count (note) && s.drumNoteEditorStates.count (note)) << note;

        // Once more with the same notes: the layer selection stays, nothing is shown again.
        s.selectedDrumLayers = { 1 };
        s.focusedDrumLayer = 1;
        const auto shown = f.settingsPanel.setStateCalls;
        // The raw arguments go in again, such as 200 against a stored 127, so sameness has to be
        // judged after limiting and sorting.
        s.handleDrumNotesSelected (c.focus, c.notes);
        EXPECT_EQ (s.selectedDrumLayers, std::vector<int> { 1 });
        EXPECT_EQ (s.focusedDrumLayer, 1);
        EXPECT_EQ (f.settingsPanel.setStateCalls, shown);
    }
}

InstrumentStructure kit()
{
    // Rows 0 to 7 are each named by some layer. Row 4 is reached through a lane alone, so a
    // listing that skipped lanes would lose it.
    auto s = withRows (InstrumentPlaybackMode::drums, 8);
    // Note 36: layer 0 holds row 0 directly and again in its lane, layer 1 rows 1 and 2; note 38: one
    // layer (row 3), note 40 three layers, only the second named.
    s.drumNotes.push_back (drumNote (36, { layer ({ 0 }, { lane (RoundRobinKind::sequential, 1, { 0, 4 }) }),
                                           layer ({ 1, 2 }) }));
    s.drumNotes.push_back (drumNote (38, { layer ({ 3 }) }));
    s.drumNotes.push_back (drumNote (40, { layer ({ 5 }), layer ({ 6 }, {}, "Snare Top"), layer ({ 7 }) }));
    return s;
}

// The 4 belongs to note 36 and has to be stored before the focus moves to 38. Layer indices refer
// to the old notes' layers, so they are dropped, with -1 for no focused layer.
TEST (MainViewDrum, ANewNoteSelectionStoresTheOldNoteClearsTheLayersAndFocusesItsFirstRegion)
{
    DrumFixture f (kit());
    auto& s = f.s();
    ASSERT_TRUE (s.drumModeActive);
    f.selectLayers (36, { 1 }, 1);
    f.settingsPanel.shown.transpose = 4; // shown for 36

    const auto focusCalls = f.editorPanel.regionFocusCalls;
    s.handleDrumNotesSelected (38, { 38, 36 });
    EXPECT_EQ (s.drumNoteSettingsStates.at (36).transpose, 4);
    EXPECT_TRUE (s.selectedDrumLayers.empty());
    EXPECT_EQ (s.focusedDrumLayer, -1);
    EXPECT_EQ (f.settingsPanel.heading.subtitle, "D2");
    // Both notes' rows in structure order, row 0 once although two references name it.
    EXPECT_EQ (regionIndices (f.editorPanel.regionTable.rows), (std::vector<int> { 0, 4, 1, 2, 3 }));
    // This is the first row of the whole list, from note 36, and not row 3 of the focused note 38.
    EXPECT_EQ (s.focusedRegionIndex, 0);
    EXPECT_EQ (f.editorPanel.regionTable.selectedRegion, 0);
    EXPECT_EQ (f.editorPanel.regionFocusCalls, focusCalls + 1);

    // While a follow step suppresses it, neither the table selection nor the keyboard focus move.
    s.suppressRegionFocus = true;
    // A marker: a move would put note 40's first row, 5, here.
    f.editorPanel.regionTable.selectedRegion = -1;
    s.handleDrumNotesSelected (40, { 40 });
    EXPECT_EQ (f.editorPanel.regionTable.selectedRegion, -1);
    EXPECT_EQ (f.editorPanel.regionFocusCalls, focusCalls + 1);
}

TEST (MainViewDrum, TheLayerStripGetsNamesWithAFallbackAndTheLayerSelectionIsLimitedToTheLayers)
{
    DrumFixture f (kit());
    auto& s = f.s();
    s.handleDrumNotesSelected (40, { 40 });
    EXPECT_EQ (f.groups.layerNames, (juce::StringArray { "Layer 1", "Snare Top", "Layer 3" }));

    // Note 40 has layers 0 to 2. Unlike notes, layer indices out of range are dropped and not
    // moved to the nearest valid one, so a focus of 4 becomes -1 and the selection keeps a single
    // 1.
    s.focusedDrumLayer = 4;
    s.selectedDrumLayers = { 1, 4, -1, 1 };
    s.updateDrumLayers();
    EXPECT_EQ (s.focusedDrumLayer, -1);
    EXPECT_EQ (s.selectedDrumLayers, std::vector<int> { 1 });

    // In tone mode the strip is emptied and so is the selection.
    s.setDrumModeActive (false);
    EXPECT_TRUE (f.groups.layerNames.isEmpty());
    EXPECT_TRUE (s.selectedDrumLayers.empty());
}

// Notes follow the structure's order however they were selected, while layers follow the order
// stored in the selection. Note 38 has just layer 0, so with layer 1 selected it adds no rows.
TEST (MainViewDrum, DrumRowsFollowTheNotesInStructureOrderAndTheSelectedLayers)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes, layers;
        std::vector<int> rows;
    };
    for (const auto& c : { Case { "layer 1 of both", { 38, 36 }, { 1 }, { 1, 2 } },
                           Case { "all layers", { 36, 38 }, {}, { 0, 4, 1, 2, 3 } },
                           Case { "layers in stored order", { 36 }, { 1, 0 }, { 1, 2, 0, 4 } },
                           Case { "a note the kit lacks", { 50 }, {}, {} } })
    {
        SCOPED_TRACE (c.name);
        DrumFixture f (kit());
        auto& s = f.s();
        // Written straight to the fields, because handleDrumNotesSelected would sort the notes and
        // clear the layers.
        s.selectedDrumNotes = c.notes;
        s.selectedDrumLayers = c.layers;
        EXPECT_EQ (regionIndices (s.getRegionEditRowsForSelection()), c.rows);
    }
}

TEST (MainViewDrum, ToneRowsComeFromTheFocusedGroupOrTheLaneItsRowStandsFor)
{
    auto structure = withRows (InstrumentPlaybackMode::tone, 8);
    auto pad = toneGroup (1, "Pad");
    pad.regions = refs ({ 0, 1 });
    // Listed by their smallest region: the lane at 3, the random one, then the lane without a position
    // (rows 5, 6), which counts as step 4 (the loose regions are step 1).
    pad.lanes = { lane (RoundRobinKind::sequential, 0, { 5, 6 }), lane (RoundRobinKind::sequential, 3, { 3 }),
                  lane (RoundRobinKind::random, 0, { 4 }) };
    structure.toneGroups = { pad, toneGroup (2, "Empty") };

    struct Case
    {
        const char* name;
        ui::GroupsPanelRow row;
        std::vector<int> rows;
    };
    const auto laneOf = [] (RoundRobinKind kind, int position)
    {
        auto r = laneRow (10, "RR", 1);
        r.laneKind = kind;
        r.lanePosition = position;
        return r;
    };
    // Sorted by smallest region, the loose regions count as 1, the lane of row 3 as 2, the random
    // lane as 3 and the lane of rows 5 and 6 as 4. Step 2 still finds nothing, because that lane
    // goes by its stored position 3. The group row lists lanes in stored order instead, hence 5,
    // 6, 3, 4. The last case has id 0 and matches by name, ignoring case and outer spaces.
    for (const auto& c : { Case { "group row", groupRow (1, "Pad"), { 0, 1, 5, 6, 3, 4 } },
                           Case { "sequential step 1 is the loose regions", laneOf (RoundRobinKind::sequential, 1), { 0, 1 } },
                           Case { "a stored position", laneOf (RoundRobinKind::sequential, 3), { 3 } },
                           Case { "an ordinal for a lane without position", laneOf (RoundRobinKind::sequential, 4), { 5, 6 } },
                           Case { "a step no lane has", laneOf (RoundRobinKind::sequential, 2), {} },
                           Case { "a random lane", laneOf (RoundRobinKind::random, 0), { 4 } },
                           Case { "no such lane", laneOf (RoundRobinKind::sequential, 9), {} },
                           Case { "a group without regions", groupRow (2, "Empty"), {} },
                           Case { "a row named as a group, by name", groupRow (0, " pad "), { 0, 1, 5, 6, 3, 4 } } })
    {
        SCOPED_TRACE (c.name);
        MainViewFixture f;
        auto& s = f.make();
        s.instrumentStructure = structure;
        f.groups.rows = { c.row };
        f.groups.focusedRow = 0;
        EXPECT_EQ (regionIndices (s.getRegionEditRowsForSelection()), c.rows);
    }

    MainViewFixture f;
    auto& s = f.make();
    s.instrumentStructure = structure;
    f.groups.focusedRow = 0;
    // An instrument without tone groups lists every row.
    s.instrumentStructure.toneGroups.clear();
    f.groups.rows = { groupRow (1, "Group 1") };
    EXPECT_EQ (s.getRegionEditRowsForSelection().size(), 8u);
}

TEST (MainViewDrum, TheKeyboardMarksTheNotesTheInstrumentHas)
{
    auto structure = kit();
    // Note 130 is outside 0..127 and has to be left out, not limited: moved to 127 it would make
    // the count four.
    structure.drumNotes.push_back (drumNote (130, {}));
    DrumFixture f (structure);
    EXPECT_EQ (f.groups.availableNotes.count(), 3u);
    for (const auto note : { 36, 38, 40 })
        EXPECT_TRUE (f.groups.availableNotes.test ((size_t) note));
}
} // namespace
} // namespace velmora::test

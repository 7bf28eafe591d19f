/*
 * Checks how regions triggered by MIDI move the selection and the highlight of the main view. In
 * drum mode a region can move the note focus within the selected notes, select the sibling layers
 * that answer to the same step and trigger, and be highlighted in the region table; three flags
 * switch these parts on and off. In tone mode only regions of the focused group are highlighted,
 * and the group selection stays as it is. Tests clear the highlight before the call, so that what
 * they read afterwards comes from MIDI.
 */
#include "tests/ui/mainview/MainViewDrumFixture.h"

#include "settings/interface/UiSettings.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
/** Notes 36 and 38. 36: layer 0 (row 0, position 2, CC 64 at 0..63), layer 1 (row 1, position 2, CC 64
    at 0..63), layer 2 (row 2, position 2, CC 64 at 64..127), layer 3 (row 3, position 1). 38: layer 0
    (rows 4 and 5, no CC trigger, position 1), layer 1 (row 6, no CC trigger but another range). */
InstrumentStructure midiKit()
{
    auto kit = withRows (InstrumentPlaybackMode::drums, 7);
    for (const auto i : { 0, 1, 2 })
    {
        kit.regions[(size_t) i].roundRobinPosition = 2;
        kit.regions[(size_t) i].ccController = 64;
        kit.regions[(size_t) i].ccHigh = 63;
    }
    // The loop above gave row 2 the same values as rows 0 and 1. Only its range is replaced, so
    // the range alone keeps layer 2 from being their sibling; this has to come after the loop.
    kit.regions[2].ccLow = 64;
    kit.regions[2].ccHigh = 127;
    // Row 6 has no controller, so its different low end must not keep it from being a sibling of
    // rows 4 and 5.
    kit.regions[6].ccLow = 10;
    kit.drumNotes = { drumNote (36, { layer ({ 0 }), layer ({ 1 }), layer ({ 2 }), layer ({ 3 }) }),
                      drumNote (38, { layer ({ 4, 5 }), layer ({ 6 }) }) };
    return kit;
}

// The parts of the selection that MIDI may move; a default object allows all three.
struct Flags
{
    bool notes = true, regions = true, layers = true;
};

// Starts with notes 36 and 38 selected, the focus on 38 and nothing highlighted, in the table as
// well as in the state.
struct MidiFixture : DrumFixture
{
    explicit MidiFixture (Flags flags = {}) : DrumFixture (midiKit())
    {
        state->midiSelectionNotes = flags.notes;
        state->midiSelectionRegions = flags.regions;
        state->midiSelectionLayers = flags.layers;
        state->handleDrumNotesSelected (38, { 36, 38 });
        editorPanel.regionTable.selectedRegion = -1;
        state->focusedRegionIndex = -1;
    }
};

TEST (MainViewDrumMidi, ARegionOfASelectedNoteFocusesItSelectsItsSiblingLayersAndIsHighlighted)
{
    struct Case
    {
        const char* name;
        int region;
        std::vector<int> layers;
        int focusedLayer;
    };
    // Region 1 shares position 2 and CC 64 at 0..63 with region 0, so layers 0 and 1 are selected.
    // Region 2 has the same position and controller but the range 64..127, so it stands alone.
    // Region 5 has no controller: the differing ranges of rows 5 and 6 are ignored and both layers
    // of note 38 are taken.
    for (const auto& c : { Case { "same step and trigger range", 1, { 0, 1 }, 1 },
                           Case { "another trigger range", 2, { 2 }, 2 },
                           Case { "no trigger: ranges not compared", 5, { 0, 1 }, 0 } })
    {
        SCOPED_TRACE (c.name);
        MidiFixture f;
        // Rows 0 to 3 belong to note 36 and rows 4 to 6 to note 38.
        const auto note = c.region < 4 ? 36 : 38;
        // The focus starts on the other note, so the call has to move it.
        f.s().handleDrumNotesSelected (note == 36 ? 38 : 36, { 36, 38 });
        f.editorPanel.regionTable.selectedRegion = -1;
        const auto focusCalls = f.editorPanel.regionFocusCalls;

        f.s().selectTriggeredRegionFromMidi (c.region);

        EXPECT_EQ (f.s().focusedDrumNote, note);
        EXPECT_EQ (f.s().selectedDrumNotes, (std::vector<int> { 36, 38 }));
        EXPECT_EQ (f.s().selectedDrumLayers, c.layers);
        EXPECT_EQ (f.s().focusedDrumLayer, c.focusedLayer);
        // The panel was given the same layers as the state, so the strip and the selection agree.
        EXPECT_EQ (f.groups.layersShown, c.layers);
        EXPECT_EQ (f.s().focusedRegionIndex, c.region);
        EXPECT_EQ (f.editorPanel.regionTable.selectedRegion, c.region);
        EXPECT_GT (f.editorPanel.regionFocusCalls, focusCalls);
    }
}

TEST (MainViewDrumMidi, TheFlagsDecideHowFarMidiMovesTheSelection)
{
    struct Case
    {
        const char* name;
        Flags flags;
        int region;
        int focusedNote;
        std::vector<int> layers;
        int highlighted;
        bool keyboardFocus;
        std::vector<int> layersBefore = {};
    };
    // The flags read notes, regions, layers. Keyboard focus goes to the table only where the note
    // focus moved and regions are allowed. With notes off, region 4 is highlighted without it,
    // because note 38 already lists that row, while region 8 is in no listed row and changes
    // nothing.
    for (const auto& c : {
             Case { "a negative region", {}, -1, 38, {}, -1, false },
             Case { "a note not selected", {}, 7, 38, {}, -1, false },
             // Layer 3 selected lists only row 3, so the region of 36 moves the focus, which clears the layers.
             Case { "layers off: the note change clears them", { true, true, false }, 1, 36, {}, 1, true, { 3 } },
             Case { "regions off: no highlight, no keyboard focus", { true, false, true }, 1, 36, { 0, 1 }, -1, false },
             Case { "notes off: nothing moves, a listed region is highlighted", { false, true, true }, 4, 38, {}, 4, false },
             Case { "notes off: a region outside the rows", { false, true, true }, 8, 38, {}, -1, false } })
    {
        SCOPED_TRACE (c.name);
        auto kit = midiKit();
        // Row 7 belongs to note 40, which is not selected; row 8 to no note.
        kit.regions.push_back (kit.regions[3]);
        // The new rows are copies of row 3 and need their own numbers, otherwise they would answer
        // as row 3.
        kit.regions.back().regionIndex = 7;
        kit.regions.push_back (kit.regions[3]);
        kit.regions.back().regionIndex = 8;
        kit.drumNotes.push_back (drumNote (40, { layer ({ 7 }) }));
        DrumFixture f (kit);
        f.s().midiSelectionNotes = c.flags.notes;
        f.s().midiSelectionRegions = c.flags.regions;
        f.s().midiSelectionLayers = c.flags.layers;
        f.s().handleDrumNotesSelected (38, { 36, 38 });
        // Set after the note is selected, since selecting a note clears the layers.
        f.s().selectedDrumLayers = c.layersBefore;
        f.s().focusedDrumLayer = c.layersBefore.empty() ? -1 : c.layersBefore.front();
        f.editorPanel.regionTable.selectedRegion = -1;
        f.s().focusedRegionIndex = -1;
        const auto focusCalls = f.editorPanel.regionFocusCalls;

        f.s().selectTriggeredRegionFromMidi (c.region);

        EXPECT_EQ (f.s().focusedDrumNote, c.focusedNote);
        EXPECT_EQ (f.s().selectedDrumNotes, (std::vector<int> { 36, 38 }));
        EXPECT_EQ (f.s().selectedDrumLayers, c.layers);
        EXPECT_EQ (f.s().focusedRegionIndex, c.highlighted);
        EXPECT_EQ (f.editorPanel.regionFocusCalls > focusCalls, c.keyboardFocus);
        // The suppression has to be lifted whichever way the call ends, including the cases that
        // return without a highlight.
        EXPECT_FALSE (f.s().suppressRegionFocus);
    }
}

TEST (MainViewDrumMidi, ToneModeHighlightsOnlyRegionsOfTheFocusedGroupAndNeverChangesTheGroups)
{
    const auto structure = twoToneGroups();
    for (const auto regionsFlag : { true, false })
    {
        MainViewFixture f;
        // Group A gets the focus in the fake panel; the checks on focusedRow below would notice if
        // MIDI moved it.
        showToneRows (f, structure);
        auto& s = f.make();
        s.setImportedInstrumentStructure (structure);
        s.midiSelectionRegions = regionsFlag;

        // Row 2 belongs to B while A is focused, so it is ignored even with the regions flag on.
        s.selectTriggeredRegionFromMidi (2); // B's
        EXPECT_EQ (s.focusedRegionIndex, -1);
        s.selectTriggeredRegionFromMidi (1);
        EXPECT_EQ (s.focusedRegionIndex, regionsFlag ? 1 : -1);
        EXPECT_EQ (f.groups.focusedRow, 0);
        EXPECT_EQ (s.selectedGroupId, 1);

        // A rebuilt structure that moves row 1 to B is seen at once, though the selection stayed.
        auto moved = structure;
        moved.toneGroups[0].regions = refs ({ 0 });
        moved.toneGroups[1].regions = refs ({ 1, 2, 3 });
        s.setImportedInstrumentStructure (moved);
        // Cleared by hand, so a highlight left by the call before cannot be taken for a new one.
        s.focusedRegionIndex = -1;
        s.selectTriggeredRegionFromMidi (1);
        EXPECT_EQ (s.focusedRegionIndex, -1) << "the cached rows of the old structure were used";
        s.selectTriggeredRegionFromMidi (0);
        EXPECT_EQ (s.focusedRegionIndex, regionsFlag ? 0 : -1);

        // The user focuses B: its rows count from the next region on.
        f.groups.focusedRow = 1;
        f.groups.selectedRows = { 1 };
        // Changing the fake's fields does not tell the view anything; this call reports the new
        // selection, as the panel would.
        s.handleSelectionChanged (2, true, { 2 });
        s.focusedRegionIndex = -1;
        s.selectTriggeredRegionFromMidi (0);
        EXPECT_EQ (s.focusedRegionIndex, -1);
        s.selectTriggeredRegionFromMidi (1);
        EXPECT_EQ (s.focusedRegionIndex, regionsFlag ? 1 : -1);
    }
}

TEST (MainViewDrumMidi, ATickHighlightsTheLastListedRegionInToneModeAndFollowsOnlyTheLastInDrumMode)
{
    const auto structure = twoToneGroups();
    MainViewFixture f;
    showToneRows (f, structure);
    auto& s = f.make();
    s.instrumentStructure = structure;
    // The structure was assigned directly and not imported, so the table is filled here; with A
    // focused it lists rows 0 and 1.
    f.editorPanel.regionTable.rows = s.getRegionEditRowsForSelection();
    // Of these, only 0 and 1 are listed: -3 is negative, 2 belongs to B and 9 does not exist. The
    // last listed one wins, and the table is told once for the whole tick, not once for each
    // region.
    s.selectTriggeredRegionsFromMidi ({ 0, -3, 1, 2, 9 });
    EXPECT_EQ (s.focusedRegionIndex, 1);
    EXPECT_EQ (f.editorPanel.regionTable.selectCalls, 1);
    EXPECT_EQ (f.editorPanel.regionTable.selectedRegion, 1);

    // Drum mode: the last region of the tick moves the selection; an earlier one of another note does not.
    MidiFixture d;
    // Region 4 belongs to the focused note 38 and region 1 to note 36. The last one decides, so
    // the focus ends on 36.
    d.s().selectTriggeredRegionsFromMidi ({ 4, 1 });
    EXPECT_EQ (d.s().focusedDrumNote, 36);
    EXPECT_EQ (d.s().focusedRegionIndex, 1);
}

TEST (MainViewDrumMidi, TheThreeFlagsAreTakenWithoutWritingTheInterfaceSettings)
{
    // The editor hands over the stored flags each time it opens: that is no change to store.
    const ScopedSettingsFolder folder;
    MainViewFixture f;
    auto& s = f.make();
    s.setMidiSelectionFlags (false, true, false);
    EXPECT_FALSE (s.midiSelectionNotes);
    EXPECT_TRUE (s.midiSelectionRegions);
    EXPECT_FALSE (s.midiSelectionLayers);
    // Loaded afresh and not read from the view, so a write made by the call above would show.
    const auto stored = ui_settings::load();
    const ui_settings::Settings defaults;
    EXPECT_EQ (stored.midiSelectionNotes, defaults.midiSelectionNotes);
    EXPECT_EQ (stored.midiSelectionRegions, defaults.midiSelectionRegions);
    EXPECT_EQ (stored.midiSelectionLayers, defaults.midiSelectionLayers);
}
} // namespace
} // namespace velmora::test

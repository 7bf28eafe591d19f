/*
 * Checks how one edit in the sound editor or the settings panel spreads over the selected groups,
 * drum notes and round robin positions of a MainView. The tests give the targets differing records
 * and then call the panel callbacks that report an edit. A plain edit sets the changed value on
 * the selected targets, a relative drag moves each by the same distance, and values that were not
 * edited stay apart. Loading and selecting come first, and the recorder is cleared before an edit
 * whose calls are counted.
 */
#include "tests/ui/mainview/MainViewEditsFixture.h"

#include "ui/models/EditorMixedValueState.h"

#include <climits>

namespace velmora::ui::test
{
namespace
{
struct MainViewSoundEdits : MainViewEditsTest
{
    /** Groups 1..3 selected with group 1 shown, each with its own volume and pan. */
    void selectThreeDifferingGroups()
    {
        loadEightGroups();
        auto& s = state();
        // While group 1 is shown, leaving it stores the panel's values under it. Moving to group 4
        // first keeps the records written below from being overwritten by the next selection.
        groups().selectGroupsByIds ({ 4 }, 4); // group 1 is then shown from the records below
        for (int id = 1; id <= 3; ++id)
        {
            // Group 2, for example, gets -6 dB and a pan of 20, so both values differ across the
            // selection.
            auto& editor = s.editorStates[id];
            editor.volumeDb = -3.0 * id;
            editor.pan = 10.0 * id;
        }
        groups().selectGroupsByIds ({ 1, 2, 3 }, 1);
        // A failed ASSERT returns from this helper only; the calling test still runs on.
        ASSERT_EQ (s.selectedGroupId, 1);
        ASSERT_EQ (s.selectedGroupIds.size(), 3u);
    }

    /** The sound editor reports an edit that left it showing `after`. */
    void edit (const EditorPanelState& after)
    {
        {
            // Setting the state must not report by itself. The hold ends with the inner block, so
            // the call after it is the one report of the edit.
            const auto hold = view->getEditorPanel().holdNotifications();
            view->getEditorPanel().setState (after);
        }
        view->getEditorPanel().onStateChanged();
    }
};

TEST_F (MainViewSoundEdits, OneKnobOnDifferingGroupsChangesOnlyThatValueAndTheRestStaysMixed)
{
    selectThreeDifferingGroups();
    auto& s = state();
    // Starts from the record of the shown group, so the volume is the single field that differs
    // and counts as edited.
    auto after = s.editorStates.at (1);
    after.volumeDb = -1.5;
    recorder->clear();
    edit (after);

    for (int id = 1; id <= 3; ++id)
    {
        EXPECT_DOUBLE_EQ (s.editorStates.at (id).volumeDb, -1.5) << id;
        EXPECT_DOUBLE_EQ (s.editorStates.at (id).pan, 10.0 * id) << id;
    }
    // Built from the stored records after the edit: the volumes now agree at -1.5, while the pans
    // are still 10, 20 and 30.
    const auto mixed = EditorMixedValueState::fromStates (s.getSelectedEditorStatesForMixedValues());
    EXPECT_FALSE (mixed.volumeDb);
    EXPECT_TRUE (mixed.pan);
    EXPECT_GE (recorder->count ("onGroupRuntimeSettingsChanged"), 3) << "every selected group is sent";
}

TEST_F (MainViewSoundEdits, AShiftDragMovesEachGroupByTheDragAndAPlainOneSetsTheValue)
{
    selectThreeDifferingGroups();
    auto& s = state();
    groups().selectGroupsByIds ({ 1, 2 }, 1);
    auto after = s.editorStates.at (1);
    // The shown group moves from 10 to 13, a drag of +3, so group 2 goes from 20 to 23 and the
    // distance between them stays.
    after.pan = 13.0;
    {
        // Lasts until the end of the inner block; the edit to 40 after it is a plain one and
        // removes the distance.
        velmora::test::ScopedRelativeDrag drag;
        edit (after);
    }
    EXPECT_DOUBLE_EQ (s.editorStates.at (1).pan, 13.0);
    EXPECT_DOUBLE_EQ (s.editorStates.at (2).pan, 23.0);

    after.pan = 40.0;
    edit (after);
    EXPECT_DOUBLE_EQ (s.editorStates.at (1).pan, 40.0);
    EXPECT_DOUBLE_EQ (s.editorStates.at (2).pan, 40.0);
}

TEST_F (MainViewSoundEdits, AReleaseEditSetsOnlyTheAmplitudeFlagsAndClearsItsMixedMark)
{
    selectThreeDifferingGroups();
    auto& s = state();
    for (int id = 1; id <= 3; ++id)
    {
        s.editorStates[id].ampEnvelopeMixed = true;
        s.editorStates[id].filterEnvelopeMixed = true;
        s.groupAmpEnvelopeOverrides[id] = false;
        // Without an entry here, a filter flag written by mistake would be noticed, even one
        // written as false.
        s.groupFilterEnvelopeOverrides.erase (id);
    }
    // Copied after the marks were set, so it carries them too and the release remains the only
    // difference.
    auto after = s.editorStates.at (1);
    after.ampShape.release = 2.5f;
    edit (after);
    for (int id = 1; id <= 3; ++id)
    {
        EXPECT_TRUE (s.groupAmpEnvelopeOverrides.at (id)) << id;
        EXPECT_FALSE (s.groupFilterEnvelopeOverrides.contains (id)) << id;
        EXPECT_FALSE (s.editorStates.at (id).ampEnvelopeMixed) << id;
        EXPECT_TRUE (s.editorStates.at (id).filterEnvelopeMixed) << id;
        EXPECT_EQ (s.editorStates.at (id).ampShape.release, 2.5f) << id;
    }
}

TEST_F (MainViewSoundEdits, ADrumNoteWithoutRecordsStartsFromTheDrumDefaultAndTheGuardSilencesEdits)
{
    loadDrums (fourLayerKit());
    auto& s = state();
    s.handleDrumNotesSelected (40, { 40 });
    // With no record for the note, the edit has to create one and needs a starting point to
    // compare the panel with.
    s.drumNoteEditorStates.erase (40);
    // These differ from the envelope the panel shows below. Comparing with the plain defaults
    // would take release 3 against 0.05 and decay 9 against 1 for edits and set the override flag.
    s.defaultEditorState.ampShape.release = 3.0f;
    s.defaultEditorState.ampShape.decay1 = 9.0f;
    s.drumNoteAmpEnvelopeOverrides[40] = false;

    // The panel shows the drum default of the note, and the user turns the volume.
    auto after = s.defaultEditorState;
    after.ampShape.decay1 = 1.0f;
    after.ampShape.sustain1 = 1.0f;
    after.ampShape.decay2 = 0.0f;
    after.ampShape.sustain2 = 1.0f;
    after.ampShape.release = 0.05f;
    after.volumeDb = -7.0;
    {
        // The flag marks values that are being put into the panel, not entered by the user. The
        // setter restores the old value at the end of the block, so the same edit is accepted
        // right after it.
        const juce::ScopedValueSetter<bool> guard (s.applyingEditorState, true);
        recorder->clear();
        edit (after);
        EXPECT_FALSE (s.drumNoteEditorStates.contains (40));
        EXPECT_TRUE (recorder->getCalls().empty());
    }
    edit (after);
    ASSERT_TRUE (s.drumNoteEditorStates.contains (40));
    const auto& stored = s.drumNoteEditorStates.at (40);
    EXPECT_DOUBLE_EQ (stored.volumeDb, -7.0);
    EXPECT_EQ (stored.ampShape.decay1, 1.0f);
    EXPECT_EQ (stored.ampShape.sustain1, 1.0f);
    EXPECT_EQ (stored.ampShape.decay2, 0.0f);
    EXPECT_EQ (stored.ampShape.sustain2, 1.0f);
    EXPECT_EQ (stored.ampShape.release, 0.05f);
    EXPECT_FALSE (s.drumNoteAmpEnvelopeOverrides.at (40)) << "the envelope was not edited";
}

TEST_F (MainViewSoundEdits, TheSettingsPanelsGlidePartFollowsThePortamentoPageAndTheContentView)
{
    loadEightGroups();
    auto& settings = view->getGroupSettingsPanel();
    view->getEditorPanel().setPortamentoEditorVisible (true);
    EXPECT_TRUE (settings.isPortamentoEditorVisible());
    // The portamento page is not closed here, so it is the content view alone that hides the glide
    // part.
    view->setContentView (MainView::ContentView::Scales);
    view->getEditorPanel().updateEditorContentVisibility();
    EXPECT_FALSE (settings.isPortamentoEditorVisible());
}

/** Group A with its regions in two sequential lanes, rows 0 and 1 at positions 1 and 2. */
InstrumentStructure toneGroupWithTwoLanes()
{
    // The positions given to the regions have to agree with the lanes: region 0 sits in the first
    // lane at position 1, region 1 in the second at 2.
    auto structure = velmora::test::withRows (InstrumentPlaybackMode::tone, 2);
    structure.regions[0].roundRobinPosition = 1;
    structure.regions[1].roundRobinPosition = 2;
    structure.toneGroups = { velmora::test::toneGroup (
        "A", 1, {}, { velmora::test::sequentialLane (1, 2, { 0 }), velmora::test::sequentialLane (2, 2, { 1 }) }) };
    return structure;
}

TEST_F (MainViewSoundEdits, ToneRoundRobinPositionsMoveByTheDragOrAllTakeTheValue)
{
    struct Case
    {
        bool relative;
        std::vector<int> positions;
    };
    // The old position counts as 1 and the new one is 3. A relative drag adds 2 to each lane, 1
    // and 2 becoming 3 and 4; a plain edit puts both at 3.
    for (const auto& c : { Case { true, { 3, 4 } }, Case { false, { 3, 3 } } })
    {
        // Each case needs untouched positions, so it gets a new view. The recorder follows because
        // it is attached to one particular view.
        view = std::make_unique<MainView>();
        recorder = std::make_unique<MainViewCallbackRecorder> (*view);
        {
            // Keeps the import from publishing while the structure is being set up.
            const juce::ScopedValueSetter<bool> blocked (state().publishingBlocked, true);
            state().setImportedInstrumentStructure (toneGroupWithTwoLanes());
        }
        groups().selectGroupsByIds ({ 1 }, 1); // the group row: the old position counts as 1
        numericKnobGestureState() = { c.relative, c.relative };
        view->getGroupSettingsPanel().onRoundRobinPositionChanged (3);
        // The gesture state outlives the view, so a relative drag left in it would leak into the
        // next case and into other tests.
        numericKnobGestureState() = {};

        // Both lanes must arrive in a single call that carries all rows, not in one call for each
        // lane.
        ASSERT_EQ (recorder->count ("onRegionEditStatesChanged"), 1);
        std::vector<int> sent;
        for (const auto& row : recorder->last ("onRegionEditStatesChanged").argument<std::vector<RegionEditState>> (0))
            sent.push_back (row.roundRobinPosition);
        EXPECT_EQ (sent, c.positions) << (c.relative ? "relative" : "absolute");
    }
}

TEST_F (MainViewSoundEdits, DrumPositionsClampTheirSumAndOnlyAPositionAboveOneBringsInLayersWithoutOne)
{
    auto kit = fourLayerKit();
    // Gives the layers the same trigger; layer 3 gets a different controller below, so it must
    // stay out of the position change.
    for (int i = 0; i < 4; ++i)
        kit.regions[(size_t) i].ccController = 64;
    // The drag from 1 to 11 adds 10, and 2147483640 + 10 is above INT_MAX, 2147483647. The sum has
    // to be limited without overflowing an int, as signed overflow is undefined.
    kit.regions[0].roundRobinPosition = 2147483640;
    kit.regions[1].roundRobinPosition = 1;
    kit.regions[2].roundRobinPosition = 0; // same trigger, no position
    kit.regions[3].roundRobinPosition = 0;
    kit.regions[3].ccController = 1;       // another trigger
    loadDrums (kit);
    auto& s = state();
    s.handleDrumNotesSelected (38, { 38 });
    // Layer 2 is not selected. It changes only because the new position is above 1 and it shares
    // the trigger, so it needs a place in the same cycle.
    s.selectedDrumLayers = { 0, 1 };
    s.focusedDrumLayer = 1; // old position 1
    recorder->clear();
    {
        velmora::test::ScopedRelativeDrag drag;
        view->getGroupSettingsPanel().onRoundRobinPositionChanged (11);
    }
    EXPECT_EQ (s.instrumentStructure.regions[0].roundRobinPosition, INT_MAX);
    EXPECT_EQ (s.instrumentStructure.regions[1].roundRobinPosition, 11);
    EXPECT_EQ (s.instrumentStructure.regions[2].roundRobinPosition, 1) << "same trigger, joins at 1";
    EXPECT_EQ (s.instrumentStructure.regions[3].roundRobinPosition, 0);

    // Position 1 touches no other layer; a change that moves nothing sends nothing.
    s.instrumentStructure.regions[2].roundRobinPosition = 0;
    s.selectedDrumLayers = { 1 };
    view->getGroupSettingsPanel().onRoundRobinPositionChanged (1);
    EXPECT_EQ (s.instrumentStructure.regions[1].roundRobinPosition, 1);
    EXPECT_EQ (s.instrumentStructure.regions[2].roundRobinPosition, 0);
    recorder->clear();
    // Layer 1 is already at 1, so the same value again changes no region and must not cause a
    // send.
    view->getGroupSettingsPanel().onRoundRobinPositionChanged (1);
    EXPECT_EQ (recorder->count ("onRegionEditStatesChanged"), 0);
}
} // namespace
} // namespace velmora::ui::test

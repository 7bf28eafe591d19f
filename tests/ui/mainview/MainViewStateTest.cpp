/*
 * Checks the edit state behind the main view against fake panels. A test first fills the fakes,
 * then calls make(), which builds the state from what they show at that moment. An edit is played
 * by changing the record a fake shows and calling the state's handler, which compares it with the
 * stored record of the focused group or note and passes the difference on to the rest of the
 * selection. The recorder's log tells what was published, and the lists kept by the fakes tell
 * what was shown back.
 */
#include "tests/ui/support/MainViewFakes.h"

#include "ui/models/DrumNoteUiStateModel.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using ui::MainViewEditState;
using Mode = MainViewEditState::InstrumentMode;

TEST (MainViewState, ConstructionWithoutAFocusedRowStartsEmptyWithThePanelsRecordsAsDefaults)
{
    MainViewFixture f;
    f.settingsPanel.shown.transpose = 5;
    f.editorPanel.shown.volumeDb = -9.0;
    f.groups.rows = { groupRow (1, "Pad") };
    f.groups.focusedRow = 4; // names no row
    auto& s = f.make();

    EXPECT_EQ (s.defaultSettingsState.transpose, 5);
    EXPECT_EQ (s.defaultEditorState.volumeDb, -9.0);
    // Id 0 stands for no group, so nothing may be stored under it; the panels' records go into the
    // defaults alone.
    EXPECT_EQ (s.selectedGroupId, 0);
    EXPECT_TRUE (s.selectedGroupIds.empty());
    EXPECT_TRUE (s.groupSettingsStates.empty() && s.editorStates.empty() && s.groupFxStates.empty() &&
                 s.groupAmpEnvelopeOverrides.empty() && s.groupFilterEnvelopeOverrides.empty());
    EXPECT_TRUE (s.drumNoteSettingsStates.empty() && s.drumNoteEditorStates.empty() && s.drumNoteFxStates.empty() &&
                 s.drumNoteAmpEnvelopeOverrides.empty() && s.drumNoteFilterEnvelopeOverrides.empty());
    // The drum side starts with a real note: 60 is both focused and the sole selected note, while
    // -1 below means no layer and no region.
    EXPECT_EQ (s.focusedDrumNote, 60);
    EXPECT_EQ (s.selectedDrumNotes, std::vector<int> { 60 });
    EXPECT_EQ (s.focusedDrumLayer, -1);
    EXPECT_EQ (s.focusedRegionIndex, -1);
    EXPECT_TRUE (s.midiSelectionNotes && s.midiSelectionRegions && s.midiSelectionLayers);
    EXPECT_FALSE (s.suppressRegionFocus || s.publishingBlocked || s.applyingGroupSettingsState || s.applyingEditorState);
    EXPECT_EQ (s.instrumentMode, Mode::tone);
    EXPECT_FALSE (s.drumModeActive);
}

TEST (MainViewState, AFocusedLaneRowSelectsItsParentWhichStartsWithCopiesOfTheDefaults)
{
    MainViewFixture f;
    f.settingsPanel.shown.transpose = 3;
    f.groups.rows = { groupRow (2, "Pad"), laneRow (7, "RR2", 2), groupRow (4, "Lead") };
    // Rows are counted by index, not by id: row 1 is lane 7, whose parent is group 2. The selected
    // rows 1 and 2 therefore give the groups 2 and 4.
    f.groups.focusedRow = 1;
    f.groups.selectedRows = { 1, 2 };
    auto& s = f.make();

    EXPECT_EQ (s.selectedGroupId, 2);
    EXPECT_EQ (s.selectedGroupIds, (std::vector<int> { 2, 4 }));
    EXPECT_EQ (s.groupSettingsStates.at (2).transpose, 3);
    EXPECT_EQ (s.editorStates.at (2), s.defaultEditorState);
    EXPECT_EQ (s.groupFxStates.at (2), s.defaultFxState);
    EXPECT_EQ (s.groupSettingsStates.size(), 1u); // the other selected group gets nothing yet
}

TEST (MainViewState, ModeConvertsToAndFromThePlaybackMode)
{
    EXPECT_EQ (MainViewEditState::toPlaybackMode (Mode::tone), InstrumentPlaybackMode::tone);
    EXPECT_EQ (MainViewEditState::toPlaybackMode (Mode::drums), InstrumentPlaybackMode::drums);
    EXPECT_EQ (MainViewEditState::fromPlaybackMode (InstrumentPlaybackMode::tone), Mode::tone);
    EXPECT_EQ (MainViewEditState::fromPlaybackMode (InstrumentPlaybackMode::drums), Mode::drums);
    // A value that is not tone falls to drums, so a cast number still yields a usable mode.
    EXPECT_EQ (MainViewEditState::fromPlaybackMode ((InstrumentPlaybackMode) 7), Mode::drums);
    // Pins the number itself, so that reordering the enumerators fails here.
    EXPECT_EQ ((int) Mode::drums, 1);
}

// A panel that reports a change while a record is pushed into it, as a real panel's controls do.
TEST (MainViewState, ApplyingAPanelStateIgnoresTheChangeNotificationsItCausesAndRestoresTheGuardsAsFound)
{
    // Both starting values are needed: code that simply cleared the guards afterwards would pass
    // with false and fail with true.
    for (const auto guardsAlreadySet : { false, true })
    {
        MainViewFixture f;
        f.groups.rows = { groupRow (1, "Pad") };
        f.groups.focusedRow = 0;
        f.groups.selectedRows = { 0 };
        auto& s = f.make();
        s.applyingGroupSettingsState = s.applyingEditorState = guardsAlreadySet;
        bool guardsSeen = false;
        // Runs while the editor record is being pushed and calls the handler from inside that
        // push, so without the guard the pushed record would be merged and published as an edit.
        f.editorPanel.onSetState = [&]
        {
            guardsSeen = s.applyingEditorState;
            s.handleEditorPanelStateChanged (false);
        };
        // The && keeps what the editor hook saw, so after the editor's push the flag stays true
        // only if the settings guard is up as well.
        f.settingsPanel.onSetState = [&] { guardsSeen = guardsSeen && s.applyingGroupSettingsState; };

        ui::GroupSettingsPanelState settings;
        settings.sendLevels = { 0.1f, 0.2f, 0.3f, 0.4f };
        ui::EditorPanelState editor;
        editor.volumeDb = -20.0;
        editor.ampEnvelopeMixed = true;
        const auto storedBefore = s.editorStates;
        s.applyPanelState (settings, editor, false);

        EXPECT_TRUE (guardsSeen);
        EXPECT_EQ (s.editorStates, storedBefore) << "the pushed record was taken for an edit";
        EXPECT_TRUE (f.recorder.log.isEmpty());
        EXPECT_EQ (s.applyingEditorState, guardsAlreadySet);
        EXPECT_EQ (s.applyingGroupSettingsState, guardsAlreadySet);
        ASSERT_EQ (f.groups.sendLevelsShown.size(), 1u);
        // The send levels of the settings record are shown by the groups panel, so they have to be
        // passed there too; the last of the four proves the whole array arrived.
        EXPECT_EQ (f.groups.sendLevelsShown[0][3], 0.4f);
        ASSERT_EQ (f.editorPanel.envelopeMixedShown.size(), 1u);
        // The pushed record claims a mixed amp envelope, yet false is shown for both envelopes:
        // with one group selected there is nothing to differ from.
        EXPECT_EQ (f.editorPanel.envelopeMixedShown[0], std::make_pair (false, false));
        EXPECT_EQ (f.editorPanel.mixedShown.size(), 1u);
    }
}

TEST (MainViewState, BlockingPublishingLeavesTheFlagAsItWasFound)
{
    for (const auto alreadyBlocked : { false, true })
    {
        MainViewFixture f;
        auto& s = f.make();
        s.publishingBlocked = alreadyBlocked;
        bool blockedInside = false;
        // restoring FX states blocks publishing around its work and shows the active state last
        f.editorPanel.fxRack.onWrite = [&] { blockedInside = s.publishingBlocked; };
        // An empty argument is enough, because the active state is still written to the rack and
        // so the hook runs.
        s.restoreNamedGroupFxStates ({});
        EXPECT_TRUE (blockedInside);
        EXPECT_EQ (s.publishingBlocked, alreadyBlocked);
    }
}

TEST (MainViewState, AnEditorEditLandsInEverySelectedGroupIncludingTheFocusedOneAndIsPublishedOncePerGroup)
{
    MainViewFixture f;
    f.groups.rows = { groupRow (1, "Pad"), groupRow (3, "Lead"), groupRow (5, "Bass") };
    f.groups.focusedRow = 0;
    f.groups.selectedRows = { 1, 2 }; // the focused group 1 is not among the selected rows
    // Taken up by make() as the stored cutoff of group 1, which makes 1000 the base of the edit
    // below.
    f.editorPanel.shown.filterSlots[0].cutoff = 1000.0;
    auto& s = f.make();
    s.instrumentStructure.toneGroups = { toneGroup (1, "Pad"), toneGroup (3, "Lead"), toneGroup (5, "Bass") };
    // Group 3 gets a record of its own that differs in two fields, so the test can tell a merge of
    // the cutoff from a copy of the whole record. Group 5 is left without one.
    s.editorStates[3].filterSlots[0].cutoff = 500.0;
    s.editorStates[3].volumeDb = -3.0;

    f.editorPanel.shown.filterSlots[0].cutoff = 2000.0; // the user turns the cutoff of group 1
    s.handleEditorPanelStateChanged (false);

    EXPECT_EQ (s.editorStates.at (1).filterSlots[0].cutoff, 2000.0);
    EXPECT_EQ (s.editorStates.at (3).filterSlots[0].cutoff, 2000.0);
    EXPECT_EQ (s.editorStates.at (3).volumeDb, -3.0) << "an untouched field was copied";
    EXPECT_EQ (s.editorStates.at (5).filterSlots[0].cutoff, 2000.0); // created from the defaults, then merged
    ASSERT_EQ (f.recorder.log, (juce::StringArray { "group Pad", "group Lead", "group Bass" }));
    // Entry 1 is Lead: what is published is the group's own merged record, not the one in the
    // panel.
    EXPECT_EQ (f.recorder.groupSettings[1].second.volumeDb, -3.0);
    ASSERT_EQ (f.editorPanel.mixedShown.size(), 1u);
    EXPECT_TRUE (f.editorPanel.mixedShown[0].volumeDb); // groups 3 and 5 differ in volume

    // A Shift-drag adds the change (2000 -> 2500) to each record: group 3 at 800 goes to 1300.
    s.editorStates[3].filterSlots[0].cutoff = 800.0;
    f.editorPanel.shown.filterSlots[0].cutoff = 2500.0;
    // The step is measured from the 2000 which the absolute edit above stored for group 1. The
    // focused group itself takes the panel's value.
    s.handleEditorPanelStateChanged (true);
    EXPECT_EQ (s.editorStates.at (3).filterSlots[0].cutoff, 1300.0);
    EXPECT_EQ (s.editorStates.at (1).filterSlots[0].cutoff, 2500.0);

    // While a record is being shown nothing is merged or sent.
    f.recorder.log.clear();
    s.applyingEditorState = true;
    f.editorPanel.shown.volumeDb = -30.0;
    s.handleEditorPanelStateChanged (false);
    EXPECT_NE (s.editorStates.at (1).volumeDb, -30.0);
    EXPECT_TRUE (f.recorder.log.isEmpty());
}

TEST (MainViewState, AnEditorEditInDrumModeLandsInEverySelectedNoteAndIsSentPerNote)
{
    MainViewFixture f;
    auto& s = f.make();
    // The fixture starts in tone mode, so the drum flag, the mode and the note selection are set
    // by hand here.
    s.drumModeActive = true;
    s.instrumentMode = Mode::drums;
    s.focusedDrumNote = 36;
    s.selectedDrumNotes = { 36, 38 };
    // Stores the focused note's record with pan 0, the base the new pan of 40 is compared with.
    // Note 38 is selected but has no record yet.
    s.drumNoteEditorStates[36] = f.editorPanel.shown;
    s.drumNoteEditorStates[36].pan = 0.0;

    f.editorPanel.shown.pan = 40.0;
    s.handleEditorPanelStateChanged (false);

    EXPECT_EQ (s.drumNoteEditorStates.at (36).pan, 40.0);
    EXPECT_EQ (s.drumNoteEditorStates.at (38).pan, 40.0);
    EXPECT_EQ (s.drumNoteEditorStates.at (38).ampShape.release, 0.05f); // a first note record under the edit
    ASSERT_EQ (f.recorder.log, (juce::StringArray { "note 36", "note 38" }));
    EXPECT_EQ (f.recorder.noteSettings[1].second.pan, 40.0);
}

TEST (MainViewState, AnAddedGroupCopiesItsSourceAndAFocusedSourceIsStoredFromThePanelsFirst)
{
    MainViewFixture f;
    f.groups.rows = { groupRow (1, "Pad") };
    f.groups.focusedRow = 0;
    auto& s = f.make();
    s.groupAmpEnvelopeOverrides[1] = true;
    // Group 4 has no row and only an editor record; it serves below as the unfocused source.
    s.editorStates[4].volumeDb = -12.0;

    f.editorPanel.shown.volumeDb = -7.0; // shown, not yet stored
    // The new group's id comes first, then its source. Source 1 is focused, so the -7.0 in the
    // panel is stored under 1 before the copy to 2; copying first would hand on the old volume.
    s.handleGroupAdded (2, 1);
    EXPECT_EQ (s.editorStates.at (1).volumeDb, -7.0);
    EXPECT_EQ (s.editorStates.at (2).volumeDb, -7.0);
    EXPECT_TRUE (s.groupAmpEnvelopeOverrides.at (2));

    s.handleGroupAdded (3, 4); // an unfocused source gives what it has stored
    EXPECT_EQ (s.editorStates.at (3).volumeDb, -12.0);
    // Source 4 has no settings record, so the new group gets the defaults for that part.
    EXPECT_EQ (s.groupSettingsStates.at (3), s.defaultSettingsState);
    EXPECT_EQ (s.editorStates.at (1).volumeDb, -7.0);
}

TEST (MainViewState, MixedValuesReadTheSelectionWithoutInsertingEntries)
{
    MainViewFixture f;
    auto& s = f.make();
    // Three cases in one selection: 0 names no group and is skipped, 2 has a record, and 9 has
    // none and reads as the defaults, which leaves two states.
    s.selectedGroupIds = { 0, 2, 9 };
    s.editorStates[2].volumeDb = -1.0;
    auto states = s.getSelectedEditorStatesForMixedValues();
    ASSERT_EQ (states.size(), 2u);
    EXPECT_EQ (states[0].volumeDb, -1.0);
    EXPECT_EQ (states[1], s.defaultEditorState);

    s.drumModeActive = true;
    s.selectedDrumNotes = { 40 };
    states = s.getSelectedEditorStatesForMixedValues();
    ASSERT_EQ (states.size(), 1u);
    EXPECT_EQ (states[0].ampShape.release, 0.05f);
    EXPECT_EQ (states[0].ampShape.sustain1, 1.0f);
    // Still just the entry made for group 2 above. A lookup with operator[] would have added one
    // for group 9 and one for note 40.
    EXPECT_EQ (s.editorStates.size(), 1u);
    EXPECT_TRUE (s.drumNoteEditorStates.empty());
}

TEST (MainViewState, FxCaptionsFollowTheInstrumentMode)
{
    MainViewFixture f;
    auto& s = f.make();
    s.updateFxModeLabels();
    EXPECT_EQ (f.controls.captions, (juce::StringArray { "Group FX", "Send FX" }));
    // Only the instrument mode changes here; drumModeActive is still false, so the caption does
    // not depend on it.
    s.instrumentMode = Mode::drums;
    s.updateFxModeLabels();
    EXPECT_EQ (f.controls.captions, (juce::StringArray { "Note FX", "Send FX" }));
}
} // namespace
} // namespace velmora::test

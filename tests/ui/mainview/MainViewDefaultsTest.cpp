/*
 * Checks how the main view's edit state saves the current settings as defaults for tone or drums
 * and hands them back to groups, drum notes and the global controls. The tests put values into
 * fake panels and controls or straight into the state, then call a save, a load or an import. The
 * results are read from the stored file, the state's maps and the fakes' write counters. Saved
 * files land in the fixture's own settings folder, so a second state built in the same test reads
 * what the first one wrote.
 */
#include "settings/defaults/DefaultsStore.h"
#include "tests/ui/support/MainViewFakes.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using Mode = ui::MainViewEditState::InstrumentMode;
using Control = ui::MainViewControlsPort::GlobalControl;

/** An edit state whose defaults file lives in a folder of its own. Group Pad 1 focused. */
struct DefaultsFixture : ScopedSettingsFolder, MainViewFixture
{

    // The settings folder is the first base, so it exists before the view fixture is built and
    // outlives it. Rows, focus and selection are set before make(); the tone group has to follow
    // it, since it goes into the state that make() creates.
    DefaultsFixture()
    {
        groups.rows = { groupRow (1, "Pad") };
        groups.focusedRow = 0;
        groups.selectedRows = { 0 };
        make();
        state->instrumentStructure.toneGroups = { toneGroup (1, "Pad") };
    }
    ui::MainViewEditState& s() { return *state; }

    // Writes the fields directly, so no mode-change step of the state runs. The focused note is
    // also the only selected one.
    void toDrums (int focusedNote)
    {
        s().instrumentMode = Mode::drums;
        s().drumModeActive = true;
        s().focusedDrumNote = focusedNote;
        s().selectedDrumNotes = { focusedNote };
    }
};

TEST (MainViewDefaults, ToneDefaultsAreSavedAndLoadedWithoutSends)
{
    DefaultsFixture f;
    // The sends shown are not zero, so the zeros found in the file prove that a tone save drops
    // them and not merely that there were none.
    f.settingsPanel.shown.sendLevels = { 0.5f, 0.5f, 0.5f, 0.5f };
    f.settingsPanel.shown.transpose = 7;
    const auto result = f.s().saveCurrentSettingsAsDefaults();
    ASSERT_TRUE (result.saved);
    EXPECT_TRUE (result.error.isEmpty());

    const auto stored = defaults_store::loadForMode (InstrumentPlaybackMode::tone);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->group.sends, (std::array<float, 4> {}));
    EXPECT_EQ (stored->group.transpose, 7);
    EXPECT_TRUE (stored->drumNoteSends.empty());
    EXPECT_EQ (f.s().defaultSettingsState.transpose, 7);
    EXPECT_EQ (f.s().groupSettingsStates.at (1).transpose, 7); // the focused group takes the new defaults
    // A tone save sets this flag too, despite its name.
    EXPECT_TRUE (f.s().savedDrumDefaultsPresent);

    // A file holding sends for the tone group still gives new groups none.
    auto withSends = *stored;
    withSends.group.sends = { 0.3f, 0.3f, 0.3f, 0.3f };
    ASSERT_TRUE (defaults_store::saveForMode (InstrumentPlaybackMode::tone, withSends));
    // The second argument is publish and the third asks for the trim to be set. With both off the
    // load still fills the default state, which is what the next two checks read.
    EXPECT_TRUE (f.s().loadSavedDefaultsForMode (Mode::tone, false, false));
    EXPECT_EQ (f.s().defaultSettingsState.sendLevels, (std::array<float, 4> {}));
    EXPECT_EQ (f.s().defaultSettingsState.transpose, 7);
}

TEST (MainViewDefaults, DrumDefaultsKeepEachNotesSendsAndNewNotesTakeTheDefaultOnes)
{
    DefaultsFixture f;
    f.toDrums (36);
    // Note 38 is not focused, so its sends come from its own map entry, while those of the focused
    // note 36 come from the panel.
    f.s().drumNoteSettingsStates[38].sendLevels = { 0.0f, 0.2f, 0.0f, 0.0f };
    f.settingsPanel.shown.sendLevels = { 0.7f, 0.0f, 0.0f, 0.1f }; // note 36 as shown
    ASSERT_TRUE (f.s().saveCurrentSettingsAsDefaults().saved);

    const auto stored = defaults_store::loadForMode (InstrumentPlaybackMode::drums);
    ASSERT_TRUE (stored.has_value());
    ASSERT_EQ (stored->drumNoteSends.size(), 2u);
    EXPECT_EQ (stored->drumNoteSends.at (36)[0], 0.7f);
    EXPECT_EQ (stored->drumNoteSends.at (38)[1], 0.2f);

    // A fresh view loading the Drums defaults gives 36 and 38 their sends and note 40 the default ones.
    MainViewFixture g; // the same settings folder
    auto& fresh = g.make();
    fresh.instrumentMode = Mode::drums;
    fresh.drumModeActive = true;
    // Note 40 has no sends in the file, so the load has to make its entry from the defaults.
    // Together with 36 and 38 from the file that gives the three entries counted at the end.
    fresh.focusedDrumNote = 40;
    fresh.loadSavedDefaultsForMode (Mode::drums, false, false);
    EXPECT_EQ (fresh.drumNoteSettingsStates.at (36).sendLevels[0], 0.7f);
    EXPECT_EQ (fresh.drumNoteSettingsStates.at (38).sendLevels[1], 0.2f);
    EXPECT_EQ (fresh.drumNoteSettingsStates.at (40).sendLevels, fresh.defaultSettingsState.sendLevels);
    EXPECT_EQ (fresh.drumNoteSettingsStates.size(), 3u);
}

TEST (MainViewDefaults, TheGlobalControlsAreSavedInDecibelsPanAndSemitones)
{
    DefaultsFixture f;
    // Positions from 0 to 1 for trim, pan, bend up and bend down. Full trim is stored as 6 dB,
    // centred pan as 0, and a bend of 0.5 as 0.5 * 12 = 6 semitones.
    f.controls.values = { 1.0f, 0.5f, 0.5f, 0.04f };
    ASSERT_TRUE (f.s().saveCurrentSettingsAsDefaults().saved);
    const auto stored = defaults_store::loadForMode (InstrumentPlaybackMode::tone);
    ASSERT_TRUE (stored.has_value());
    EXPECT_DOUBLE_EQ (stored->global.volumeDb, 6.0);
    EXPECT_DOUBLE_EQ (stored->global.pan, 0.0);
    EXPECT_DOUBLE_EQ (stored->global.bendUp, 6.0);
    EXPECT_DOUBLE_EQ (stored->global.bendDown, 0.0); // 0.48 semitones rounds to 0

    // Loaded with the trim: the controls take the stored values back.
    f.controls.values = { 0.0f, 0.0f, 0.0f, 0.0f };
    // The controls were zeroed first, so the values found afterwards can only come from the file.
    f.s().loadSavedDefaultsForMode (Mode::tone, false, true);
    EXPECT_FLOAT_EQ (f.controls.values[0], 1.0f);
    EXPECT_FLOAT_EQ (f.controls.values[1], 0.5f);
    EXPECT_FLOAT_EQ (f.controls.values[2], 0.5f);
}

TEST (MainViewDefaults, TheBendControlsShowAnImportedRangeWithinZeroToTwelve)
{
    struct Case
    {
        double range;
        float value;
        int semitones;
    };
    // 14 is limited to 12 and gives 1.0, -3 is limited to 0, and 6 / 12 gives 0.5. A range of 0.5
    // keeps its exact position of about 0.042, yet reads as 1 whole semitone.
    const Case cases[] = { { 14.0, 1.0f, 12 }, { -3.0, 0.0f, 0 }, { 6.0, 0.5f, 6 }, { 0.5, 0.5f / 12.0f, 1 } };
    for (const auto c : cases)
    {
        DefaultsFixture f;
        GroupRuntimeSettings settings;
        settings.bendUp = c.range;
        settings.bendDown = 2.0; // equal to the control: left alone
        f.s().setImportedGlobalRuntimeSettings (settings);
        EXPECT_FLOAT_EQ (f.controls.values[2], c.value) << c.range;
        EXPECT_EQ (ui::MainViewEditState::bendSemitonesForValue (f.controls.values[2]), c.semitones) << c.range;
        // Counting writes also catches one that sets the same value again, which comparing values
        // would miss.
        EXPECT_EQ (f.controls.valueWrites[3], 0);
        // The bend display is refreshed once for the whole import, not once for each control.
        EXPECT_EQ (f.controls.bendDisplayUpdates, 1);
    }
}

TEST (MainViewDefaults, ADrumNoteStartsFromTheDefaultsWithItsOwnStoredSends)
{
    DefaultsFixture f;
    auto& s = f.s();
    s.savedDrumDefaultsPresent = true;
    s.defaultSettingsState.transpose = 2;
    s.defaultDrumNoteSends[127] = { 0.1f, 0.2f, 0.3f, 0.4f };
    // Note 300 is limited to 127, the highest key, and so finds the sends stored there.
    EXPECT_EQ (s.makeDefaultDrumNoteSettingsState (300).sendLevels, s.defaultDrumNoteSends[127]);
    // Note 50 has no stored sends, so it gets the default state unchanged.
    EXPECT_EQ (s.makeDefaultDrumNoteSettingsState (50), s.defaultSettingsState);

    s.savedDrumDefaultsPresent = false;
    EXPECT_EQ (s.makeDefaultDrumNoteSettingsState (50).triggerId, 5);

    // Only what is missing is added.
    s.savedDrumDefaultsPresent = true;
    // The two defaults differ on purpose. Note 40 lacks an amp override and takes false from here;
    // its own filter override is false against a default of true, so a false afterwards shows that
    // the note's value was kept.
    s.defaultAmpEnvelopeOverride = false;
    s.defaultFilterEnvelopeOverride = true;
    s.drumNoteSettingsStates[40].transpose = -5;
    s.drumNoteFilterEnvelopeOverrides[40] = false;
    s.ensureDrumNoteDefaultState (40);
    EXPECT_EQ (s.drumNoteSettingsStates.at (40).transpose, -5);
    EXPECT_EQ (s.drumNoteEditorStates.at (40), s.defaultEditorState);
    EXPECT_FALSE (s.drumNoteAmpEnvelopeOverrides.at (40));
    EXPECT_FALSE (s.drumNoteFilterEnvelopeOverrides.at (40));
    // No FX state is created along with the others, so a reader of that map must expect a note
    // without an entry.
    EXPECT_FALSE (s.drumNoteFxStates.count (40));

    s.savedDrumDefaultsPresent = false; // before any defaults: the drum envelope, amp overridden
    // Note -4 is limited to 0, which is why the entries are looked up under 0.
    s.ensureDrumNoteDefaultState (-4);
    EXPECT_EQ (s.drumNoteEditorStates.at (0).ampShape.release, 0.05f);
    EXPECT_TRUE (s.drumNoteAmpEnvelopeOverrides.at (0));
}

TEST (MainViewDefaults, LoadingWithoutPublishSendsNothingAndLeavesThePanelsWithPublishItSendsFxFirst)
{
    for (const auto publish : { false, true })
    {
        DefaultsFixture f;
        // Nothing has been saved in this folder, so the transpose loaded is 0. Publishing replaces
        // the 9 on the panel with it, and without publishing the 9 stays.
        f.settingsPanel.shown.transpose = 9;
        f.s().loadSavedDefaultsForMode (Mode::tone, publish, false);
        EXPECT_EQ (f.settingsPanel.setStateCalls, publish ? 1 : 0);
        EXPECT_EQ (f.editorPanel.setStateCalls, publish ? 1 : 0);
        EXPECT_EQ (f.settingsPanel.shown.transpose, publish ? 0 : 9);
        // The trim stays untouched in both runs, because publish does not include it.
        EXPECT_EQ (f.controls.valueWrites[0], 0) << "the trim was set without being asked";
        EXPECT_GT (f.editorPanel.fxRack.log.size(), 0); // the FX rack follows either way
        if (publish)
            EXPECT_TRUE (f.recorder.log[0].startsWith ("fx "));
        else
            EXPECT_TRUE (f.recorder.log.isEmpty());
    }
}

TEST (MainViewDefaults, AFolderThatCannotBeWrittenGivesTheErrorAndChangesNoDefaults)
{
    DefaultsFixture f;
    // No folder can be created below a plain file, so the save fails whatever rights the user
    // running the test has.
    const auto blocker = f.temp.writeText ("blocker", "a file where the settings folder would be");
    // Both variables lead to the blocker, so falling back from one to the other finds no writable
    // folder either. They are changed only after the fixture is built, so its set-up is not
    // affected.
    const ScopedEnvironment unwritable{ { "XDG_CONFIG_HOME", blocker.getChildFile ("config").getFullPathName() },
                                        { "HOME", blocker.getFullPathName() } };
    const auto defaultsBefore = f.s().defaultSettingsState;
    // A value unlike the default, so defaults changed by the failed save would show in the
    // comparison below.
    f.settingsPanel.shown.transpose = 11;

    const auto result = f.s().saveCurrentSettingsAsDefaults();
    EXPECT_FALSE (result.saved);
    EXPECT_EQ (result.error, "Could not save defaults.");
    EXPECT_EQ (f.s().defaultSettingsState, defaultsBefore);
    EXPECT_FALSE (f.s().savedDrumDefaultsPresent);
    EXPECT_EQ (f.s().groupSettingsStates.at (1).transpose, 11); // what the panel showed is kept for the group
}
} // namespace
} // namespace velmora::test

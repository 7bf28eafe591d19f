/*
 * Checks how the main view's edit state takes over a new or imported instrument: resets, group and
 * note settings, the drums preset and group names. Each test builds an ImportFixture, plants state
 * that must be replaced or kept, makes one call on the edit state, then reads back three places:
 * the state's maps, the fake panels and the recorder's log of what was sent. The maps are keyed by
 * group id or MIDI note, and a second map keeps the settings exactly as loaded. An empty log
 * matters as much as a filled one, since importing settings must not send them out again.
 */
#include "tests/ui/support/MainViewFakes.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using Mode = ui::MainViewEditState::InstrumentMode;

/** Tone groups Pad 1 and Lead 2, Pad focused; built-in defaults (an empty settings folder). */
struct ImportFixture : ScopedSettingsFolder, MainViewFixture
{

    // The group rows, focus and selection are set before make(), and the tone structure only after
    // it, because state is dereferenced there. Row 0 is focused and selected, so Pad, id 1, is the
    // selected group in the tests below.
    ImportFixture()
    {
        groups.rows = { groupRow (1, "Pad"), groupRow (2, "Lead") };
        groups.focusedRow = 0;
        groups.selectedRows = { 0 };
        make();
        state->instrumentStructure.toneGroups = { toneGroup (1, "Pad"), toneGroup (2, "Lead") };
    }
    ui::MainViewEditState& s() { return *state; }
};

TEST (MainViewImport, AResetToDrumsStartsFromTheDefaultsWithOneRowAndNote60AndSendsNothing)
{
    ImportFixture f;
    auto& s = f.s();
    // Leftovers of the previous instrument under three different keys: editor state of group 2,
    // loaded settings of group 1 and of note 40. All three must be gone after the reset, or the
    // new instrument would inherit them.
    s.editorStates[2].volumeDb = -3.0;
    s.loadedGroupRuntimeSettings[1].transpose = 36;
    s.loadedNoteRuntimeSettings[40].transpose = 12;

    // The name carries spaces on both sides to show that it is trimmed, and the last argument,
    // false, asks for a reset without publishing. The recorder must therefore stay empty although
    // every panel is refilled.
    s.resetForNewInstrument (Mode::drums, "  New Drums ", false);

    EXPECT_EQ (s.projectName, "New Drums");
    EXPECT_EQ (f.controls.projectName, "New Drums");
    ASSERT_EQ (f.groups.rows.size(), 1u);
    EXPECT_EQ (f.groups.rows[0].name, "Group 1");
    EXPECT_EQ (s.selectedGroupId, 1);
    EXPECT_TRUE (s.drumModeActive);
    EXPECT_EQ (s.instrumentStructure.mode, InstrumentPlaybackMode::drums);
    EXPECT_EQ (s.focusedDrumNote, 60);
    EXPECT_EQ (s.selectedDrumNotes, std::vector<int> { 60 });
    EXPECT_EQ (f.groups.drumNotesShown, std::vector<int> { 60 });
    EXPECT_EQ (s.drumNoteSettingsStates.at (60), s.makeDefaultDrumNoteSettingsState (60));
    EXPECT_EQ (s.drumNoteFxStates.at (60), s.defaultFxState);
    EXPECT_FALSE (s.editorStates.count (2));
    EXPECT_TRUE (s.loadedGroupRuntimeSettings.empty() && s.loadedNoteRuntimeSettings.empty());
    EXPECT_EQ (f.editorPanel.heading.subtitle, "C4");
    EXPECT_TRUE (f.recorder.log.isEmpty()) << f.recorder.log.joinIntoString (", ");
    // The reset must hand back the blocking flag as it found it. If it stayed set here, later
    // edits of the new instrument would not be sent.
    EXPECT_FALSE (s.publishingBlocked);
}

TEST (MainViewImport, AResetThatPublishesSendsOnlyTheFreshStateAtTheEnd)
{
    // A drum kit with notes 36 and 38 selected, the panels still showing 36, then File > New Drums.
    ImportFixture f;
    auto& s = f.s();
    s.instrumentMode = Mode::drums;
    s.drumModeActive = true;
    s.focusedDrumNote = 36;
    s.selectedDrumNotes = { 36, 38 };
    // The panel holds a transpose of 5 that belongs to note 36. A reset that published the panel
    // before refilling it would send this 5, while the last note sent has to carry 0.
    f.settingsPanel.shown.transpose = 5;
    s.resetForNewInstrument (Mode::drums, "New Drums", true);

    EXPECT_FALSE (f.recorder.log.contains ("note 36")) << "the old notes' panel state was sent";
    EXPECT_FALSE (f.recorder.log.contains ("note 38"));
    // The order is fixed as well: effects come first in the log and the fresh note 60 comes last.
    EXPECT_EQ (f.recorder.log.strings.getLast(), "note 60");
    EXPECT_TRUE (f.recorder.log[0].startsWith ("fx "));
    EXPECT_EQ (f.recorder.noteSettings.back().second.transpose, 0);

    ImportFixture g;
    g.s().resetForNewInstrument (Mode::tone, "New Tone", true);
    // The empty structure has no runtime target for "Group 1" yet: only the effects go out.
    EXPECT_EQ (g.recorder.log.size(), 32); // the send and master racks
    for (const auto& line : g.recorder.log)
        EXPECT_TRUE (line.startsWith ("fx ")) << line;
    EXPECT_FALSE (g.s().drumModeActive);

    // Already blocked by the caller: it stays blocked and nothing is sent.
    ImportFixture h;
    // The caller's own block must outlive the reset. Clearing the flag unconditionally at the end
    // would release a block that an outer operation still relies on.
    h.s().publishingBlocked = true;
    h.s().resetForNewInstrument (Mode::tone, "New Tone", true);
    EXPECT_TRUE (h.recorder.log.isEmpty());
    EXPECT_TRUE (h.s().publishingBlocked);
}

TEST (MainViewImport, GroupSettingsFindTheirGroupByLabelNumberOrNameAndAreKeptAsLoaded)
{
    // The label "__velmora_group_3" yields id 3 although the fixture has only groups 1 and 2, so
    // the number is taken from the label itself. " lead " finds Lead, id 2, with spaces trimmed
    // and case ignored. Blank and unknown names write nothing.
    struct Case
    {
        juce::String name;
        int id; // 0: nothing written
    };
    const Case cases[] = { { "__velmora_group_3", 3 }, { " lead ", 2 }, { "", 0 }, { "   ", 0 }, { "Strings", 0 } };
    for (const auto& c : cases)
    {
        ImportFixture f;
        auto& s = f.s();
        const auto settingsBefore = s.groupSettingsStates;
        GroupRuntimeSettings settings;
        settings.transpose = 30; // beyond what the panel shows
        settings.volumeDb = -6.0;
        s.setImportedGroupRuntimeSettings (c.name, settings);
        if (c.id == 0)
        {
            EXPECT_EQ (s.groupSettingsStates, settingsBefore) << c.name;
            EXPECT_TRUE (s.loadedGroupRuntimeSettings.empty());
            continue;
        }
        EXPECT_EQ (s.editorStates.at (c.id).volumeDb, -6.0) << c.name;
        // The loaded copy keeps 30 unchanged, so a value the panel cannot show is not lost by the
        // import.
        EXPECT_EQ (s.loadedGroupRuntimeSettings.at (c.id).transpose, 30);
        EXPECT_EQ (f.settingsPanel.setStateCalls, 0) << "a group that is not selected was shown";
        EXPECT_TRUE (f.recorder.log.isEmpty());
    }
}

TEST (MainViewImport, TheSelectedGroupsImportedSettingsAreShownWithTheirBendRange)
{
    ImportFixture f;
    GroupRuntimeSettings settings;
    settings.volumeDb = -12.0;
    settings.bendUp = 14.0;
    settings.bendDown = -3.0;
    f.s().setImportedGroupRuntimeSettings ("Pad", settings);
    EXPECT_EQ (f.editorPanel.shown.volumeDb, -12.0);
    // A bend up of 14 ends at the top of the control, 1.0, which reads back as 12 semitones. The
    // bend down of -3 is limited at the other end and gives 0.0.
    EXPECT_EQ (f.controls.values[2], 1.0f);
    EXPECT_EQ (f.controls.values[3], 0.0f);
    EXPECT_EQ (ui::MainViewEditState::bendSemitonesForValue (f.controls.values[2]), 12);
    EXPECT_TRUE (f.recorder.log.isEmpty());
}

TEST (MainViewImport, NoteSettingsAreLimitedToNote127AndMapOntoItsStoredRecord)
{
    ImportFixture f;
    auto& s = f.s();
    // The stored record of note 127 already has the same send levels as the import. Note 200 is
    // limited to 127, so the result must land in this record, and no entry for 200 may appear.
    s.drumNoteSettingsStates[127].sendLevels = { 0.0f, 0.0f, 0.6f, 0.0f };
    GroupRuntimeSettings settings;
    settings.pan = 25.0;
    settings.sends = { 0.0f, 0.0f, 0.6f, 0.0f };
    s.setImportedNoteRuntimeSettings (200, settings);
    EXPECT_EQ (s.drumNoteEditorStates.at (127).pan, 25.0);
    EXPECT_EQ (s.drumNoteSettingsStates.at (127).sendLevels[2], 0.6f);
    EXPECT_EQ (s.loadedNoteRuntimeSettings.at (127).pan, 25.0);
    EXPECT_FALSE (s.drumNoteSettingsStates.count (200));
    EXPECT_EQ (f.editorPanel.setStateCalls, 0); // the drum presentation is off

    // With drum mode on and note 127 focused, the same import refreshes the editor panel exactly
    // once, but still sends nothing.
    s.drumModeActive = true;
    s.focusedDrumNote = 127;
    s.setImportedNoteRuntimeSettings (127, settings);
    EXPECT_EQ (f.editorPanel.setStateCalls, 1);
    EXPECT_TRUE (f.recorder.log.isEmpty());
}

TEST (MainViewImport, TheDrumsPresetSendsEveryNoteWithTheDrumEnvelopeAndNoOwnLfoRoutes)
{
    ImportFixture f;
    auto& s = f.s();
    std::vector<float> trims;
    // Every call replaces the vector with two values, so a size of 2 below shows that the trim
    // callback ran. In the blocked half the callback appends instead, so an unchanged size shows
    // that it did not.
    s.onOutputTrimChanged = [&] (double db, double pan) { trims = { (float) db, (float) pan }; };
    s.instrumentMode = Mode::drums;
    s.drumModeActive = true;
    s.savedDrumDefaultsPresent = false;
    DrumNoteStructure kick, snare;
    kick.note = 36;
    snare.note = 38;
    s.instrumentStructure.toneGroups.clear();
    s.instrumentStructure.drumNotes = { kick, snare };
    s.applyDefaultPresetToImportedSampleMap();

    ASSERT_EQ (f.recorder.noteSettings.size(), 2u);
    EXPECT_EQ (f.recorder.noteSettings[0].first, 36);
    EXPECT_EQ (f.recorder.noteSettings[1].first, 38);
    EXPECT_EQ (trims.size(), 2u);
    EXPECT_TRUE (s.drumNoteEditorStates.count (36) == 0) << "the preset stored a record";
    // The effects follow the notes here, whereas the publishing drum reset above ends with its
    // note.
    EXPECT_TRUE (f.recorder.log.strings.getLast().startsWith ("fx "));

    // Blocked: neither the trim nor the notes go out.
    ImportFixture g;
    g.s().onOutputTrimChanged = [&] (double, double) { trims.push_back (1.0f); };
    const auto trimCount = trims.size();
    g.s().publishingBlocked = true;
    g.s().applyDefaultPresetToImportedSampleMap();
    EXPECT_EQ (trims.size(), trimCount);
    EXPECT_TRUE (g.recorder.log.isEmpty());
}

TEST (MainViewImport, LoadedGroupNamesGiveEveryToneGroupRecordsAndShowTheDefaults)
{
    ImportFixture f;
    auto& s = f.s();
    s.editorStates[1].volumeDb = -20.0;
    // Id 5 leaves a gap after 1 and 2, so the records must be keyed by each group's sourceIndex
    // and not by its position in the list.
    s.instrumentStructure.toneGroups.push_back (toneGroup (5, "Bass"));
    // The fake panel rebuilds its rows from the structure it is given. Without this hook the rows
    // would still be the two from the fixture and Bass would have none.
    f.groups.onSetToneStructure = [&f] (const InstrumentStructure& st)
    {
        f.groups.rows.clear();
        for (const auto& g : st.toneGroups)
            f.groups.rows.push_back (groupRow (g.sourceIndex, g.name));
    };
    // The passed name has no effect while tone groups exist, because the structure supplies the
    // rows.
    s.setImportedGroupNames ({ "ignored" });
    EXPECT_EQ (s.selectedGroupId, 1);
    for (const auto id : { 1, 2, 5 })
    {
        EXPECT_EQ (s.editorStates.at (id), s.defaultEditorState) << id;
        EXPECT_EQ (s.groupFxStates.at (id), s.defaultFxState);
    }
    EXPECT_EQ (f.editorPanel.shown, s.defaultEditorState);
    EXPECT_TRUE (f.recorder.log.isEmpty());

    // Without tone groups the rows come from the names.
    s.instrumentStructure.toneGroups.clear();
    s.setImportedGroupNames ({ " Strings ", "", "Brass" });
    // Three names give two rows: " Strings " is trimmed and the empty name is dropped.
    ASSERT_EQ (f.groups.rows.size(), 2u);
    EXPECT_EQ (f.groups.rows[0].name, "Strings");
    EXPECT_EQ (s.groupSettingsStates.size(), 1u);
}
} // namespace
} // namespace velmora::test

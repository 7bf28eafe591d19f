/*
 * Checks which runtime settings and enabled flags the edit state sends, to which targets, in which
 * order and from which records. The tests give the fake panels shown values and the state's maps
 * stored ones, call the publish methods and read the recorder. For the focused group the shown
 * values count, for other selected groups the stored ones, and a group without entries is built
 * from the defaults. In drum mode the same calls send notes instead of groups.
 */
#include "tests/ui/support/MainViewFakes.h"

#include "ui/models/RuntimeSettingsBuilder.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using ui::MainViewEditState;

// Groups Pad (1), Lead (3) and Bass (4) in the structure and the panel; Pad stands for three runtime
// groups. The panels show a volume of -5 dB.
struct ToneFixture : MainViewFixture
{
    // Bound once to the state that make() returns. A reference cannot be bound later, so the whole
    // setup has to run inside the initialiser list, through init().
    MainViewEditState& s;

    ToneFixture (int focusedRow, std::vector<int> selectedRows) : s (init (focusedRow, std::move (selectedRows))) {}

    // Runs while s is still being initialised, so it must not touch s. The base fixture is already
    // built by then, which makes groups and editorPanel usable.
    MainViewEditState& init (int focusedRow, std::vector<int> selectedRows)
    {
        // Row indexes and group ids differ: row 1 is Lead with id 3, row 2 is Bass with id 4. The
        // constructor takes rows, the state's maps take ids.
        groups.rows = { groupRow (1, "Pad"), groupRow (3, "Lead"), groupRow (4, "Bass") };
        groups.focusedRow = focusedRow;
        groups.selectedRows = std::move (selectedRows);
        editorPanel.shown.volumeDb = -5.0;
        auto& state = make();
        state.instrumentStructure.toneGroups = { toneGroup (1, "Pad", { "PadA", "PadB", "PadC" }),
                                                 toneGroup (3, "Lead"), toneGroup (4, "Bass") };
        return state;
    }

    // Returns the volume of the first record sent to the target, so a second send to the same name
    // would go unnoticed here.
    double volumeSentTo (const juce::String& target) const
    {
        for (const auto& [name, settings] : recorder.groupSettings)
            if (name == target)
                return settings.volumeDb;
        // ASSERT macros need a void function, so this records a failure and lets the test go on
        // with 0.0.
        ADD_FAILURE() << "nothing sent to " << target;
        return 0.0;
    }
};

TEST (MainViewRuntime, TheFocusedGroupIsSentFirstWithThePanelsRecordsThenTheOthersWithTheirStoredOnes)
{
    ToneFixture f (0, { 0, 1 }); // focused Pad, selected Pad and Lead
    // Lead is selected but not focused, so this stored value is what must go out, not the -5 of
    // the panel.
    f.s.editorStates[3].volumeDb = -11.0;
    f.s.editorStates[1].volumeDb = -30.0; // stored, but the panel shows what counts
    f.s.publishSelectedGroupRuntimeSettings();

    EXPECT_EQ (f.recorder.log, (juce::StringArray { "group PadA", "group PadB", "group PadC", "group Lead" }));
    EXPECT_EQ (f.volumeSentTo ("PadA"), -5.0);
    EXPECT_EQ (f.volumeSentTo ("Lead"), -11.0);
    // Indexes 0 and 2 are PadA and PadC. Whole records are compared, so no field may differ
    // between the targets of one group.
    EXPECT_EQ (f.recorder.groupSettings[0].second, f.recorder.groupSettings[2].second); // one record, three targets
}

TEST (MainViewRuntime, TheIdListIsTheSelectionPlusTheFocusedGroup)
{
    struct Case
    {
        std::vector<int> selectedIds;
        int focusedId;
        juce::StringArray expected;
    };
    // A focused id of 0 means no focused group. Pad goes first even when the list is { 3, 1 },
    // because the focus decides the order. Ids below 1 are dropped and duplicates collapse: { 0,
    // -2, 4, 4 } sends Bass once.
    const Case cases[] = {
        { { 3, 1 }, 1, { "group PadA", "group PadB", "group PadC", "group Lead" } },
        { { 3 }, 1, { "group PadA", "group PadB", "group PadC", "group Lead" } }, // the focused group is written, so sent
        { {}, 4, { "group Bass" } },
        { {}, 0, {} },
        { { 0, -2, 4, 4 }, 0, { "group Bass" } },
        { { 9 }, 0, {} }, // no row and no focused name: skipped
    };
    for (const auto& c : cases)
    {
        // No row is focused or selected in the panel, so the ids set by hand below are the sole
        // source of the targets.
        ToneFixture f (-1, {});
        f.s.selectedGroupIds = c.selectedIds;
        f.s.selectedGroupId = c.focusedId;
        f.s.publishSelectedGroupRuntimeSettings();
        EXPECT_EQ (f.recorder.log, c.expected) << "focused " << c.focusedId;
    }
}

TEST (MainViewRuntime, ASelectedGroupWithoutEntriesIsSentFromTheDefaultsAndGetsNone)
{
    ToneFixture f (0, { 0, 2 });
    f.s.defaultEditorState.volumeDb = -17.0;
    f.s.defaultAmpEnvelopeOverride = true;
    // Bass has id 4. Both records have to go, or the stored one would be sent instead of the
    // defaults.
    f.s.editorStates.erase (4);
    f.s.groupSettingsStates.erase (4);
    f.s.publishSelectedGroupRuntimeSettings();

    // The third argument repeats the default amplitude override set above, so losing that flag on
    // the way would make the records differ.
    const auto expected = ui::RuntimeSettingsBuilder::makeGroupRuntimeSettings (f.s.defaultSettingsState,
                                                                              f.s.defaultEditorState, true, false);
    // Pad is focused and its three targets come first, which leaves Bass as the last record.
    ASSERT_EQ (f.recorder.groupSettings.back().first, "Bass");
    EXPECT_EQ (f.recorder.groupSettings.back().second, expected);
    // Publishing may only read here. A lookup through operator[] would insert an entry, and the
    // group would stop following later changes of the defaults.
    EXPECT_FALSE (f.s.editorStates.contains (4) || f.s.groupSettingsStates.contains (4) ||
                  f.s.groupAmpEnvelopeOverrides.contains (4));
}

TEST (MainViewRuntime, NothingLeavesWhilePublishingIsBlockedAndTheMapsStayAsTheyAre)
{
    ToneFixture f (0, { 0, 1, 2 });
    f.s.publishingBlocked = true;
    // Differs from the stored volume, so storing the panel despite the block would show up in the
    // comparison with the copies taken next.
    f.editorPanel.shown.volumeDb = -40.0;
    const auto settingsBefore = f.s.groupSettingsStates;
    const auto editorsBefore = f.s.editorStates;

    f.s.publishSelectedGroupRuntimeSettings();
    f.s.publishAllGroupRuntimeSettings();
    f.s.publishSelectedGroupPlaybackState();
    f.s.drumModeActive = true;
    f.s.publishSelectedGroupRuntimeSettings();
    f.s.publishAllGroupRuntimeSettings();

    EXPECT_TRUE (f.recorder.log.isEmpty());
    EXPECT_EQ (f.s.groupSettingsStates, settingsBefore);
    EXPECT_EQ (f.s.editorStates, editorsBefore);
}

TEST (MainViewRuntime, PublishingAllStoresThePanelsUnderTheFocusedGroupEvenWithNoRows)
{
    ToneFixture f (0, { 0 });
    // The state still holds group 1 as focused, but there is no row left to send for. Storing the
    // panel must therefore not depend on finding a row.
    f.groups.rows.clear();
    f.s.publishAllGroupRuntimeSettings();
    EXPECT_TRUE (f.recorder.log.isEmpty());
    EXPECT_EQ (f.s.editorStates.at (1).volumeDb, -5.0);

    // Row 1 is Lead, so the panel's -5 is stored under id 3 before the sends, while Pad keeps its
    // -2. The order is that of the rows, not focused first, and Bass is sent although it is not
    // selected.
    ToneFixture all (1, { 1 }); // every row, each from its stored records, the focused one just stored
    all.s.editorStates[1].volumeDb = -2.0;
    all.s.publishAllGroupRuntimeSettings();
    EXPECT_EQ (all.recorder.log,
               (juce::StringArray { "group PadA", "group PadB", "group PadC", "group Lead", "group Bass" }));
    EXPECT_EQ (all.volumeSentTo ("PadA"), -2.0);
    EXPECT_EQ (all.volumeSentTo ("Lead"), -5.0);
}

TEST (MainViewRuntime, TheFocusedGroupsEnabledFlagGoesToEachOfItsTargetsALaneSendingItsParents)
{
    ToneFixture f (-1, {});
    // The lane with id 8 names group 1 as its parent. Focusing it sends Pad's flag, which is off,
    // to Pad's three targets and nothing under the lane's own name.
    f.groups.rows = { groupRow (1, "Pad", false), laneRow (8, "RR2", 1), groupRow (3, "Lead") };
    f.groups.focusedRow = 1;
    f.s.publishSelectedGroupPlaybackState();
    EXPECT_EQ (f.recorder.log, (juce::StringArray { "enabled PadA 0", "enabled PadB 0", "enabled PadC 0" }));

    f.recorder.log.clear();
    f.groups.focusedRow = 2;
    f.s.publishSelectedGroupPlaybackState();
    EXPECT_EQ (f.recorder.log, (juce::StringArray { "enabled Lead 1" }));

    f.recorder.log.clear();
    // Two silent cases share the check at the end: no focused row, then a valid row while drum
    // mode is on.
    f.groups.focusedRow = -1;
    f.s.publishSelectedGroupPlaybackState();
    f.groups.focusedRow = 1;
    f.s.drumModeActive = true;
    f.s.publishSelectedGroupPlaybackState();
    EXPECT_TRUE (f.recorder.log.isEmpty());
}

TEST (MainViewRuntime, UnboundCallbacksSendNothing)
{
    ToneFixture f (0, { 0 });
    // A callback may be unset, so each publish path has to test it before calling. Drum mode is
    // tried too because it uses a callback of its own.
    f.s.onGroupRuntimeSettingsChanged = nullptr;
    f.s.onGroupEnabledChanged = nullptr;
    f.s.publishSelectedGroupRuntimeSettings();
    f.s.publishAllGroupRuntimeSettings();
    f.s.publishSelectedGroupPlaybackState();
    f.s.drumModeActive = true;
    f.s.onNoteRuntimeSettingsChanged = nullptr;
    f.s.publishSelectedGroupRuntimeSettings();
    EXPECT_TRUE (f.recorder.log.isEmpty());
}

TEST (MainViewRuntime, DrumNotesGoOutOncePerSelectedNoteWithoutLfoOrKeytrackRoutes)
{
    MainViewFixture f;
    auto& s = f.make();
    s.drumModeActive = true;
    // Deliberately unsorted: notes go out in the order of the selection, 38 before 36.
    s.selectedDrumNotes = { 38, 36 };
    auto& editor = f.editorPanel.shown;
    editor.ampMatrix.sources = { 3, 5, 5, 5, 9, 5 };
    editor.ampMatrix.destinations = { 1, 10, 1, 13, 2, 9 };
    editor.ampMatrix.depths = { 0.9f, 0.9f, 0.8f, 0.7f, 0.6f, 0.9f };
    editor.filterMatrices[1].sources[0] = 5;
    editor.filterMatrices[1].destinations[0] = 12; // the filter section's own LFO
    editor.filterMatrices[1].depths[0] = 0.9f;
    editor.pitchMatrix.sources[0] = 5;
    editor.pitchMatrix.destinations[0] = 3;
    editor.pitchMatrix.depths[0] = 0.9f;

    s.publishSelectedGroupRuntimeSettings();
    ASSERT_EQ (f.recorder.log, (juce::StringArray { "note 38", "note 36" }));
    const auto& amp = f.recorder.noteSettings[0].second.ampMatrix.routes;
    // Route 0 goes because of its source 3, since route 2 has the same destination and stays.
    // Routes 1 and 5 go because of their destinations 10 and 9, since source 5 survives in routes
    // 2 and 3. A cleared route has source 1, no destination and depth 0.
    const bool cleared[] = { true, true, false, false, true, true };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (amp[i].source == 1 && amp[i].destination == ModulationDestination::none && amp[i].depth == 0.0,
                   cleared[i])
            << "route " << i;
    EXPECT_EQ (f.recorder.noteSettings[0].second.filterMatrices[1].routes[0].destination, ModulationDestination::none);
    EXPECT_EQ (f.recorder.noteSettings[0].second.pitchMatrix.routes[0].destination, ModulationDestination::none);
    EXPECT_EQ (f.editorPanel.shown, editor) << "only the built copy is sanitised";

    // In tone mode the same routes are sent as they are.
    ToneFixture t (0, { 0 });
    t.editorPanel.shown = editor;
    t.s.publishSelectedGroupRuntimeSettings();
    EXPECT_NE (t.recorder.groupSettings[0].second.ampMatrix.routes[0].source, 1);
}

TEST (MainViewRuntime, ADrumNoteWithoutStoredSettingsTakesThePanelWithTheDefaultKeys)
{
    for (const auto inverted : { false, true })
    {
        MainViewFixture f;
        f.settingsPanel.shown.transpose = 4;
        f.settingsPanel.shown.centerKey = 70;
        auto& s = f.make();
        s.drumModeActive = true;
        s.selectedDrumNotes = { 40 };
        s.defaultSettingsState.centerKey = 50;
        // The range 10 to 90 is taken over as it is. The inverted one, 127 to 0, contains no key,
        // so the note itself becomes the range: 40 to 40.
        s.defaultSettingsState.keyLow = inverted ? 127 : 10;
        s.defaultSettingsState.keyHigh = inverted ? 0 : 90;
        s.publishSelectedGroupRuntimeSettings();

        ASSERT_EQ (f.recorder.noteSettings.size(), 1u);
        const auto& sent = f.recorder.noteSettings[0].second;
        EXPECT_EQ (sent.transpose, 4);
        EXPECT_EQ (sent.keyLow, inverted ? 40 : 10);
        EXPECT_EQ (sent.keyHigh, inverted ? 40 : 90);
        // The record is built for sending only; the note must not gain a stored entry from it.
        EXPECT_TRUE (s.drumNoteSettingsStates.empty());
    }
}

TEST (MainViewRuntime, InDrumModePublishingAllSendsTheSelectedNotes)
{
    MainViewFixture f;
    f.groups.rows = { groupRow (1, "Pad") };
    f.groups.focusedRow = 0;
    auto& s = f.make();
    s.drumModeActive = true;
    // Note 200 lies above the MIDI maximum of 127 and still goes out, as publishing does not
    // filter the selection. The focused Pad row plays no part in drum mode.
    s.selectedDrumNotes = { 36, 37, 200 };
    s.publishAllGroupRuntimeSettings();
    EXPECT_EQ (f.recorder.log, (juce::StringArray { "note 36", "note 37", "note 200" })); // sent as stored
}

TEST (MainViewRuntime, ALoadedValueThePanelsCannotShowSurvivesAnEditOfAnotherField)
{
    ToneFixture f (0, { 0 });
    GroupRuntimeSettings loaded;
    loaded.transpose = 36; // the panel's range ends at 24
    loaded.volumeDb = -5.0;
    // A field that still shows the limited form of its loaded value counts as untouched, so the
    // loaded value is sent. Here 24 stands for 36 and 36 goes out, while -9 differs from the
    // loaded -5 and wins as an edit.
    f.s.loadedGroupRuntimeSettings[1] = loaded;
    f.editorPanel.shown.volumeDb = -9.0; // the user's edit
    f.settingsPanel.shown.transpose = 24; // what the panel shows of 36
    f.s.publishSelectedGroupRuntimeSettings();

    ASSERT_FALSE (f.recorder.groupSettings.empty());
    EXPECT_EQ (f.recorder.groupSettings[0].second.transpose, 36);
    EXPECT_EQ (f.recorder.groupSettings[0].second.volumeDb, -9.0);

    MainViewFixture d;
    auto& s = d.make();
    s.drumModeActive = true;
    s.selectedDrumNotes = { 36 };
    // The same rule for a note, with records keyed by note number: the shown delay of 10 stands
    // for the loaded 30, and the edited pan goes out as shown.
    GroupRuntimeSettings loadedNote;
    loadedNote.lfos[0].delay = 30.0f; // beyond the panel's 10 s
    s.loadedNoteRuntimeSettings[36] = loadedNote;
    d.editorPanel.shown.lfos[0].delay = 10.0f;
    d.editorPanel.shown.pan = 12.0;
    s.publishSelectedGroupRuntimeSettings();
    ASSERT_EQ (d.recorder.noteSettings.size(), 1u);
    EXPECT_EQ (d.recorder.noteSettings[0].second.lfos[0].delay, 30.0f);
    EXPECT_EQ (d.recorder.noteSettings[0].second.pan, 12.0);
}
} // namespace
} // namespace velmora::test

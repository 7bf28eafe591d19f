#include "ui/models/DrumNoteUiStateModel.h"
#include "ui/models/GroupUiStateModel.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using ui::EditorPanelState;
using ui::GroupSettingsPanelState;
using ui::GroupUiStateModel;

struct Maps
{
    ui::SettingsStateMap settings;
    ui::EditorStateMap editors;
    ui::OverrideFlagMap amp, filter;
};

GroupSettingsPanelState settingsWithTranspose (int transpose)
{
    GroupSettingsPanelState s;
    s.transpose = transpose;
    return s;
}

EditorPanelState editorWithVolume (double volume)
{
    EditorPanelState e;
    e.volumeDb = volume;
    return e;
}

const auto customSettings = settingsWithTranspose (5);
const auto customEditor = editorWithVolume (-12.0);

TEST (GroupUiStateModel, ResolvingNoGroupGivesDefaultRecordsAndStoresNothing)
{
    Maps maps;
    const auto active = GroupUiStateModel::resolveActiveState (0, maps.settings, maps.editors, customSettings, customEditor);
    EXPECT_FALSE (active.found);
    EXPECT_EQ (active.settings, GroupSettingsPanelState{});
    EXPECT_EQ (active.editor, EditorPanelState{});
    EXPECT_TRUE (maps.settings.empty() && maps.editors.empty());
}

TEST (GroupUiStateModel, ResolvingAGroupStoresTheDefaultsOnceAndThenReturnsWhatIsStored)
{
    Maps maps;
    auto active = GroupUiStateModel::resolveActiveState (7, maps.settings, maps.editors, customSettings, customEditor);
    EXPECT_TRUE (active.found);
    EXPECT_EQ (active.settings, customSettings);
    EXPECT_EQ (maps.editors.at (7), customEditor);

    maps.settings[7].transpose = -3;
    active = GroupUiStateModel::resolveActiveState (7, maps.settings, maps.editors, {}, {});
    EXPECT_EQ (active.settings.transpose, -3);
    EXPECT_EQ (active.editor, customEditor);
}

TEST (GroupUiStateModel, CreateGroupStateCopiesWhatTheSourceHas)
{
    struct Case
    {
        const char* name;
        int source;
        bool sourceHasEditor, sourceHasFlags, newIdHasRecords;
    };
    const Case cases[] = {
        { "source with settings only", 4, false, false, false },
        { "source with settings, editor and flags", 4, true, true, false },
        { "no source", 0, true, true, false },
        { "replaces records already there", 4, true, false, true },
        { "from itself", 9, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Maps maps;
        maps.settings[4] = settingsWithTranspose (11);
        if (c.sourceHasEditor)
            maps.editors[4] = editorWithVolume (-20.0);
        if (c.sourceHasFlags)
        {
            maps.amp[4] = false;
            maps.filter[4] = true;
        }
        if (c.newIdHasRecords)
        {
            maps.settings[9] = settingsWithTranspose (-7);
            maps.editors[9] = editorWithVolume (3.0);
        }
        const auto before = maps;
        GroupUiStateModel::createGroupState (9, c.source, maps.settings, maps.editors, maps.amp, maps.filter,
                                             customSettings, customEditor);

        const auto fromSource = c.source >= 1;
        const auto& sourceSettings = before.settings.contains (c.source) ? before.settings.at (c.source) : customSettings;
        const auto& sourceEditor = before.editors.contains (c.source) ? before.editors.at (c.source) : customEditor;
        EXPECT_EQ (maps.settings.at (9), fromSource ? sourceSettings : customSettings);
        EXPECT_EQ (maps.editors.at (9), fromSource ? sourceEditor : customEditor);
        EXPECT_EQ (maps.amp.contains (9), fromSource && before.amp.contains (c.source));
        if (fromSource && before.amp.contains (c.source))
        {
            EXPECT_EQ (maps.amp.at (9), before.amp.at (c.source));
            EXPECT_EQ (maps.filter.at (9), before.filter.at (c.source));
        }
        EXPECT_EQ (maps.settings.at (4), before.settings.at (4)); // the source is left as it was
    }

    Maps maps;
    GroupUiStateModel::createGroupState (0, 4, maps.settings, maps.editors, maps.amp, maps.filter, customSettings, customEditor);
    EXPECT_TRUE (maps.settings.empty());
}

TEST (DrumNoteUiStateModel, NotesAreClampedToMidiRange)
{
    Maps maps;
    ui::DrumNoteUiStateModel::resolveNoteState (-5, maps.settings, maps.editors, maps.amp, {}, {});
    ui::DrumNoteUiStateModel::resolveNoteState (200, maps.settings, maps.editors, maps.amp, {}, {});
    ui::DrumNoteUiStateModel::saveCurrentNoteState (300, maps.settings, maps.editors, customSettings, customEditor);
    EXPECT_EQ (maps.settings.size(), 2u);
    EXPECT_TRUE (maps.settings.contains (0) && maps.editors.contains (0) && maps.amp.contains (0));
    EXPECT_EQ (maps.settings.at (127), customSettings);
    EXPECT_EQ (maps.editors.at (127), customEditor);
}

TEST (DrumNoteUiStateModel, AFirstResolveGivesDrumDefaults)
{
    Maps maps;
    auto defaultEditor = customEditor;
    defaultEditor.ampShape.attack = 0.01f;
    defaultEditor.ampShape.hold = 0.2f;
    defaultEditor.ampShape.decay1Shape = 2.0f;
    maps.settings[40] = settingsWithTranspose (1); // another note is never touched
    const auto before40 = maps.settings.at (40);

    const auto pair = ui::DrumNoteUiStateModel::resolveNoteState (38, maps.settings, maps.editors, maps.amp,
                                                                  customSettings, defaultEditor);
    auto expectedSettings = customSettings;
    expectedSettings.triggerId = 5;
    EXPECT_EQ (pair.settings, expectedSettings);

    auto expectedEditor = defaultEditor;
    expectedEditor.ampShape.decay1 = 1.0f;
    expectedEditor.ampShape.sustain1 = 1.0f;
    expectedEditor.ampShape.decay2 = 0.0f;
    expectedEditor.ampShape.sustain2 = 1.0f;
    expectedEditor.ampShape.release = 0.05f;
    EXPECT_EQ (pair.editor, expectedEditor);
    EXPECT_TRUE (maps.amp.at (38));
    EXPECT_EQ (maps.settings.at (40), before40);
    EXPECT_FALSE (maps.editors.contains (40));
}

TEST (DrumNoteUiStateModel, ExistingEntriesAndSavedStatesComeBackUnchanged)
{
    Maps maps;
    auto stored = settingsWithTranspose (3);
    stored.triggerId = 2;
    ui::DrumNoteUiStateModel::saveCurrentNoteState (36, maps.settings, maps.editors, stored, customEditor);
    EXPECT_FALSE (maps.amp.contains (36)); // saving creates no flag
    maps.amp[37] = false;
    ui::DrumNoteUiStateModel::saveCurrentNoteState (37, maps.settings, maps.editors, stored, customEditor);

    for (const auto note : { 36, 37 })
    {
        const auto pair = ui::DrumNoteUiStateModel::resolveNoteState (note, maps.settings, maps.editors, maps.amp, {}, {});
        EXPECT_EQ (pair.settings, stored);
        EXPECT_EQ (pair.editor, customEditor);
    }
    EXPECT_TRUE (maps.amp.at (36)); // created by the resolve
    EXPECT_FALSE (maps.amp.at (37)); // an existing flag is kept
}
} // namespace
} // namespace velmora::test

/*
 * Stores and looks up a drum note's settings and editor records in maps owned by the caller; the
 * class itself holds no state. resolveNoteState fills in whatever a note lacks before returning
 * its records, and saveCurrentNoteState overwrites them.
 */
#include "ui/models/DrumNoteUiStateModel.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
constexpr int oneShotTriggerId = 5;

int noteKey (int note) noexcept
{
    // Out-of-range notes share the record of the nearest end: 130 is stored under 127 and -3 under
    // 0.
    return std::clamp (note, 0, 127);
}
} // namespace

void DrumNoteUiStateModel::saveCurrentNoteState (int note, SettingsStateMap& settingsStates,
                                                 EditorStateMap& editorStates,
                                                 const GroupSettingsPanelState& settings,
                                                 const EditorPanelState& editor)
{
    const auto key = noteKey (note);
    settingsStates[key] = settings;
    editorStates[key] = editor;
}

DrumNoteUiStateModel::PanelStatePair DrumNoteUiStateModel::resolveNoteState (int note, SettingsStateMap& settingsStates,
                                                                           EditorStateMap& editorStates,
                                                                           OverrideFlagMap& ampOverrideFlags,
                                                                           const GroupSettingsPanelState& defaultSettings,
                                                                           const EditorPanelState& defaultEditor)
{
    const auto key = noteKey (note);
    // Each map is checked separately, so a note that has only one of the two records gets just the
    // other created.
    if (! settingsStates.contains (key))
    {
        auto settings = defaultSettings;
        settings.triggerId = oneShotTriggerId;
        settingsStates.emplace (key, settings);
    }
    if (! editorStates.contains (key))
        editorStates.emplace (key, makeFirstNoteEditorState (defaultEditor));
    // A flag already set to false survives, because try_emplace does not overwrite.
    ampOverrideFlags.try_emplace (key, true);
    // The pair holds copies, so changes to it reach the maps only through saveCurrentNoteState.
    return { settingsStates.at (key), editorStates.at (key) };
}

EditorPanelState DrumNoteUiStateModel::makeFirstNoteEditorState (const EditorPanelState& defaultEditor)
{
    auto editor = defaultEditor;
    editor.ampShape.decay1 = 1.0f;
    editor.ampShape.sustain1 = 1.0f;
    editor.ampShape.decay2 = 0.0f;
    editor.ampShape.sustain2 = 1.0f;
    editor.ampShape.release = 0.05f;
    return editor;
}
} // namespace velmora::ui

#pragma once

#include "ui/models/PanelStateRecords.h"

namespace velmora::ui
{
/** Moves a drum note's panel records between the panels and the main view's per-note maps. Note
    numbers are limited to 0..127 before they are used as keys. */
class DrumNoteUiStateModel
{
public:
    struct PanelStatePair
    {
        GroupSettingsPanelState settings;
        EditorPanelState editor;
    };

    /** Stores both records under the note; the override flags are left alone. */
    static void saveCurrentNoteState (int note, SettingsStateMap& settingsStates, EditorStateMap& editorStates,
                                      const GroupSettingsPanelState& settings, const EditorPanelState& editor);

    /** The note's stored records. A note shown for the first time gets the defaults as a drum plays
        them: a one-shot trigger, an amplitude envelope that decays over a second to full sustain and
        releases in 50 ms, and its own amplitude envelope switched on. Existing entries stay as they are. */
    static PanelStatePair resolveNoteState (int note, SettingsStateMap& settingsStates, EditorStateMap& editorStates,
                                            OverrideFlagMap& ampOverrideFlags,
                                            const GroupSettingsPanelState& defaultSettings,
                                            const EditorPanelState& defaultEditor);

    /** The editor record a drum note starts from: the default with an amplitude envelope that decays
        over a second to full sustain and releases in 50 ms. */
    static EditorPanelState makeFirstNoteEditorState (const EditorPanelState& defaultEditor);
};
} // namespace velmora::ui

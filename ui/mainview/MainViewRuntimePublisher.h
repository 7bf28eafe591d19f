#pragma once

#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/structure/InstrumentStructure.h"
#include "ui/models/PanelStateRecords.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace velmora::ui
{
using RuntimeSettingsMap = std::unordered_map<int, GroupRuntimeSettings>;

/** Turns the stored records of the selected tone groups or drum notes into runtime settings and sends
    them, once per runtime target, through the editor's callbacks. Message thread only. */
class MainViewRuntimePublisher
{
public:
    using GroupSettingsCallback = std::function<void (const juce::String&, const GroupRuntimeSettings&)>;
    using NoteSettingsCallback = std::function<void (int, const GroupRuntimeSettings&)>;

    /** Everything one publish reads: copies of the flags and the selection, pointers to the maps, the
        defaults and the two panels' current records (which the caller keeps alive for the call). Owns
        only its name and its note list; lives for one call. */
    struct SelectedContext
    {
        bool publishingBlocked = false;
        bool drumModeActive = false;
        juce::String selectedGroupName; // the focused row's edit group; empty in drum mode
        const std::function<juce::String (int)>* groupNameForId = nullptr;
        const std::vector<int>* selectedGroupIds = nullptr;
        std::vector<int> selectedDrumNotes;
        int focusedDrumNote = 60;
        int selectedGroupId = 0;
        const SettingsStateMap* drumNoteSettingsStates = nullptr;
        const EditorStateMap* drumNoteEditorStates = nullptr;
        const OverrideFlagMap* drumNoteAmpEnvelopeOverrides = nullptr;
        const OverrideFlagMap* drumNoteFilterEnvelopeOverrides = nullptr;
        const SettingsStateMap* groupSettingsStates = nullptr;
        const EditorStateMap* editorStates = nullptr;
        const OverrideFlagMap* groupAmpEnvelopeOverrides = nullptr;
        const OverrideFlagMap* groupFilterEnvelopeOverrides = nullptr;
        const GroupSettingsPanelState* defaultSettingsState = nullptr;
        const EditorPanelState* defaultEditorState = nullptr;
        bool defaultAmpEnvelopeOverride = false;
        bool defaultFilterEnvelopeOverride = false;
        const GroupSettingsPanelState* currentSettingsState = nullptr;
        const EditorPanelState* currentEditorState = nullptr;
        const InstrumentStructure* instrumentStructure = nullptr;
        const GroupSettingsCallback* onGroupRuntimeSettingsChanged = nullptr;
        const NoteSettingsCallback* onNoteRuntimeSettingsChanged = nullptr;
        /** The settings each target was loaded with: a built record keeps the loaded value of every
            field the edit left alone. Null or no entry: sent as built. */
        const RuntimeSettingsMap* loadedGroupRuntimeSettings = nullptr;
        const RuntimeSettingsMap* loadedNoteRuntimeSettings = nullptr;
    };

    /** Sends the selected drum notes (drum mode) or tone groups: the focused group with the panels'
        records, the others with their stored ones, each falling back to the defaults. The focused
        group is sent even when the selection list leaves it out, since every edit is written into it. */
    static void publishSelected (const SelectedContext& context);

    /** The tone ids to send for a selection: the selected ids and the focused one, ids below 1
        dropped, ascending, each once. */
    static std::vector<int> makeSendIds (const std::vector<int>& selectedIds, int focusedId);

    /** Builds the record of one target and applies the loaded settings it has. */
    static GroupRuntimeSettings buildSettings (const GroupSettingsPanelState& settings, const EditorPanelState& editor,
                                               bool ampOverride, bool filterOverride,
                                               const RuntimeSettingsMap* loaded, int key);

    /** A drum note plays without LFOs and keytracking: every route from an LFO (sources 2, 3, 4, 7, 8)
        or a keytrack (9, 10, 11), or to the section's own LFO (amplitude 9 and 10, filters 12 and 13,
        pitch 2 and 3), becomes the empty route. */
    static EditorPanelState sanitiseDrumEditorState (EditorPanelState editor);
};
} // namespace velmora::ui

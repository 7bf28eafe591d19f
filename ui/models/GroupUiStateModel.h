#pragma once

#include "ui/models/PanelStateRecords.h"

namespace velmora::ui
{
/** The records of the active tone group, and those a new group starts with. */
class GroupUiStateModel
{
public:
    struct ActiveState
    {
        GroupSettingsPanelState settings;
        EditorPanelState editor;
        bool found = false;
    };

    /** Copies of the group's records, storing the defaults first for a group that has none. An id below
        1 means no group: default records, found false, nothing stored. */
    static ActiveState resolveActiveState (int groupId, SettingsStateMap& settingsStates, EditorStateMap& editorStates,
                                           const GroupSettingsPanelState& defaultSettings,
                                           const EditorPanelState& defaultEditor);

    /** Stores the records of a new group: the source group's where it has them (each record on its own),
        else the defaults, replacing what the new id held; the source's override flags follow where set. */
    static void createGroupState (int newGroupId, int sourceGroupId, SettingsStateMap& settingsStates,
                                  EditorStateMap& editorStates, OverrideFlagMap& ampOverrideFlags,
                                  OverrideFlagMap& filterOverrideFlags, const GroupSettingsPanelState& defaultSettings,
                                  const EditorPanelState& defaultEditor);
};
} // namespace velmora::ui

/*
 * Looks up or creates the per-group settings and editor records in maps owned by the caller.
 * Resolving a group fills in missing entries, while creating one overwrites the new id's records
 * from a source group or the defaults.
 */
#include "ui/models/GroupUiStateModel.h"

namespace velmora::ui
{
namespace
{
/** A copy of the map's entry under the id, or the fallback when it has none. */
template <typename Map, typename Value>
Value entryOr (const Map& map, int id, const Value& fallback)
{
    // The result is returned by value, so it stays valid when the caller then inserts into the
    // same map.
    const auto found = map.find (id);
    return found != map.end() ? found->second : fallback;
}
} // namespace

GroupUiStateModel::ActiveState GroupUiStateModel::resolveActiveState (int groupId, SettingsStateMap& settingsStates,
                                                                      EditorStateMap& editorStates,
                                                                      const GroupSettingsPanelState& defaultSettings,
                                                                      const EditorPanelState& defaultEditor)
{
    if (groupId < 1)
        return {};
    // try_emplace leaves an existing record alone and stores the default only for a missing id.
    // The returned state copies both records, so changing it does not alter the maps.
    const auto& settings = settingsStates.try_emplace (groupId, defaultSettings).first->second;
    const auto& editor = editorStates.try_emplace (groupId, defaultEditor).first->second;
    return { settings, editor, true };
}

void GroupUiStateModel::createGroupState (int newGroupId, int sourceGroupId, SettingsStateMap& settingsStates,
                                          EditorStateMap& editorStates, OverrideFlagMap& ampOverrideFlags,
                                          OverrideFlagMap& filterOverrideFlags,
                                          const GroupSettingsPanelState& defaultSettings,
                                          const EditorPanelState& defaultEditor)
{
    if (newGroupId < 1)
        return;
    const auto hasSource = sourceGroupId >= 1;
    settingsStates[newGroupId] = hasSource ? entryOr (settingsStates, sourceGroupId, defaultSettings) : defaultSettings;
    editorStates[newGroupId] = hasSource ? entryOr (editorStates, sourceGroupId, defaultEditor) : defaultEditor;
    if (! hasSource)
        return;
    // Only a flag that the source really has is passed on; where it has none, the new id's entry
    // is not touched.
    for (auto* flags : { &ampOverrideFlags, &filterOverrideFlags })
        if (const auto found = flags->find (sourceGroupId); found != flags->end())
        {
            // Copied out before the insertion below, which could invalidate the iterator in some
            // kinds of map.
            const auto value = found->second;
            (*flags)[newGroupId] = value;
        }
}
} // namespace velmora::ui

/*
 * Applies a new order of the tone groups, given as panel ids, and carries the per-group state over
 * to the ids that result. The order is checked against the panel rows, then each id is traced to
 * its group in the structure and expanded to source indices. The callback receives those indices
 * and returns a rebuilt structure or a refusal. Only after success are the stored records rekeyed,
 * the structure imported and the selection restored, with publishing blocked. Publishing runs
 * before the callback under the old ids and again at the end under the new ones.
 */
#include "ui/mainview/MainViewEditState.h"

#include "engine/instrument/ToneGroupOrderModel.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "ui/mainview/MainViewRows.h"
#include "ui/models/ToneRuntimeTargetResolver.h"

#include <algorithm>
#include <map>

namespace velmora::ui
{
namespace
{
/** Moves each entry to its key's new id; an entry without one is dropped. */
template <typename Map>
void rekey (Map& map, const std::map<int, int>& newIds)
{
    // A second map is needed because ids can trade places: with 1->2 and 2->1, moving entries in
    // place would overwrite one of them. If two keys lead to the same new id, the lower key's
    // entry wins.
    Map moved;
    for (auto& [key, value] : map)
        if (const auto found = newIds.find (key); found != newIds.end())
            moved.try_emplace (found->second, std::move (value));
    map = std::move (moved);
}
} // namespace

std::optional<std::vector<int>> MainViewEditState::handleToneGroupsReordered (const std::vector<int>& order)
{
    if (drumModeActive || ! onToneGroupOrderChanged || order.empty())
        return std::nullopt;

    const auto rows = groupsPanel.getRows();
    auto sorted = order;
    std::sort (sorted.begin(), sorted.end());
    // The order must be a permutation of the edit groups: for groups 1, 2, 3 it may be 3, 1, 2,
    // but not 3, 1 or 3, 1, 1.
    if (std::adjacent_find (sorted.begin(), sorted.end()) != sorted.end() || sorted != main_view_rows::allEditGroupIds (rows))
        return std::nullopt;

    std::vector<int> indexOrder;
    std::map<int, int> groupOf; // requested id -> the structure group's id
    std::map<int, bool> enabledOf;
    for (const auto g : order)
    {
        juce::StringArray names;
        if (const auto known = toneGroupRuntimeNames.find (g); known != toneGroupRuntimeNames.end())
            names = known->second;
        else
            names = ToneRuntimeTargetResolver::getRuntimeTargets (instrumentStructure, g, main_view_rows::nameForId (rows, g));

        const ToneGroupStructure* group = nullptr;
        for (const auto& name : names)
        {
            const auto index = sfz_group_identity::getGroupIndex (name);
            const auto found = std::find_if (instrumentStructure.toneGroups.begin(), instrumentStructure.toneGroups.end(),
                                             [&] (const ToneGroupStructure& t)
                                             { return t.runtimeGroupNames.contains (name) || (index >= 1 && t.sourceIndex == index); });
            if (found != instrumentStructure.toneGroups.end())
            {
                group = &*found;
                break;
            }
        }
        if (group == nullptr)
            return std::nullopt;

        // A group moves as a block with its lanes, its indices ascending: source 2, runtime names
        // giving 2 and 3, and a lane at 4 add 2, 3, 4. Indices below 1 are dropped.
        std::vector<int> indices { group->sourceIndex };
        for (const auto& name : group->runtimeGroupNames)
            indices.push_back (sfz_group_identity::getGroupIndex (name));
        for (const auto& lane : group->lanes)
            indices.push_back (lane.sourceIndex);
        indices.erase (std::remove_if (indices.begin(), indices.end(), [] (int i) { return i < 1; }), indices.end());
        std::sort (indices.begin(), indices.end());
        indices.erase (std::unique (indices.begin(), indices.end()), indices.end());
        indexOrder.insert (indexOrder.end(), indices.begin(), indices.end());

        groupOf[g] = group->sourceIndex;
        const auto row = std::find_if (rows.begin(), rows.end(), [g] (const GroupsPanelRow& r) { return r.id == g; });
        enabledOf[g] = row != rows.end() && row->enabled;
    }

    const auto remap = ToneGroupOrderModel::makeIndexRemap (indexOrder);
    if (! remap)
        return std::nullopt;

    std::map<int, int> newIdOf;
    std::vector<int> newIds;
    for (const auto g : order)
    {
        const auto found = remap->find (groupOf.at (g));
        const auto newId = found != remap->end() ? found->second : groupOf.at (g);
        newIdOf[g] = newId;
        newIds.push_back (newId);
    }

    // This must come before the rekeying: unless publishing is blocked, it also stores the panels'
    // current records under the selected id, so the latest edits move with their group.
    publishAllGroupRuntimeSettings();
    publishAllGroupFxStates();
    const auto keptSelection = selectedGroupIds;
    const auto keptFocus = selectedGroupId;

    auto rebuilt = onToneGroupOrderChanged (indexOrder);
    if (! rebuilt)
        return std::nullopt;

    {
        const juce::ScopedValueSetter<bool> silence (publishingBlocked, true);
        rekey (groupSettingsStates, newIdOf);
        rekey (editorStates, newIdOf);
        rekey (groupFxStates, newIdOf);
        rekey (groupAmpEnvelopeOverrides, newIdOf);
        rekey (groupFilterEnvelopeOverrides, newIdOf);
        rekey (loadedGroupRuntimeSettings, newIdOf);

        instrumentStructure = *rebuilt;
        // Old ids may now name other groups, so the selection is emptied here and rebuilt below
        // from the translated ids.
        selectedGroupId = 0;
        selectedGroupIds.clear();
        setImportedInstrumentStructure (*rebuilt);
        selectedGroupId = 0;

        for (const auto& [g, enabled] : enabledOf)
            groupsPanel.setGroupEnabled (newIdOf.at (g), enabled);

        std::vector<int> selection;
        for (const auto id : keptSelection)
            if (const auto found = newIdOf.find (id); found != newIdOf.end())
                selection.push_back (found->second);
        // If the former focus has no new id, the first group of the new order takes it.
        const auto focus = newIdOf.count (keptFocus) ? newIdOf.at (keptFocus) : newIds.front();
        groupsPanel.selectGroupsByIds (selection, focus);
        readSelectionFromGroupsPanel();
    }
    // These calls sit outside the block above because publishing returns early while it is
    // blocked.
    publishSelectedGroupPlaybackState();
    publishAllGroupRuntimeSettings();
    publishAllGroupFxStates();
    return newIds;
}
} // namespace velmora::ui

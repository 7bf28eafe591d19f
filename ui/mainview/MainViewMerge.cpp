/*
 * Merges several tone groups into one and carries the settings kept per group over to the rows
 * that result. handleGroupsMerged stores the open panels, gets the new structure from the editor's
 * callback or from mergeLocally, and erases what was kept for the merged ids. The maps of settings
 * are keyed by row id, and the rows keep their old ids until refreshAfterGroupMerge runs later
 * from the message loop. That step takes the settings out by name, gives the groups panel the new
 * structure, puts them back under the new ids and publishes the result.
 */
#include "ui/mainview/MainViewEditState.h"

#include "ui/mainview/MainViewRows.h"
#include "ui/models/GroupUiStateModel.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace velmora::ui
{
namespace
{
// A list and not a map, because several groups may share a name and their order then tells them
// apart.
template <typename Map>
using NamedStates = std::vector<std::pair<juce::String, typename Map::mapped_type>>;

// Used both when states are taken out and when they are put back, so spaces around a name cannot
// part the two.
juce::String trimmedRowName (const std::vector<GroupsPanelRow>& rows, int id)
{
    return main_view_rows::nameForId (rows, id).trim();
}

/** Each id's entry of the map under its trimmed row name, in id order; ids without a name or an entry
    are left out. */
template <typename Map>
NamedStates<Map> makeNamedStates (const std::vector<int>& ids, const std::vector<GroupsPanelRow>& rows, const Map& map)
{
    NamedStates<Map> named;
    named.reserve (ids.size());
    for (const auto id : ids)
    {
        auto name = trimmedRowName (rows, id);
        if (name.isEmpty())
            continue;
        if (const auto entry = map.find (id); entry != map.end())
            named.emplace_back (std::move (name), entry->second);
    }
    return named;
}

/** Replaces the map by entries taken from the list by name: the k-th row of a name (ignoring case)
    takes the k-th pair of that name. Ids without a pair have no entry afterwards. */
template <typename Map>
void restoreNamedStates (const std::vector<int>& ids, const std::vector<GroupsPanelRow>& rows, Map& map,
                         NamedStates<Map>& named)
{
    // Filled apart from the old map, since a new id may be another group's old one: if the row
    // with id 3 comes back as id 2, writing in place would mix the two.
    Map restored;
    std::unordered_map<juce::String, int> seen;
    for (const auto id : ids)
    {
        const auto name = trimmedRowName (rows, id);
        if (name.isEmpty())
            continue;
        // Counts the earlier rows of this name. With two rows named Pad, the first has k = 0 and
        // takes the first Pad pair; the second has k = 1, passes one pair and takes the next.
        auto k = seen[name.toLowerCase()]++;
        for (auto& [pairName, value] : named)
        {
            if (! pairName.equalsIgnoreCase (name))
                continue;
            if (k-- == 0)
            {
                // Only the value is moved out; the pair keeps its name and place, so later rows of
                // the same name still count past it.
                restored.insert_or_assign (id, std::move (value));
                break;
            }
        }
    }
    map = std::move (restored);
}

template <typename Map>
void eraseIds (Map& map, const std::vector<int>& ids)
{
    for (const auto id : ids)
        map.erase (id);
}

bool namesGroup (const ToneGroupStructure& group, const juce::String& name)
{
    return group.name.equalsIgnoreCase (name) || group.sourceLabel.equalsIgnoreCase (name);
}

// The two lists must be different ones, as a vector cannot insert a range of its own elements.
void appendRegions (std::vector<RegionRef>& to, const std::vector<RegionRef>& from)
{
    to.insert (to.end(), from.begin(), from.end());
}

/** The index of the tone group a merge name stands for: the group with the expected id among those the
    name or label matches (case ignored), else the first of them; groups already taken are passed over,
    so two groups of one name are two groups. -1 when none matches. */
int findMergeGroup (const InstrumentStructure& structure, const juce::String& name, int expectedId,
                    const std::vector<bool>& taken)
{
    // Holds the fallback while the search goes on for the expected id. With Pad at index 0 (id 1)
    // and index 3 (id 4), expecting 4 returns 3, while expecting 0, which stands for no known id,
    // returns 0.
    int first = -1;
    for (size_t i = 0; i < structure.toneGroups.size(); ++i)
    {
        const auto& group = structure.toneGroups[i];
        if (taken[i] || ! namesGroup (group, name))
            continue;
        if (expectedId >= 1 && group.sourceIndex == expectedId)
            return (int) i;
        if (first < 0)
            first = (int) i;
    }
    return first;
}

/** The merge the view carries out on its own structure when no editor takes it. The merged groups
    are removed by identity, so a group that shares the target's name goes as well. */
void mergeLocally (InstrumentStructure& structure, int targetId, const std::vector<int>& mergedIds,
                   const juce::StringArray& groupNames, const juce::String& mergedName, bool roundRobin)
{
    auto& groups = structure.toneGroups;
    std::vector<bool> taken (groups.size(), false);
    const auto targetIndex = findMergeGroup (structure, groupNames[0].trim(), targetId, taken);
    if (targetIndex < 0)
        return;
    taken[(size_t) targetIndex] = true;

    std::vector<size_t> others;
    for (int i = 1; i < groupNames.size(); ++i)
    {
        // The target's name comes first in groupNames, so name i belongs to mergedIds[i - 1]: for
        // Pad, Bass, Keys and ids 2, 3, Bass expects 2 and Keys 3. A name beyond the ids is looked
        // up by name alone.
        const auto expected = (size_t) (i - 1) < mergedIds.size() ? mergedIds[(size_t) (i - 1)] : 0;
        const auto found = findMergeGroup (structure, groupNames[i].trim(), expected, taken);
        if (found < 0)
            continue;
        // Marked at once, so no group is found twice and the target can never be one of the
        // others.
        taken[(size_t) found] = true;
        others.push_back ((size_t) found);
    }

    // This reference stays valid because groups is not resized before the kept list replaces it at
    // the end.
    auto& target = groups[(size_t) targetIndex];
    target.name = mergedName;
    target.sourceLabel = mergedName;

    if (! roundRobin)
    {
        for (const auto index : others)
        {
            auto& other = groups[index];
            appendRegions (target.regions, other.regions);
            std::move (other.lanes.begin(), other.lanes.end(), std::back_inserter (target.lanes));
            other.lanes.clear();
        }
    }
    else
    {
        // Flattens a whole group into one lane: its own regions first, then those of its former
        // lanes in order. The length is left for later, when the number of lanes is known.
        const auto makeLane = [] (int position, const juce::String& label, const ToneGroupStructure& source,
                                  const std::vector<RoundRobinLane>& lanes)
        {
            RoundRobinLane lane;
            lane.name = "RR" + juce::String (position);
            lane.sourceLabel = label;
            lane.sourceIndex = 0;
            lane.kind = RoundRobinKind::sequential;
            lane.position = position;
            lane.randomLow = 0.0;
            lane.randomHigh = 1.0;
            lane.regions = source.regions;
            for (const auto& old : lanes)
                appendRegions (lane.regions, old.regions);
            return lane;
        };

        // The order matters: the old lanes are taken out to make room for the new ones, and the
        // target's regions are cleared only after the first lane has copied them.
        const auto oldLanes = std::exchange (target.lanes, {});
        target.lanes.push_back (makeLane (1, mergedName, target, oldLanes));
        target.regions.clear();
        int position = 2;
        for (const auto index : others)
        {
            const auto& other = groups[index];
            target.lanes.push_back (makeLane (position++, {}, other, other.lanes));
        }

        // All lanes share the final count: a target and two other groups give positions 1, 2 and
        // 3, each with length 3.
        const auto length = (int) target.lanes.size();
        for (auto& lane : target.lanes)
        {
            if (lane.kind != RoundRobinKind::sequential)
                continue;
            lane.length = length;
            // The region table keeps the position as well and has to agree with the lane; a region
            // without a row there is passed over.
            for (const auto region : lane.regions)
                if (const auto row = structure.findRegionRow (region); row >= 0)
                    structure.regions[(size_t) row].roundRobinPosition = lane.position < 2 ? 1 : lane.position;
        }
    }

    std::vector<ToneGroupStructure> kept;
    kept.reserve (groups.size() - others.size());
    // The target is marked as taken too, so it needs the first test to stay. It keeps its place
    // among the remaining groups.
    for (size_t i = 0; i < groups.size(); ++i)
        if ((int) i == targetIndex || ! taken[i])
            kept.push_back (std::move (groups[i]));
    groups = std::move (kept);
}
} // namespace

// Returns false, with the structure unchanged, when there is no valid target id, merged name or
// group name, or when the editor refuses the merge. True is returned before the refresh has run,
// so the panel's rows are still the old ones at that point.
bool MainViewEditState::handleGroupsMerged (int targetId, const juce::String& mergedName,
                                            const std::vector<int>& mergedIds, const juce::StringArray& groupNames,
                                            bool roundRobin)
{
    if (targetId < 1 || mergedName.trim().isEmpty() || groupNames.isEmpty())
        return false;

    // Edits still in the open panels go into the maps first, because the panels are refilled from
    // those maps further down.
    if (selectedGroupId >= 1)
        storePanelStatesUnder (selectedGroupId);

    const auto rows = groupsPanel.getRows();
    const auto ids = main_view_rows::allEditGroupIds (rows);

    if (onToneGroupsMerged)
    {
        // An empty result is a refusal; it is checked before any group's settings are erased.
        auto merged = onToneGroupsMerged (groupNames, mergedName, roundRobin);
        if (! merged)
            return false;
        instrumentStructure = std::move (*merged);
    }
    else
    {
        mergeLocally (instrumentStructure, targetId, mergedIds, groupNames, mergedName, roundRobin);
    }
    ++structureEdits;

    // Until the refresh the rows keep their old ids: each surviving group's runtime names are those of
    // the k-th group of its name in the new structure.
    const auto oldRuntimeNames = std::exchange (toneGroupRuntimeNames, {});
    std::unordered_map<juce::String, int> seen;
    for (const auto id : ids)
    {
        // Merged ids are skipped before they are counted, as their groups are gone from the new
        // structure. With Pad rows 1, 2 and 3, all with runtime names, and 2 merged into 1 under
        // the same name, row 3 then has k = 1 and finds the second remaining Pad; counting row 2
        // would make it look for a third.
        if (std::find (mergedIds.begin(), mergedIds.end(), id) != mergedIds.end() || ! oldRuntimeNames.count (id))
            continue;
        const auto name = main_view_rows::nameForId (rows, id);
        auto k = seen[name]++;
        for (const auto& group : instrumentStructure.toneGroups)
        {
            if (group.name != name)
                continue;
            if (k-- == 0)
            {
                toneGroupRuntimeNames[id] = group.runtimeGroupNames;
                break;
            }
        }
    }

    // The target's own entries stay, so the merged group goes on with the target's settings and
    // those of the other groups are dropped.
    eraseIds (groupSettingsStates, mergedIds);
    eraseIds (editorStates, mergedIds);
    eraseIds (groupFxStates, mergedIds);
    eraseIds (groupAmpEnvelopeOverrides, mergedIds);
    eraseIds (groupFilterEnvelopeOverrides, mergedIds);
    eraseIds (loadedGroupRuntimeSettings, mergedIds);

    selectedGroupId = targetId;
    selectedGroupIds = { targetId };
    const auto active = GroupUiStateModel::resolveActiveState (targetId, groupSettingsStates, editorStates,
                                                               defaultSettingsState, defaultEditorState);
    if (active.found)
        applyPanelState (active.settings, active.editor, true);
    if (const auto fx = groupFxStates.find (targetId); fx != groupFxStates.end())
        applyGroupFxStateToEditor (fx->second);
    updateSelectedGroupName();
    updateRegionEditRowsForSelection();

    // A message loop that does not take the refresh (none running, or quitting) drops it.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<MainViewEditState> (this), name = mergedName]
                                     {
                                         // The state may be deleted before the message is
                                         // delivered, hence the weak reference. The name is
                                         // captured as a copy because the caller's string need not
                                         // live that long.
                                         if (auto* state = weak.get())
                                             state->refreshAfterGroupMerge (name);
                                     });
    return true;
}

void MainViewEditState::refreshAfterGroupMerge (const juce::String& mergedName)
{
    {
        // Holds for this block only: the setter puts the former value back at the closing brace,
        // before the three publishing calls at the end.
        const juce::ScopedValueSetter<bool> silence (publishingBlocked, true);

        // The records as they are now, under the rows they are still keyed by: an edit made since the
        // merge is carried over, not replaced by what the merge saw.
        const auto oldRows = groupsPanel.getRows();
        const auto oldIds = main_view_rows::allEditGroupIds (oldRows);
        auto settings = makeNamedStates (oldIds, oldRows, groupSettingsStates);
        auto editors = makeNamedStates (oldIds, oldRows, editorStates);
        auto ampFlags = makeNamedStates (oldIds, oldRows, groupAmpEnvelopeOverrides);
        auto filterFlags = makeNamedStates (oldIds, oldRows, groupFilterEnvelopeOverrides);
        auto fxStates = makeNamedStates (oldIds, oldRows, groupFxStates);
        auto loaded = makeNamedStates (oldIds, oldRows, loadedGroupRuntimeSettings);

        // From here on the panel's rows are those of the new structure, so all six lists have to
        // be taken before this call.
        groupsPanel.setToneStructure (instrumentStructure);

        // The runtime names need no matching by name: the new structure gives them directly, keyed
        // by each group's source index.
        toneGroupRuntimeNames.clear();
        for (const auto& group : instrumentStructure.toneGroups)
            toneGroupRuntimeNames[group.sourceIndex] = group.runtimeGroupNames;

        const auto rows = groupsPanel.getRows();
        const auto ids = main_view_rows::allEditGroupIds (rows);
        restoreNamedStates (ids, rows, groupSettingsStates, settings);
        restoreNamedStates (ids, rows, editorStates, editors);
        restoreNamedStates (ids, rows, groupAmpEnvelopeOverrides, ampFlags);
        restoreNamedStates (ids, rows, groupFilterEnvelopeOverrides, filterFlags);
        restoreNamedStates (ids, rows, groupFxStates, fxStates);
        restoreNamedStates (ids, rows, loadedGroupRuntimeSettings, loaded);

        // The old selection is an id from before the rebuild and may now mean another group. The
        // merged group is selected by name in the panel, and its id is then read back from there.
        selectedGroupId = 0;
        selectedGroupIds.clear();
        groupsPanel.selectGroupByName (mergedName);
        readSelectionFromGroupsPanel();

        const auto active = GroupUiStateModel::resolveActiveState (selectedGroupId, groupSettingsStates, editorStates,
                                                                   defaultSettingsState, defaultEditorState);
        if (active.found)
            applyPanelState (active.settings, active.editor, true);
        if (const auto fx = groupFxStates.find (selectedGroupId); fx != groupFxStates.end())
            applyGroupFxStateToEditor (fx->second);
        updateSelectedGroupName();
        updateRegionEditRowsForSelection();
    }
    // Published only now that every map is keyed by the new ids, and for all groups, since a merge
    // can change the ids of groups that took no part in it.
    publishSelectedGroupPlaybackState();
    publishAllGroupRuntimeSettings();
    publishAllGroupFxStates();
}
} // namespace velmora::ui

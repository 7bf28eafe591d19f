/*
 * Merges an edit in the group settings panel into the stored settings of the selected groups or
 * drum notes. The panel's state is compared with the focused record field by field, and a field
 * that did not change keeps each target's own value. A changed round-robin choice first rewrites
 * the lanes in the instrument structure, and that must come before the merge: if the rebuild is
 * refused, the choice is put back and is not spread to the other records. Publishing comes last.
 */
#include "ui/mainview/MainViewEditState.h"
#include "ui/mainview/MainViewRows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

namespace velmora::ui
{
namespace
{
constexpr double noBound = 0.0; // marks a copied field: the pair of bounds is never read

/** One field of the settings record: written when before and after differ (a float also when either
    is not a number); copied, or in relative mode moved by the difference within lo..hi. */
template <typename T>
bool mergeField (T& target, T before, T after, bool relative, bool copy, double lo, double hi)
{
    bool changed = before != after;
    // A NaN on either side counts as a change; in relative mode it then makes the sum below
    // non-finite, and the target takes the new value.
    if constexpr (std::is_floating_point_v<T>)
        changed = changed || std::isnan (before) || std::isnan (after);
    if (! changed)
        return false;

    if (! relative || copy)
    {
        target = after;
        return true;
    }
    // Moves the target by the size of the edit, so differences between groups survive. With before
    // 60 and after 70, a target of 40 becomes 50, while one of 120 reaches 130 and is clamped to
    // 127 if hi is 127. Working in double keeps an int sum from overflowing.
    const auto sum = (double) target + (double) after - (double) before;
    // Clamping does not remove a NaN, and converting one to int is undefined, so such a sum never
    // reaches the cast.
    if (! std::isfinite (sum))
    {
        target = after;
        return true;
    }
    target = static_cast<T> (std::clamp (sum, lo, hi)); // ints truncate toward zero
    return true;
}

// before is the focused record and after is the panel's state; target may be any selected record.
// before must not alias target, since the fields are written one by one and the range repair at
// the end compares before with after again.
void applyChangedGroupSettingsFields (GroupSettingsPanelState& target, const GroupSettingsPanelState& before,
                                      const GroupSettingsPanelState& after, bool relative)
{
    const auto copy = [&] (auto member)
    { mergeField (target.*member, before.*member, after.*member, relative, true, noBound, noBound); };
    const auto bounded = [&] (auto member, double lo, double hi)
    { mergeField (target.*member, before.*member, after.*member, relative, false, lo, hi); };
    using S = GroupSettingsPanelState;

    // These are choices, switches and the voice count. They are copied even in a relative edit,
    // because the difference between two ids is not a meaningful step.
    copy (&S::triggerId);
    copy (&S::repeatId);
    copy (&S::polyphonyId);
    copy (&S::voiceCount);
    copy (&S::roundRobinId);
    copy (&S::exclusiveGroupId);
    copy (&S::ccCrossfadeCurve);
    copy (&S::ccFadeInEnabled);
    copy (&S::ccFadeOutEnabled);
    copy (&S::portamentoTypeId);
    copy (&S::portamentoVelocityModeId);
    copy (&S::portamentoReferenceManual);
    copy (&S::portamentoModeId);

    // The bounds from here on apply to relative edits; an absolute edit stores the panel's value
    // as it is. INT_MAX leaves the position practically open at the top and still keeps the sum
    // within int before the cast.
    bounded (&S::roundRobinPosition, 1.0, (double) INT_MAX);
    bounded (&S::centerKey, 0.0, 127.0);
    bounded (&S::keyLow, 0.0, 127.0);
    bounded (&S::keyHigh, 0.0, 127.0);
    // The lower bound is -1 here, one below that of the controller ranges, so a relative step can
    // still reach that value.
    bounded (&S::ccTrigger, -1.0, 127.0);
    bounded (&S::ccRangeLow, 0.0, 127.0);
    bounded (&S::ccRangeHigh, 0.0, 127.0);
    bounded (&S::ccFadeInLow, 0.0, 127.0);
    bounded (&S::ccFadeInHigh, 0.0, 127.0);
    bounded (&S::ccFadeOutLow, 0.0, 127.0);
    bounded (&S::ccFadeOutHigh, 0.0, 127.0);
    bounded (&S::ccCrossfadePercent, 0.0, 100.0);
    bounded (&S::velocityLow, 1.0, 127.0);
    bounded (&S::velocityHigh, 1.0, 127.0);
    bounded (&S::transpose, -24.0, 24.0);
    bounded (&S::portamentoReferenceMs, 0.1, 5000.0);
    bounded (&S::portamentoMs, 0.0, 500.0);
    bounded (&S::portamentoCurve, -100.0, 100.0);
    bounded (&S::portamentoVelocityTimePercent, -100.0, 100.0);
    bounded (&S::portamentoLimit, 0.0, 127.0);
    // Each send is compared on its own, so moving one leaves the others' levels as they are in
    // every target. The same index is used in all three records, so before and after need at least
    // as many sends as the target.
    for (size_t i = 0; i < target.sendLevels.size(); ++i)
        mergeField (target.sendLevels[i], before.sendLevels[i], after.sendLevels[i], relative, false, 0.0, 1.0);

    if (! relative)
        return;

    // A relative step can cross a range over: the edited end wins, the other follows it.
    const auto repair = [&] (int S::*low, int S::*high)
    {
        if (target.*low <= target.*high)
            return;
        // Example: low moves from 50 to 60, and a target with 58 to 64 becomes 68 to 64. Low was
        // edited, so high follows to 68. If both ends were edited, low wins as well.
        if (before.*low != after.*low)
            target.*high = target.*low;
        else
            target.*low = target.*high;
    };
    repair (&S::keyLow, &S::keyHigh);
    repair (&S::ccRangeLow, &S::ccRangeHigh);
    repair (&S::velocityLow, &S::velocityHigh);
}

// Ids other than 2 and 3 mean no round robin.
RoundRobinKind kindForRoundRobinId (int id) noexcept
{
    return id == 2 ? RoundRobinKind::sequential : id == 3 ? RoundRobinKind::random : RoundRobinKind::none;
}

/** Makes the owner's lanes one cycle of the kind; true when anything changed. Random first gathers the
    owner's loose regions into a lane of their own, ahead of the others. */
bool rewriteLanes (std::vector<RoundRobinLane>& lanes, std::vector<RegionRef>& looseRegions,
                   const juce::String& groupLabel, RoundRobinKind kind)
{
    bool changed = false;
    if (kind == RoundRobinKind::random && ! looseRegions.empty())
    {
        // The new lane is provisional: length already counts it (two lanes give 3), while kind,
        // position and random range are set again in the loop at the end. Both callers pass at
        // least one existing lane, so that loop's minimum of two is met.
        RoundRobinLane lane;
        lane.name = "RR1";
        lane.sourceLabel = groupLabel;
        lane.kind = RoundRobinKind::sequential;
        lane.position = 1;
        lane.length = (int) lanes.size() + 1;
        lane.randomLow = 0.0;
        lane.randomHigh = 1.0;
        lane.regions = std::move (looseRegions);
        // A moved-from vector has no guaranteed content; clearing it makes sure the regions are
        // not held by both the owner and the lane.
        looseRegions.clear();
        lanes.insert (lanes.begin(), std::move (lane));
        changed = true;
    }

    const auto n = (int) lanes.size();
    // A single lane has nothing to alternate with, so its fields stay as they are.
    if (n < 2)
        return changed;

    constexpr double tolerance = 0.000001;
    // Tells whether the lanes already form the wanted cycle, so that choosing the same kind again
    // causes no rebuild.
    const auto matches = [&]
    {
        for (int i = 0; i < n; ++i)
        {
            const auto& lane = lanes[(size_t) i];
            if (lane.kind != kind)
                return false;
            if (kind == RoundRobinKind::sequential)
            {
                // Positions and lengths below 1 are read as 1, so a first lane with position 0
                // passes as the first step.
                if (std::max (lane.position, 1) != i + 1 || std::max (lane.length, 1) != n)
                    return false;
            }
            else
            {
                // The last lane must end at exactly 1.0 rather than at a computed quotient,
                // matching how the ranges are written below.
                const auto high = i == n - 1 ? 1.0 : (double) (i + 1) / n;
                if (std::abs (lane.randomLow - (double) i / n) > tolerance || std::abs (lane.randomHigh - high) > tolerance)
                    return false;
            }
        }
        return true;
    };
    if (matches())
        return changed;

    // Lane order defines the cycle. Three random lanes get 0 to 1/3, 1/3 to 2/3 and 2/3 to 1, so
    // the ranges meet without gaps and each lane has an equal share. For a sequential cycle the
    // random range is left untouched.
    for (int i = 0; i < n; ++i)
    {
        auto& lane = lanes[(size_t) i];
        lane.kind = kind;
        lane.position = i + 1;
        lane.length = n;
        if (kind == RoundRobinKind::random)
        {
            lane.randomLow = (double) i / n;
            lane.randomHigh = i == n - 1 ? 1.0 : (double) (i + 1) / n;
        }
    }
    return true;
}
} // namespace

// Returns true when the structure changed and was accepted, false when there was nothing to
// change, and nullopt when the rebuild was refused and the old structure restored. The caller
// relies on the difference: just nullopt makes it undo the choice in the panel.
std::optional<bool> MainViewEditState::updateRoundRobinStructure (int roundRobinId)
{
    const auto kind = kindForRoundRobinId (roundRobinId);
    if (drumModeActive && kind == RoundRobinKind::none)
        return false; // switching a drum note's round robin off keeps its lanes

    // The edits below work directly on instrumentStructure, so a full copy is needed to go back if
    // the rebuild fails.
    const auto backup = instrumentStructure;
    bool changed = false;
    auto& structure = instrumentStructure;

    if (drumModeActive)
    {
        // With a single layer focused, the lanes stay as they are; the choice is still merged into
        // the note's settings by the caller.
        if (focusedDrumLayer < 0)
        {
            const auto notes = selectedDrumNotes.empty() ? std::vector<int> { focusedDrumNote } : selectedDrumNotes;
            for (const auto note : notes)
                for (auto& drumNote : structure.drumNotes)
                    if (drumNote.note == note && ! drumNote.lanes.empty())
                        changed = rewriteLanes (drumNote.lanes, drumNote.regions, {}, kind) || changed;
        }
    }
    else
    {
        const auto rows = groupsPanel.getRows();
        const auto focusedIndex = groupsPanel.getFocusedRowIndex();
        const bool laneFocused = focusedIndex >= 0 && focusedIndex < (int) rows.size() && rows[(size_t) focusedIndex].isLane;
        // A lane row is part of a cycle, not the owner of one, so the choice changes no lanes from
        // here.
        if (laneFocused)
            return false;

        auto ids = selectedGroupIds;
        if (ids.empty() && selectedGroupId >= 1)
            ids = { selectedGroupId };

        if (kind != RoundRobinKind::none)
        {
            // Linking the selected groups is tried first. If it reports false, each selected group
            // that has lanes is rewritten on its own.
            if (structure.linkToneGroups (ids, kind))
            {
                changed = true;
            }
            else
            {
                for (const auto id : ids)
                {
                    const auto rowName = main_view_rows::nameForId (rows, id);
                    const auto group = std::find_if (structure.toneGroups.begin(), structure.toneGroups.end(),
                                                     [&] (const ToneGroupStructure& g)
                                                     {
                                                         // A group with a source index is matched by that
                                                         // alone, so another group with the same name cannot
                                                         // be picked. Names are compared just for groups
                                                         // without an index.
                                                         if (g.sourceIndex >= 1)
                                                             return g.sourceIndex == id;
                                                         return g.name.equalsIgnoreCase (rowName)
                                                             || g.sourceLabel.equalsIgnoreCase (rowName);
                                                     });
                    if (group != structure.toneGroups.end() && ! group->lanes.empty())
                    {
                        const auto label = group->sourceLabel.isNotEmpty() ? group->sourceLabel : group->name;
                        // The call stands to the left of the || so that it runs for every group;
                        // the other way round, the first change would skip the rest.
                        changed = rewriteLanes (group->lanes, group->regions, label, kind) || changed;
                    }
                }
            }
        }
        else
        {
            // "Off" dissolves whole linked families: a family cannot lose only some of its members.
            std::set<juce::String> linkIds;
            // Collects the families first, then dissolves them in a second pass, because members
            // that are not selected have to be included. Groups without a link id are not touched
            // by "Off".
            for (const auto& group : structure.toneGroups)
                if (group.linkId.isNotEmpty() && std::find (ids.begin(), ids.end(), group.sourceIndex) != ids.end())
                    linkIds.insert (group.linkId);
            for (auto& group : structure.toneGroups)
            {
                if (group.linkId.isEmpty() || linkIds.count (group.linkId) == 0)
                    continue;
                // The lanes' regions go back to their group before the lanes are cleared,
                // otherwise they would be lost from the structure.
                for (auto& lane : group.lanes)
                    group.regions.insert (group.regions.end(), lane.regions.begin(), lane.regions.end());
                group.lanes.clear();
                group.linkId.clear();
                // Covers the group's own regions as well as those just returned, so none keeps a
                // position from the old cycle.
                for (const auto region : group.regions)
                    if (const auto row = structure.findRegionRow (region); row >= 0)
                        structure.regions[(size_t) row].roundRobinPosition = 0;
                changed = true;
            }
        }
    }

    if (! changed)
        return false;

    // The callback may return an adjusted structure, and that one is kept, not the version sent.
    // Without a callback the local edit stands as it is.
    if (onRoundRobinStructureChanged)
    {
        auto rebuilt = onRoundRobinStructureChanged (instrumentStructure);
        if (! rebuilt)
        {
            instrumentStructure = backup;
            return std::nullopt;
        }
        instrumentStructure = std::move (*rebuilt);
    }

    // Counted after the rebuild has been accepted, so a refused edit leaves the counter unchanged.
    ++structureEdits;
    if (drumModeActive)
    {
        updateDrumLayers();
    }
    else
    {
        // The panel gets the new structure before the selection is read back, since its rows, and
        // with them the focused and selected ids, can differ afterwards.
        groupsPanel.setToneStructure (instrumentStructure);
        readSelectionFromGroupsPanel();
    }
    updateRoundRobinControlsState();
    updateRegionEditRowsForSelection();
    return true;
}

void MainViewEditState::handleGroupSettingsStateChanged (bool relativeEdit)
{
    // Stops the handler from treating its own setState, or the loading of a record, as an edit.
    if (applyingGroupSettingsState)
        return;

    auto after = groupSettingsPanel.getState();
    auto drumDefault = defaultSettingsState;
    drumDefault.triggerId = 5; // a new drum note plays one shot

    // The comparison base is the focused record, or the default if none is stored yet. It is a
    // copy, so it stays fixed while that same record is updated below.
    GroupSettingsPanelState before = drumModeActive ? drumDefault : defaultSettingsState;
    if (drumModeActive)
    {
        if (const auto stored = drumNoteSettingsStates.find (focusedDrumNote); stored != drumNoteSettingsStates.end())
            before = stored->second;
    }
    else if (const auto stored = groupSettingsStates.find (selectedGroupId); stored != groupSettingsStates.end())
    {
        before = stored->second;
    }

    // Lanes are touched just when the choice itself changed; any other settings edit counts as
    // "nothing to do" here.
    const auto roundRobinUpdate = before.roundRobinId != after.roundRobinId
                                      ? updateRoundRobinStructure (after.roundRobinId)
                                      : std::optional<bool> (false);
    if (roundRobinUpdate == true)
        updateRoundRobinControlsState();
    if (! roundRobinUpdate.has_value())
    {
        // The instrument could not be rebuilt with the new lanes: the choice goes back, so the panel and
        // the structure agree and choosing it again is a change again.
        after.roundRobinId = before.roundRobinId;
        // Without the guard, writing the old choice back would enter this handler again. The other
        // edits in after are kept and still merged below.
        const juce::ScopedValueSetter<bool> guard (applyingGroupSettingsState, true);
        groupSettingsPanel.setState (after);
    }

    if (drumModeActive)
    {
        for (const auto note : selectedDrumNotes)
        {
            auto& target = drumNoteSettingsStates.try_emplace (note, drumDefault).first->second;
            // The three key fields are saved before the merge, which would otherwise carry the
            // focused note's key edit over to this note.
            const auto centre = target.centerKey;
            const auto low = target.keyLow;
            const auto high = target.keyHigh;
            applyChangedGroupSettingsFields (target, before, after, relativeEdit);
            if (note == focusedDrumNote)
                continue; // the focused note's own key edit stands
            // A note's keys are its own and never follow another note's.
            if (low > high)
            {
                // A stored range with low above high is empty, so the note falls back to its own
                // number: note 38 gets 38 for centre, low and high.
                const auto key = std::clamp (note, 0, 127);
                target.centerKey = target.keyLow = target.keyHigh = key;
            }
            else
            {
                target.centerKey = centre;
                target.keyLow = low;
                target.keyHigh = high;
            }
        }
    }
    else
    {
        // Groups have no exception for keys as drum notes do: an edited key range goes to all ids
        // in this list.
        for (const auto id : MainViewRuntimePublisher::makeSendIds (selectedGroupIds, selectedGroupId))
            applyChangedGroupSettingsFields (groupSettingsStates.try_emplace (id, defaultSettingsState).first->second,
                                             before, after, relativeEdit);
    }

    // Runs after all records are merged, and also when the round-robin change was refused, because
    // other fields may have changed.
    publishSelectedGroupRuntimeSettings();
}
} // namespace velmora::ui

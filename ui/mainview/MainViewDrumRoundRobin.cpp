/*
 * Works out what the round-robin controls of the group settings panel show for the current
 * selection, and writes a newly chosen position into the selected regions. The present functions
 * only read the structure and return a presentation; updateRoundRobinControlsState picks one by
 * mode and focus and passes it to the panel. The position handler collects changed region rows,
 * applies them to instrumentStructure, reports them through onRegionEditStatesChanged and then
 * refreshes the controls and the table from the updated structure. Stored positions below 2 count
 * as 1 when shown or shifted, yet the handler still looks at the raw value to tell whether a row
 * needs writing.
 */
#include "ui/mainview/MainViewEditState.h"

#include "ui/kit/NumericKnobGestureState.h"
#include "ui/mainview/MainViewDrumLayers.h"
#include "ui/mainview/MainViewRows.h"
#include "ui/models/RegionEditStructureUpdater.h"

#include <algorithm>
#include <unordered_set>

namespace velmora::ui
{
using namespace main_view_drum;

namespace
{
using Flags = GroupSettingsPanelPort::RoundRobinControlFlags;

/** What the round-robin section is to show: a kind and position (unless left as they are) and the flags. */
struct RoundRobinPresentation
{
    bool showState = true;
    RoundRobinKind kind = RoundRobinKind::none;
    int position = 1;
    Flags flags;
};

/** "Off": nothing to choose, position 1; whether the position takes edits is the case's own. */
RoundRobinPresentation off (bool drumLayerControls, bool positionEditable = false)
{
    RoundRobinPresentation p;
    p.flags.drumLayerControlsEnabled = drumLayerControls;
    p.flags.roundRobinPositionEditable = positionEditable;
    return p;
}

// A state with round robin available. The flags are filled by place, so their order here must
// follow the member order of Flags; the last one, the mixed mark, starts false and is set
// afterwards by presentDrumLayer.
RoundRobinPresentation shown (RoundRobinKind kind, int position, bool kindEditable, bool positionEditable,
                              bool drumLayerControls)
{
    RoundRobinPresentation p;
    p.kind = kind;
    p.position = position;
    p.flags = { drumLayerControls, true, kindEditable, positionEditable, false };
    return p;
}

// With no layer in focus the note's lanes decide the kind, and it may be changed. Lanes can hold
// different positions, so 1 stands in and takes no edits.
RoundRobinPresentation presentDrumNote (const InstrumentStructure& structure, int focusedNote)
{
    const auto* note = findDrumNote (structure, focusedNote);
    if (note == nullptr || note->lanes.empty())
        return off (false);
    const auto kind = kindOfLanes (note->lanes, ! note->regions.empty());
    if (kind == RoundRobinKind::none)
        return off (false);
    return shown (kind, 1, true, false, false);
}

// The focused layer supplies the kind and position shown; the kind is fixed here and only the
// position can be edited. A missing note, a layer index outside the note or a layer without
// regions gives the off state.
RoundRobinPresentation presentDrumLayer (const InstrumentStructure& structure, int focusedNote,
                                         const std::vector<int>& selectedNotes, const std::vector<int>& selectedLayers,
                                         int focusedLayer)
{
    const auto* note = findDrumNote (structure, focusedNote);
    if (note == nullptr || ! isValidLayer (*note, focusedLayer))
        return off (true);
    const auto& layer = note->layers[(size_t) focusedLayer];
    const auto position = layerPosition (structure, layer);
    if (! position)
        return off (true);

    // The position is marked mixed when a selected layer in a covered note differs from the
    // focused one: 2 beside 3 is mixed, while a stored 0 beside 1 is not, as both normalise to 1.
    // Layers without regions have no position and do not count.
    auto p = shown (layerKind (layer), *position, false, true, true);
    for (const auto number : notesOfSelection (selectedNotes, focusedNote))
    {
        const auto* selected = findDrumNote (structure, number);
        if (selected == nullptr)
            continue;
        for (const auto index : selectedLayers)
            if (isValidLayer (*selected, index))
                if (const auto other = layerPosition (structure, selected->layers[(size_t) index]); other && *other != *position)
                    p.flags.positionMixed = true;
    }
    return p;
}

// One lane and no regions outside it, or regions and no lanes. A group with neither, or with a
// lane as well as loose regions, does not qualify.
bool isUniformRoundRobinGroup (const ToneGroupStructure& group) noexcept
{
    return (group.lanes.size() == 1 && group.regions.empty()) || (group.lanes.empty() && ! group.regions.empty());
}

// A focused lane row speaks for itself; otherwise the focused row's group is looked up, and the
// number of selected groups decides what happens when that group has no round robin.
RoundRobinPresentation presentToneSelection (const InstrumentStructure& structure, const std::vector<GroupsPanelRow>& rows,
                                             int focusedIndex, const std::vector<int>& selectedGroupIds)
{
    const GroupsPanelRow* row = focusedIndex >= 0 && focusedIndex < (int) rows.size() ? &rows[(size_t) focusedIndex] : nullptr;
    if (row != nullptr && row->isLane)
    {
        if (row->laneKind == RoundRobinKind::none)
            return off (true);
        return shown (row->laneKind, normalisePosition (row->lanePosition), false, true, true);
    }

    const ToneGroupStructure* group = nullptr;
    if (row != nullptr)
    {
        const auto id = main_view_rows::editGroupOf (*row);
        group = findToneGroup (structure, id, row->name.trim());
    }

    // These values stay when no row is focused, the group is not found or it has no lanes. Loose
    // regions alone therefore show as off here, although layerKind calls a drum layer of that form
    // sequential.
    auto kind = RoundRobinKind::none;
    int position = 1;
    bool positionEditable = false;
    if (group != nullptr && ! group->lanes.empty())
    {
        kind = kindOfLanes (group->lanes, ! group->regions.empty());
        // Only a group made of exactly one lane has a single position to show and edit. With two
        // lanes, or loose regions beside the lane, the position stays 1 and locked.
        if (group->lanes.size() == 1 && group->regions.empty())
        {
            position = normalisePosition (group->lanes.front().position);
            positionEditable = true;
        }
    }

    if (selectedGroupIds.size() <= 1)
        return kind == RoundRobinKind::none ? off (true, positionEditable)
                                            : shown (kind, position, true, positionEditable, true);

    if (kind != RoundRobinKind::none)
        return shown (kind, position, true, positionEditable, true);
    const bool uniform = std::all_of (selectedGroupIds.begin(), selectedGroupIds.end(),
                                      [&structure] (int id)
                                      {
                                          // findToneGroup falls back to comparing names for an id
                                          // below 1, and the empty name given here could match a
                                          // nameless group, so the id is tested as well.
                                          const auto* g = findToneGroup (structure, id, {});
                                          return id >= 1 && g != nullptr && isUniformRoundRobinGroup (*g);
                                      });
    if (! uniform)
        return off (true, positionEditable);
    // A uniform selection without round robin may choose one: the choice stays as it is, enabled.
    auto p = shown (kind, position, true, positionEditable, true);
    // The panel keeps the kind and position it already shows, while the flags are still applied.
    p.showState = false;
    return p;
}
} // namespace

void MainViewEditState::updateRoundRobinControlsState()
{
    // A negative layer focus means the note itself is being edited, so its lanes are presented
    // instead of a layer.
    RoundRobinPresentation p;
    if (drumModeActive)
        p = focusedDrumLayer < 0 ? presentDrumNote (instrumentStructure, focusedDrumNote)
                                 : presentDrumLayer (instrumentStructure, focusedDrumNote, selectedDrumNotes,
                                                     selectedDrumLayers, focusedDrumLayer);
    else
        p = presentToneSelection (instrumentStructure, groupsPanel.getRows(), groupsPanel.getFocusedRowIndex(),
                                  selectedGroupIds);

    if (p.showState)
        groupSettingsPanel.setRoundRobinState (p.kind, p.position);

    // Each flag is written only when it changes: every write refreshes part of the panel.
    const auto current = groupSettingsPanel.getRoundRobinControlFlags();
    if (current.drumLayerControlsEnabled != p.flags.drumLayerControlsEnabled)
        groupSettingsPanel.setDrumLayerCcEnabled (p.flags.drumLayerControlsEnabled);
    if (current.roundRobinAvailable != p.flags.roundRobinAvailable)
        groupSettingsPanel.setRoundRobinAvailable (p.flags.roundRobinAvailable);
    if (current.roundRobinKindEditable != p.flags.roundRobinKindEditable)
        groupSettingsPanel.setRoundRobinKindEditable (p.flags.roundRobinKindEditable);
    if (current.roundRobinPositionEditable != p.flags.roundRobinPositionEditable)
        groupSettingsPanel.setRoundRobinPositionEditable (p.flags.roundRobinPositionEditable);
    // The flags are read again here, so the mixed mark is compared with its value after the
    // setters above have run.
    if (groupSettingsPanel.getRoundRobinControlFlags().positionMixed != p.flags.positionMixed)
        groupSettingsPanel.setRoundRobinPositionMixed (p.flags.positionMixed);
}

// Outside an active relative gesture the position is written as it is. In a relative one each row
// moves by the distance from the focused item's position to the target: with the focus at 2 and a
// target of 4, rows at 1 and 3 become 3 and 5. Results below 1 stop at 1, so spacing lost there
// does not return when the knob goes back up.
void MainViewEditState::handleSelectedDrumLayerRoundRobinPositionChanged (int position)
{
    const auto& gesture = numericKnobGestureState();
    const bool relative = gesture.active && gesture.relative;
    const auto target = normalisePosition (position);

    if (! drumModeActive)
    {
        auto rows = getRegionEditRowsForSelection();
        if (rows.empty())
            return;
        // The panel's rows and the focused group are taken before the edit, since the panel is
        // given a new structure further down.
        const auto panelRows = groupsPanel.getRows();
        const auto focused = getFocusedGroup (panelRows);
        const auto index = groupsPanel.getFocusedRowIndex();
        int reference = 1;
        if (index >= 0 && index < (int) panelRows.size() && panelRows[(size_t) index].isLane)
            reference = normalisePosition (panelRows[(size_t) index].lanePosition);

        // Every row is written, even one already at the target: the engine takes the rows as a whole.
        for (auto& row : rows)
            row.roundRobinPosition = relative ? clampPosition ((std::int64_t) normalisePosition (row.roundRobinPosition)
                                                               + target - reference)
                                              : target;

        RegionEditStructureUpdater::applyEdits (instrumentStructure, rows, false, focused.name);
        // selectionRegionMask compares this count, so raising it retires the cached rows even when
        // the regions keep their address and number.
        ++structureEdits;
        if (onRegionEditStatesChanged)
            onRegionEditStatesChanged (rows);

        // The panel must list the edited structure before the selection is read back from it, and
        // the controls come after both because they use the panel's rows and the selected groups.
        groupsPanel.setToneStructure (instrumentStructure);
        readSelectionFromGroupsPanel();
        selectionRowsCache.valid = false;
        updateRoundRobinControlsState();
        updateRegionEditRowsForSelection();
        return;
    }

    if (selectedDrumLayers.empty())
        return;

    // Read from the structure on every call, so successive steps of one gesture add only the
    // remaining distance. Without a valid focused layer the shift is measured from 1.
    int reference = 1;
    const auto* focusedNote = findDrumNote (instrumentStructure, focusedDrumNote);
    if (focusedNote != nullptr && isValidLayer (*focusedNote, focusedDrumLayer))
        reference = layerPosition (instrumentStructure, focusedNote->layers[(size_t) focusedDrumLayer]).value_or (1);

    // These pointers, like focusedNote, lead into instrumentStructure and are used only before
    // applyEdits changes it.
    const auto notes = findSelectedNotes (instrumentStructure, selectedDrumNotes, focusedDrumNote);

    std::vector<RegionEditState> edited;
    std::unordered_set<int> editedRows;
    const auto step = [&] (int row, int stepTarget, bool stepRelative)
    {
        // A region can be reached through several references or layers; the first change wins and
        // the row is listed once.
        if (editedRows.count (row))
            return;
        const auto& current = instrumentStructure.regions[(size_t) row];
        const auto c = normalisePosition (current.roundRobinPosition);
        int next = stepTarget;
        if (stepRelative)
            next = stepTarget == reference ? c : clampPosition ((std::int64_t) stepTarget + c - reference);
        // Compared with the raw stored value, so a stored 0 that resolves to 1 is still written,
        // whereas a row already at the target is left out.
        if (next == current.roundRobinPosition)
            return;
        auto copy = current;
        copy.roundRobinPosition = next;
        edited.push_back (std::move (copy));
        editedRows.insert (row);
    };

    for (const auto* note : notes)
        for (const auto index : selectedDrumLayers)
            if (isValidLayer (*note, index))
                forEachRowOf (instrumentStructure, note->layers[(size_t) index],
                              [&] (int row) { step (row, target, relative); });

    // Layers that answer to the same CC trigger and had no position join the cycle at its start.
    if (position >= 2)
        for (const auto* note : notes)
            for (const auto index : selectedDrumLayers)
            {
                if (! isValidLayer (*note, index))
                    continue;
                // The layer's reference region stands for its CC trigger; a layer whose reference
                // names no row is passed over.
                const auto first = referenceRow (instrumentStructure, note->layers[(size_t) index]);
                if (first < 0)
                    continue;
                const auto& trigger = instrumentStructure.regions[(size_t) first];
                // Unselected layers of the note are included. If one layer goes to 2 while another
                // with the same controller and range has a stored 0, the second becomes 1 and the
                // two form steps 1 and 2.
                for (const auto& other : note->layers)
                {
                    const auto otherFirst = referenceRow (instrumentStructure, other);
                    if (otherFirst < 0)
                        continue;
                    const auto& row = instrumentStructure.regions[(size_t) otherFirst];
                    // The position tested is the one before this edit, so a selected layer can
                    // match itself; its rows changed in the first pass keep their new value
                    // because step skips them.
                    if (row.ccController == trigger.ccController && row.ccLow == trigger.ccLow
                        && row.ccHigh == trigger.ccHigh && row.roundRobinPosition <= 0)
                        forEachRowOf (instrumentStructure, other, [&] (int r) { step (r, 1, false); });
                }
            }

    if (edited.empty())
        return;

    // Layer order and selection are remembered from the notes as they stand before the edit, while
    // the pointers still describe them.
    for (const auto* note : notes)
        drumLayerStateStore.rememberOrder (note->note, *note);
    if (focusedNote != nullptr)
        drumLayerStateStore.rememberSelection (*focusedNote, selectedDrumLayers, focusedDrumLayer);

    RegionEditStructureUpdater::applyEdits (instrumentStructure, edited, true, {});
    ++structureEdits;
    if (onRegionEditStatesChanged)
        onRegionEditStatesChanged (edited);

    // The refresh follows the edit because the controls take the layer's position from the
    // structure.
    updateDrumLayers();
    updateRoundRobinControlsState();
    applySelectedDrumLayerCcStateToPanel();
    updateRegionEditRowsForSelection();
}
} // namespace velmora::ui

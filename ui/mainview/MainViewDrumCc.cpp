/*
 * Shows the CC trigger of the focused drum layer in the settings panel, and writes panel edits to
 * the regions of the selected layers in all selected notes. Both directions measure from one
 * reference row, taken from the focused layer: it fills the panel, decides which fields count as
 * mixed and anchors relative knob moves. An edit first computes all changed rows, then hands them
 * to the layer store, the structure and the listener, and last refreshes the layers, the panel and
 * the region table.
 */
#include "ui/mainview/MainViewEditState.h"

#include "ui/kit/NumericKnobGestureState.h"
#include "ui/mainview/MainViewDrumLayers.h"
#include "ui/models/RegionEditStructureUpdater.h"

#include <cmath>
#include <unordered_set>

namespace velmora::ui
{
using namespace main_view_drum;

namespace
{
// Percentages that differ by no more than this count as equal, so float rounding neither marks a
// field as mixed nor passes for an edit.
constexpr double crossfadeTolerance = 0.0001;

bool crossfadeAmountsDiffer (float a, float b) noexcept
{
    return std::abs ((double) a - (double) b) > crossfadeTolerance;
}

/** The CC trigger block of a row as the settings panel holds it. */
void copyCcBlock (const RegionEditState& row, GroupSettingsPanelState& state)
{
    state.ccTrigger = row.ccController;
    state.ccRangeLow = row.ccLow;
    state.ccRangeHigh = row.ccHigh;
    state.ccCrossfadePercent = row.ccCrossfade.percent;
    state.ccCrossfadeCurve = (int) row.ccCrossfade.curve;
    state.ccFadeInEnabled = row.ccCrossfade.hasFadeIn;
    state.ccFadeInLow = row.ccCrossfade.fadeInLow;
    state.ccFadeInHigh = row.ccCrossfade.fadeInHigh;
    state.ccFadeOutEnabled = row.ccCrossfade.hasFadeOut;
    state.ccFadeOutLow = row.ccCrossfade.fadeOutLow;
    state.ccFadeOutHigh = row.ccCrossfade.fadeOutHigh;
}

/** The row after a CC edit; relative edits move each row by the panel's distance from the reference. */
RegionEditState editedCcRow (const RegionEditState& row, const RegionEditState& reference,
                             const GroupSettingsPanelState& panel, GroupSettingsPanelDrumCcChange change, bool relative)
{
    // With the reference at 40 and the panel at 50, a row at 60 goes to 70 in a relative edit,
    // which keeps its distance. In an absolute edit it goes to 50.
    const auto value = [relative] (double panelValue, double rowValue, double referenceValue)
    { return relative ? panelValue + rowValue - referenceValue : panelValue; };
    // Rows that hit a limit lose their distance: panel 120, row 110 and reference 100 give 130,
    // which becomes 127.
    const auto whole = [] (double v, int low, int high) { return (int) std::clamp (std::round (v), (double) low, (double) high); };

    // The edits read from row and write to next, so no field is computed from one already changed.
    // Fields not flagged in change stay the row's own.
    auto next = row;
    if (change.ccTriggerChanged)
        next.ccController = whole (value (panel.ccTrigger, row.ccController, reference.ccController), -1, 127);
    if (change.ccLowChanged)
        next.ccLow = whole (value (panel.ccRangeLow, row.ccLow, reference.ccLow), 0, 127);
    if (change.ccHighChanged)
        next.ccHigh = whole (value (panel.ccRangeHigh, row.ccHigh, reference.ccHigh), 0, 127);
    if (change.crossfadeCurveChanged)
        next.ccCrossfade.curve = (CcCrossfadeCurve) panel.ccCrossfadeCurve;
    if (change.crossfadePercentChanged)
    {
        next.ccCrossfade.percent = (float) std::clamp (value (panel.ccCrossfadePercent, row.ccCrossfade.percent,
                                                              reference.ccCrossfade.percent),
                                                       0.0, 100.0);
        // An automatic crossfade width replaces explicit fade ranges.
        next.ccCrossfade.hasFadeIn = false;
        next.ccCrossfade.hasFadeOut = false;
    }

    // The bound being edited pushes the other along: with a range of 20 to 60, a low of 80 gives
    // 80 to 80, and a high of 10 gives 10 to 10. When both were edited, 80 and 30 are swapped to
    // 30 and 80.
    if (next.ccLow > next.ccHigh)
    {
        if (change.ccLowChanged && ! change.ccHighChanged)
            next.ccHigh = next.ccLow;
        else if (change.ccHighChanged && ! change.ccLowChanged)
            next.ccLow = next.ccHigh;
        else
            std::swap (next.ccLow, next.ccHigh);
    }
    return next;
}

bool sameCcTrigger (const RegionEditState& a, const RegionEditState& b) noexcept
{
    return a.ccController == b.ccController && a.ccLow == b.ccLow && a.ccHigh == b.ccHigh
           && a.ccCrossfade.curve == b.ccCrossfade.curve && ! crossfadeAmountsDiffer (a.ccCrossfade.percent, b.ccCrossfade.percent);
}
} // namespace

void MainViewEditState::applySelectedDrumLayerCcStateToPanel()
{
    if (! drumModeActive || focusedDrumLayer < 0)
        return;
    const auto* note = findDrumNote (instrumentStructure, focusedDrumNote);
    if (note == nullptr || ! isValidLayer (*note, focusedDrumLayer))
        return;
    // A layer without a valid region has nothing to show, so the panel keeps its values.
    const auto referenceIndex = referenceRow (instrumentStructure, note->layers[(size_t) focusedDrumLayer]);
    if (referenceIndex < 0)
        return;
    const auto& reference = instrumentStructure.regions[(size_t) referenceIndex];

    // The layer's CC range is not the note's key range: the keys stay as the note has them.
    auto state = groupSettingsPanel.getState();
    copyCcBlock (reference, state);
    {
        // Marks the change as coming from here, not from the user. The braces end the guard, which
        // restores the flag, before the mixed fields are worked out.
        const juce::ScopedValueSetter<bool> guard (applyingGroupSettingsState, true);
        groupSettingsPanel.setState (state);
    }

    // Uses the change record as a set of marks: a field is true when at least one selected layer
    // differs from the reference. If the reference starts at 0 and another layer at 64, the low
    // bound is mixed. Each layer is judged by its reference row only, so differences within a
    // layer do not show.
    GroupSettingsPanelDrumCcChange mixed;
    for (const auto* selected : findSelectedNotes (instrumentStructure, selectedDrumNotes, focusedDrumNote))
        forEachSelectedLayer (*selected, selectedDrumLayers, [&] (const DrumLayerStructure& layer)
        {
            const auto rowIndex = referenceRow (instrumentStructure, layer);
            if (rowIndex < 0)
                return;
            const auto& row = instrumentStructure.regions[(size_t) rowIndex];
            mixed.ccTriggerChanged |= row.ccController != reference.ccController;
            mixed.ccLowChanged |= row.ccLow != reference.ccLow;
            mixed.ccHighChanged |= row.ccHigh != reference.ccHigh;
            mixed.crossfadeCurveChanged |= row.ccCrossfade.curve != reference.ccCrossfade.curve;
            mixed.crossfadePercentChanged |= crossfadeAmountsDiffer (row.ccCrossfade.percent, reference.ccCrossfade.percent);
        });
    if (groupSettingsPanel.isDrumModeActive())
        groupSettingsPanel.setDrumLayerCcMixed (mixed);
}

void MainViewEditState::applySelectedDrumLayerCcSettings (const GroupSettingsPanelState& state,
                                                          GroupSettingsPanelDrumCcChange change)
{
    if (! drumModeActive || selectedDrumLayers.empty() || instrumentStructure.drumNotes.empty())
        return;
    const auto* focusedNote = findDrumNote (instrumentStructure, focusedDrumNote);
    // The edit needs a valid focused layer even when others are selected, since relative moves
    // have no anchor without its row.
    if (focusedNote == nullptr || ! isValidLayer (*focusedNote, focusedDrumLayer))
        return;
    const auto referenceIndex = referenceRow (instrumentStructure, focusedNote->layers[(size_t) focusedDrumLayer]);
    if (referenceIndex < 0)
        return;
    const auto reference = instrumentStructure.regions[(size_t) referenceIndex];

    const auto& gesture = numericKnobGestureState();
    // Only an active relative knob gesture shifts the rows; at other times each row takes the
    // panel's value itself.
    const bool relative = gesture.active && gesture.relative;

    const auto notes = findSelectedNotes (instrumentStructure, selectedDrumNotes, focusedDrumNote);

    std::vector<RegionEditState> edited;
    std::unordered_set<int> editedRows;
    // Only collects. The structure stays unchanged until all rows are computed, so each is
    // measured from the state before the edit.
    const auto editRow = [&] (int row)
    {
        if (editedRows.count (row))
            return; // a region two selected layers share moves once
        const auto& current = instrumentStructure.regions[(size_t) row];
        auto next = editedCcRow (current, reference, state, change, relative);
        if (sameCcTrigger (next, current))
            return;
        editedRows.insert (row);
        edited.push_back (std::move (next));
    };
    for (const auto* note : notes)
        forEachSelectedLayer (*note, selectedDrumLayers,
                              [&] (const DrumLayerStructure& layer) { forEachRowOf (instrumentStructure, layer, editRow); });
    // With no changed row the listener is not called and structureEdits does not move.
    if (edited.empty())
        return;

    // The note pointers lead into instrumentStructure, so the store takes the layer order and
    // selection from them before applyEdits may change what they point to.
    for (const auto* note : notes)
        drumLayerStateStore.rememberOrder (note->note, *note);
    drumLayerStateStore.rememberCcStates (edited);
    drumLayerStateStore.rememberSelection (*focusedNote, selectedDrumLayers, focusedDrumLayer);

    // Written before the callback, so a listener that reads the structure finds the new values
    // there. Rows whose index is out of range are passed over.
    for (const auto& row : edited)
        if (row.regionIndex >= 0 && row.regionIndex < (int) instrumentStructure.regions.size())
            instrumentStructure.regions[(size_t) row.regionIndex] = row;
    if (onRegionEditStatesChanged)
        onRegionEditStatesChanged (edited);
    RegionEditStructureUpdater::applyEdits (instrumentStructure, edited, true, {});
    ++structureEdits;

    // Checks the layer indexes again first, because the panel and table updates below rely on
    // them.
    updateDrumLayers();
    updateRoundRobinControlsState();
    // Puts the rounded and clamped values back in the panel, so that the next relative step starts
    // with panel and reference row in agreement.
    applySelectedDrumLayerCcStateToPanel();
    updateRegionEditRowsForSelection();
}
} // namespace velmora::ui

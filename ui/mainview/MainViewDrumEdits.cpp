#include "ui/mainview/MainView.h"

#include "ui/mainview/MainViewDrumLayers.h"

#include <algorithm>
#include <cmath>
#include <map>

// The drum keyboard's audition keys, the layer strip's focus and drags and the four send controls. The
// note selection goes to the edit state (MainViewSetup.cpp).

namespace velmora::ui
{
namespace
{
/** The layer order the engine is asked for: each group number once, at the place of the first layer
    (in the new order) that lists it, sorted by group number. */
void collectLayerOrders (const DrumNoteStructure& note, std::map<int, DrumLayerGroupOrder>& orders)
{
    for (size_t p = 0; p < note.layers.size(); ++p)
    {
        const auto& layer = note.layers[p];
        auto groups = layer.sourceIndices;
        if (groups.empty())
            groups.push_back (layer.sourceIndex);
        for (const auto group : groups)
            if (group > 0)
                orders.try_emplace (group, DrumLayerGroupOrder { group, note.note, (int) p });
    }
}

/** Whether two layers of the note list the same document group. */
bool sharesGroups (const DrumNoteStructure& note)
{
    std::map<int, int> uses;
    for (const auto& layer : note.layers)
        for (const auto group : layer.sourceIndices)
            if (group > 0 && ++uses[group] > 1)
                return true;
    return false;
}

/** Moves the layers (ascending indices) as one block to the insert index of the list without them;
    false, with the note unchanged, when they do not fit. Nameless layers are named by their place
    before the move. */
bool moveLayers (DrumNoteStructure& note, const std::vector<int>& indices, int insertIndex)
{
    const auto n = (int) note.layers.size(), k = (int) indices.size();
    const auto fits = std::all_of (indices.begin(), indices.end(), [n] (int i) { return i >= 0 && i < n; });
    auto highestFirst = indices;
    std::sort (highestFirst.begin(), highestFirst.end(), std::greater<>());
    const auto repeated = std::adjacent_find (highestFirst.begin(), highestFirst.end()) != highestFirst.end();
    if (! fits || repeated || insertIndex < 0 || insertIndex > n - k)
        return false;

    for (int i = 0; i < n; ++i)
        if (note.layers[(size_t) i].name.isEmpty())
            note.layers[(size_t) i].name = "Layer " + juce::String (i + 1);

    std::vector<DrumLayerStructure> block;
    for (const auto i : indices)
        block.push_back (note.layers[(size_t) i]);
    for (const auto i : highestFirst)
        note.layers.erase (note.layers.begin() + i);
    note.layers.insert (note.layers.begin() + insertIndex, block.begin(), block.end());
    return true;
}
} // namespace

void MainView::handleDrumNotePressed (int note, float velocity)
{
    if (! onAuditionNoteOn)
        return;
    const auto scaled = std::isfinite (velocity) ? std::round ((double) velocity * 127.0) : 0.0;
    onAuditionNoteOn (note, (int) std::clamp (scaled, 1.0, 127.0));
}

void MainView::handleDrumNoteReleased (int note)
{
    if (onAuditionNoteOff)
        onAuditionNoteOff (note);
}

void MainView::handleDrumLayerFocusChanged (int layerIndex)
{
    auto& state = editState;
    state.focusedDrumLayer = layerIndex;
    state.selectedDrumLayers = ports.groups().getSelectedDrumLayers();
    state.updateRoundRobinControlsState();
    state.applySelectedDrumLayerCcStateToPanel();
    state.updateRegionEditRowsForSelection();
}

void MainView::handleDrumLayersMoved (const std::vector<int>& layers, int insertIndex)
{
    auto& state = editState;
    if (! state.drumModeActive || layers.empty())
        return;

    const auto structureBackup = state.instrumentStructure;
    const auto layersBackup = state.selectedDrumLayers;
    const auto focusBackup = state.focusedDrumLayer;

    const auto notes = main_view_drum::notesOfSelection (state.selectedDrumNotes, state.focusedDrumNote);
    bool moved = false;
    for (const auto number : notes)
        for (auto& note : state.instrumentStructure.drumNotes)
            if (note.note == number)
            {
                if (moveLayers (note, layers, insertIndex))
                {
                    state.drumLayerStateStore.rememberOrder (note.note, note);
                    moved = true;
                }
                break;
            }
    if (! moved)
        return;
    ++state.structureEdits;

    state.focusedDrumLayer = insertIndex;
    state.selectedDrumLayers.clear();
    for (int i = 0; i < (int) layers.size(); ++i)
        state.selectedDrumLayers.push_back (insertIndex + i);
    if (const auto* focused = main_view_drum::findDrumNote (state.instrumentStructure, state.focusedDrumNote))
        state.drumLayerStateStore.rememberSelection (*focused, state.selectedDrumLayers, state.focusedDrumLayer);

    bool shared = false;
    std::map<int, DrumLayerGroupOrder> orders;
    for (const auto number : notes)
        if (const auto* note = main_view_drum::findDrumNote (state.instrumentStructure, number))
        {
            shared = shared || sharesGroups (*note);
            collectLayerOrders (*note, orders);
        }

    std::optional<std::optional<InstrumentStructure>> answer;
    if (shared)
    {
        if (onRoundRobinStructureChanged)
            answer = onRoundRobinStructureChanged (state.instrumentStructure);
    }
    else if (! orders.empty() && onDrumLayerOrderChanged)
    {
        std::vector<DrumLayerGroupOrder> list;
        for (const auto& entry : orders)
            list.push_back (entry.second);
        answer = onDrumLayerOrderChanged (list);
    }

    if (answer)
    {
        if (*answer)
        {
            state.drumLayerStateStore.clear();
            state.setImportedInstrumentStructure (**answer);
        }
        else
        {
            // Refused: the old order comes back; the CC states remembered for the rebuild stay.
            state.instrumentStructure = structureBackup;
            state.selectedDrumLayers = layersBackup;
            state.focusedDrumLayer = focusBackup;
            state.drumLayerStateStore.clearOrdersAndSelection();
        }
    }

    // The strip's names and the table's rows, whatever the engine made of the move.
    state.updateDrumLayers();
    state.updateRoundRobinControlsState();
    state.applySelectedDrumLayerCcStateToPanel();
    state.updateRegionEditRowsForSelection();
}

void MainView::handleDrumSendLevelChanged (int sendIndex, float level)
{
    auto& state = editState;
    if (sendIndex < 0 || sendIndex > 3 || ! state.drumModeActive)
        return;
    const auto value = std::isfinite (level) ? std::clamp (level, 0.0f, 1.0f) : 0.0f;

    for (const auto note : main_view_drum::notesOfSelection (state.selectedDrumNotes, state.focusedDrumNote))
    {
        auto settings = state.makeDefaultDrumNoteSettingsState (note);
        if (const auto stored = state.drumNoteSettingsStates.find (note); stored != state.drumNoteSettingsStates.end())
            settings = stored->second;
        settings.sendLevels[(size_t) sendIndex] = value;
        state.drumNoteSettingsStates[note] = settings;
    }

    auto shown = ports.groupSettings().getState();
    shown.sendLevels[(size_t) sendIndex] = value;
    {
        const juce::ScopedValueSetter<bool> guard (state.applyingGroupSettingsState, true);
        const juce::ScopedValueSetter<bool> held (ports.reportsHeld, true);
        ports.groupSettings().setState (shown);
    }
    ports.groups().setDrumSendLevels (shown.sendLevels);
    state.publishSelectedGroupRuntimeSettings();
}
} // namespace velmora::ui

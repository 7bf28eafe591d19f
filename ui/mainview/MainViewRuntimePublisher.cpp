/*
 * Turns the stored panel records of the current selection into runtime settings and hands them to
 * a callback, either per drum note or per target of each tone group. Both branches pick a settings
 * record, an editor record and two override flags by key, pass them through buildSettings and call
 * out with the result. The drum branch also strips the modulation routes that drum notes do not
 * use. No selection state survives a call, so the current and default records in the context must
 * be valid until it returns.
 */
#include "ui/mainview/MainViewRuntimePublisher.h"

#include "ui/models/RuntimeSettingsBuilder.h"
#include "ui/models/ToneRuntimeTargetResolver.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
// Returns a reference into the map or to the fallback itself, so the result must not outlive
// either of them. A null map behaves like an empty one.
template <typename Map>
const typename Map::mapped_type& entryOr (const Map* map, int key, const typename Map::mapped_type& fallback)
{
    if (map != nullptr)
        if (const auto found = map->find (key); found != map->end())
            return found->second;
    return fallback;
}

// The bool has to be returned by value: entryOr may hand back a reference to the parameter
// fallback, which ends with this call.
bool flagOr (const OverrideFlagMap* map, int key, bool fallback)
{
    return entryOr (map, key, fallback);
}

bool usesLfoOrKeytrack (int source) noexcept
{
    switch (source)
    {
        case 2: case 3: case 4: case 7: case 8: // LFOs
        case 9: case 10: case 11:               // keytracks
            return true;
        default:
            return false;
    }
}

// Empties a slot if its source is an LFO or keytrack, or if its destination is one of the two
// given. Slots are reset in place and not closed up, so the remaining routes keep their index.
void clearRoutes (ModulationMatrixEditorState& matrix, int ownLfoDepth, int ownLfoRate)
{
    for (int i = 0; i < ModulationMatrixEditorState::numRoutes; ++i)
    {
        const auto index = (size_t) i;
        const auto destination = matrix.destinations[index];
        if (usesLfoOrKeytrack (matrix.sources[index]) || destination == ownLfoDepth || destination == ownLfoRate)
        {
            matrix.sources[index] = ModulationMatrixEditorState::noSource;
            matrix.destinations[index] = ModulationMatrixEditorState::noDestination;
            matrix.depths[index] = 0.5f;
        }
    }
}

void publishDrumNotes (const MainViewRuntimePublisher::SelectedContext& c)
{
    // Both the pointer and the function behind it are tested, since calling an empty std::function
    // throws.
    if (c.onNoteRuntimeSettingsChanged == nullptr || ! *c.onNoteRuntimeSettingsChanged)
        return;

    for (const auto note : c.selectedDrumNotes)
    {
        // Declared outside the branch that fills it because settings may point at it until
        // buildSettings has run.
        GroupSettingsPanelState fromPanel;
        const GroupSettingsPanelState* settings = nullptr;
        if (c.drumNoteSettingsStates != nullptr)
            if (const auto found = c.drumNoteSettingsStates->find (note); found != c.drumNoteSettingsStates->end())
                settings = &found->second;
        if (settings == nullptr)
        {
            fromPanel = *c.currentSettingsState;
            const auto& defaults = *c.defaultSettingsState;
            // A default range with low above high gives the note a range of its own: note 38 gets
            // centre, low and high 38, and note 130 is clamped to 127. Otherwise the default keys
            // replace those copied from the panel.
            if (defaults.keyLow > defaults.keyHigh)
                fromPanel.centerKey = fromPanel.keyLow = fromPanel.keyHigh = std::clamp (note, 0, 127);
            else
            {
                fromPanel.centerKey = defaults.centerKey;
                fromPanel.keyLow = defaults.keyLow;
                fromPanel.keyHigh = defaults.keyHigh;
            }
            settings = &fromPanel;
        }

        // A note without an editor record takes the panel's current one, not the default. The
        // clean-up works on a copy, so the stored record keeps its routes.
        const auto editor = MainViewRuntimePublisher::sanitiseDrumEditorState (
            entryOr (c.drumNoteEditorStates, note, *c.currentEditorState));
        const auto built = MainViewRuntimePublisher::buildSettings (
            *settings, editor, flagOr (c.drumNoteAmpEnvelopeOverrides, note, c.defaultAmpEnvelopeOverride),
            flagOr (c.drumNoteFilterEnvelopeOverrides, note, c.defaultFilterEnvelopeOverride),
            c.loadedNoteRuntimeSettings, std::clamp (note, 0, 127));
        (*c.onNoteRuntimeSettingsChanged) (note, built);
    }
}

void publishToneGroups (const MainViewRuntimePublisher::SelectedContext& c)
{
    if (c.onGroupRuntimeSettingsChanged == nullptr || ! *c.onGroupRuntimeSettingsChanged)
        return;

    static const std::vector<int> none;
    const auto ids = MainViewRuntimePublisher::makeSendIds (c.selectedGroupIds != nullptr ? *c.selectedGroupIds : none,
                                                            c.selectedGroupId);
    for (const auto id : ids)
    {
        auto name = c.groupNameForId != nullptr && *c.groupNameForId ? (*c.groupNameForId) (id) : juce::String();
        if (name.isEmpty() && id == c.selectedGroupId)
            name = c.selectedGroupName;
        // Only the focused group has a second source for its name. Any other group whose name
        // comes back empty is not sent.
        if (name.isEmpty())
            continue;

        const auto focused = id == c.selectedGroupId;
        const auto& settings = focused ? *c.currentSettingsState
                                       : entryOr (c.groupSettingsStates, id, *c.defaultSettingsState);
        const auto& editor = focused ? *c.currentEditorState : entryOr (c.editorStates, id, *c.defaultEditorState);
        const auto built = MainViewRuntimePublisher::buildSettings (
            settings, editor, flagOr (c.groupAmpEnvelopeOverrides, id, c.defaultAmpEnvelopeOverride),
            flagOr (c.groupFilterEnvelopeOverrides, id, c.defaultFilterEnvelopeOverride), c.loadedGroupRuntimeSettings,
            id);

        static const InstrumentStructure emptyStructure;
        const auto targets = ToneRuntimeTargetResolver::getRuntimeTargets (
            c.instrumentStructure != nullptr ? *c.instrumentStructure : emptyStructure, id, name);
        // One built record serves all targets of the group; only the target name differs between
        // the calls.
        for (const auto& target : targets)
            (*c.onGroupRuntimeSettingsChanged) (target, built);
    }
}
} // namespace

void MainViewRuntimePublisher::publishSelected (const SelectedContext& context)
{
    // A blocked publish is dropped, not queued, so the caller has to publish again after
    // unblocking.
    if (context.publishingBlocked)
        return;
    if (context.drumModeActive)
        publishDrumNotes (context);
    else
        publishToneGroups (context);
}

std::vector<int> MainViewRuntimePublisher::makeSendIds (const std::vector<int>& selectedIds, int focusedId)
{
    std::vector<int> ids;
    ids.reserve (selectedIds.size() + 1);
    std::copy_if (selectedIds.begin(), selectedIds.end(), std::back_inserter (ids), [] (int id) { return id >= 1; });
    if (focusedId >= 1)
        ids.push_back (focusedId);
    // std::unique removes adjacent duplicates only, so the sort must come first. Selected {5, 0,
    // 2, 5} with focus 2 gives {5, 2, 5, 2}, then {2, 2, 5, 5}, then {2, 5}.
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
    return ids;
}

GroupRuntimeSettings MainViewRuntimePublisher::buildSettings (const GroupSettingsPanelState& settings,
                                                              const EditorPanelState& editor, bool ampOverride,
                                                              bool filterOverride, const RuntimeSettingsMap* loaded,
                                                              int key)
{
    const auto built = RuntimeSettingsBuilder::makeGroupRuntimeSettings (settings, editor, ampOverride, filterOverride);
    if (loaded != nullptr)
        if (const auto found = loaded->find (key); found != loaded->end())
            return RuntimeSettingsBuilder::keepUntouchedFields (built, found->second);
    return built;
}

EditorPanelState MainViewRuntimePublisher::sanitiseDrumEditorState (EditorPanelState editor)
{
    clearRoutes (editor.ampMatrix, 9, 10);
    for (auto& matrix : editor.filterMatrices)
        clearRoutes (matrix, 12, 13);
    clearRoutes (editor.pitchMatrix, 2, 3);
    return editor;
}
} // namespace velmora::ui

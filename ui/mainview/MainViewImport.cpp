/*
 * Brings a new, imported or saved instrument into the edit state and the panels. Per-group records
 * are kept in maps keyed by tone group id, per-note records in maps keyed by note number, and what
 * is missing is filled from the default states. setImportedInstrumentStructure is the core step:
 * setSavedInstrumentStructure and takeStructureFromEngine wrap it with their own handling of the
 * selection. While publishingBlocked is true the panels are refilled without announcing it;
 * resetForNewInstrument, takeStructureFromEngine and applyDefaultPresetToImportedSampleMap publish
 * once their state is in place. A structure with tone groups has to arrive before
 * setImportedGroupNames if its groups are to be used instead of the plain names.
 */
#include "ui/mainview/MainViewEditState.h"

#include "sfz/opcodes/SfzGroupIdentity.h"
#include "ui/models/DrumNoteUiStateModel.h"
#include "ui/models/RuntimeSettingsBuilder.h"
#include "ui/models/RuntimeSettingsUiMapper.h"

#include <algorithm>
#include <unordered_map>

namespace velmora::ui
{
namespace
{
using GlobalControl = MainViewControlsPort::GlobalControl;

/** Gives a tone group whichever of its five records it lacks, from the defaults. */
void ensureToneGroupImportState (int id, SettingsStateMap& settings, EditorStateMap& editors,
                                 std::unordered_map<int, fx::FxState>& fxStates, OverrideFlagMap& ampFlags,
                                 OverrideFlagMap& filterFlags, const GroupSettingsPanelState& defaultSettings,
                                 const EditorPanelState& defaultEditor, const fx::FxState& defaultFx, bool defaultAmp,
                                 bool defaultFilter)
{
    // Ids count from 1; 0 means that no group is selected, and must not get records of its own.
    if (id < 1)
        return;
    // try_emplace leaves an existing record untouched, so this can run after every import step: a
    // group that already holds settings but no editor state keeps the settings and gains only the
    // rest.
    settings.try_emplace (id, defaultSettings);
    editors.try_emplace (id, defaultEditor);
    fxStates.try_emplace (id, defaultFx);
    ampFlags.try_emplace (id, defaultAmp);
    filterFlags.try_emplace (id, defaultFilter);
}
} // namespace

// Run this after the structure and the selection are both up to date, because it takes its ids
// from the two of them. Callers then read the selected group's records with at(), which throws for
// a missing key.
void MainViewEditState::ensureToneGroupImportStates()
{
    const auto ensure = [this] (int id)
    {
        ensureToneGroupImportState (id, groupSettingsStates, editorStates, groupFxStates, groupAmpEnvelopeOverrides,
                                    groupFilterEnvelopeOverrides, defaultSettingsState, defaultEditorState,
                                    defaultFxState, defaultAmpEnvelopeOverride, defaultFilterEnvelopeOverride);
    };
    for (const auto& group : instrumentStructure.toneGroups)
        ensure (group.sourceIndex);
    // The selected row need not belong to the structure: when the rows were made from names alone,
    // toneGroups is empty and this is the one group that gets records.
    ensure (selectedGroupId);
}

// Works in two phases: everything is cleared and rebuilt with publishing blocked, then the
// finished state is sent in one go. With publish false, or when the caller had already blocked
// publishing, the second phase runs but stays blocked.
void MainViewEditState::resetForNewInstrument (InstrumentMode mode, const juce::String& name, bool publish)
{
    // Nothing leaves until the fresh state is complete: the panels still show the old instrument.
    const bool wasBlocked = publishingBlocked;
    {
        const juce::ScopedValueSetter<bool> silence (publishingBlocked, true);

        groupSettingsStates.clear();
        editorStates.clear();
        groupFxStates.clear();
        groupAmpEnvelopeOverrides.clear();
        groupFilterEnvelopeOverrides.clear();
        drumNoteSettingsStates.clear();
        drumNoteEditorStates.clear();
        drumNoteFxStates.clear();
        drumNoteAmpEnvelopeOverrides.clear();
        drumNoteFilterEnvelopeOverrides.clear();
        loadedGroupRuntimeSettings.clear();
        loadedNoteRuntimeSettings.clear();
        drumLayerStateStore.clear();
        selectedGroupIds.clear();

        // Only the mode is carried into the empty structure. With no tone groups in it, the next
        // import finds no old groups to remap records from.
        instrumentStructure = InstrumentStructure {};
        instrumentStructure.mode = toPlaybackMode (mode);
        toneGroupRuntimeNames.clear();
        controls.showMicrotuningScale (instrumentStructure.microtuning);

        // Has to come before the panels and records are seeded further down, since those steps
        // copy the default states and override flags.
        loadSavedDefaultsForMode (mode, false, false);

        projectName = name.trim();
        controls.setProjectName (projectName);

        // The panels still show the old instrument: the switch stores none of it, and already looks at
        // the fresh selection.
        instrumentMode = mode;
        selectedGroupId = 0;
        focusedDrumNote = 60;
        selectedDrumNotes = { 60 };
        focusedDrumLayer = -1;
        selectedDrumLayers.clear();
        switchDrumPresentation (mode == InstrumentMode::drums, false);
        updateFxModeLabels();

        groupsPanel.setGroupsFromNames ({ "Group 1" });
        readSelectionFromGroupsPanel();

        midiNoteSelectionPending = false;
        midiSelectedNotes.clear();
        groupsPanel.setSelectedDrumNotes (selectedDrumNotes, focusedDrumNote);

        applyPanelState (defaultSettingsState, defaultEditorState, false);

        // The selection was just read back from the panel, so this is the row of "Group 1". Plain
        // assignment is enough because the maps were emptied above.
        if (selectedGroupId >= 1)
        {
            groupSettingsStates[selectedGroupId] = defaultSettingsState;
            editorStates[selectedGroupId] = defaultEditorState;
            groupFxStates[selectedGroupId] = defaultFxState;
            groupAmpEnvelopeOverrides[selectedGroupId] = defaultAmpEnvelopeOverride;
            groupFilterEnvelopeOverrides[selectedGroupId] = defaultFilterEnvelopeOverride;
        }
        // Only the focused note, 60 after a reset, is seeded here; other notes get their records
        // when a structure that lists them is imported. The settings come from the per-note
        // default rather than from defaultSettingsState.
        if (drumModeActive)
        {
            drumNoteSettingsStates[focusedDrumNote] = makeDefaultDrumNoteSettingsState (focusedDrumNote);
            drumNoteFxStates[focusedDrumNote] = defaultFxState;
            drumNoteEditorStates[focusedDrumNote] = defaultEditorState;
            drumNoteAmpEnvelopeOverrides[focusedDrumNote] = defaultAmpEnvelopeOverride;
            drumNoteFilterEnvelopeOverrides[focusedDrumNote] = defaultFilterEnvelopeOverride;
        }
        updateDrumNoteAvailability();
        updateDrumLayers();
        updateSelectedGroupName();
        updateRegionEditRowsForSelection();
    }

    // The inner scope has put publishingBlocked back to the caller's value, so it is set again for
    // the calls below. An unblocked caller passing publish = true gives false || false, and the
    // state goes out; either other case blocks it. The caller's value returns when the method
    // ends.
    const juce::ScopedValueSetter<bool> restore (publishingBlocked, wasBlocked || ! publish);
    publishFxState();
    publishSelectedGroupPlaybackState();
    publishSelectedGroupRuntimeSettings();
    updateRoundRobinControlsState();
}

// Forces tone mode and starts the tone groups' settings, editor, effect and envelope records
// afresh from the defaults. Settings for single groups therefore have to be imported after this
// call, or they are lost.
void MainViewEditState::setImportedGroupNames (const juce::StringArray& names)
{
    const juce::ScopedValueSetter<bool> silence (publishingBlocked, true);
    instrumentMode = InstrumentMode::tone;
    setDrumModeActive (false);
    updateFxModeLabels();

    groupSettingsStates.clear();
    editorStates.clear();
    groupFxStates.clear();
    drumNoteFxStates.clear();
    groupAmpEnvelopeOverrides.clear();
    groupFilterEnvelopeOverrides.clear();
    selectedGroupIds.clear();
    selectedGroupId = 0;

    // Groups of an already imported structure win, and the names are then ignored; they build the
    // rows only when the structure has no tone groups.
    if (! instrumentStructure.toneGroups.empty())
        groupsPanel.setToneStructure (instrumentStructure);
    else
        groupsPanel.setGroupsFromNames (names);
    readSelectionFromGroupsPanel();

    ensureToneGroupImportStates();

    {
        // The flag is raised just around setState, marking the change as a load and not an edit by
        // the user. The editor panel has its own flag for the same purpose.
        const juce::ScopedValueSetter<bool> guard (applyingGroupSettingsState, true);
        groupSettingsPanel.setState (defaultSettingsState);
    }
    {
        const juce::ScopedValueSetter<bool> guard (applyingEditorState, true);
        editorPanel.setState (defaultEditorState);
    }
    updateSelectedGroupName();
    updateRoundRobinControlsState();
    updateRegionEditRowsForSelection();
}

// Finds the group in two ways: by the index its name yields, then by comparing the name with the
// rows shown, ignoring case. If several rows match, the first one takes the settings.
void MainViewEditState::setImportedGroupRuntimeSettings (const juce::String& groupName, const GroupRuntimeSettings& settings)
{
    const juce::ScopedValueSetter<bool> silence (publishingBlocked, true);
    const auto trimmed = groupName.trim();
    auto id = sfz_group_identity::getGroupIndex (trimmed);
    if (id == 0 && trimmed.isNotEmpty())
    {
        const auto rows = groupsPanel.getRows();
        const auto found = std::find_if (rows.begin(), rows.end(),
                                         [&trimmed] (const GroupsPanelRow& row) { return row.name.equalsIgnoreCase (trimmed); });
        if (found != rows.end())
            id = found->id;
    }
    // A blank name, or one that matches neither way, ends here and its settings are dropped
    // without a report.
    if (id < 1)
        return;

    // The base is always the defaults, not the group's earlier record, so importing the same group
    // twice leaves no trace of the first settings in the second result. The last two arguments say
    // that this is no drum note.
    const auto ui = RuntimeSettingsUiMapper::makeUiState (settings, defaultSettingsState, defaultEditorState, false, -1);
    groupSettingsStates[id] = ui.settings;
    editorStates[id] = ui.editor;
    groupAmpEnvelopeOverrides[id] = ui.ampEnvelopeOverride;
    groupFilterEnvelopeOverrides[id] = ui.filterEnvelopeOverride;
    // The runtime settings are kept as they came, next to the panel states derived from them.
    loadedGroupRuntimeSettings[id] = settings;

    // Other groups only have their records stored. For the selected one the panels must follow at
    // once, since they would otherwise still show the old values; the instrument-wide controls are
    // likewise taken from this group's settings alone.
    if (id == selectedGroupId)
    {
        applyPanelState (ui.settings, ui.editor, true);
        updateRoundRobinControlsState();
        setImportedGlobalRuntimeSettings (settings);
    }
}

// The drum counterpart of the group import, except that the note's stored settings, if there are
// some, serve as the base for the new ones.
void MainViewEditState::setImportedNoteRuntimeSettings (int note, const GroupRuntimeSettings& settings)
{
    // Out-of-range notes are moved to the nearest end and not rejected: 130 is stored as 127, and
    // -3 as 0.
    note = std::clamp (note, 0, 127);
    const juce::ScopedValueSetter<bool> silence (publishingBlocked, true);

    auto base = defaultSettingsState;
    // A note with no record starts from the default settings; the trigger is changed to 5 only if
    // no drum defaults were saved, so a saved choice is respected.
    if (const auto stored = drumNoteSettingsStates.find (note); stored != drumNoteSettingsStates.end())
        base = stored->second;
    else if (! savedDrumDefaultsPresent)
        base.triggerId = 5;

    const auto ui = RuntimeSettingsUiMapper::makeUiState (settings, base, defaultEditorState, true, note);
    drumNoteSettingsStates[note] = ui.settings;
    drumNoteEditorStates[note] = ui.editor;
    drumNoteAmpEnvelopeOverrides[note] = ui.ampEnvelopeOverride;
    drumNoteFilterEnvelopeOverrides[note] = ui.filterEnvelopeOverride;
    loadedNoteRuntimeSettings[note] = settings;

    if (drumModeActive && note == focusedDrumNote)
    {
        applyPanelState (ui.settings, ui.editor, true);
        updateRoundRobinControlsState();
    }
}

// Takes over the structure as it was saved while keeping the user's selection. Group ids may
// differ in the saved structure, so the selection is remembered by name before the import and
// looked up again after it.
void MainViewEditState::setSavedInstrumentStructure (const InstrumentStructure& structure)
{
    const juce::ScopedValueSetter<bool> silence (publishingBlocked, true);
    juce::String focusedName;
    std::vector<juce::String> selectedNames;
    if (! drumModeActive)
    {
        focusedName = getFocusedGroup (groupsPanel.getRows()).name;
        for (const auto id : selectedGroupIds)
            for (const auto& group : instrumentStructure.toneGroups)
                if (group.sourceIndex == id)
                    selectedNames.push_back (group.name);
    }

    // Emptied before the import, which would otherwise apply the layer orders and selection held
    // here to the saved structure.
    drumLayerStateStore.clear();
    setImportedInstrumentStructure (structure);

    // If the focused name no longer exists, the selection that the import itself read from the
    // panel stays.
    if (structure.mode == InstrumentPlaybackMode::tone && focusedName.isNotEmpty()
        && groupsPanel.selectGroupByName (focusedName))
    {
        readSelectionFromGroupsPanel();
        // Finding the focused group by its name selects it alone: the others of the selection are found
        // by theirs (the k-th of a name for the k-th), so a save leaves the selection as it was.
        if (selectedNames.size() > 1)
        {
            std::vector<int> ids;
            for (const auto& group : instrumentStructure.toneGroups)
                if (const auto named = std::find (selectedNames.begin(), selectedNames.end(), group.name);
                    named != selectedNames.end())
                {
                    ids.push_back (group.sourceIndex);
                    selectedNames.erase (named);
                }
            // selectedGroupId was read again after the focused group was found by name, so the
            // focus passed here is already an id of the new structure.
            groupsPanel.selectGroupsByIds (ids, selectedGroupId);
            readSelectionFromGroupsPanel();
        }
    }

    // The saved document carries the transposes in its regions: the groups' own start again from 0.
    for (auto& entry : groupSettingsStates)
        entry.second.transpose = 0;
    for (auto& entry : drumNoteSettingsStates)
        entry.second.transpose = 0;
    // The panel's present state is read and only its transpose changed, so the other values on
    // show are kept. Clearing the records alone would leave the old transpose visible.
    auto shown = groupSettingsPanel.getState();
    shown.transpose = 0;
    const juce::ScopedValueSetter<bool> guard (applyingGroupSettingsState, true);
    groupSettingsPanel.setState (shown);
}

// Does not block publishing itself: the import is silent through its own blocker, and the
// selection and group settings that follow go out unless the caller has blocked them.
void MainViewEditState::takeStructureFromEngine (const InstrumentStructure& structure)
{
    // With no group selected, the import skips storing the panels' contents under the old id, so
    // the stored records count and not what the panels happen to show.
    selectedGroupId = 0;
    selectedGroupIds.clear();
    setImportedInstrumentStructure (structure);

    // Read what the groups panel now focuses and selects, then hand it over as a fresh selection: with
    // nothing counted as focused, the focused group's stored records are shown and sent.
    const auto focused = getFocusedGroup (groupsPanel.getRows());
    readSelectionFromGroupsPanel();
    // A copy is needed because the member is cleared just below, before the selection is handed
    // over.
    const auto selected = selectedGroupIds;
    selectedGroupId = 0;
    selectedGroupIds.clear();
    handleSelectionChanged (focused.id, focused.enabled, selected);
    publishAllGroupRuntimeSettings();
}

// Loads the saved defaults for the current mode, then sends the output trim and the global
// settings, followed by every tone group or every drum note of the structure, and the effects
// last. A callback that is not set is skipped.
void MainViewEditState::applyDefaultPresetToImportedSampleMap()
{
    loadSavedDefaultsForMode (instrumentMode, false, true);
    if (! publishingBlocked && onOutputTrimChanged)
        onOutputTrimChanged (outputVolumeDbForValue (controls.getGlobalControlValue (GlobalControl::outputVolume)),
                             outputPanForValue (controls.getGlobalControlValue (GlobalControl::outputPan)));
    if (! publishingBlocked && onGlobalRuntimeSettingsChanged)
        onGlobalRuntimeSettingsChanged (makePitchBendRecord());

    if (! drumModeActive)
    {
        publishAllGroupRuntimeSettings();
        publishFxState();
        return;
    }

    if (onNoteRuntimeSettingsChanged && ! publishingBlocked)
    {
        // Stands in for notes without an editor record. Nothing is stored in this loop: missing
        // records are replaced for sending only.
        const auto fallbackEditor = DrumNoteUiStateModel::makeFirstNoteEditorState (defaultEditorState);
        // Looks up with find because operator[] would insert a false flag for a missing note, and
        // the default would then no longer apply to it.
        const auto flag = [] (const OverrideFlagMap& map, int key, bool fallback)
        {
            const auto found = map.find (key);
            return found != map.end() ? found->second : fallback;
        };
        for (const auto& drumNote : instrumentStructure.drumNotes)
        {
            const auto n = std::clamp (drumNote.note, 0, 127);
            const auto storedSettings = drumNoteSettingsStates.find (n);
            const auto settings = storedSettings != drumNoteSettingsStates.end() ? storedSettings->second
                                                                                 : makeDefaultDrumNoteSettingsState (n);
            const auto storedEditor = drumNoteEditorStates.find (n);
            const auto& editor = storedEditor != drumNoteEditorStates.end() ? storedEditor->second : fallbackEditor;
            onNoteRuntimeSettingsChanged (
                n, RuntimeSettingsBuilder::makeGroupRuntimeSettings (
                       settings, MainViewRuntimePublisher::sanitiseDrumEditorState (editor),
                       flag (drumNoteAmpEnvelopeOverrides, n, defaultAmpEnvelopeOverride),
                       flag (drumNoteFilterEnvelopeOverrides, n, defaultFilterEnvelopeOverride)));
        }
    }
    publishFxState();
}
} // namespace velmora::ui

namespace velmora::ui
{
namespace
{
/** Every old tone group's id as the new structure numbers the same group, or 0 when it has no
    namesake there: the k-th group named N takes the k-th old group named N (names exact). */
std::unordered_map<int, int> makeToneGroupRemap (const InstrumentStructure& oldStructure,
                                                 const InstrumentStructure& newStructure)
{
    std::unordered_map<juce::String, std::vector<int>> oldIdsByName;
    for (const auto& group : oldStructure.toneGroups)
        oldIdsByName[group.name].push_back (group.sourceIndex);

    std::unordered_map<int, int> newIdOfOld;
    std::unordered_map<juce::String, size_t> seen;
    for (const auto& group : newStructure.toneGroups)
    {
        // k counts from 0 within one name. With old groups A=1, A=2, B=3 and new groups B=1, A=2,
        // the result is 3 to 1 and 1 to 2. There is no second new A, so old id 2 is simply absent
        // from the map.
        const auto k = seen[group.name]++;
        if (const auto old = oldIdsByName.find (group.name); old != oldIdsByName.end() && k < old->second.size())
            newIdOfOld.emplace (old->second[k], group.sourceIndex);
    }
    return newIdOfOld;
}

/** Moves the entries of old groups to their new ids; an old group without a namesake loses its entry,
    and entries under ids of no old group stay. Only the moving entries are taken out (moved, not copied). */
template <typename Map>
void remapToneStates (Map& map, const InstrumentStructure& oldStructure, const std::unordered_map<int, int>& newIdOfOld)
{
    // All old entries are taken out before one is put back, because new ids can equal old ones.
    // Moving 1 to 2 directly would overwrite entry 2, and the turn of old group 2 would then erase
    // the value just moved.
    std::vector<std::pair<int, typename Map::mapped_type>> moving;
    moving.reserve (oldStructure.toneGroups.size());
    for (const auto& group : oldStructure.toneGroups)
    {
        const auto entry = map.find (group.sourceIndex);
        if (entry == map.end())
            continue;
        if (const auto target = newIdOfOld.find (group.sourceIndex); target != newIdOfOld.end())
            moving.emplace_back (target->second, std::move (entry->second));
        map.erase (entry);
    }
    // A target id that belonged to no old group may still hold an entry; the moved value replaces
    // it.
    for (auto& [id, value] : moving)
        map.insert_or_assign (id, std::move (value));
}

// True when each old group still has its id and its exact name. Added groups do not matter: A=1,
// B=2 against A=1, B=2, C=3 is unchanged, while renaming B makes it false.
bool toneGroupsUnchanged (const InstrumentStructure& oldStructure, const InstrumentStructure& newStructure)
{
    // A multimap, so that several groups sharing an id are all compared. It points at the names
    // inside newStructure, which outlives it.
    std::unordered_multimap<int, const juce::String*> newNamesById;
    for (const auto& group : newStructure.toneGroups)
        newNamesById.emplace (group.sourceIndex, &group.name);
    return std::all_of (oldStructure.toneGroups.begin(), oldStructure.toneGroups.end(),
                        [&newNamesById] (const ToneGroupStructure& old)
                        {
                            const auto [first, last] = newNamesById.equal_range (old.sourceIndex);
                            return std::any_of (first, last, [&old] (const auto& entry) { return *entry.second == old.name; });
                        });
}
} // namespace

// Replaces the structure and brings records, selection and panels in line with it. The order
// matters: the remap needs the old structure, so it comes before the assignment, and the panels
// are filled after the missing records have been added.
void MainViewEditState::setImportedInstrumentStructure (const InstrumentStructure& structure)
{
    const juce::ScopedValueSetter<bool> silence (publishingBlocked, true);

    // Every mode other than tone is handled as drums.
    const bool drums = structure.mode != InstrumentPlaybackMode::tone;
    const auto mode = drums ? InstrumentMode::drums : InstrumentMode::tone;
    if (instrumentMode != mode)
    {
        instrumentMode = mode;
        setDrumModeActive (drums);
        updateFxModeLabels();
    }

    bool remapped = false;
    if (! drums && ! instrumentStructure.toneGroups.empty() && ! toneGroupsUnchanged (instrumentStructure, structure))
    {
        // What the panels show is stored under the old id first, so that it moves along with the
        // group's other records.
        if (selectedGroupId >= 1)
            storePanelStatesUnder (selectedGroupId);
        const auto newIdOfOld = makeToneGroupRemap (instrumentStructure, structure);
        remapToneStates (groupSettingsStates, instrumentStructure, newIdOfOld);
        remapToneStates (editorStates, instrumentStructure, newIdOfOld);
        remapToneStates (groupFxStates, instrumentStructure, newIdOfOld);
        remapToneStates (groupAmpEnvelopeOverrides, instrumentStructure, newIdOfOld);
        remapToneStates (groupFilterEnvelopeOverrides, instrumentStructure, newIdOfOld);
        remapToneStates (loadedGroupRuntimeSettings, instrumentStructure, newIdOfOld);
        remapped = true;
    }

    instrumentStructure = structure;
    toneGroupRuntimeNames.clear();
    for (const auto& group : instrumentStructure.toneGroups)
    {
        // A group without runtime names gets one made from its id, for example "__velmora_group_3"
        // for id 3. With an id below 1 and no names it gets no entry at all.
        auto names = group.runtimeGroupNames;
        if (names.isEmpty() && group.sourceIndex >= 1)
            names.add ("__velmora_group_" + juce::String (group.sourceIndex));
        if (! names.isEmpty())
            toneGroupRuntimeNames[group.sourceIndex] = names;
    }

    drumLayerStateStore.restoreOrders (instrumentStructure);
    drumLayerStateStore.restoreCcStates (instrumentStructure.regions);
    // This iterator is used again near the end of the method, so drumNotes must not be replaced or
    // resized in between.
    const auto focusedNote = std::find_if (instrumentStructure.drumNotes.begin(), instrumentStructure.drumNotes.end(),
                                           [this] (const DrumNoteStructure& n) { return n.note == focusedDrumNote; });
    if (focusedNote != instrumentStructure.drumNotes.end() && ! focusedNote->layers.empty()
        && ! drumLayerStateStore.selectedIdentities.empty())
        drumLayerStateStore.restoreSelection (*focusedNote, selectedDrumLayers, focusedDrumLayer);
    // The remembered orders and selection serve this one import; left in place, they would be
    // applied again to the next structure.
    drumLayerStateStore.clearOrdersAndSelection();

    // The Scales view edits the scale the structure holds: a cell edit then changes that scale alone.
    controls.showMicrotuningScale (instrumentStructure.microtuning);

    if (! drums && ! drumModeActive)
    {
        groupsPanel.setToneStructure (instrumentStructure);
        readSelectionFromGroupsPanel();
        // The rows may name the focused group anew (an import's groups replace the reset's "Group 1").
        updateSelectedGroupName();
        ensureToneGroupImportStates();
        // After a remap the selected id may stand for another group, so the panels are refilled
        // from its records. The at() calls depend on the ensure step just above, since a group
        // without a namesake arrives here with nothing stored.
        if (remapped && selectedGroupId >= 1)
        {
            applyPanelState (groupSettingsStates.at (selectedGroupId), editorStates.at (selectedGroupId), true);
            applyGroupFxStateToEditor (groupFxStates.at (selectedGroupId));
        }
    }

    for (const auto& drumNote : instrumentStructure.drumNotes)
    {
        const auto note = drumNote.note;
        if (! drumNoteSettingsStates.count (note))
            drumNoteSettingsStates[note] = makeDefaultDrumNoteSettingsState (note);
        drumNoteFxStates.try_emplace (note, defaultFxState);
        // The envelope flags are set together with the editor record and not tested separately.
        // Without saved drum defaults, a new note starts with its amp envelope override on.
        if (! drumNoteEditorStates.count (note))
        {
            drumNoteEditorStates[note] = savedDrumDefaultsPresent
                                             ? defaultEditorState
                                             : DrumNoteUiStateModel::makeFirstNoteEditorState (defaultEditorState);
            drumNoteAmpEnvelopeOverrides[note] = savedDrumDefaultsPresent ? defaultAmpEnvelopeOverride : true;
            drumNoteFilterEnvelopeOverrides[note] = defaultFilterEnvelopeOverride;
        }
    }

    // The cached rows were built from the structure that has just been replaced.
    selectionRowsCache.valid = false;
    updateDrumNoteAvailability();
    // Moves the focus when the new structure lacks the focused note: with focus on 60 and notes 36
    // and 38, note 36 is selected.
    if (drums && ! instrumentStructure.drumNotes.empty() && focusedNote == instrumentStructure.drumNotes.end())
    {
        const auto first = instrumentStructure.drumNotes.front().note;
        handleDrumNotesSelected (first, { std::clamp (first, 0, 127) });
    }

    updateDrumLayers();
    updateRoundRobinControlsState();
    // A focused layer of -1 means none, and then there is no layer state to show.
    if (drumModeActive && focusedDrumLayer >= 0)
        applySelectedDrumLayerCcStateToPanel();
    updateRegionEditRowsForSelection();
}
} // namespace velmora::ui

/*
 * Turns saved or built-in defaults into the state the view works from, and turns what the view
 * shows back into saved defaults. Loading sets the output controls, bend range and FX, then
 * converts the group settings into default records and writes them to the focused group or note.
 * Those records also fill in for drum notes that have no state yet. Saving first stores what the
 * panels show, builds a record from it, and adopts that record as the new defaults only once the
 * store has accepted it. Global controls hold values from 0 to 1, and the conversions here give
 * them their units.
 */
#include "ui/mainview/MainViewEditState.h"

#include "settings/defaults/DefaultsStore.h"
#include "ui/kit/UiMath.h"
#include "ui/models/DrumNoteUiStateModel.h"
#include "ui/models/RuntimeSettingsBuilder.h"
#include "ui/models/RuntimeSettingsUiMapper.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
using GlobalControl = MainViewControlsPort::GlobalControl;
constexpr int oneShotTriggerId = 5;

// Replaces only the four group rack slots; the other slots of the target state stay as they were.
void copyGroupRack (fx::FxState& to, const fx::FxState& from)
{
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto index = (size_t) fx::FxState::slotIndex (fx::RackType::group, slot);
        to.slots[index] = from.slots[index];
    }
}
} // namespace

double MainViewEditState::outputVolumeDbForValue (float value) noexcept
{
    // Spans -96 dB at 0 to +6 dB at 1, so 0.5 gives -45 dB. setOutputTrimSettings holds the
    // inverse, and the two must change together.
    return (double) std::clamp (value, 0.0f, 1.0f) * 102.0 - 96.0;
}

double MainViewEditState::outputPanForValue (float value) noexcept
{
    // Spans -100 at 0 to 100 at 1, with the center at 0.5.
    return (double) std::clamp (value, 0.0f, 1.0f) * 200.0 - 100.0;
}

int MainViewEditState::bendSemitonesForValue (float value) noexcept
{
    // Whole semitones only: a value of 0.2 is 2.4 and gives 2.
    return std::clamp (roundHalfAway ((double) value * 12.0), 0, 12);
}

void MainViewEditState::setOutputTrimSettings (double volumeDb, double pan)
{
    // A control is set (and repainted) only when the trim moves it; nothing is reported back.
    const auto toValue = [] (double v) { return std::isfinite (v) ? (float) std::clamp (v, 0.0, 1.0) : 0.5f; };
    const auto show = [this] (GlobalControl control, float value)
    {
        if (! approxEqual (value, controls.getGlobalControlValue (control)))
            controls.setGlobalControlValue (control, value);
    };
    // Undoes outputVolumeDbForValue and outputPanForValue: 0 dB becomes 96 / 102, about 0.94, and
    // pan 0 becomes 0.5. Levels past the ends stop at 0 or 1, and a value that is not finite shows
    // as 0.5.
    show (GlobalControl::outputVolume, toValue ((volumeDb + 96.0) / 102.0));
    show (GlobalControl::outputPan, toValue ((pan + 100.0) / 200.0));
    controls.updateGlobalControlDisplays();
}

void MainViewEditState::setBendControl (GlobalControl control, double semitones)
{
    // A range that is not finite counts as 0, so neither the control nor the kept range can hold
    // one.
    const auto range = std::isfinite (semitones) ? std::clamp (semitones, 0.0, 12.0) : 0.0;
    const auto value = std::clamp ((float) (range / 12.0), 0.0f, 1.0f);
    if (! approxEqual (value, controls.getGlobalControlValue (control)))
        controls.setGlobalControlValue (control, value);
    // Keeps the exact range beside the control, because reading the control back gives whole
    // semitones only. Slot 1 is bend down, slot 0 bend up.
    openedBendRange[control == GlobalControl::bendDown ? 1 : 0] = range;
}

GroupRuntimeSettings MainViewEditState::makePitchBendRecord() const
{
    // The exact range counts as long as it rounds to what the control shows. An opened 2.5 shows
    // as 3 and is returned as 2.5; once the control shows 5, the result is 5.
    const auto rangeOf = [this] (GlobalControl control)
    {
        const auto& opened = openedBendRange[control == GlobalControl::bendDown ? 1 : 0];
        const auto shown = bendSemitonesForValue (controls.getGlobalControlValue (control));
        // Should anything have set the control past the opened range, what it shows wins.
        return opened.has_value() && roundHalfAway (*opened) == shown ? *opened : (double) shown;
    };
    GroupRuntimeSettings global;
    global.bendUp = rangeOf (GlobalControl::bendUp);
    global.bendDown = rangeOf (GlobalControl::bendDown);
    return global;
}

void MainViewEditState::forgetOpenedBendRange (GlobalControl control)
{
    // From here on makePitchBendRecord returns the whole number shown, even where the forgotten
    // range would round to the same one.
    openedBendRange[control == GlobalControl::bendDown ? 1 : 0].reset();
}

void MainViewEditState::setImportedGlobalRuntimeSettings (const GroupRuntimeSettings& settings)
{
    // Takes only the bend ranges from the record. Volume and pan go through setOutputTrimSettings,
    // which a caller can leave out.
    setBendControl (GlobalControl::bendUp, settings.bendUp);
    setBendControl (GlobalControl::bendDown, settings.bendDown);
    controls.updatePitchBendControlDisplays();
}

GroupSettingsPanelState MainViewEditState::makeDefaultDrumNoteSettingsState (int note) const
{
    auto state = defaultSettingsState;
    // Until defaults have been taken, a new note gets the one-shot trigger; takeDefaultsFrom sets
    // the flag, and from then on the default trigger is used as it is.
    if (! savedDrumDefaultsPresent)
        state.triggerId = oneShotTriggerId;
    // Sends are the one setting that can have a default per note; a note without one keeps the
    // common default sends.
    if (const auto sends = defaultDrumNoteSends.find (std::clamp (note, 0, 127)); sends != defaultDrumNoteSends.end())
        state.sendLevels = sends->second;
    return state;
}

void MainViewEditState::ensureDrumNoteDefaultState (int note)
{
    // The clamp means that a note out of range gets its state under 0 or 127, so a caller that
    // reads the maps with its own number must check the range first. Entries that exist are left
    // alone, which makes repeated calls harmless. The FX map is not filled here.
    note = std::clamp (note, 0, 127);
    if (! drumNoteSettingsStates.count (note))
        drumNoteSettingsStates.emplace (note, makeDefaultDrumNoteSettingsState (note));
    if (! drumNoteEditorStates.count (note))
        drumNoteEditorStates.emplace (note, savedDrumDefaultsPresent
                                                ? defaultEditorState
                                                : DrumNoteUiStateModel::makeFirstNoteEditorState (defaultEditorState));
    drumNoteAmpEnvelopeOverrides.try_emplace (note, savedDrumDefaultsPresent ? defaultAmpEnvelopeOverride : true);
    drumNoteFilterEnvelopeOverrides.try_emplace (note, defaultFilterEnvelopeOverride);
}

void MainViewEditState::takeDefaultsFrom (const hardcoded_defaults::ModeDefaults& defaults, bool drums)
{
    // Cleared in both modes, so sends per note from an earlier drum load do not live on after a
    // tone load.
    defaultDrumNoteSends.clear();
    if (drums)
        for (const auto& [note, sends] : defaults.drumNoteSends)
            defaultDrumNoteSends[note] = sends;

    auto group = defaults.group;
    // Tone defaults carry no sends; saveCurrentSettingsAsDefaults keeps the same rule when
    // writing.
    if (! drums)
        group.sends.fill (0.0f);
    // Starts from empty panel states rather than the shown ones, so nothing currently on screen
    // gets into the defaults.
    const auto ui = RuntimeSettingsUiMapper::makeUiState (group, GroupSettingsPanelState {}, EditorPanelState {}, drums, -1);
    defaultSettingsState = ui.settings;
    defaultEditorState = ui.editor;
    defaultAmpEnvelopeOverride = ui.ampEnvelopeOverride;
    defaultFilterEnvelopeOverride = ui.filterEnvelopeOverride;
    savedDrumDefaultsPresent = true;
}

// Replaces the stored state of the focused note or group, whatever it held. On the tone side with
// no group selected, an id below 1, nothing is written.
void MainViewEditState::storeDefaultsUnderFocusedTarget (bool drumNote)
{
    if (drumNote)
    {
        const auto note = std::clamp (focusedDrumNote, 0, 127);
        drumNoteSettingsStates[note] = makeDefaultDrumNoteSettingsState (note);
        drumNoteEditorStates[note] = defaultEditorState;
        drumNoteAmpEnvelopeOverrides[note] = defaultAmpEnvelopeOverride;
        drumNoteFilterEnvelopeOverrides[note] = defaultFilterEnvelopeOverride;
    }
    else if (selectedGroupId >= 1)
    {
        groupSettingsStates[selectedGroupId] = defaultSettingsState;
        editorStates[selectedGroupId] = defaultEditorState;
        groupAmpEnvelopeOverrides[selectedGroupId] = defaultAmpEnvelopeOverride;
        groupFilterEnvelopeOverrides[selectedGroupId] = defaultFilterEnvelopeOverride;
    }
}

bool MainViewEditState::loadSavedDefaultsForMode (InstrumentMode mode, bool publish, bool applyOutputTrim)
{
    const bool drums = mode == InstrumentMode::drums;
    const auto playbackMode = toPlaybackMode (mode);
    // With nothing saved for the mode the built-in defaults are used, so loading goes on either
    // way.
    const auto defaults = defaults_store::loadForMode (playbackMode).value_or (defaults_store::makeHardcodedDefaults (playbackMode));

    if (applyOutputTrim)
        setOutputTrimSettings (defaults.global.volumeDb, defaults.global.pan);
    setImportedGlobalRuntimeSettings (defaults.global);
    applyFxState (defaults.fx, publish);
    takeDefaultsFrom (defaults, drums);

    storeDefaultsUnderFocusedTarget (drums);
    // Notes with default sends of their own get fresh settings too, not just the focused one.
    // Other notes keep their stored settings.
    if (drums)
        for (const auto& entry : defaultDrumNoteSends)
            drumNoteSettingsStates[entry.first] = makeDefaultDrumNoteSettingsState (entry.first);

    if (publish)
        applyPanelState (defaultSettingsState, defaultEditorState, false);
    controls.updateGlobalControlDisplays();
    controls.updatePitchBendControlDisplays();
    return true;
}

void MainViewEditState::loadInitialDefaults()
{
    loadSavedDefaultsForMode (InstrumentMode::tone, true, true);
}

MainViewEditState::DefaultsSaveResult MainViewEditState::saveCurrentSettingsAsDefaults()
{
    // Read and stored first, because the sends per note are collected from the map further down
    // and must include what the panel shows for the focused note.
    const auto shownSettings = groupSettingsPanel.getState();
    const auto shownEditor = editorPanel.getState();
    storeShownRecordsOfFocusedTarget (shownSettings, shownEditor);

    const bool drums = instrumentMode == InstrumentMode::drums;
    hardcoded_defaults::ModeDefaults defaults;
    defaults.global = GroupRuntimeSettings {};
    defaults.group = GroupRuntimeSettings {};
    defaults.global.volumeDb = outputVolumeDbForValue (controls.getGlobalControlValue (GlobalControl::outputVolume));
    defaults.global.pan = outputPanForValue (controls.getGlobalControlValue (GlobalControl::outputPan));
    defaults.global.bendUp = (double) bendSemitonesForValue (controls.getGlobalControlValue (GlobalControl::bendUp));
    defaults.global.bendDown = (double) bendSemitonesForValue (controls.getGlobalControlValue (GlobalControl::bendDown));

    // Starts from the default FX and swaps in only the group rack of the focused note or group. If
    // that target has no FX state yet, it gets a copy of the default one here.
    defaults.fx = defaultFxState;
    if (drums)
        copyGroupRack (defaults.fx, drumNoteFxStates.try_emplace (std::clamp (focusedDrumNote, 0, 127), defaultFxState).first->second);
    else if (selectedGroupId >= 1)
        copyGroupRack (defaults.fx, groupFxStates.try_emplace (selectedGroupId, defaultFxState).first->second);

    const auto flag = [] (const OverrideFlagMap& map, int key, bool fallback)
    {
        const auto found = map.find (key);
        return found != map.end() ? found->second : fallback;
    };
    // The override flags must belong to the same side as the panel values read above, so
    // drumModeActive picks them. The instrument mode decides the rest, such as the FX rack and the
    // sends.
    const auto key = drumModeActive ? std::clamp (focusedDrumNote, 0, 127) : selectedGroupId;
    const auto& ampFlags = drumModeActive ? drumNoteAmpEnvelopeOverrides : groupAmpEnvelopeOverrides;
    const auto& filterFlags = drumModeActive ? drumNoteFilterEnvelopeOverrides : groupFilterEnvelopeOverrides;
    defaults.group = RuntimeSettingsBuilder::makeGroupRuntimeSettings (shownSettings, shownEditor,
                                                                       flag (ampFlags, key, defaultAmpEnvelopeOverride),
                                                                       flag (filterFlags, key, defaultFilterEnvelopeOverride));
    if (drums)
    {
        // Each stored note in range adds its sends, whether or not it is selected.
        for (const auto& [note, settings] : drumNoteSettingsStates)
            if (note >= 0 && note <= 127)
                defaults.drumNoteSends[note] = settings.sendLevels;
    }
    else
    {
        defaults.group.sends.fill (0.0f);
    }

    // A failed save leaves the defaults in memory as they were, though the panel values have
    // already been stored under the focused target.
    if (! defaults_store::saveForMode (toPlaybackMode (instrumentMode), defaults))
        return { false, "Could not save defaults." };

    // Takes the record through the same conversion as loading, so that new notes start from the
    // defaults just saved.
    takeDefaultsFrom (defaults, drums);
    storeDefaultsUnderFocusedTarget (drumModeActive);
    return { true, {} };
}
} // namespace velmora::ui

#include "ui/models/RuntimeSettingsBuilder.h"
#include "ui/models/RuntimeSettingsUiMapper.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::test
{
namespace
{
using ui::EditorPanelState;
using ui::GroupSettingsPanelState;
using ui::RuntimeSettingsUiMapper;
using UiState = RuntimeSettingsUiMapper::UiState;

UiState mapTone (const GroupRuntimeSettings& r)
{
    return RuntimeSettingsUiMapper::makeUiState (r, {}, {}, false, -1);
}

TEST (RuntimeSettingsUiMapper, BuildingDefaultsAndMappingBackGivesTheDefaults)
{
    GroupSettingsPanelState settings;
    settings.roundRobinId = 2; // template-only fields survive
    settings.roundRobinPosition = 3;
    EditorPanelState editor;
    editor.selectedLfo = 4;
    editor.keytrackColumnSelection = 2;
    const auto built = ui::RuntimeSettingsBuilder::makeGroupRuntimeSettings (settings, editor, true, false);
    const auto ui = RuntimeSettingsUiMapper::makeUiState (built, settings, editor, false, -1);
    EXPECT_EQ (ui.settings, settings);
    EXPECT_EQ (ui.editor, editor);
    EXPECT_TRUE (ui.ampEnvelopeOverride);
    EXPECT_FALSE (ui.filterEnvelopeOverride);
}

TEST (RuntimeSettingsUiMapper, EngineValuesBecomePanelValues)
{
    struct Case
    {
        const char* name;
        std::function<void (GroupRuntimeSettings&)> set;
        std::function<void (const UiState&)> check;
        bool drumNote = false;
        int note = -1;
    };
    using R = GroupRuntimeSettings;
    const Case cases[] = {
        { "trigger 7 of a tone group", [] (R& r) { r.trigger = 7; }, [] (const UiState& u) { EXPECT_EQ (u.settings.triggerId, 1); } },
        { "trigger 7 of a drum note", [] (R& r) { r.trigger = 7; }, [] (const UiState& u) { EXPECT_EQ (u.settings.triggerId, 5); }, true, 38 },
        { "trigger legato", [] (R& r) { r.trigger = 3; }, [] (const UiState& u) { EXPECT_EQ (u.settings.triggerId, 4); } },
        { "drum centre key follows the note outside the keys",
          [] (R& r) { r.keyLow = 36; r.keyHigh = 40; },
          [] (const UiState& u) { EXPECT_EQ (u.settings.centerKey, 38); EXPECT_EQ (u.settings.keyLow, 36); }, true, 38 },
        { "drum centre key kept inside the keys", [] (R& r) { r.keyLow = 50; r.keyHigh = 70; },
          [] (const UiState& u) { EXPECT_EQ (u.settings.centerKey, 60); }, true, 38 },
        { "tone centre key never changes", [] (R& r) { r.keyLow = 36; r.keyHigh = 40; },
          [] (const UiState& u) { EXPECT_EQ (u.settings.centerKey, 60); } },
        { "tune -250", [] (R& r) { r.tuneCents = -250.0; },
          [] (const UiState& u) { EXPECT_EQ (u.editor.pitchCoarse, -2.0); EXPECT_EQ (u.editor.pitchFine, -50.0); } },
        { "tune 1234.5", [] (R& r) { r.tuneCents = 1234.5; },
          [] (const UiState& u) { EXPECT_EQ (u.editor.pitchCoarse, 12.0); EXPECT_DOUBLE_EQ (u.editor.pitchFine, 34.5); } },
        { "polyphony 12", [] (R& r) { r.polyphony = 12; },
          [] (const UiState& u) { EXPECT_EQ (u.settings.polyphonyId, 1012); EXPECT_EQ (u.settings.voiceCount, 12); } },
        { "polyphony 200", [] (R& r) { r.polyphony = 200; },
          [] (const UiState& u) { EXPECT_EQ (u.settings.polyphonyId, 1128); EXPECT_EQ (u.settings.voiceCount, 128); } },
        { "polyphony 64", [] (R& r) { r.polyphony = 64; }, [] (const UiState& u) { EXPECT_EQ (u.settings.polyphonyId, 7); } },
        { "polyphony 1", [] (R& r) { r.polyphony = 1; },
          [] (const UiState& u) { EXPECT_EQ (u.settings.polyphonyId, 1); EXPECT_EQ (u.settings.voiceCount, 1); } },
        { "exclusive group 15", [] (R& r) { r.exclusiveGroup = 15; }, [] (const UiState& u) { EXPECT_EQ (u.settings.exclusiveGroupId, 11); } },
        { "exclusive group -2", [] (R& r) { r.exclusiveGroup = -2; }, [] (const UiState& u) { EXPECT_EQ (u.settings.exclusiveGroupId, 1); } },
        { "filter type 6 is band pass at 12 dB", [] (R& r) { r.filters[0] = { 6, 900.0, 10.0, 2400.0 }; },
          [] (const UiState& u) { EXPECT_EQ (u.editor.filterSlots[0], (ui::EditorPanelFilterSlot{ 900.0, 5.0, 20.0, 12.0, 2.0 })); } },
        { "filter type 2 is low pass at 24 dB", [] (R& r) { r.filters[1] = { 2, 500.0, 0.0, 0.0 }; },
          [] (const UiState& u) { EXPECT_EQ (u.editor.filterSlots[1].slope, 24.0); EXPECT_EQ (u.editor.filterSlots[1].mode, 0.0); } },
        { "filter type 0 keeps its cutoff", [] (R& r) { r.filters[0].cutoff = 3000.0; r.filters[0].depth = 24000.0; },
          [] (const UiState& u) { EXPECT_EQ (u.editor.filterSlots[0], (ui::EditorPanelFilterSlot{ 3000.0, 0.0, 100.0, 12.0, 0.0 })); } },
        { "filter type 4 is high pass at 24 dB", [] (R& r) { r.filters[0].type = 4; },
          [] (const UiState& u) { EXPECT_EQ (u.editor.filterSlots[0].slope, 24.0); EXPECT_EQ (u.editor.filterSlots[0].mode, 1.0); } },
        { "a filter route to pitch is dropped",
          [] (R& r) { r.filterMatrices[0].routes[0] = { 2, ModulationDestination::pitch, 0.5 }; r.filterMatrices[0].routes[1] = { 2, ModulationDestination::filterEnvelopeSustain2, 0.5 }; },
          [] (const UiState& u)
          {
              EXPECT_EQ (u.editor.filterMatrices[0].destinations[0], 1000);
              EXPECT_EQ (u.editor.filterMatrices[0].sources[0], 1);
              EXPECT_EQ (u.editor.filterMatrices[0].destinations[1], 15);
              EXPECT_FLOAT_EQ (u.editor.filterMatrices[0].depths[1], 0.75f);
          } },
        { "a pitch route to 33 is dropped", [] (R& r) { r.pitchMatrix.routes[2] = { 6, ModulationDestination::ampEnvelopeDecay2, 1.0 }; },
          [] (const UiState& u) { EXPECT_EQ (u.editor.pitchMatrix.destinations[2], 1000); } },
        { "an amplitude route to 11 is dropped, LFO 5 rate is 16",
          [] (R& r) { r.ampMatrix.routes[0] = { 6, ModulationDestination::filter1Cutoff, 1.0 }; r.ampMatrix.routes[5] = { 7, ModulationDestination::lfo5Rate, -2.0 }; },
          [] (const UiState& u)
          {
              EXPECT_EQ (u.editor.ampMatrix.destinations[0], 1000);
              EXPECT_EQ (u.editor.ampMatrix.destinations[5], 16);
              EXPECT_EQ (u.editor.ampMatrix.depths[5], 0.0f);
          } },
        { "velocity to portamento time becomes the percent",
          [] (R& r) { r.pitchMatrix.routes[1] = { 5, ModulationDestination::portamentoTime, -0.4 }; },
          [] (const UiState& u)
          {
              EXPECT_FLOAT_EQ (u.settings.portamentoVelocityTimePercent, -40.0f);
              EXPECT_EQ (u.editor.pitchMatrix, ui::ModulationMatrixEditorState{});
          } },
        { "a set velocity-time depth wins over the route",
          [] (R& r) { r.portamentoVelocityTimeDepth = 0.2; r.pitchMatrix.routes[1] = { 5, ModulationDestination::portamentoTime, -0.4 }; },
          [] (const UiState& u)
          {
              EXPECT_FLOAT_EQ (u.settings.portamentoVelocityTimePercent, 20.0f);
              EXPECT_EQ (u.editor.pitchMatrix, ui::ModulationMatrixEditorState{});
          } },
        { "another source to portamento time stays a route",
          [] (R& r) { r.pitchMatrix.routes[3] = { 6, ModulationDestination::portamentoTime, 0.0 }; },
          [] (const UiState& u)
          {
              EXPECT_EQ (u.editor.pitchMatrix.destinations[3], 16);
              EXPECT_EQ (u.editor.pitchMatrix.depths[3], 0.5f);
          } },
        { "LFO waveforms 3 and 8", [] (R& r) { r.lfos[0].waveform = 3; r.lfos[1].waveform = 8; r.lfos[2].waveform = 4; r.lfos[3].waveform = 99; },
          [] (const UiState& u)
          {
              EXPECT_EQ (u.editor.lfos[0].waveform, 1);
              EXPECT_EQ (u.editor.lfos[1].waveform, 4);
              EXPECT_EQ (u.editor.lfos[2].waveform, 5);
              EXPECT_EQ (u.editor.lfos[3].waveform, 1);
          } },
        { "unknown portamento velocity mode shows as the first item",
          [] (R& r) { r.portamentoVelocityMode = 5; r.repeat = 9; },
          [] (const UiState& u) { EXPECT_EQ (u.settings.portamentoVelocityModeId, 1); EXPECT_EQ (u.settings.repeatId, 1); } },
        { "portamento values limited",
          [] (R& r) { r.portamentoVelocityMode = 2; r.portamentoMs = 900.0; r.portamentoLimit = 40; r.portamentoCurve = -300.0f; },
          [] (const UiState& u)
          {
              EXPECT_EQ (u.settings.portamentoVelocityModeId, 3);
              EXPECT_EQ (u.settings.portamentoMs, 500.0f);
              EXPECT_EQ (u.settings.portamentoLimit, 127);
              EXPECT_EQ (u.settings.portamentoCurve, -100.0f);
          } },
        { "pitch envelope depth, amplitude delay, keytrack root",
          [] (R& r) { r.pitchEnvelopeDepthCents = -15000.0; r.ampEnvelope.delay = 30.0; r.keytracks[1].root = 200; },
          [] (const UiState& u)
          {
              EXPECT_EQ (u.editor.pitchEnvelopeDepth, -120.0);
              EXPECT_EQ (u.editor.ampDelay, 10.0);
              EXPECT_EQ (u.editor.keytracks[1].centerNote, 1.0f);
          } },
        { "crossfade block and sends", [] (R& r) { r.ccCrossfade = { 12.0f, CcCrossfadeCurve::gain, true, 3, 9, true, 100, 120 }; r.sends = { 0.5f, 3.0f, 0.0f, -1.0f }; },
          [] (const UiState& u)
          {
              EXPECT_EQ (u.settings.ccCrossfadePercent, 12.0f);
              EXPECT_EQ (u.settings.ccCrossfadeCurve, 0);
              EXPECT_TRUE (u.settings.ccFadeInEnabled && u.settings.ccFadeOutEnabled);
              EXPECT_EQ (u.settings.ccFadeInHigh, 9);
              EXPECT_EQ (u.settings.ccFadeOutHigh, 120);
              EXPECT_EQ (u.settings.sendLevels, (std::array<float, 4>{ 0.5f, 1.0f, 0.0f, 0.0f }));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GroupRuntimeSettings r;
        c.set (r);
        c.check (RuntimeSettingsUiMapper::makeUiState (r, {}, {}, c.drumNote, c.note));
    }
}

TEST (RuntimeSettingsUiMapper, AmplitudeDestinationIds)
{
    const std::pair<ModulationDestination, int> cases[] = {
        { ModulationDestination::volume, 1 },      { ModulationDestination::ampEnvelopeRelease, 7 },
        { ModulationDestination::lfo1Rate, 10 },   { ModulationDestination::ampEnvelopeDecay2, 11 },
        { ModulationDestination::lfo4Depth, 13 },  { ModulationDestination::lfo5Rate, 16 },
        { ModulationDestination::none, 1000 },     { ModulationDestination::filter1Cutoff, 1000 },
        { static_cast<ModulationDestination> (8), 1000 }, { ModulationDestination::portamentoTime, 1000 },
    };
    for (const auto& [destination, id] : cases)
        EXPECT_EQ (RuntimeSettingsUiMapper::ampDestinationId (destination), id) << (int) destination;
}
} // namespace
} // namespace velmora::test

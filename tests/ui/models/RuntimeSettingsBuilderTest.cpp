#include "ui/models/RuntimeSettingsBuilder.h"
#include "ui/models/RuntimeSettingsUiMapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace velmora::test
{
namespace
{
using ui::EditorPanelState;
using ui::GroupSettingsPanelState;
using ui::RuntimeSettingsBuilder;

GroupRuntimeSettings build (const GroupSettingsPanelState& s, const EditorPanelState& e)
{
    return RuntimeSettingsBuilder::makeGroupRuntimeSettings (s, e, false, false);
}

TEST (RuntimeSettingsBuilder, DefaultRecordsBuildTheEngineDefaultsWithOneVelocityToVolumeRoute)
{
    GroupRuntimeSettings expected;
    expected.ampMatrix.routes[0] = { modulation_source::velocity, ModulationDestination::volume, 1.0 };
    EXPECT_EQ (build ({}, {}), expected);

    const auto withOverrides = RuntimeSettingsBuilder::makeGroupRuntimeSettings ({}, {}, true, false);
    EXPECT_TRUE (withOverrides.ampEnvelopeOverride);
    EXPECT_FALSE (withOverrides.filterEnvelopeOverride);
}

TEST (RuntimeSettingsBuilder, PanelValuesBecomeEngineValues)
{
    struct Case
    {
        const char* name;
        std::function<void (GroupSettingsPanelState&, EditorPanelState&)> set;
        std::function<void (const GroupRuntimeSettings&)> check;
    };
    using S = GroupSettingsPanelState;
    using E = EditorPanelState;
    using R = GroupRuntimeSettings;
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    const Case cases[] = {
        { "trigger ids 2..5 step down", [] (S& s, E&) { s.triggerId = 5; }, [] (const R& r) { EXPECT_EQ (r.trigger, 4); } },
        { "unknown trigger id is attack", [] (S& s, E&) { s.triggerId = 6; }, [] (const R& r) { EXPECT_EQ (r.trigger, 0); } },
        { "key range raised to its low key",
          [] (S& s, E&) { s.keyLow = 100; s.keyHigh = 20; },
          [] (const R& r) { EXPECT_EQ (r.keyLow, 100); EXPECT_EQ (r.keyHigh, 100); } },
        { "velocity 0 becomes 1", [] (S& s, E&) { s.velocityLow = 0; s.velocityHigh = 200; },
          [] (const R& r) { EXPECT_EQ (r.velocityLow, 1); EXPECT_EQ (r.velocityHigh, 127); } },
        { "controller range ordered", [] (S& s, E&) { s.ccRangeLow = 90; s.ccRangeHigh = 10; s.ccTrigger = 200; },
          [] (const R& r) { EXPECT_EQ (r.ccTriggerLow, 10); EXPECT_EQ (r.ccTriggerHigh, 90); EXPECT_EQ (r.ccTriggerController, 127); } },
        { "crossfade block copied, percent limited",
          [] (S& s, E&) { s.ccCrossfadePercent = 150.0f; s.ccCrossfadeCurve = 0; s.ccFadeInEnabled = true; s.ccFadeInHigh = 40; s.ccFadeOutLow = 90; },
          [] (const R& r)
          {
              EXPECT_EQ (r.ccCrossfade.percent, 100.0f);
              EXPECT_EQ (r.ccCrossfade.curve, CcCrossfadeCurve::gain);
              EXPECT_TRUE (r.ccCrossfade.hasFadeIn);
              EXPECT_EQ (r.ccCrossfade.fadeInHigh, 40);
              EXPECT_EQ (r.ccCrossfade.fadeOutLow, 90);
          } },
        { "polyphony 1000", [] (S& s, E&) { s.polyphonyId = 1000; }, [] (const R& r) { EXPECT_EQ (r.polyphony, 1); } },
        { "polyphony 1050", [] (S& s, E&) { s.polyphonyId = 1050; }, [] (const R& r) { EXPECT_EQ (r.polyphony, 50); } },
        { "polyphony 1300", [] (S& s, E&) { s.polyphonyId = 1300; }, [] (const R& r) { EXPECT_EQ (r.polyphony, 128); } },
        { "portamento limit 1", [] (S& s, E&) { s.portamentoLimit = 1; }, [] (const R& r) { EXPECT_EQ (r.portamentoLimit, 1); } },
        { "portamento limit 23", [] (S& s, E&) { s.portamentoLimit = 23; }, [] (const R& r) { EXPECT_EQ (r.portamentoLimit, 23); } },
        { "portamento limit 24 is none", [] (S& s, E&) { s.portamentoLimit = 24; }, [] (const R& r) { EXPECT_EQ (r.portamentoLimit, 127); } },
        { "velocity to time 250 %", [] (S& s, E&) { s.portamentoVelocityTimePercent = 250.0f; },
          [] (const R& r) { EXPECT_EQ (r.portamentoVelocityTimeDepth, 1.0); } },
        { "portamento choices",
          [] (S& s, E&) { s.portamentoTypeId = 2; s.portamentoVelocityModeId = 3; s.portamentoModeId = 2; s.portamentoMs = 900.0f; s.portamentoReferenceMs = 70000.0f; },
          [] (const R& r)
          {
              EXPECT_EQ (r.portamentoType, 1);
              EXPECT_EQ (r.portamentoVelocityMode, 2);
              EXPECT_EQ (r.portamentoMode, 1);
              EXPECT_EQ (r.portamentoMs, 500.0);
              EXPECT_EQ (r.portamentoReferenceMs, 60000.0);
          } },
        { "repeat and exclusive group", [] (S& s, E&) { s.repeatId = 3; s.exclusiveGroupId = 11; },
          [] (const R& r) { EXPECT_EQ (r.repeat, 2); EXPECT_EQ (r.exclusiveGroup, 10); } },
        { "sends limited, not a number is 0", [nan] (S& s, E&) { s.sendLevels = { 0.25f, 2.0f, -1.0f, nan }; },
          [] (const R& r) { EXPECT_EQ (r.sends, (std::array<float, 4>{ 0.25f, 1.0f, 0.0f, 0.0f })); } },
        { "transpose limited", [] (S& s, E&) { s.transpose = -30; }, [] (const R& r) { EXPECT_EQ (r.transpose, -24); } },
        { "an amplitude route to 8 is cleared",
          [] (S&, E& e) { e.ampMatrix.sources[2] = 6; e.ampMatrix.destinations[2] = 8; e.ampMatrix.depths[2] = 0.9f; },
          [] (const R& r) { EXPECT_EQ (r.ampMatrix.routes[2], ModulationRoute{}); } },
        { "a filter route to 19 is LFO 5 rate",
          [] (S&, E& e) { e.filterMatrices[1].sources[0] = 2; e.filterMatrices[1].destinations[0] = 19; e.filterMatrices[1].depths[0] = 0.75f; },
          [] (const R& r) { EXPECT_EQ (r.filterMatrices[1].routes[0], (ModulationRoute{ 2, ModulationDestination::lfo5Rate, 0.5 })); } },
        { "pitch route 16 is portamento time, filter 20 is outside",
          [] (S&, E& e) { e.pitchMatrix.sources[1] = 6; e.pitchMatrix.destinations[1] = 16; e.filterMatrices[0].sources[1] = 6; e.filterMatrices[0].destinations[1] = 20; },
          [] (const R& r)
          {
              EXPECT_EQ (r.pitchMatrix.routes[1].destination, ModulationDestination::portamentoTime);
              EXPECT_EQ (r.filterMatrices[0].routes[1], ModulationRoute{});
          } },
        { "matrix depths 0.5, 0 and 1.2",
          [] (S&, E& e)
          {
              e.ampMatrix.depths[0] = 0.5f;
              for (int i : { 1, 2 })
              {
                  e.ampMatrix.sources[(size_t) i] = 6;
                  e.ampMatrix.destinations[(size_t) i] = 2;
              }
              e.ampMatrix.depths[1] = 0.0f;
              e.ampMatrix.depths[2] = 1.2f;
          },
          [] (const R& r)
          {
              EXPECT_EQ (r.ampMatrix.routes[0].depth, 0.0);
              EXPECT_EQ (r.ampMatrix.routes[1].depth, -1.0);
              EXPECT_EQ (r.ampMatrix.routes[2].depth, 1.0);
          } },
        { "an open filter is off whatever its mode", [] (S&, E& e) { e.filterSlots[0].mode = 2; e.filterSlots[0].slope = 24; },
          [] (const R& r) { EXPECT_EQ (r.filters[0].type, 0); } },
        { "19998.5 Hz is on", [] (S&, E& e) { e.filterSlots[0].cutoff = 19998.5; },
          [] (const R& r) { EXPECT_EQ (r.filters[0].type, 1); EXPECT_EQ (r.filters[0].cutoff, 19998.5); } },
        { "band pass at 24 dB is two-pole", [] (S&, E& e) { e.filterSlots[1] = { 1000, 0, 0, 24, 2 }; },
          [] (const R& r) { EXPECT_EQ (r.filters[1].type, 5); } },
        { "high pass by slope", [] (S&, E& e) { e.filterSlots[0] = { 1000, 0, 0, 24, 1 }; e.filterSlots[1] = { 1000, 0, 0, 12, 1 }; },
          [] (const R& r) { EXPECT_EQ (r.filters[0].type, 4); EXPECT_EQ (r.filters[1].type, 3); } },
        { "low pass at 24 dB, resonance doubled, depth in cents", [] (S&, E& e) { e.filterSlots[0] = { 10, 25, -150, 24, 0 }; },
          [] (const R& r)
          {
              EXPECT_EQ (r.filters[0].type, 2);
              EXPECT_EQ (r.filters[0].cutoff, 20.0);
              EXPECT_EQ (r.filters[0].resonance, 40.0);
              EXPECT_EQ (r.filters[0].depth, -12000.0);
          } },
        { "coarse and fine", [] (S&, E& e) { e.pitchCoarse = 2; e.pitchFine = -30; }, [] (const R& r) { EXPECT_EQ (r.tuneCents, 170.0); } },
        { "pitch envelope depth 130", [] (S&, E& e) { e.pitchEnvelopeDepth = 130; },
          [] (const R& r) { EXPECT_EQ (r.pitchEnvelopeDepthCents, 12000.0); } },
        { "LFO rate 0 and waveform 4", [] (S&, E& e) { e.lfos[2].rate = 0.0f; e.lfos[2].waveform = 4; e.lfos[3].waveform = 42; e.lfos[4].delay = 30.0f; },
          [] (const R& r)
          {
              EXPECT_EQ (r.lfos[2].frequency, 0.01f);
              EXPECT_EQ (r.lfos[2].waveform, 8);
              EXPECT_EQ (r.lfos[3].waveform, 0);
              EXPECT_EQ (r.lfos[4].delay, 10.0f);
          } },
        { "keytrack centres", [] (S&, E& e) { e.keytracks[0].centerNote = 0.5039f; e.keytracks[1].centerNote = 1.5f; e.keytracks[2].centerNote = -0.2f; },
          [] (const R& r)
          {
              EXPECT_EQ (r.keytracks[0].root, 64);
              EXPECT_EQ (r.keytracks[1].root, 127);
              EXPECT_EQ (r.keytracks[2].root, 0);
          } },
        { "amplitude delay and envelope shapes",
          [] (S&, E& e) { e.ampDelay = 12; e.ampShape.attack = 3.5f; e.pitchShape.release = 150.0f; e.filterShapes[1].sustain2 = 0.25f; },
          [] (const R& r)
          {
              EXPECT_EQ (r.ampEnvelope.delay, 10.0);
              EXPECT_EQ (r.ampEnvelope.attack, 3.5);
              EXPECT_EQ (r.pitchEnvelope.release, 150.0); // shapes are not limited here
              EXPECT_EQ (r.pitchEnvelope.delay, 0.0);
              EXPECT_EQ (r.filterEnvelopes[1].sustain2, 0.25);
          } },
        { "second filter shown first", [] (S&, E& e) { e.selectedFilter = 1; e.pitchKeytrackCentsPerKey = 300; },
          [] (const R& r) { EXPECT_EQ (r.selectedFilterIndex, 1); EXPECT_EQ (r.pitchKeytrackCentsPerKey, 200); } },
        { "volume, pan and tune that are not numbers are 0",
          [] (S&, E& e) { e.volumeDb = std::numeric_limits<double>::quiet_NaN(); e.pan = std::numeric_limits<double>::infinity(); e.pitchFine = std::numeric_limits<double>::quiet_NaN(); },
          [] (const R& r) { EXPECT_EQ (r.volumeDb, 0.0); EXPECT_EQ (r.pan, 0.0); EXPECT_EQ (r.tuneCents, 0.0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GroupSettingsPanelState s;
        EditorPanelState e;
        c.set (s, e);
        c.check (build (s, e));
    }
}

// A group loaded with values the panels cannot show keeps them when another field is edited.
TEST (RuntimeSettingsBuilder, KeepUntouchedFieldsKeepsLoadedValuesBeyondThePanelsAcrossAnEdit)
{
    GroupRuntimeSettings loaded;
    loaded.transpose = 36;
    loaded.tuneCents = 3600.0;
    loaded.lfos[0].delay = 30.0f;
    loaded.lfos[1].frequency = 50.0f;
    loaded.ampEnvelope.delay = 30.0;
    loaded.portamentoMs = 900.0;
    loaded.pitchEnvelopeDepthCents = 15000.0;
    loaded.filters[0] = { 2, 800.0, 6.0, 15000.0 };
    loaded.volumeDb = -3.0;
    // What the LFO panels do not show at all: a start phase, a count, the width and equaliser it swings,
    // the Hz it swings another's rate by, its amplitude and its controller forms.
    loaded.lfos[2].phase = 0.25f;
    loaded.lfos[2].phaseController = 1;
    loaded.lfos[2].phaseControllerCycles = 0.5f;
    loaded.lfos[3].count = 4;
    loaded.lfos[4].widthPercent = -50.0f;
    loaded.lfos[4].eqGainDb[1] = -12.0f;
    loaded.lfos[0].eqFrequencyHz[2] = 300.0f;
    loaded.lfos[1].eqBandwidthOctaves[0] = 0.5f;
    loaded.lfos[3].rateSwingHz[2] = 1.5f;
    loaded.lfos[0].amplitudePercent = 30.0f;
    loaded.lfos[1].controllerForms[0] = { 131, LfoControlledParameter::pitch, 0, 40.0f };
    loaded.lfos[1].controllerForms[1] = { 1, LfoControlledParameter::delay, 0, 0.2f };
    loaded.volumeEnvelope.attack = 0.2; // no panel shows the volume envelope
    loaded.volumeEnvelopeDepthDb = -12.0;
    loaded.pointEnvelopes[1].number = 3; // nor the point envelopes of another player's file
    loaded.pointEnvelopes[1].numPoints = 3;
    loaded.pointEnvelopes[1].points[2] = { 0.5f, -1.0f, 2.0f };
    loaded.pointEnvelopes[1].depths[(size_t) PointEnvelopeTarget::pan] = 60.0f;
    ExtraLfoSet extra; // and its LFOs past the five
    extra.numLfos = 1;
    extra.lfos[0].pitchCents = 30.0f;
    loaded.extraLfos = ExtraLfoSets::add (extra);

    const auto shown = ui::RuntimeSettingsUiMapper::makeUiState (loaded, {}, {}, false, -1);
    auto editor = shown.editor;
    editor.volumeDb = -9.5; // the edit
    editor.lfos[2].rate = 7.0f; // and one more, to a value the panels can show
    const auto built = RuntimeSettingsBuilder::makeGroupRuntimeSettings (shown.settings, editor, false, false);
    ASSERT_EQ (built.transpose, 24); // what the panels alone would publish
    ASSERT_EQ (built.lfos[0].delay, 10.0f);

    const auto kept = RuntimeSettingsBuilder::keepUntouchedFields (built, loaded);
    EXPECT_EQ (kept.volumeDb, -9.5);
    EXPECT_EQ (kept.lfos[2].frequency, 7.0f);
    EXPECT_EQ (kept.transpose, 36);
    EXPECT_EQ (kept.tuneCents, 3600.0);
    EXPECT_EQ (kept.lfos[0].delay, 30.0f);
    EXPECT_EQ (kept.lfos[1].frequency, 50.0f);
    EXPECT_EQ (kept.ampEnvelope.delay, 30.0);
    EXPECT_EQ (kept.portamentoMs, 900.0);
    EXPECT_EQ (kept.pitchEnvelopeDepthCents, 15000.0);
    EXPECT_EQ (kept.filters[0], loaded.filters[0]);

    // Everything but the two edits is the loaded record.
    auto expected = loaded;
    expected.volumeDb = -9.5;
    expected.lfos[2].frequency = 7.0f;
    EXPECT_EQ (kept, expected);
}

TEST (RuntimeSettingsBuilder, KeepUntouchedFieldsPublishesEditsOfOutOfRangeValues)
{
    GroupRuntimeSettings loaded;
    loaded.lfos[0].delay = 30.0f;
    loaded.transpose = 36;
    loaded.volumeDb = std::numeric_limits<double>::quiet_NaN();

    auto shown = ui::RuntimeSettingsUiMapper::makeUiState (loaded, {}, {}, false, -1);
    shown.editor.lfos[0].delay = 2.0f;
    shown.settings.transpose = -5;
    const auto built = RuntimeSettingsBuilder::makeGroupRuntimeSettings (shown.settings, shown.editor, false, false);
    const auto kept = RuntimeSettingsBuilder::keepUntouchedFields (built, loaded);
    EXPECT_EQ (kept.lfos[0].delay, 2.0f);
    EXPECT_EQ (kept.transpose, -5);
    EXPECT_EQ (kept.volumeDb, 0.0);
}
} // namespace
} // namespace velmora::test

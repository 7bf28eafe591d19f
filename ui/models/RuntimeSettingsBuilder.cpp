#include "ui/models/RuntimeSettingsBuilder.h"

#include "ui/kit/UiMath.h"
#include "ui/models/RuntimeSettingsTables.h"
#include "ui/models/RuntimeSettingsUiMapper.h"

#include <algorithm>
#include <span>

namespace velmora::ui
{
namespace
{
using runtime_tables::finiteOrZero;
using runtime_tables::limit;

FlexEnvelopeSettings makeEnvelope (const EnvelopeEditorShape& shape)
{
    FlexEnvelopeSettings envelope;
    envelope.attack = shape.attack;
    envelope.attackShape = shape.attackShape;
    envelope.hold = shape.hold;
    envelope.decay1 = shape.decay1;
    envelope.decay1Shape = shape.decay1Shape;
    envelope.sustain1 = shape.sustain1;
    envelope.decay2 = shape.decay2;
    envelope.decay2Shape = shape.decay2Shape;
    envelope.sustain2 = shape.sustain2;
    envelope.release = shape.release;
    envelope.releaseShape = shape.releaseShape;
    return envelope;
}

/** Route i of the panel matrix gives route i of the engine matrix; a route without a source, or with a
    destination the section's table does not offer (none, 1000, amplitude 8), is cleared. */
ModulationMatrix makeMatrix (const ModulationMatrixEditorState& panel, std::span<const int> table)
{
    ModulationMatrix matrix;
    for (int i = 0; i < ModulationMatrix::numRoutes; ++i)
    {
        const auto source = panel.sources[(size_t) i];
        const auto destination = runtime_tables::engineDestination (table, panel.destinations[(size_t) i]);
        if (source == modulation_source::none || destination == 0)
            continue;
        auto& route = matrix.routes[(size_t) i];
        route.source = source;
        route.destination = static_cast<ModulationDestination> (destination);
        route.depth = 2.0 * limit ((double) panel.depths[(size_t) i], 0.0, 1.0) - 1.0;
    }
    return matrix;
}

FilterSettings makeFilter (const EditorPanelFilterSlot& slot)
{
    FilterSettings filter;
    filter.cutoff = limit (slot.cutoff, 20.0, 20000.0);
    filter.resonance = limit (slot.resonance * 2.0, 0.0, 40.0);
    filter.depth = limit (slot.depth, -100.0, 100.0) * 120.0;
    if (filter.cutoff >= 19999.0 && filter.resonance == 0.0 && std::abs (filter.depth) <= 0.0001)
    {
        filter.type = 0;
        return filter;
    }
    const auto mode = std::isfinite (slot.mode) ? roundHalfAway (slot.mode) : 0;
    const auto steep = slot.slope >= 18.0;
    if (mode == 2)
        filter.type = 5;
    else if (mode == 1)
        filter.type = steep ? 4 : 3;
    else
        filter.type = steep ? 2 : 1;
    return filter;
}

int engineWaveform (int panelId) noexcept
{
    const auto& table = runtime_tables::lfoWaveforms;
    return panelId >= 1 && panelId <= (int) table.size() ? table[(size_t) panelId - 1] : 0;
}

/** An upper range end: at most 127 and not below the range's low end. */
int upperBound (int value, int lowResult) noexcept
{
    return std::max (std::min (value, 127), lowResult);
}

// Calls fn with the same field of every record, for every leaf field of GroupRuntimeSettings.
template <typename Fn, typename... R>
void forEachEnvelopeField (Fn& fn, R&... r)
{
    fn (r.delay...);
    fn (r.attack...);
    fn (r.attackShape...);
    fn (r.hold...);
    fn (r.decay1...);
    fn (r.decay1Shape...);
    fn (r.sustain1...);
    fn (r.decay2...);
    fn (r.decay2Shape...);
    fn (r.sustain2...);
    fn (r.release...);
    fn (r.releaseShape...);
}

template <typename Fn, typename... R>
void forEachMatrixField (Fn& fn, R&... r)
{
    for (size_t i = 0; i < (size_t) ModulationMatrix::numRoutes; ++i)
    {
        fn (r.routes[i].source...);
        fn (r.routes[i].destination...);
        fn (r.routes[i].depth...);
    }
}

template <typename Fn, typename... R>
void forEachRuntimeField (Fn&& fn, R&... r)
{
    fn (r.trigger...);
    fn (r.keyLow...);
    fn (r.keyHigh...);
    fn (r.velocityLow...);
    fn (r.velocityHigh...);
    fn (r.ccTriggerController...);
    fn (r.ccTriggerLow...);
    fn (r.ccTriggerHigh...);
    fn (r.ccCrossfade.percent...);
    fn (r.ccCrossfade.curve...);
    fn (r.ccCrossfade.hasFadeIn...);
    fn (r.ccCrossfade.fadeInLow...);
    fn (r.ccCrossfade.fadeInHigh...);
    fn (r.ccCrossfade.hasFadeOut...);
    fn (r.ccCrossfade.fadeOutLow...);
    fn (r.ccCrossfade.fadeOutHigh...);
    fn (r.transpose...);
    fn (r.repeat...);
    fn (r.polyphony...);
    fn (r.exclusiveGroup...);
    fn (r.volumeDb...);
    fn (r.pan...);
    fn (r.tuneCents...);
    fn (r.pitchKeytrackCentsPerKey...);
    fn (r.sustainPedalEnabled...);
    fn (r.bendUp...);
    fn (r.bendDown...);
    fn (r.portamentoMs...);
    fn (r.portamentoType...);
    fn (r.portamentoVelocityMode...);
    fn (r.portamentoReferenceManual...);
    fn (r.portamentoReferenceMs...);
    fn (r.portamentoMode...);
    fn (r.portamentoCurve...);
    fn (r.portamentoLimit...);
    fn (r.portamentoVelocityTimeDepth...);
    for (size_t i = 0; i < (size_t) GroupRuntimeSettings::numSends; ++i)
        fn (r.sends[i]...);
    forEachMatrixField (fn, r.pitchMatrix...);
    forEachEnvelopeField (fn, r.pitchEnvelope...);
    fn (r.pitchEnvelopeDepthCents...);
    for (size_t i = 0; i < (size_t) GroupRuntimeSettings::numLfos; ++i)
    {
        fn (r.lfos[i].waveform...);
        fn (r.lfos[i].bipolar...);
        fn (r.lfos[i].freeRunning...);
        fn (r.lfos[i].frequency...);
        fn (r.lfos[i].delay...);
        fn (r.lfos[i].attack...);
        fn (r.lfos[i].phase...);
        fn (r.lfos[i].count...);
        fn (r.lfos[i].phaseController...);
        fn (r.lfos[i].phaseControllerCycles...);
        fn (r.lfos[i].widthPercent...);
        fn (r.lfos[i].eqGainDb...);
        fn (r.lfos[i].eqFrequencyHz...);
        fn (r.lfos[i].eqBandwidthOctaves...);
        fn (r.lfos[i].rateSwingHz...);
        fn (r.lfos[i].amplitudePercent...);
        fn (r.lfos[i].controllerForms...);
    }
    for (size_t i = 0; i < (size_t) GroupRuntimeSettings::numKeytracks; ++i)
        fn (r.keytracks[i].root...);
    forEachEnvelopeField (fn, r.ampEnvelope...);
    forEachMatrixField (fn, r.ampMatrix...);
    // No panel shows the volume envelope: an edit keeps the one the group was loaded with.
    forEachEnvelopeField (fn, r.volumeEnvelope...);
    fn (r.volumeEnvelopeDepthDb...);
    fn (r.selectedFilterIndex...);
    for (size_t i = 0; i < (size_t) GroupRuntimeSettings::numFilters; ++i)
    {
        forEachEnvelopeField (fn, r.filterEnvelopes[i]...);
        fn (r.filters[i].type...);
        fn (r.filters[i].cutoff...);
        fn (r.filters[i].resonance...);
        fn (r.filters[i].depth...);
        forEachMatrixField (fn, r.filterMatrices[i]...);
    }
    fn (r.ampEnvelopeOverride...);
    fn (r.filterEnvelopeOverride...);
    fn (r.ampEnvelopeMixed...);
    fn (r.filterEnvelopeMixed...);
    // Nor the point envelopes and the LFOs past the five of another player's file.
    fn (r.pointEnvelopes...);
    fn (r.extraLfos...);
}
} // namespace

GroupRuntimeSettings RuntimeSettingsBuilder::makeGroupRuntimeSettings (const GroupSettingsPanelState& s,
                                                                       const EditorPanelState& e,
                                                                       bool ampEnvelopeOverride,
                                                                       bool filterEnvelopeOverride)
{
    GroupRuntimeSettings r;

    r.trigger = s.triggerId >= 2 && s.triggerId <= 5 ? s.triggerId - 1 : 0;
    r.keyLow = limit (s.keyLow, 0, 127);
    r.keyHigh = upperBound (s.keyHigh, r.keyLow);
    r.velocityLow = limit (s.velocityLow, 1, 127);
    r.velocityHigh = upperBound (s.velocityHigh, r.velocityLow);
    r.ccTriggerController = limit (s.ccTrigger, -1, 127);
    r.ccTriggerLow = limit (std::min (s.ccRangeLow, s.ccRangeHigh), 0, 127);
    r.ccTriggerHigh = limit (std::max (s.ccRangeLow, s.ccRangeHigh), 0, 127);

    r.ccCrossfade.percent = limit (s.ccCrossfadePercent, 0.0f, 100.0f);
    r.ccCrossfade.curve = s.ccCrossfadeCurve == 0 ? CcCrossfadeCurve::gain : CcCrossfadeCurve::power;
    r.ccCrossfade.hasFadeIn = s.ccFadeInEnabled;
    r.ccCrossfade.fadeInLow = s.ccFadeInLow;
    r.ccCrossfade.fadeInHigh = s.ccFadeInHigh;
    r.ccCrossfade.hasFadeOut = s.ccFadeOutEnabled;
    r.ccCrossfade.fadeOutLow = s.ccFadeOutLow;
    r.ccCrossfade.fadeOutHigh = s.ccFadeOutHigh;

    r.transpose = limit (s.transpose, -24, 24);
    r.portamentoMs = limit ((double) s.portamentoMs, 0.0, 500.0);
    r.portamentoType = s.portamentoTypeId == 2 ? 1 : 0;
    r.portamentoReferenceManual = s.portamentoReferenceManual;
    r.portamentoReferenceMs = limit ((double) s.portamentoReferenceMs, 0.0, 60000.0);
    r.portamentoVelocityMode = s.portamentoVelocityModeId == 2 ? 1 : (s.portamentoVelocityModeId == 3 ? 2 : 0);
    r.portamentoMode = s.portamentoModeId == 2 ? 1 : 0;
    r.portamentoCurve = limit (s.portamentoCurve, -100.0f, 100.0f);
    r.portamentoVelocityTimeDepth = limit ((double) s.portamentoVelocityTimePercent, -100.0, 100.0) / 100.0;
    r.portamentoLimit = runtime_tables::limitedPortamentoInterval (s.portamentoLimit);
    r.repeat = s.repeatId == 2 ? 1 : (s.repeatId == 3 ? 2 : 0);
    r.polyphony = voiceCountForPolyphonyId (s.polyphonyId);
    r.exclusiveGroup = s.exclusiveGroupId >= 2 ? s.exclusiveGroupId - 1 : 0;
    for (size_t i = 0; i < r.sends.size(); ++i)
        r.sends[i] = limit (s.sendLevels[i], 0.0f, 1.0f);

    r.volumeDb = finiteOrZero (e.volumeDb);
    r.pan = finiteOrZero (e.pan);
    r.tuneCents = finiteOrZero (e.pitchCoarse * 100.0 + e.pitchFine);
    r.pitchKeytrackCentsPerKey = limit (e.pitchKeytrackCentsPerKey, 0, 200);
    r.sustainPedalEnabled = e.sustainPedalEnabled;
    r.pitchEnvelopeDepthCents = limit (e.pitchEnvelopeDepth, -120.0, 120.0) * 100.0;
    r.pitchEnvelope = makeEnvelope (e.pitchShape);
    r.ampEnvelope = makeEnvelope (e.ampShape);
    r.ampEnvelope.delay = limit (e.ampDelay, 0.0, 10.0);
    for (size_t i = 0; i < r.filterEnvelopes.size(); ++i)
        r.filterEnvelopes[i] = makeEnvelope (e.filterShapes[i]);
    r.selectedFilterIndex = e.selectedFilter > 0 ? 1 : 0;

    for (size_t i = 0; i < r.lfos.size(); ++i)
    {
        const auto& panel = e.lfos[i];
        auto& lfo = r.lfos[i];
        lfo.waveform = engineWaveform (panel.waveform);
        lfo.bipolar = panel.bipolar;
        lfo.freeRunning = panel.freeRunning;
        lfo.frequency = limit (panel.rate, 0.01f, 20.0f);
        lfo.delay = limit (panel.delay, 0.0f, 10.0f);
        lfo.attack = limit (panel.attack, 0.0f, 10.0f);
    }
    for (size_t i = 0; i < r.keytracks.size(); ++i)
        r.keytracks[i].root = limit (roundHalfAway (limit ((double) e.keytracks[i].centerNote, 0.0, 1.0) * 127.0), 0, 127);

    r.ampEnvelopeOverride = ampEnvelopeOverride;
    r.filterEnvelopeOverride = filterEnvelopeOverride;
    r.ampEnvelopeMixed = e.ampEnvelopeMixed;
    r.filterEnvelopeMixed = e.filterEnvelopeMixed;

    r.ampMatrix = makeMatrix (e.ampMatrix, runtime_tables::ampDestinations);
    for (size_t i = 0; i < r.filterMatrices.size(); ++i)
        r.filterMatrices[i] = makeMatrix (e.filterMatrices[i], runtime_tables::filterDestinations);
    r.pitchMatrix = makeMatrix (e.pitchMatrix, runtime_tables::pitchDestinations);
    for (size_t i = 0; i < r.filters.size(); ++i)
        r.filters[i] = makeFilter (e.filterSlots[i]);

    return r;
}

GroupRuntimeSettings RuntimeSettingsBuilder::keepUntouchedFields (const GroupRuntimeSettings& built,
                                                                  const GroupRuntimeSettings& loaded)
{
    const auto shown = RuntimeSettingsUiMapper::makeUiState (loaded, {}, {}, false, -1);
    const auto rebuilt = makeGroupRuntimeSettings (shown.settings, shown.editor, shown.ampEnvelopeOverride,
                                                   shown.filterEnvelopeOverride);
    auto result = built;
    forEachRuntimeField (
        [] (auto& out, const auto& again, const auto& original)
        {
            if (out == again)
                out = original;
        },
        result, rebuilt, loaded);

    result.volumeDb = finiteOrZero (result.volumeDb);
    result.pan = finiteOrZero (result.pan);
    result.tuneCents = finiteOrZero (result.tuneCents);
    return result;
}
} // namespace velmora::ui

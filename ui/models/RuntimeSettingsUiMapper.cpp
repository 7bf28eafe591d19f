#include "ui/models/RuntimeSettingsUiMapper.h"

#include "ui/models/RuntimeSettingsTables.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
using runtime_tables::limit;
using runtime_tables::limitedPortamentoInterval;

constexpr int portamentoTimeDestination = 43;

int filterDestinationId (ModulationDestination destination)
{
    return runtime_tables::panelDestination (runtime_tables::filterDestinations, destination);
}

int pitchDestinationId (ModulationDestination destination)
{
    return runtime_tables::panelDestination (runtime_tables::pitchDestinations, destination);
}

EnvelopeEditorShape makeShape (const FlexEnvelopeSettings& envelope)
{
    EnvelopeEditorShape shape;
    shape.attack = (float) envelope.attack;
    shape.attackShape = (float) envelope.attackShape;
    shape.hold = (float) envelope.hold;
    shape.decay1 = (float) envelope.decay1;
    shape.decay1Shape = (float) envelope.decay1Shape;
    shape.sustain1 = (float) envelope.sustain1;
    shape.decay2 = (float) envelope.decay2;
    shape.decay2Shape = (float) envelope.decay2Shape;
    shape.sustain2 = (float) envelope.sustain2;
    shape.release = (float) envelope.release;
    shape.releaseShape = (float) envelope.releaseShape;
    return shape;
}

EditorPanelFilterSlot makeFilterSlot (const FilterSettings& filter)
{
    EditorPanelFilterSlot slot;
    slot.cutoff = filter.cutoff;
    slot.resonance = filter.resonance / 2.0;
    slot.depth = limit (filter.depth / 120.0, -100.0, 100.0);
    slot.slope = filter.type == 2 || filter.type == 4 ? 24.0 : 12.0;
    slot.mode = filter.type == 3 || filter.type == 4 ? 1.0 : (filter.type == 5 || filter.type == 6 ? 2.0 : 0.0);
    return slot;
}

int panelWaveform (int engineWaveform) noexcept
{
    const auto& table = runtime_tables::lfoWaveforms;
    const auto found = std::find (table.begin(), table.end(), engineWaveform);
    return found == table.end() ? 1 : (int) (found - table.begin()) + 1;
}
} // namespace

int RuntimeSettingsUiMapper::ampDestinationId (ModulationDestination destination)
{
    return runtime_tables::panelDestination (runtime_tables::ampDestinations, destination);
}

ModulationMatrixEditorState RuntimeSettingsUiMapper::makeMatrixEditorState (const ModulationMatrix& matrix,
                                                                            DestinationIdFunction destinationId)
{
    ModulationMatrixEditorState panel;
    for (size_t i = 0; i < (size_t) ModulationMatrix::numRoutes; ++i)
    {
        const auto& route = matrix.routes[i];
        const auto id = destinationId (route.destination);
        if (route.source == modulation_source::none || id == runtime_tables::noPanelDestination)
            continue;
        panel.sources[i] = route.source;
        panel.destinations[i] = id;
        panel.depths[i] = (float) ((limit (route.depth, -1.0, 1.0) + 1.0) / 2.0);
    }
    return panel;
}

RuntimeSettingsUiMapper::UiState RuntimeSettingsUiMapper::makeUiState (const GroupRuntimeSettings& r,
                                                                       const GroupSettingsPanelState& settingsTemplate,
                                                                       const EditorPanelState& editorTemplate,
                                                                       bool drumNote,
                                                                       int note)
{
    UiState ui;
    ui.settings = settingsTemplate;
    ui.editor = editorTemplate;
    auto& s = ui.settings;
    auto& e = ui.editor;

    s.triggerId = r.trigger >= 0 && r.trigger <= 4 ? r.trigger + 1 : (drumNote ? 5 : 1);
    s.keyLow = r.keyLow;
    s.keyHigh = r.keyHigh;
    if (drumNote && (s.centerKey < s.keyLow || s.centerKey > s.keyHigh))
        s.centerKey = std::clamp (note, 0, 127);
    s.velocityLow = r.velocityLow;
    s.velocityHigh = r.velocityHigh;
    s.ccTrigger = r.ccTriggerController;
    s.ccRangeLow = r.ccTriggerLow;
    s.ccRangeHigh = r.ccTriggerHigh;

    s.ccCrossfadePercent = r.ccCrossfade.percent;
    s.ccCrossfadeCurve = (int) r.ccCrossfade.curve;
    s.ccFadeInEnabled = r.ccCrossfade.hasFadeIn;
    s.ccFadeInLow = r.ccCrossfade.fadeInLow;
    s.ccFadeInHigh = r.ccCrossfade.fadeInHigh;
    s.ccFadeOutEnabled = r.ccCrossfade.hasFadeOut;
    s.ccFadeOutLow = r.ccCrossfade.fadeOutLow;
    s.ccFadeOutHigh = r.ccCrossfade.fadeOutHigh;

    s.transpose = r.transpose;
    s.portamentoTypeId = r.portamentoType == 1 ? 2 : 1;
    // An engine mode no list offers shows as the first item, as trigger and repeat do.
    s.portamentoVelocityModeId = r.portamentoVelocityMode >= 0 && r.portamentoVelocityMode <= 2
                                     ? r.portamentoVelocityMode + 1
                                     : 1;
    s.portamentoReferenceManual = r.portamentoReferenceManual;
    s.portamentoReferenceMs = (float) limit (r.portamentoReferenceMs, 0.0, 60000.0);
    s.portamentoMs = (float) limit (r.portamentoMs, 0.0, 500.0);
    s.portamentoModeId = r.portamentoMode == 1 ? 2 : 1;
    s.portamentoCurve = limit (r.portamentoCurve, -100.0f, 100.0f);
    s.portamentoVelocityTimePercent = (float) (limit (r.portamentoVelocityTimeDepth, -1.0, 1.0) * 100.0);
    s.portamentoLimit = limitedPortamentoInterval (r.portamentoLimit);
    s.repeatId = r.repeat == 1 ? 2 : (r.repeat == 2 ? 3 : 1);
    s.polyphonyId = polyphonyIdForVoiceCount (r.polyphony);
    s.voiceCount = r.polyphony < 2 ? 1 : std::min (r.polyphony, 128);
    s.exclusiveGroupId = r.exclusiveGroup <= 0 ? 1 : std::min (r.exclusiveGroup, 10) + 1;
    for (size_t i = 0; i < s.sendLevels.size(); ++i)
        s.sendLevels[i] = limit (r.sends[i], 0.0f, 1.0f);

    e.selectedFilter = r.selectedFilterIndex > 0 ? 1 : 0;
    e.volumeDb = r.volumeDb;
    e.pan = r.pan;
    const auto tune = std::isfinite (r.tuneCents) ? r.tuneCents : 0.0;
    e.pitchCoarse = std::trunc (tune / 100.0);
    e.pitchFine = tune - e.pitchCoarse * 100.0;
    e.pitchKeytrackCentsPerKey = std::clamp (r.pitchKeytrackCentsPerKey, 0, 200);
    e.sustainPedalEnabled = r.sustainPedalEnabled;
    e.pitchEnvelopeDepth = limit (r.pitchEnvelopeDepthCents / 100.0, -120.0, 120.0);
    e.ampDelay = limit (r.ampEnvelope.delay, 0.0, 10.0);
    e.ampShape = makeShape (r.ampEnvelope);
    for (size_t i = 0; i < e.filterShapes.size(); ++i)
        e.filterShapes[i] = makeShape (r.filterEnvelopes[i]);
    e.pitchShape = makeShape (r.pitchEnvelope);
    for (size_t i = 0; i < e.filterSlots.size(); ++i)
        e.filterSlots[i] = makeFilterSlot (r.filters[i]);

    e.ampMatrix = makeMatrixEditorState (r.ampMatrix, &ampDestinationId);
    for (size_t i = 0; i < e.filterMatrices.size(); ++i)
        e.filterMatrices[i] = makeMatrixEditorState (r.filterMatrices[i], &filterDestinationId);

    // Velocity to portamento time is shown in the group settings, not as a pitch route.
    auto pitchMatrix = r.pitchMatrix;
    const auto takesPercentFromRoutes = std::abs (r.portamentoVelocityTimeDepth) <= 0.0001;
    for (auto& route : pitchMatrix.routes)
    {
        if (route.source != modulation_source::velocity || (int) route.destination != portamentoTimeDestination)
            continue;
        if (takesPercentFromRoutes)
            s.portamentoVelocityTimePercent = (float) (limit (route.depth, -1.0, 1.0) * 100.0);
        route = {};
    }
    e.pitchMatrix = makeMatrixEditorState (pitchMatrix, &pitchDestinationId);

    e.ampEnvelopeMixed = r.ampEnvelopeMixed;
    e.filterEnvelopeMixed = r.filterEnvelopeMixed;
    for (size_t i = 0; i < e.lfos.size(); ++i)
    {
        const auto& lfo = r.lfos[i];
        auto& panel = e.lfos[i];
        panel.waveform = panelWaveform (lfo.waveform);
        panel.bipolar = lfo.bipolar;
        panel.freeRunning = lfo.freeRunning;
        panel.rate = lfo.frequency;
        panel.delay = lfo.delay;
        panel.attack = lfo.attack;
    }
    for (size_t i = 0; i < e.keytracks.size(); ++i)
        e.keytracks[i].centerNote = (float) std::clamp (r.keytracks[i].root, 0, 127) / 127.0f;

    ui.ampEnvelopeOverride = r.ampEnvelopeOverride;
    ui.filterEnvelopeOverride = r.filterEnvelopeOverride;
    return ui;
}
} // namespace velmora::ui

#include "engine/voice/ModulationProcessor.h"
#include "engine/voice/SampleFramePrefetch.h"
#include "engine/voice/SamplerVoice.h"
#include "engine/voice/SamplerVoiceKernels.h"
#include "engine/voice/SamplerVoiceThresholds.h"
#include "engine/voice/ToneCcLayerCrossfade.h"
#include "engine/voice/VoiceStartModifiersBuilder.h"
#include "sfz/settings/SfzModulationRanges.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::engine
{
namespace
{
constexpr double unityTolerance = 1.0e-7;
constexpr double negligibleDepth = 1.0e-6; // a summed LFO 3 depth at or below it leaves the pitch alone

float volumeGain (double volumeDb) noexcept
{
    if (! (volumeDb > -100.0))
        return 0.0f;

    const auto gain = std::pow (10.0f, 0.05f * static_cast<float> (volumeDb));
    return std::isfinite (gain) ? gain : 0.0f;
}
} // namespace

bool SamplerVoice::mayUpdateSettings() const noexcept
{
    return ! shortFading && (! portamentoSource || portamento.mode == PortamentoVoiceState::modeRepitch);
}

void SamplerVoice::rebuildLiveModifiers (const std::shared_ptr<const GroupPlaybackState>& state,
                                         const PlaybackRegion& region) noexcept
{
    cachedState = state;
    cachedGroupName = region.region.groupId;
    cachedNameRegion = &region;
    cachedNote = note;
    cachedMode = static_cast<int> (state->mode);

    const auto drums = state->mode == InstrumentPlaybackMode::drums;
    cachedGroupEntry = drums || region.region.groupId.isEmpty() ? nullptr : state->findGroupEntry (region.region.groupId);
    const auto* found = drums ? state->findNoteSettings (note)
                              : (cachedGroupEntry != nullptr ? &cachedGroupEntry->settings : nullptr);
    const auto& settings = found != nullptr ? *found : VoiceStartModifiersBuilder::noGroupSettings();
    // What the start decided stays; the group's settings follow the snapshot, its glide time included.
    liveModifiers = VoiceStartModifiersBuilder::build (settings, startModifiers.midiState, startModifiers.trigger,
                                                       settings.portamentoMs, startModifiers.lfoStartSeconds,
                                                       startModifiers.noteHeldSeconds);
    state->applyGlobalSettingsTo (liveModifiers);

    liveModifiersValid = true;
    ++liveModifiersRevision;
    // The activity follows the four matrices alone: matrices as the start's keep the start's activity
    // (a voice renders only after a start, which worked it out from its modifiers).
    const auto sameMatrices = liveModifiers.ampMatrix == startModifiers.ampMatrix &&
                              liveModifiers.pitchMatrix == startModifiers.pitchMatrix &&
                              liveModifiers.filterMatrices[0] == startModifiers.filterMatrices[0] &&
                              liveModifiers.filterMatrices[1] == startModifiers.filterMatrices[1];
    liveActivity = sameMatrices ? startActivity : inspectModulationActivity (liveModifiers);
    parameterCacheValid = false;
}

const VoiceStartModifiers& SamplerVoice::chooseModifiers (const std::shared_ptr<const GroupPlaybackState>& state,
                                                          const PlaybackRegion& region,
                                                          const ModulationActivity*& activity) noexcept
{
    if (state == nullptr || shortFading)
    {
        activity = &startActivity;
        return startModifiers;
    }

    // The group names are mostly one shared text: equal without a look at their characters.
    // The region the name came from still has it (a region never changes): no look at the region's name.
    const auto sameGroupName = &region == cachedNameRegion ||
                               cachedGroupName.getCharPointer() == region.region.groupId.getCharPointer() ||
                               cachedGroupName == region.region.groupId;
    if (! liveModifiersValid || cachedState != state || cachedNote != note ||
        cachedMode != static_cast<int> (state->mode) || ! sameGroupName)
        rebuildLiveModifiers (state, region);

    activity = &liveActivity;
    return liveModifiers;
}

std::array<float, SamplerVoice::numSends>
    SamplerVoice::sendLevelsIn (const std::shared_ptr<const GroupPlaybackState>& state) noexcept
{
    const auto* playbackRegion = getRegion();
    if (playbackRegion == nullptr || playbackRegion->sampleData == nullptr)
        return {};

    const ModulationActivity* activity = nullptr;
    return chooseModifiers (state, *playbackRegion, activity).sendLevels;
}

void SamplerVoice::noteEqOutputGains (const BlockSetup& setup, bool volumeAfterEq) noexcept
{
    if (! setup.equalising)
        return;

    // The general path and the block path's moving gains take the region's volume on the reads, before
    // the equaliser; the block path's fixed gains take it after.
    const auto factor = envelopes[ampEnvelope].getLevel() * portamentoGain * (volumeAfterEq ? setup.regionVolumeGain : 1.0f);
    eqOutputGains = { gainLeft * factor, gainRight * factor };
    eqMonoSource = ! setup.stereo;
}

void SamplerVoice::runLfos (const VoiceStartModifiers& m, const ModulationActivity& activity, int numSamples,
                            const std::array<bool, numLfos>* still) noexcept
{
    static constexpr int order[]{ 3, 4, 0, 1, 2 };
    auto values = lfoValues;

    for (const auto k : order)
    {
        if (! activity.lfoActive[(size_t) k])
            continue;

        auto& lfo = lfos[(size_t) k];
        if (still != nullptr && (*still)[(size_t) k])
        {
            lfo.advance (numSamples);
            continue;
        }
        // With still marks the key holds, so an LFO whose controls read no LFO keeps the settings and
        // depth factor its last run worked out.
        if (still != nullptr && activity.lfoControlsFixed[(size_t) k])
        {
            values[(size_t) k] = runHeldLfo (k, numSamples);
            continue;
        }

        LfoModulationResult modulated{ m.lfos[(size_t) k], 1.0f };
        const auto apply = [&] (const ModulationMatrix* a, const ModulationMatrix* b, const ModulationMatrix* c,
                                const ModulationMatrix* d)
        {
            modulated = ModulationProcessor::applyLfoMatrices (m.lfos[(size_t) k], k, a, b, c, d, m.midiState, values,
                                                               m.keytracks, velocity, note);
        };

        if (k >= 3)
            apply (&m.ampMatrix, &m.filterMatrices[0], &m.filterMatrices[1], &m.pitchMatrix);
        else if (k == 0)
            apply (&m.ampMatrix, nullptr, nullptr, nullptr);
        else if (k == 2)
            apply (&m.pitchMatrix, nullptr, nullptr, nullptr);
        else if (activity.lfo2ControlMatrix >= 0)
            apply (&m.filterMatrices[(size_t) activity.lfo2ControlMatrix], nullptr, nullptr, nullptr);

        // Other LFOs add their value times their swing in Hz to the rate: this block's value for one that
        // ran before, the last block's for one that runs after.
        auto swingHz = 0.0;
        for (size_t s = 0; s < (size_t) numLfos; ++s)
            if (m.lfos[s].movesRate (k))
                swingHz += (double) values[s] * lfoControls.rateSwingHz (m.lfos[s], k, m.midiState);
        if (hasExtraLfos)
            swingHz += extraLfos.rateSwingIntoSlot (k);
        if (swingHz != 0.0)
            modulated.settings.frequency = (float) std::clamp ((double) modulated.settings.frequency + swingHz,
                                                               sfz::modulation_ranges::lowestLfoRateHz,
                                                               sfz::modulation_ranges::highestLfoRateHz);

        // The processor clamps rate, delay and fade-in and seeds a newly random waveform itself.
        lfoControls.adjust (k, modulated.settings);
        lfo.updateSettings (modulated.settings);
        lfoDepthFactors[(size_t) k] = modulated.depth;
        values[(size_t) k] = runHeldLfo (k, numSamples);
    }

    lfoValues = values;
}

float SamplerVoice::runHeldLfo (int k, int numSamples) noexcept
{
    auto& lfo = lfos[(size_t) k];
    const auto depth = lfoDepthFactors[(size_t) k];
    if (depth == 0.0f)
    {
        // Scaled to nothing: the waveform need not be worked out, and the value is a plain 0.
        lfo.advance (numSamples);
        return 0.0f;
    }
    return lfo.processBlock (numSamples) * depth;
}

void SamplerVoice::moveByLfos (const std::array<LfoSettings, numLfos>& settings, const sfz::RegionPlay& play,
                               const MidiModulationState& midi) noexcept
{
    // The equaliser's coefficients, the gains and the pitch follow once a block, which at an LFO's
    // rates moves them in steps too small to hear; the point envelopes' image moves with them.
    auto shifts = lfoControls.shifts (settings, lfoValues, midi);
    if (hasExtraLfos)
        extraLfos.addShifts (lfoControls, midi, shifts);
    if (pointEnvelopes.movesImage())
    {
        const auto& point = pointEnvelopes.blockValues();
        shifts.widthPercent += point.widthPercent;
        for (size_t b = 0; b < shifts.eq.size(); ++b)
        {
            shifts.eq[b].frequencyHz += point.eqFrequencyHz[b];
            shifts.eq[b].bandwidthOctaves += point.eqBandwidthOctaves[b];
            shifts.eq[b].gainDb += point.eqGainDb[b];
        }
    }
    const auto move = regionPlay.moveByLfos (play, shifts);
    if (move.eq)
    {
        eq.update (regionPlay.eqBands);
        eqBandsSet = true;
    }
    if (move.controls)
        parameterCacheValid = false;
}

void SamplerVoice::findStillLfos (const ModulationActivity& activity, double lfo3DepthSum) noexcept
{
    auto& c = controls;
    for (int k = 0; k < numLfos; ++k)
    {
        const auto i = (size_t) k;
        // The depth factor and LFO 3's routed depth hold only while no LFO feeds the controls. LFO 3's
        // depth factor is always 1: its routed depth scales it into the pitch instead.
        const auto fixed = activity.lfoControlsFixed[i];
        const auto read = activity.lfoRead[i] || (k == 2 && activity.lfo3DepthRouted &&
                                                  (! fixed || std::abs (lfo3DepthSum) > negligibleDepth));
        const auto silent = ! read || (fixed && lfoDepthFactors[i] == 0.0f);
        // An LFO nothing reads still runs while a moving LFO sets its rate, to keep its phase.
        c.lfoStill[i] = activity.lfoActive[i] && fixed && silent;
        c.lfoHeard[i] = activity.lfoActive[i] && ! silent;
    }
}

bool SamplerVoice::allActiveLfosStill (const ModulationActivity& activity) const noexcept
{
    for (size_t k = 0; k < (size_t) numLfos; ++k)
        if (activity.lfoActive[k] && ! controls.lfoStill[k])
            return false;
    return true;
}

bool SamplerVoice::heardLfoMoved() const noexcept
{
    for (size_t k = 0; k < (size_t) numLfos; ++k)
        if (controls.lfoHeard[k] && std::memcmp (&lfoValues[k], &controls.lfoValues[k], sizeof (float)) != 0)
            return true;
    return false;
}

void SamplerVoice::prepareControls (const ControlKey& key, const PlaybackRegion& playbackRegion,
                                    const std::shared_ptr<const GroupPlaybackState>& state,
                                    const MidiModulationState& midi, const VoiceStartModifiers& chosenModifiers,
                                    const ModulationActivity& activityOfModifiers, int numSamples,
                                    bool lfosRun) noexcept
{
    const auto& region = playbackRegion.region;
    const auto& sample = *playbackRegion.sampleData;
    ++controlPreparations;
    auto& c = controls;
    c.key = key;
    c.valid = true;
    c.range = SampleReadRange::of (region, sample, playsOnce());
    c.stereo = sample.getNumChannels() >= 2;
    c.directLeft = c.directRight = nullptr;
    c.compact = {};

    if (sample.isFullyPreloaded() && sample.getBuffer().getNumSamples() >= c.range.length &&
        sample.getBuffer().getNumChannels() >= 1)
    {
        const auto& buffer = sample.getBuffer();
        c.directLeft = buffer.getReadPointer (0);
        c.directRight = buffer.getNumChannels() >= 2 ? buffer.getReadPointer (1) : c.directLeft;
    }
    else if (sample.isFullyPreloaded() && sample.getCompactChannels() && sample.getLengthInFrames() >= c.range.length)
    {
        c.compact = sample.getCompactChannels();
    }

    c.regionVolumeGain = volumeGain (region.volumeDb) * velocityCurveGain;
    const auto* activity = &activityOfModifiers;
    const auto* chosen = &chosenModifiers;
    if (chosen->midiState.revision != midi.revision)
    {
        // The copy depends on the chosen modifiers and the MIDI state alone: one made from the same ones
        // (a call that follows the LFOs) still holds.
        if (effectiveSource != chosen || effectiveSourceRevision != liveModifiersRevision ||
            effectiveModifiers.midiState.revision != midi.revision)
        {
            effectiveModifiers = *chosen;
            effectiveModifiers.midiState = midi;
            effectiveSource = chosen;
            effectiveSourceRevision = liveModifiersRevision;
        }
        chosen = &effectiveModifiers;
    }

    const auto& m = *chosen;

    if (activity->anyLfoActive() && ! lfosRun)
        runLfos (m, *activity, numSamples, nullptr);
    c.lfoValues = lfoValues;

    if (activity->parametersFollowLfos)
    {
        updatePlaybackParameters (playbackRegion, m, lfoValues, c.rate, c.targetLeft, c.targetRight);
    }
    else if (parameterCacheValid && cachedMidiRevision == m.midiState.revision)
    {
        c.rate = cachedPitchRatio;
        c.targetLeft = cachedGainLeft;
        c.targetRight = cachedGainRight;
    }
    else
    {
        updatePlaybackParameters (playbackRegion, m, lfoValues, c.rate, c.targetLeft, c.targetRight);
        cachedMidiRevision = m.midiState.revision;
        cachedPitchRatio = c.rate;
        cachedGainLeft = c.targetLeft;
        cachedGainRight = c.targetRight;
        parameterCacheValid = true;
    }

    if (! preview && state != nullptr)
    {
        // The crossfade reads the snapshot and the MIDI state alone, which the key holds: a call that
        // only follows the LFOs takes the last one's.
        if (! lfosRun)
            c.layerGain = state->mode == InstrumentPlaybackMode::tone
                              ? ToneCcLayerCrossfade::calculateGain (*state, region.groupId, midi)
                              : ToneCcLayerCrossfade::calculateRegionGain (region, midi);
        c.targetLeft *= c.layerGain;
        c.targetRight *= c.layerGain;
    }

    c.targetLeft *= releaseTriggerGain;
    c.targetRight *= releaseTriggerGain;

    const auto mayUpdate = key.mayUpdate;

    auto pitchSettings = m.pitchEnvelope;
    c.pitchDepthCents = m.pitchEnvelopeDepthCents;
    auto lfo3DepthSum = 0.0;
    if (activity->pitchRoutesActive)
    {
        const auto result =
            ModulationProcessor::applyPitchMatrix (m.tuneCents, m.pitchEnvelopeDepthCents, m.pitchEnvelope,
                                                   m.pitchMatrix, m.midiState, lfoValues, m.keytracks, velocity, note);
        pitchSettings = result.envelope;
        c.pitchDepthCents = result.envelopeDepthCents;
        lfo3DepthSum = result.lfo3DepthSum;
    }
    RegionVoicePlay::applyStages (pitchSettings, regionPlay.pitchStages);
    findStillLfos (*activity, lfo3DepthSum);
    if (regionPlay.pitchDepthCents != 0.0)
        c.pitchDepthCents = std::clamp (c.pitchDepthCents + regionPlay.pitchDepthCents, -12000.0, 12000.0);
    if (! std::isfinite (c.pitchDepthCents))
        c.pitchDepthCents = 0.0;

    if (std::abs (c.pitchDepthCents) > pitchDepthThreshold && mayUpdate &&
        ! envelopes[pitchEnvelope].hasSettings (pitchSettings))
        envelopes[pitchEnvelope].updateSettings (pitchSettings);

    auto ampSettings = m.ampEnvelopeOverride ? m.ampEnvelope : region.ampEnvelope;
    if (m.ampEnvelopeOverride && activity->ampRoutesActive)
        ampSettings = ModulationProcessor::applyAmpMatrix (m.volumeDb, m.pan, ampSettings, m.ampMatrix, m.midiState,
                                                           lfoValues, m.keytracks, velocity, note)
                          .envelope;
    ampSettings = adjustedAmpSettings (ampSettings);
    if (mayUpdate && ! envelopes[ampEnvelope].hasSettings (ampSettings))
        envelopes[ampEnvelope].updateSettings (ampSettings);

    auto& groupEnvelopes = c.groupEnvelopes;
    groupEnvelopes = m.filterEnvelopes;
    auto groupFilters = m.filters;
    std::array<float, 2> modulation{};
    for (int k = 0; k < 2; ++k)
    {
        const auto routesActive = k == 0 ? activity->filter1RoutesActive : activity->filter2RoutesActive;
        if (! routesActive)
            continue;

        const auto result = ModulationProcessor::applyFilterMatrix (
            groupEnvelopes[(size_t) k], groupFilters[0], groupFilters[1], m.filterMatrices[(size_t) k], k, m.midiState,
            lfoValues, m.keytracks, velocity, note);
        groupEnvelopes[(size_t) k] = result.envelope;
        groupFilters = result.filters;
        modulation[0] += result.lfoCutoffAmount[0];
        modulation[1] += result.lfoCutoffAmount[1];
    }
    moveGroupFilters (region, m, groupFilters, groupEnvelopes);
    for (auto& amount : modulation)
        amount = std::isnan (amount) ? 0.0f : std::clamp (amount, -1.0f, 1.0f);
    c.groupModulation = modulation;

    c.regionFiltersFollow = ! m.filterEnvelopeOverride;
    const auto regionFiltersFollow = c.regionFiltersFollow;
    if (regionFiltersFollow)
        for (int k = 0; k < 2; ++k)
            if (const auto moved = regionFilter (region, k); ! filters[(size_t) k].hasSettings (moved))
                filters[(size_t) k].updateTarget (moved);

    for (int k = 0; k < 2; ++k)
        if (! filters[(size_t) (groupFilter1 + k)].hasSettings (groupFilters[(size_t) k]))
            filters[(size_t) (groupFilter1 + k)].updateTarget (groupFilters[(size_t) k]);

    c.sendsActive = false;
    c.sendLevels = {};
    if (key.sendsGiven)
        for (int k = 0; k < numSends; ++k)
        {
            c.sendLevels[(size_t) k] = m.sendLevels[(size_t) k];
            c.sendsActive = c.sendsActive || m.sendLevels[(size_t) k] > sendThreshold;
        }

    for (int k = 0; k < 2; ++k)
    {
        c.regionFilterDepth[(size_t) k] = regionFilterDepthCents (region, k);
        c.filterDepthCents[(size_t) k] = static_cast<float> (c.regionFilterDepth[(size_t) k]);
        c.filterDepthCents[(size_t) (groupFilter1 + k)] = static_cast<float> (groupFilters[(size_t) k].depth);
        c.groupFilterDepth[(size_t) k] = groupFilters[(size_t) k].depth;
    }

    // A filter bypassed with its mix and target down stays so until its settings change: its mix only
    // moves while it filters.
    for (int k = 0; k < numFilters; ++k)
        c.filterAtRest[(size_t) k] = ! filters[(size_t) k].isActive();

    // Read only by calls whose LFOs run, which these modifiers' activity tells.
    if (activity->anyLfoActive())
    {
        lfoPlan = LfoControlPlan::build (m, *activity, velocity, note);
        lfoPlanTerms = parameterTermsFor (region, playbackRegion.sampleData.get(), m);
    }
}

void SamplerVoice::render (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* sends, int startSample,
                           int numSamples, const std::shared_ptr<const GroupPlaybackState>& state,
                           const MidiModulationState& midi, SampleInterpolationMode interpolation) noexcept
{
    if (numSamples < 1 || ! active)
        return;

    ++renderCalls;
    const auto* playbackRegion = getRegion();
    if (playbackRegion == nullptr || playbackRegion->sampleData == nullptr)
    {
        reset();
        return;
    }

    // A delayed start stays silent, its envelopes unstarted in time, until its delay has passed.
    if (delayRemaining > 0)
    {
        const auto waited = (int) std::min<std::int64_t> (delayRemaining, numSamples);
        delayRemaining -= waited;
        startSample += waited;
        numSamples -= waited;
        if (numSamples < 1)
            return;
    }

    const auto& region = playbackRegion->region;
    if (regionPlay.live &&
        regionPlay.update (region.play, midi, note, velocity, numSamples, outputSampleRate))
    {
        parameterCacheValid = false;
        if (regionPlay.eqAudible)
        {
            eq.update (regionPlay.eqBands);
            eqBandsSet = true;
        }
    }
    const ModulationActivity* activity = nullptr;
    const auto* chosen = &chooseModifiers (state, *playbackRegion, activity);
    const auto mayUpdate = mayUpdateSettings();

    // The control-rate work depends only on these; while they stay and no LFO moves, last call's
    // results still hold (and every settings update it made is still in place).
    const ControlKey key{ playbackRegion,
                          playbackRegion->sampleData.get(),
                          state.get(),
                          chosen,
                          midi.revision,
                          liveModifiersRevision,
                          note,
                          velocity,
                          releaseTriggerGain,
                          preview,
                          mayUpdate,
                          sends != nullptr,
                          retriggerHandover,
                          regionPlay.revision };
    // Point envelopes on the pan or the filter have the controls worked out again as they move.
    if ((pointEnvelopes.movesControls() || pointEnvelopes.movesImage()) && pointEnvelopes.updateBlockValues() &&
        pointEnvelopes.movesControls())
        controls.valid = parameterCacheValid = false;
    if (! controls.valid || ! (controls.key == key))
    {
        prepareControls (key, *playbackRegion, state, midi, *chosen, *activity, numSamples, false);
    }
    else if (activity->anyLfoActive() && allActiveLfosStill (*activity))
    {
        // Every running LFO holds its value (as runLfos would leave it): their clocks move on, and
        // none of them is heard, so last call's results hold.
        for (int k = 0; k < numLfos; ++k)
            if (activity->lfoActive[(size_t) k])
                lfos[(size_t) k].advance (numSamples);
    }
    else if (activity->anyLfoActive())
    {
        // The LFOs move on with every call; the rest of the control-rate work depends on their values
        // alone, so values equal to the bit leave last call's results. Still LFOs (at no depth, or
        // read by nothing) keep their values and only move their clocks on. The modifiers with this
        // MIDI state were made by that call.
        const auto& prepared = chosen->midiState.revision != midi.revision ? effectiveModifiers : *chosen;
        runLfos (prepared, *activity, numSamples, &controls.lfoStill);
        if (heardLfoMoved())
        {
            if (lfoPlan.isApplicable())
                followLfos (key);
            else
                prepareControls (key, *playbackRegion, state, midi, *chosen, *activity, numSamples, true);
        }
    }
    // LFOs past the five count as moving the voice, so a voice without them pays nothing more here.
    if (activity->lfosMoveVoice || pointEnvelopes.movesImage())
    {
        if (hasExtraLfos)
            extraLfos.run (numSamples, lfoValues);
        moveByLfos (chosen->lfos, region.play, midi);
    }

    const auto& c = controls;
    BlockSetup setup;
    setup.sample = key.sample;
    setup.range = c.range;
    setup.directLeft = c.directLeft;
    setup.directRight = c.directRight;
    setup.compact = c.compact;
    setup.stereo = c.stereo;
    setup.interpolation = interpolation;
    setup.regionVolumeGain = c.regionVolumeGain;
    setup.rate = c.rate;
    setup.targetLeft = c.targetLeft;
    setup.targetRight = c.targetRight;
    setup.pitchDepthCents = c.pitchDepthCents;
    setup.groupModulation = c.groupModulation;
    setup.sendsActive = c.sendsActive;
    setup.sendLevels = c.sendLevels;
    setup.filterDepthCents = c.filterDepthCents;
    const auto regionFiltersFollow = c.regionFiltersFollow;
    const auto& groupEnvelopes = c.groupEnvelopes;

    const auto isSettled = [this] (int k) { return envelopes[(size_t) k].isSettled(); };

    for (int k = 0; k < 2; ++k)
    {
        const auto regionActive = regionFiltersFollow && ! c.filterAtRest[(size_t) k] && filters[(size_t) k].isActive();
        const auto groupActive =
            ! c.filterAtRest[(size_t) (groupFilter1 + k)] && filters[(size_t) (groupFilter1 + k)].isActive();
        setup.filterActive[(size_t) k] = regionActive;
        setup.filterActive[(size_t) (groupFilter1 + k)] = groupActive;

        const auto regionEnvelope = regionFilterEnvelope1 + k;
        const auto groupEnvelope = groupFilterEnvelope1 + k;
        setup.envelopeRuns[(size_t) regionEnvelope] =
            regionActive && std::abs (c.regionFilterDepth[(size_t) k]) > 0.0001;
        setup.envelopeRuns[(size_t) groupEnvelope] = groupActive && std::abs (c.groupFilterDepth[(size_t) k]) > 0.0001;

        if (setup.envelopeRuns[(size_t) regionEnvelope] && regionFiltersFollow && mayUpdate)
            if (const auto moved = regionFilterEnvelope (region, k);
                ! envelopes[(size_t) regionEnvelope].hasSettings (moved))
                envelopes[(size_t) regionEnvelope].updateSettings (moved);
        if (setup.envelopeRuns[(size_t) groupEnvelope] && mayUpdate &&
            ! envelopes[(size_t) groupEnvelope].hasSettings (groupEnvelopes[(size_t) k]))
            envelopes[(size_t) groupEnvelope].updateSettings (groupEnvelopes[(size_t) k]);

        setup.envelopeSettled[(size_t) regionEnvelope] =
            setup.envelopeRuns[(size_t) regionEnvelope] && isSettled (regionEnvelope);
        setup.envelopeSettled[(size_t) groupEnvelope] =
            setup.envelopeRuns[(size_t) groupEnvelope] && isSettled (groupEnvelope);

        if (! std::isfinite (setup.filterDepthCents[(size_t) k]))
            setup.envelopeRuns[(size_t) regionEnvelope] = setup.envelopeSettled[(size_t) regionEnvelope] = false;
        if (! std::isfinite (setup.filterDepthCents[(size_t) (groupFilter1 + k)]))
            setup.envelopeRuns[(size_t) groupEnvelope] = setup.envelopeSettled[(size_t) groupEnvelope] = false;
    }

    setup.regionFiltering = setup.filterActive[0] || setup.filterActive[1];
    setup.groupFiltering = setup.filterActive[2] || setup.filterActive[3];
    setup.ampSettled = isSettled (ampEnvelope);
    // A volume envelope gives the amplitude levels a gain of their own, sample by sample.
    // Its depth is read only where it runs: most voices have none, and the depth's fields lie apart.
    if (volumeEnvelopeStarted && volumeEnvelope.isActive())
    {
        const auto volumeDepthDb =
            std::clamp (chosen->volumeEnvelopeDepthDb + regionPlay.volumeEnvelopeDepthDb, -96.0, 24.0);
        setup.volumeRuns = std::abs (volumeDepthDb) > volumeEnvelopeThresholdDb;
        setup.volumeDepthDb = static_cast<float> (volumeDepthDb);
    }
    if (setup.volumeRuns)
        setup.ampSettled = false;
    setup.pointPitch = pointEnvelopes.movesPitch() ? &pointEnvelopes : nullptr;
    setup.pointGain = pointEnvelopes.movesGain() ? &pointEnvelopes : nullptr;
    if (setup.pointGain != nullptr)
        setup.ampSettled = false;
    // Read only where the pitch envelope moves the pitch: most voices have none to look at.
    setup.envelopeSettled[pitchEnvelope] =
        std::abs (setup.pitchDepthCents) > pitchDepthThreshold && isSettled (pitchEnvelope);
    setup.glideOn = portamento.mode != PortamentoVoiceState::modeNone;

    if (! std::isfinite (setup.rate))
        setup.rate = 1.0;
    if (! std::isfinite (setup.targetLeft))
        setup.targetLeft = 0.0f;
    if (! std::isfinite (setup.targetRight))
        setup.targetRight = 0.0f;

    if (! gainsInitialised)
    {
        gainLeft = setup.targetLeft;
        gainRight = setup.targetRight;
        gainsInitialised = true;
    }

    setup.gainsUnchanged =
        std::abs (setup.targetLeft - gainLeft) <= 1.0e-6f && std::abs (setup.targetRight - gainRight) <= 1.0e-6f;

    setup.mixesStereo = regionPlay.mixesStereo;
    setup.stereoMix = regionPlay.stereoMix;
    setup.equalising = hasEqBands() && ! eqShared;
    // The block path takes moving gains as well; the copying path only fixed ones.
    const auto simpleVoice = ! setup.mixesStereo && ! setup.regionFiltering && ! setup.groupFiltering && ! setup.sendsActive &&
                             ! setup.glideOn && std::abs (setup.pitchDepthCents) <= pitchDepthThreshold &&
                             ! repitchMark && ! setup.volumeRuns && setup.pointPitch == nullptr &&
                             setup.pointGain == nullptr;

    if (simpleVoice && setup.gainsUnchanged && ! setup.equalising && fastestPath == RenderPath::copying &&
        std::abs (setup.rate - 1.0) <= unityTolerance &&
        setup.ampSettled && std::abs (position - std::round (position)) <= unityTolerance &&
        renderCopying (output, startSample, numSamples, setup))
    {
    }
    else if (simpleVoice && fastestPath != RenderPath::general && setup.rate > 0.0)
    {
        renderBlock (output, startSample, numSamples, setup);
        noteEqOutputGains (setup, setup.gainsUnchanged);
    }
    else
    {
        ++generalRenders;
        renderGeneral (output, sends, startSample, numSamples, setup);
        noteEqOutputGains (setup, false);
    }
    pointEnvelopes.advance (numSamples);

    // The next block's frames, asked for now so that they arrive while the other voices render. Only
    // a preloaded sample's: a paged sample's pages may not be there.
    if (active && (setup.directLeft != nullptr || setup.compact))
    {
        const auto upcoming = voice_detail::PrefetchFrames::of (position, setup.rate, numSamples, setup.range.length,
                                                                setup.range.loop, setup.range.loopStart,
                                                                setup.range.loopEnd);
        if (setup.directLeft != nullptr)
            voice_detail::prefetchFrames (setup.directLeft, setup.directRight, upcoming);
        else
            voice_detail::prefetchFrames (setup.compact.left, setup.compact.right, upcoming);
    }
}
} // namespace velmora::engine

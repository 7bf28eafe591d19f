#include "engine/voice/ModulationProcessor.h"
#include "engine/voice/VoiceManager.h"
#include "engine/voice/VoiceStopController.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
constexpr float timeThreshold = 0.0001f;
constexpr float maxGlideMs = 500.0f;
constexpr float maxScaledGlideMs = 5291.6665f;
constexpr int repitchType = 1;
constexpr int scaledMode = 1;

bool hasPortamentoTimeRoute (const ModulationMatrix& matrix) noexcept
{
    for (const auto& route : matrix.routes)
        if (route.destination == ModulationDestination::portamentoTime && route.source != modulation_source::none &&
            std::abs (route.depth) > 0.0001)
            return true;
    return false;
}

bool canGlide (int trigger) noexcept
{
    return trigger != 1 && trigger != 4; // release and one-shot starts never glide
}

float clampedGlide (double portamentoMs) noexcept
{
    return std::isnan (portamentoMs) ? 0.0f : std::clamp ((float) portamentoMs, 0.0f, maxGlideMs);
}

/** The limit in semitones a glide may span: below 2 one semitone, from 24 on any interval. */
int intervalLimit (int stored) noexcept
{
    return stored < 2 ? 1 : stored >= 24 ? 127 : stored;
}

float smoothstep (float x) noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

/** The cutoff a retriggered glide of t ms sweeps down to: 20 kHz for an instant glide, 5 kHz at 50 ms,
    2 kHz at 100 ms and 1 kHz from 300 ms on, smoothly in between. */
float retriggerToneCutoff (float t) noexcept
{
    if (t < 50.0f)
        return std::exp2 (14.287712f - 2.0f * smoothstep (t / 50.0f));
    if (t < 100.0f)
        return std::exp2 (12.287712f - 1.321928f * smoothstep ((t - 50.0f) / 50.0f));
    if (t < 300.0f)
        return std::exp2 (10.965784f - smoothstep ((t - 100.0f) / 200.0f));
    return 1000.0f;
}

const SampleData* sampleOf (const SamplerVoice& voice) noexcept
{
    const auto* region = voice.getRegion();
    return region != nullptr ? region->sampleData.get() : nullptr;
}
} // namespace

int VoiceManager::velocityOfNote (int note) const noexcept
{
    if (note > 127)
        return 127;
    return std::clamp (noteVelocities[(size_t) std::max (note, 0)], 1, 127);
}

VoiceRegionMatcher::ResolvedVelocity VoiceManager::resolveVelocity (const MatchEvent& event,
                                                                    const juce::String& contextName,
                                                                    const GroupRuntimeSettings& settings, int trigger,
                                                                    int velocity) const noexcept
{
    const auto velocityMode = settings.portamentoVelocityMode;

    if (! event.legato || event.releaseEvent || velocityMode == 2 || ! canGlide (trigger) ||
        (settings.portamentoMs <= 0.0001 && ! hasPortamentoTimeRoute (settings.pitchMatrix)))
        return { velocity, true };

    // The stored limit, not the one the start path maps: a limit of 24 here still means 24 semitones.
    const auto* source = selectPortamentoSource (event.startOrderLimit, contextName, event.state.get(),
                                                 event.releasedNote, settings.portamentoType == repitchType,
                                                 (float) event.note, settings.portamentoLimit, event.phraseKey);
    if (source == nullptr)
        return { velocity, true };

    const auto phrase = source->phraseId;
    auto resolved = velocity;

    if (velocityMode == 1 && phrase == 0)
        resolved = velocityOfNote (source->note);

    if (phrase != 0)
        for (const auto& entry : phraseEntries)
            if (entry.active && entry.phraseId == phrase)
            {
                if (velocityMode == 1)
                    resolved = entry.phraseFirstVelocity;
                else if (velocityMode == 0 && event.releasedNote >= 0)
                    resolved = entry.latestVelocity;
                break;
            }

    const auto time = ModulationProcessor::applyPortamentoTimeMatrix (
        (float) settings.portamentoMs, settings.pitchMatrix, midiState, source->lfoValues, settings.keytracks, resolved,
        event.note, settings.portamentoVelocityTimeDepth);

    if (time > timeThreshold)
        return { resolved, true };
    return { velocity, false };
}

SamplerVoice* VoiceManager::selectPortamentoSource (std::uint64_t startOrderLimit, const juce::String& contextName,
                                                    const GroupPlaybackState* state, int releasedNote,
                                                    bool includeRepitch, float targetPitch, int limit,
                                                    std::int64_t requiredPhrase) const noexcept
{
    if (voices == nullptr)
        return nullptr;

    const auto maxInterval = (float) limit + 0.0001f;
    SamplerVoice* best = nullptr;
    auto bestScore = 0.0f;

    for (int i = 0; i < numVoices; ++i)
    {
        if (! voiceActive[(size_t) i])
            continue;
        auto& voice = voices[(size_t) i];
        if (! voice.active || voice.preview || voice.shortFading ||
            voice.envelopes[SamplerVoice::ampEnvelope].isReleasing() || VoiceStopController::ignoresNoteOff (voice))
            continue;

        if (voice.portamentoSource && ! (includeRepitch && VoiceStopController::isRepitchVoice (voice)))
            continue;
        if (requiredPhrase != 0 && voice.phraseId != requiredPhrase)
            continue;
        if (voice.startOrder >= startOrderLimit)
            continue;
        if (std::abs ((float) voice.note + voice.portamento.pitchOffset - targetPitch) > maxInterval)
            continue;
        if (! isSameContext (contextNameOf (voice, state), contextName))
            continue;

        const auto score = std::max (voice.portamentoGain, 0.0f);

        if (best == nullptr)
        {
            best = &voice;
            bestScore = score;
            continue;
        }

        const auto isReleased = releasedNote >= 0 && voice.note == releasedNote;
        const auto bestIsReleased = releasedNote >= 0 && best->note == releasedNote;
        auto takes = false;

        if (isReleased != bestIsReleased)
            takes = isReleased;
        else if (isReleased)
            takes = voice.startOrder > best->startOrder;
        else if (score > bestScore)
            takes = true;
        else
            takes = std::abs (score - bestScore) <= 0.0001f && voice.startOrder > best->startOrder;

        if (takes)
        {
            best = &voice;
            bestScore = score;
        }
    }

    return best;
}

void VoiceManager::recordSourcePhrase (SamplerVoice& source, std::int64_t phraseId, std::uint64_t contextKey) noexcept
{
    source.phraseId = phraseId;

    if (source.note >= 0 && source.note < numNotes && noteHoldCounts[(size_t) source.note] > 0)
        addPhraseToNote (source.note, phraseId);

    HeldPhraseSet held;
    buildHeldPhraseSet (held);

    for (auto& entry : phraseEntries)
    {
        if (entry.active && held.contains (entry.phraseId))
            continue;

        const auto velocity = velocityOfNote (source.note);
        entry = { phraseId, contextKey, velocity, velocity, true };
        return;
    }
}

void VoiceManager::startCandidate (const MatchEvent& event, const MatchCandidate& candidate) noexcept
{
    if (event.restrictToPhrase && candidate.contextKey != event.contextFilter)
        return;

    const auto& region = event.instrument->regions[(size_t) candidate.regionIndex].region;
    if (! passesRoundRobin (candidate, region) || ! passesRandom (candidate, region))
        return;

    const auto& settings = *candidate.settings;
    const auto glides = canGlide (candidate.trigger);
    const auto portamentoMs = candidate.portamentoAllowed ? settings.portamentoMs : 0.0;
    const ModulationProcessor::LfoValues noLfo{};

    auto glideMs = clampedGlide (portamentoMs);
    auto timeRoute = false;
    if (candidate.portamentoAllowed)
    {
        glideMs = ModulationProcessor::applyPortamentoTimeMatrix (glideMs, settings.pitchMatrix, midiState, noLfo,
                                                                  settings.keytracks, candidate.velocity, event.note,
                                                                  settings.portamentoVelocityTimeDepth);
        timeRoute = hasPortamentoTimeRoute (settings.pitchMatrix);
    }

    SamplerVoice* source = nullptr;
    auto sourcePitch = (float) event.note;

    if (! event.releaseEvent && event.legato && (glideMs > timeThreshold || timeRoute) && glides)
    {
        source = selectPortamentoSource (event.startOrderLimit, *candidate.contextName, event.state.get(),
                                         event.releasedNote, settings.portamentoType == repitchType, (float) event.note,
                                         intervalLimit (settings.portamentoLimit), event.phraseKey);
        if (source != nullptr)
        {
            sourcePitch = (float) source->note + source->portamento.pitchOffset;
            glideMs = ModulationProcessor::applyPortamentoTimeMatrix (
                clampedGlide (portamentoMs), settings.pitchMatrix, midiState, source->lfoValues, settings.keytracks,
                candidate.velocity, event.note, settings.portamentoVelocityTimeDepth);

            if (! (glideMs > timeThreshold))
            {
                source = nullptr;
                glideMs = 0.0f;
            }
            else
            {
                glideMs = std::min (glideMs, maxGlideMs);
                if (settings.portamentoMode == scaledMode)
                    glideMs =
                        std::clamp (glideMs * std::max (std::abs ((float) event.note - sourcePitch), 1.0f) / 12.0f,
                                    0.0f, maxScaledGlideMs);
            }
        }
    }

    std::int64_t phraseId = event.phraseKey;
    if (glideMs > timeThreshold && ! event.releaseEvent && glides)
    {
        if (source != nullptr)
            phraseId = source->phraseId;
        if (phraseId == 0 && event.collector != nullptr)
            phraseId = event.collector->phraseForContext ((std::int64_t) candidate.contextKey);
        if (phraseId == 0)
            phraseId = nextPhraseId++;
    }

    if (source != nullptr)
    {
        if (source->phraseId == 0)
            recordSourcePhrase (*source, phraseId, candidate.contextKey);

        handOver (event, candidate, *source, portamentoMs, glideMs, sourcePitch, phraseId);
        return;
    }

    if (! event.releaseEvent)
        applyVoiceLimits (event, candidate);
    applyRegionVoiceLimits (event, candidate);

    const auto* voice = launchVoice (event, candidate, nullptr, portamentoMs, false, phraseId);
    primeStart (*voice);

    if (event.collector != nullptr && glideMs > timeThreshold && glides)
        event.collector->add (phraseId, (std::int64_t) candidate.contextKey);
}

void VoiceManager::handOver (const MatchEvent& event, const MatchCandidate& candidate, SamplerVoice& source,
                             double portamentoMs, float glideMs, float sourcePitch, std::int64_t phraseId) noexcept
{
    const auto& settings = *candidate.settings;
    const auto repitch = settings.portamentoType == repitchType;
    const auto* state = event.state.get();
    auto sourceNeedsRepitch = false;
    auto startCutoff = 20000.0f;

    if (repitch)
    {
        sourceNeedsRepitch = ! VoiceStopController::isRepitchVoice (source);
        startCutoff = source.portamento.cutoff;
    }
    else if (source.active)
    {
        // The outgoing voice fades over three times its own release while the new one attacks.
        const auto release =
            std::max (source.envelopes[SamplerVoice::ampEnvelope].getClampedSettings().release, 0.001) * 3.0;
        source.sustainedByPedal = false;
        source.shortFading = false;
        source.portamentoSource = true;

        for (auto& envelope : source.envelopes)
        {
            envelope.setClampedRelease (release);
            if (envelope.isActive())
                envelope.enterRelease (std::max (release, 0.001));
        }
    }

    auto* voice = launchVoice (event, candidate, &source, portamentoMs, ! repitch, phraseId);
    const auto* newRegion = voice->getRegion();
    if (! voice->active || newRegion == nullptr || newRegion->sampleData == nullptr)
        return;

    const auto& region = newRegion->region;
    const auto& newSample = *newRegion->sampleData;
    const auto* sourceSample = sampleOf (source);
    const auto range = SampleReadRange::of (region, newSample, voice->playsOnce());
    const auto lastFrame = std::max (range.length - 2, 0);

    if (settings.portamentoReferenceManual)
    {
        const auto ms = std::isnan (settings.portamentoReferenceMs)
                            ? 0.0
                            : std::clamp (settings.portamentoReferenceMs, 0.0, 60000.0);
        voice->position = std::clamp (ms * newSample.getSampleRate() / 1000.0, 0.0, (double) lastFrame);
    }
    else if (repitch && sourceSample != nullptr && newSample.getSampleRate() > 0.0 &&
             sourceSample->getSampleRate() > 0.0)
    {
        auto frame = std::clamp (source.position * (newSample.getSampleRate() / sourceSample->getSampleRate()), 0.0,
                                 (double) lastFrame);
        const auto loopLength = (double) range.loopLength();
        if (range.loop && loopLength > 1.0 && frame >= (double) range.loopEnd)
            frame = (double) range.loopStart + std::fmod (frame - (double) range.loopStart, loopLength);
        voice->position = frame;
    }

    primeStart (*voice);

    const auto sameSample = repitch && ! settings.portamentoReferenceManual && sourceSample == &newSample;
    const auto startGain = repitch ? 0.0f : 1.0f;

    if (repitch)
    {
        voice->envelopes[SamplerVoice::ampEnvelope] = source.envelopes[SamplerVoice::ampEnvelope];
        voice->volumeEnvelope = source.volumeEnvelope;
        voice->pointEnvelopes = source.pointEnvelopes;
        for (int k = SamplerVoice::regionFilterEnvelope1; k < SamplerVoice::numEnvelopes; ++k)
            voice->envelopes[(size_t) k] = source.envelopes[(size_t) k];
        voice->lfos = source.lfos;
        voice->lfoValues = source.lfoValues;
        voice->extraLfos.continueFrom (source.extraLfos);
    }

    const auto t = std::max (std::clamp (glideMs, 0.0f, maxScaledGlideMs), 1.0f);
    auto& glide = voice->portamento;
    const auto glideSamples = std::max ((int) std::lround (t * 0.001 * glide.sampleRate), 1);
    const auto curve =
        std::isnan (settings.portamentoCurve) ? 0.0f : std::clamp (settings.portamentoCurve, -100.0f, 100.0f);

    voice->portamentoGain = startGain;
    voice->repitchMark = repitch;
    glide.mode = PortamentoVoiceState::modeGlideIn;
    glide.fromPitch = sourcePitch;
    glide.toPitch = (float) event.note;
    glide.baseNote = voice->note;
    glide.pitchOffset = sourcePitch - (float) event.note;
    glide.startGain = startGain;
    glide.gain = startGain;
    glide.totalSamples = glideSamples;
    glide.elapsedSamples = 0;
    glide.boostEnabled = repitch && ! sameSample;
    glide.boostGain = glide.boostEnabled ? 1.4125376f : 1.2589254f;
    glide.fadeEnabled = repitch;
    glide.toneCutoff = repitch ? 2000.0f : retriggerToneCutoff (t);
    glide.lowpassEnabled = glide.toneCutoff < 20000.0f || repitch;
    glide.linearFade = sameSample;
    glide.curve = curve;
    glide.fadeSamples =
        repitch ? std::min (std::max ((int) std::lround (glide.sampleRate * 0.003), 1), glideSamples) : 0;
    glide.startCutoff = std::clamp (std::isnan (startCutoff) ? 20000.0f : startCutoff, 20.0f, 20000.0f);
    glide.cutoff = glide.startCutoff;
    voice->portamentoLowpass.stateLeft = 0.0f;
    voice->portamentoLowpass.stateRight = 0.0f;
    voice->portamentoLowpass.primed = false;

    if (event.collector != nullptr)
        event.collector->add (phraseId, (std::int64_t) candidate.contextKey);

    if (! repitch)
        return;

    // Every voice already gliding in this phrase hands over too; the source as well when it is not one.
    auto handedOver = false;
    const auto& contextName = *candidate.contextName;
    for (int i = 0; i < numVoices; ++i)
    {
        auto& other = voices[(size_t) i];
        if (! VoiceStopController::isRepitchVoice (other) || other.preview || other.shortFading ||
            other.envelopes[SamplerVoice::ampEnvelope].isReleasing() || VoiceStopController::ignoresNoteOff (other) ||
            other.startOrder >= event.startOrderLimit || other.phraseId != phraseId ||
            ! isSameContext (contextNameOf (other, state), contextName))
            continue;

        other.startPortamentoRepitchSource (glideMs, (float) other.note + other.portamento.pitchOffset,
                                            (float) event.note, sampleOf (other) == &newSample, curve);
        handedOver = true;
    }

    if (! handedOver || sourceNeedsRepitch)
        source.startPortamentoRepitchSource (glideMs, sourcePitch, (float) event.note, sameSample, curve);
}
} // namespace velmora::engine

#include "engine/voice/VoiceManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmora::engine
{
namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr int defaultMaximumBlockSize = 512;
constexpr float sendThreshold = 0.0001f;
const juce::String noRackName;

float clampedLevel (float level) noexcept
{
    return std::isnan (level) ? 0.0f : std::clamp (level, 0.0f, 1.0f);
}
} // namespace

void VoiceManager::PortamentoContextCollector::add (std::int64_t phraseId, std::int64_t contextKey) noexcept
{
    if (count >= maxPhrases)
        return;

    for (int i = 0; i < count; ++i)
        if (phraseIds[(size_t) i] == phraseId)
            return;

    phraseIds[(size_t) count] = phraseId;
    contextKeys[(size_t) count] = contextKey;
    ++count;
}

std::int64_t VoiceManager::PortamentoContextCollector::phraseForContext (std::int64_t contextKey) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (contextKeys[(size_t) i] == contextKey)
            return phraseIds[(size_t) i];
    return 0;
}

bool VoiceManager::HeldPhraseSet::contains (std::int64_t id) const noexcept
{
    return std::find (ids.begin(), ids.begin() + count, id) != ids.begin() + count;
}

VoiceManager::VoiceManager (TriggeredRegionQueue* queue)
    : voices (std::make_unique<SamplerVoice[]> (numVoices)),
      notePhraseIds (std::make_unique<std::array<std::array<std::int64_t, maxPhrasesPerNote>, numNotes>>()),
      regionNoteCounts (std::make_unique<std::array<RegionNoteCount, maxCountedRegions>>()),
      candidates ((size_t) maxCandidates), triggeredRegions (queue)
{
    for (auto& list : *notePhraseIds)
        list.fill (0);

    for (int i = 0; i < numVoices; ++i)
        voices[(size_t) i].mirrorActiveInto (&voiceActive[(size_t) i]);

    resetPerformanceState();
}

VoiceManager::~VoiceManager() = default;

void VoiceManager::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : defaultSampleRate;

    for (int n = 0; n < numNotes; ++n)
        drumNoteContextNames[(size_t) n] = "note:" + juce::String (n);

    for (int i = 0; i < numVoices; ++i)
        voices[(size_t) i].prepare (sampleRate);

    contextCapacity = maximumBlockSize > 0 ? maximumBlockSize : defaultMaximumBlockSize;
    for (auto& buffer : contextBuffers)
        buffer.setSize (2, contextCapacity);
    sharedEqs.prepare (contextCapacity);
}

void VoiceManager::reset() noexcept
{
    if (triggeredRegions != nullptr)
        triggeredRegions->drain();

    // Hosts prepare again with unchanged settings often (device restarts, transport changes): a voice
    // that is idle and reset already is skipped, which leaves a reset of an idle engine cheap.
    for (int i = 0; i < numVoices; ++i)
        if (auto& voice = voices[(size_t) i]; ! voice.isReset())
            voice.reset();

    dropEndedTails (true);
    sharedEqs.reset();
    resetPerformanceState();
}

void VoiceManager::resetPerformanceState() noexcept
{
    noteHoldCounts.fill (0);
    heldNotes.fill (-1);
    noteVelocities.fill (127);

    for (auto& entry : phraseEntries)
        entry = PortamentoPhraseEntry{};

    noteOnSampleTimes.fill (0);
    for (int n = 0; n < numNotes; ++n)
        std::fill_n ((*notePhraseIds)[(size_t) n].begin(), notePhraseCounts[(size_t) n], 0);
    notePhraseCounts.fill (0);
    sustainedNotes.fill (false);
    sustainedVelocities.fill (127);
    sustainedNoteOnSampleTimes.fill (0);
    midiState = MidiModulationState{};
    for (int c = 0; c < sfz::ControllerStartValues::numControllers; ++c)
        if (controllerStartValues.stated[(size_t) c])
            applyControllerStartValue (c, controllerStartValues.values[(size_t) c]);
    heldNoteCount = 0;
    activeNoteCount.store (0, std::memory_order_relaxed);
    anyNoteSustained.store (false, std::memory_order_relaxed);
    heldNoteListCount = 0;
    instrumentHasKeyswitches = false;
    lastKeyswitch = -1;
    previousNote = -1;
    sustainPedalDown = false;
    sostenutoPedalDown = false;
    anyHeldByOwnPedal = false;
    for (size_t c = 0; c < pedalValues.size(); ++c)
        pedalValues[c] = (std::uint8_t) std::clamp ((int) std::lround (midiState.controllers[c] * 127.0f), 0, 127);
    noteEvent = NoteEventControllers{};
    eventRandomState = eventRandomSeed;
    sampleClock = 0;
    sequenceCycleCount = 0;
    clearRegionNoteCounts();
    randomDrawCount = 0;
    randomState = randomSeed;
    // The instrument may have changed: its round-robin lengths are worked out again at the next event.
    toneCycleInstrument = nullptr;
}

void VoiceManager::clearRoundRobinPositions() noexcept
{
    sequenceCycleCount = 0;
    clearRegionNoteCounts();
    // Called when another instrument is published: its round-robin lengths are worked out again.
    toneCycleInstrument = nullptr;
}

void VoiceManager::advanceSampleClock (int samples) noexcept
{
    if (samples > 0)
        sampleClock += (std::uint64_t) samples;
}

void VoiceManager::setSampleInterpolationMode (SampleInterpolationMode mode) noexcept
{
    sampleInterpolationMode.store (mode, std::memory_order_relaxed);
}

SampleInterpolationMode VoiceManager::getSampleInterpolationMode() const noexcept
{
    return sampleInterpolationMode.load (std::memory_order_relaxed);
}

int VoiceManager::getActiveVoiceCount() const noexcept
{
    // Eight flags to a word: each is one byte of 0 or 1, so the word's set bits count its true flags.
    static_assert (numVoices % 8 == 0 && sizeof (bool) == 1);
    int count = 0;
    for (size_t i = 0; i < voiceActive.size(); i += 8)
    {
        std::uint64_t word;
        std::memcpy (&word, voiceActive.data() + i, sizeof (word));
        count += std::popcount (word);
    }
    return count;
}

void VoiceManager::renderActiveVoices (juce::AudioBuffer<float>& output, SendBuffers* sends, int startSample,
                                       int numSamples, const std::shared_ptr<const GroupPlaybackState>& state,
                                       const ContextCallback& callback) noexcept
{
    if (numSamples <= 0 || startSample < 0 || output.getNumChannels() <= 0 ||
        startSample + numSamples > output.getNumSamples())
        return;

    const auto interpolation = getSampleInterpolationMode();

    if (! callback || contextCapacity <= 0)
    {
        // No context's effects run: nothing rings on.
        if (ringingTailCount > 0)
            dropEndedTails (true);

        juce::AudioBuffer<float>* sendList[numSends]{};
        if (sends != nullptr)
            std::copy (sends->begin(), sends->end(), sendList);

        // In the equalisers' chunks, when they are prepared.
        for (int done = 0; done < numSamples;)
        {
            const auto chunk = contextCapacity > 0 ? std::min (numSamples - done, contextCapacity) : numSamples - done;
            renderStraight (output, sends != nullptr ? sendList : nullptr, startSample + done, chunk, state,
                            interpolation);
            done += chunk;
        }
        return;
    }

    // The context buffers hold one prepared block each: longer calls are rendered a block at a time.
    for (int done = 0; done < numSamples;)
    {
        const auto chunk = std::min (numSamples - done, contextCapacity);
        renderChunk (output, sends, startSample + done, chunk, state, callback, interpolation);
        done += chunk;
    }
}

juce::AudioBuffer<float>* VoiceManager::equaliserBusFor (int voiceIndex, int context, bool withSends,
                                                         const std::shared_ptr<const GroupPlaybackState>& state) noexcept
{
    // A voice whose bands stay as they started renders, past its attack, into the bus of its context
    // (and send levels) that those bands equalise, once for all of its voices. One that equalised
    // itself until now hands its filter state over, so that its past rings on through the bus.
    auto& voice = voices[(size_t) voiceIndex];
    auto* bus = equalisersShared && voice.mayShareEq()
                    ? sharedEqs.claim (voiceIndex, voice.eq, context,
                                       withSends ? voice.sendLevelsIn (state) : SharedEqBuses::SendLevels{})
                    : nullptr;
    if (bus == nullptr)
    {
        sharedEqs.leave (voiceIndex);
        // Its past stays in the bus it leaves; its own filter starts afresh.
        if (voice.eqShared)
            voice.eq.reset();
    }
    else if (! voice.eqShared)
    {
        sharedEqs.takeStateOf (voiceIndex, voice.eq, voice.eqOutputGains, voice.eqMonoSource);
    }

    voice.eqShared = bus != nullptr;
    return bus;
}

void VoiceManager::renderStraight (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* sends,
                                   int startSample, int numSamples,
                                   const std::shared_ptr<const GroupPlaybackState>& state,
                                   SampleInterpolationMode interpolation) noexcept
{
    sharedEqs.beginChunk (voiceActive.data(), std::min (output.getNumChannels(), 2), numSamples);
    for (int i = 0; i < numVoices; ++i)
    {
        if (! voiceActive[(size_t) i])
            continue;

        auto& voice = voices[(size_t) i];
        // A voice without bands, on no bus, has nothing to look at here.
        auto* bus = voice.eqShared || voice.hasEqBands() ? equaliserBusFor (i, 0, sends != nullptr, state) : nullptr;
        if (bus != nullptr)
            voice.render (*bus, nullptr, 0, numSamples, state, midiState, interpolation);
        else
            voice.render (output, sends, startSample, numSamples, state, midiState, interpolation);
    }

    sharedEqs.finishChunk (&output, startSample, sends);
}

void VoiceManager::renderChunk (juce::AudioBuffer<float>& output, SendBuffers* sends, int startSample, int numSamples,
                                const std::shared_ptr<const GroupPlaybackState>& state, const ContextCallback& callback,
                                SampleInterpolationMode interpolation) noexcept
{
    const auto* snapshot = state.get();
    const auto drums = snapshot != nullptr && snapshot->mode == InstrumentPlaybackMode::drums;
    const auto channels = std::min (output.getNumChannels(), 2);
    int contextCount = 0;

    noteContexts.fill (-1);
    sharedEqs.beginChunk (voiceActive.data(), channels, numSamples);

    for (int i = 0; i < numVoices; ++i)
    {
        voiceContexts[(size_t) i] = -1;
        if (! voiceActive[(size_t) i])
            continue;

        auto& voice = voices[(size_t) i];
        int context = -1;
        const auto note = std::clamp (voice.note, 0, numNotes - 1);

        if (drums)
        {
            context = noteContexts[(size_t) note];
        }
        else
        {
            // A tone group's effects are kept under its identity (the regions' group name), or under
            // its label by older states and renames: its voices render together, apart from another
            // group that shares the label.
            const auto* region = voice.getRegion();
            const auto& name = region != nullptr ? region->region.groupId : noRackName;
            const auto& label = region != nullptr ? region->region.groupLabel : noRackName;
            for (int c = 0; c < contextCount; ++c)
                if (isSameText (*contextNames[(size_t) c], name) && isSameText (*contextLabels[(size_t) c], label))
                {
                    context = c;
                    break;
                }

            if (context < 0 && contextCount < maxRenderContexts)
            {
                contextNames[(size_t) contextCount] = &name;
                contextLabels[(size_t) contextCount] = &label;
                contextInstruments[(size_t) contextCount] = voice.instrument;
            }
        }

        if (context < 0)
        {
            if (contextCount >= maxRenderContexts)
                continue; // no room: the voice is not rendered in this block

            context = contextCount++;
            if (drums)
            {
                contextNames[(size_t) context] = &drumNoteContextNames[(size_t) note];
                contextLabels[(size_t) context] = &noRackName;
                noteContexts[(size_t) note] = context;
            }

            contextSendGains[(size_t) context].fill (0.0f);
            auto& buffer = contextBuffers[(size_t) context];
            buffer.setSize (channels, numSamples, false, false, true);
            buffer.clear();
        }

        voiceContexts[(size_t) i] = context;

        if (sends != nullptr)
        {
            const std::array<float, numSends>* levels = &voice.startModifiers.sendLevels;
            const auto* region = voice.getRegion();

            if (snapshot != nullptr && ! voice.shortFading && region != nullptr)
            {
                if (drums)
                {
                    for (const auto& entry : snapshot->noteSettings)
                        if (entry.note == voice.note)
                        {
                            levels = &entry.settings.sends;
                            break;
                        }
                }
                else if (const auto* entry = voice.groupEntryIn (*snapshot, region->region.groupId))
                {
                    // Found when the voice took this snapshot: a block does not search the groups for
                    // every voice.
                    levels = &entry->settings.sends;
                }
            }

            auto& gains = contextSendGains[(size_t) context];
            for (int k = 0; k < numSends; ++k)
                gains[(size_t) k] = std::max (gains[(size_t) k], clampedLevel ((*levels)[(size_t) k]));
        }

        auto* bus = voice.eqShared || voice.hasEqBands() ? equaliserBusFor (i, context, false, state) : nullptr;
        voice.render (bus != nullptr ? *bus : contextBuffers[(size_t) context], nullptr, 0, numSamples, state,
                      midiState, interpolation);
    }

    sharedEqs.finishChunk (contextBuffers.data(), 0, nullptr);
    const auto voicedContexts = contextCount;
    addRingingTails (voicedContexts, contextCount, channels, numSamples);

    for (int c = 0; c < contextCount; ++c)
    {
        auto& buffer = contextBuffers[(size_t) c];
        const auto ringsOn = callback (*contextNames[(size_t) c], *contextLabels[(size_t) c], buffer);
        followRingingTail (c, c < voicedContexts, ringsOn, buffer, numSamples);

        const auto length = std::min (buffer.getNumSamples(), numSamples);

        if (sends != nullptr)
        {
            for (int k = 0; k < numSends; ++k)
            {
                auto* send = (*sends)[(size_t) k];
                const auto gain = contextSendGains[(size_t) c][(size_t) k];
                if (send == nullptr || gain <= sendThreshold || buffer.hasBeenCleared())
                    continue;

                const auto n = std::min (send->getNumSamples() - startSample, length);
                const auto sendChannels = std::min (buffer.getNumChannels(), send->getNumChannels());
                for (int ch = 0; ch < sendChannels && n > 0; ++ch)
                    send->addFrom (ch, startSample, buffer, ch, 0, n, gain);
            }
        }

        const auto outputChannels = std::min (buffer.getNumChannels(), output.getNumChannels());
        for (int ch = 0; ch < outputChannels; ++ch)
            output.addFrom (ch, startSample, buffer, ch, 0, length);
    }

    dropEndedTails (false);

    // The names are only good for this chunk; the instruments' publisher keeps each one let go here.
    for (int c = 0; c < contextCount; ++c)
    {
        contextNames[(size_t) c] = nullptr;
        contextLabels[(size_t) c] = nullptr;
        contextInstruments[(size_t) c].reset();
    }
}

void VoiceManager::addRingingTails (int voicedContexts, int& contextCount, int channels, int numSamples) noexcept
{
    for (int c = 0; c < voicedContexts; ++c)
        contextTails[(size_t) c] = -1;

    // A tail whose group plays again rides with its voices; the others get a silent context of their own.
    for (int t = 0; t < ringingTailCount; ++t)
    {
        auto& tail = ringingTails[(size_t) t];
        auto context = -1;
        for (int c = 0; c < voicedContexts && context < 0; ++c)
            if (isSameText (*contextNames[(size_t) c], *tail.name) &&
                isSameText (*contextLabels[(size_t) c], *tail.label))
                context = c;

        if (context < 0)
        {
            if (contextCount >= maxRenderContexts)
                continue; // no room: the tail waits for the next chunk

            context = contextCount++;
            contextNames[(size_t) context] = tail.name;
            contextLabels[(size_t) context] = tail.label;
            contextInstruments[(size_t) context] = tail.instrument;
            contextSendGains[(size_t) context] = tail.sendGains;
            auto& buffer = contextBuffers[(size_t) context];
            buffer.setSize (channels, numSamples, false, false, true);
            buffer.clear();
        }

        contextTails[(size_t) context] = t;
    }
}

void VoiceManager::followRingingTail (int context, bool isVoiced, bool ringsOn, const juce::AudioBuffer<float>& buffer,
                                      int numSamples) noexcept
{
    auto t = contextTails[(size_t) context];
    if (! ringsOn)
    {
        if (t >= 0)
            ringingTails[(size_t) t].ended = true;
        return;
    }

    if (t < 0)
    {
        if (! isVoiced || ringingTailCount >= maxRenderContexts)
            return;
        t = ringingTailCount++;
        contextTails[(size_t) context] = t;
    }

    auto& tail = ringingTails[(size_t) t];
    if (isVoiced)
    {
        tail.name = contextNames[(size_t) context];
        tail.label = contextLabels[(size_t) context];
        tail.instrument = contextInstruments[(size_t) context];
        tail.sendGains = contextSendGains[(size_t) context];
        tail.silentSamples = 0;
        tail.ended = false;
        return;
    }

    const auto isSilent = buffer.hasBeenCleared() || buffer.getMagnitude (0, numSamples) <= tailSilenceLevel;
    tail.silentSamples = isSilent ? tail.silentSamples + numSamples : 0;
    tail.ended = tail.silentSamples > (int) (tailHoldSeconds * sampleRate);
}

void VoiceManager::dropEndedTails (bool dropAll) noexcept
{
    // The instruments let go here stay with their publisher, which frees them off the audio thread.
    auto kept = 0;
    for (int t = 0; t < ringingTailCount; ++t)
    {
        auto& tail = ringingTails[(size_t) t];
        if (dropAll || tail.ended)
        {
            tail.instrument.reset();
            continue;
        }
        if (kept != t)
        {
            ringingTails[(size_t) kept] = std::move (tail);
            tail.instrument.reset();
        }
        ++kept;
    }
    ringingTailCount = kept;
}
} // namespace velmora::engine

#include "engine/voice/VoiceManager.h"
#include "engine/voice/VoiceStopController.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
using Filter = VoiceRegionMatcher::ReleaseSustainFilter;

bool isValidNote (int note) noexcept
{
    return note >= 0 && note < VoiceManager::numNotes;
}

int clampedVelocity (int velocity) noexcept
{
    return std::clamp (velocity, 1, 127);
}

int eventVelocity (int velocity) noexcept
{
    return velocity > 0 ? std::min (velocity, 127) : 1;
}

double secondsSince (std::uint64_t clock, std::uint64_t then, double sampleRate) noexcept
{
    if (sampleRate <= 0.0 || clock < then)
        return 0.0;
    return (double) (clock - then) / sampleRate;
}
} // namespace

void VoiceManager::buildHeldPhraseSet (HeldPhraseSet& set) const noexcept
{
    set.count = 0;

    for (int i = heldNoteListCount - 1; i >= 0; --i)
    {
        const auto note = heldNotes[(size_t) i];
        if (! isValidNote (note) || noteHoldCounts[(size_t) note] <= 0)
            continue;

        const auto& list = (*notePhraseIds)[(size_t) note];
        for (int k = 0; k < notePhraseCounts[(size_t) note]; ++k)
        {
            if (set.count >= maxPhrases)
                return;
            if (! set.contains (list[(size_t) k]))
                set.ids[(size_t) set.count++] = list[(size_t) k];
        }
    }
}

bool VoiceManager::isPhraseHeldByOtherNote (std::int64_t phraseId, int note) const noexcept
{
    for (int i = 0; i < heldNoteListCount; ++i)
    {
        const auto other = heldNotes[(size_t) i];
        if (other == note || ! isValidNote (other) || noteHoldCounts[(size_t) other] <= 0)
            continue;

        const auto& list = (*notePhraseIds)[(size_t) other];
        const auto end = list.begin() + notePhraseCounts[(size_t) other];
        if (std::find (list.begin(), end, phraseId) != end)
            return true;
    }
    return false;
}

int VoiceManager::mostRecentHeldNoteWithPhrase (std::int64_t phraseId) const noexcept
{
    for (int i = heldNoteListCount - 1; i >= 0; --i)
    {
        const auto note = heldNotes[(size_t) i];
        if (! isValidNote (note))
            continue;

        const auto& list = (*notePhraseIds)[(size_t) note];
        const auto end = list.begin() + notePhraseCounts[(size_t) note];
        if (std::find (list.begin(), end, phraseId) != end)
            return note;
    }
    return -1;
}

void VoiceManager::recordPhraseEntries (const PortamentoContextCollector& collector, int velocity,
                                        const HeldPhraseSet& held, int note) noexcept
{
    for (int i = 0; i < collector.count; ++i)
    {
        const auto phraseId = collector.phraseIds[(size_t) i];
        PortamentoPhraseEntry* entry = nullptr;
        auto continuesPhrase = false;

        for (auto& e : phraseEntries)
            if (e.active && e.phraseId == phraseId)
            {
                entry = &e;
                continuesPhrase = true;
                break;
            }

        if (entry == nullptr)
            for (auto& e : phraseEntries)
                if (! e.active)
                {
                    entry = &e;
                    break;
                }

        if (entry == nullptr)
            for (auto& e : phraseEntries)
                if (! held.contains (e.phraseId))
                {
                    entry = &e;
                    break;
                }

        if (entry == nullptr)
            continue; // every phrase is live and held: this one goes unrecorded

        // A legato continuation keeps the velocity the phrase opened with.
        if (! (continuesPhrase && isPhraseHeldByOtherNote (phraseId, note)))
            entry->phraseFirstVelocity = velocity;

        entry->phraseId = phraseId;
        entry->contextKey = (std::uint64_t) collector.contextKeys[(size_t) i];
        entry->latestVelocity = velocity;
        entry->active = true;
    }
}

void VoiceManager::removeNoteFromHeldList (int note) noexcept
{
    auto write = 0;
    for (int read = 0; read < heldNoteListCount; ++read)
        if (heldNotes[(size_t) read] != note)
            heldNotes[(size_t) write++] = heldNotes[(size_t) read];

    for (int i = write; i < heldNoteListCount; ++i)
        heldNotes[(size_t) i] = -1;

    heldNoteListCount = write;
}

void VoiceManager::moveNoteToEndOfHeldList (int note) noexcept
{
    removeNoteFromHeldList (note);
    if (heldNoteListCount < numNotes)
        heldNotes[(size_t) heldNoteListCount++] = note;
}

void VoiceManager::addPhraseToNote (int note, std::int64_t phraseId) noexcept
{
    if (! isValidNote (note) || phraseId == 0)
        return;

    auto& list = (*notePhraseIds)[(size_t) note];
    auto& count = notePhraseCounts[(size_t) note];
    if (std::find (list.begin(), list.begin() + count, phraseId) != list.begin() + count || count >= maxPhrasesPerNote)
        return;

    list[(size_t) count++] = phraseId;
}

void VoiceManager::updateSustainedFlag() noexcept
{
    const auto any =
        sustainPedalDown && std::find (sustainedNotes.begin(), sustainedNotes.end(), true) != sustainedNotes.end();
    anyNoteSustained.store (any, std::memory_order_relaxed);
}

void VoiceManager::resetChannelPressureIfSilent() noexcept
{
    if (heldNoteCount >= 1)
        return;

    if (midiState.channelPressure != 0.0f || std::isnan (midiState.channelPressure))
    {
        midiState.channelPressure = 0.0f;
        midiState.advanceRevision();
    }
}

void VoiceManager::releaseVoicesOfNote (int note) noexcept
{
    for (int i = 0; i < numVoices; ++i)
    {
        if (! voiceActive[(size_t) i])
            continue;
        auto& voice = voices[(size_t) i];
        // A short-fading voice is already on its way out; stop() would only clear its fade mark.
        // An audition is the editor's, not a key's: only stopPreviewVoices ends it.
        if (! voice.active || voice.preview || voice.note != note || voice.shortFading ||
            VoiceStopController::ignoresNoteOff (voice) ||
            voice.portamentoSource || VoiceStopController::isRepitchVoice (voice))
            continue;

        if (! holdOrStopByRegionPedals (voice))
            voice.stop();
    }
}

void VoiceManager::noteOn (std::shared_ptr<const PlaybackInstrument> instrument,
                           std::shared_ptr<const GroupPlaybackState> state, int note, int velocity) noexcept
{
    if (! isValidNote (note))
        return;

    resetChannelPressureIfSilent();

    const auto v = eventVelocity (velocity);
    if (instrument != nullptr)
        updateKeyswitches (*instrument, note);
    PortamentoContextCollector collector;
    beginNoteOnEvent (note);
    startMatchingRegions (instrument, state, note, v, heldNoteCount > 0, false, -1.0, Filter::all, -1, false, 0,
                          &collector);
    previousNote = note;

    HeldPhraseSet held;
    buildHeldPhraseSet (held);
    recordPhraseEntries (collector, v, held, note);

    ++noteHoldCounts[(size_t) note];
    ++heldNoteCount;
    activeNoteCount.store (heldNoteCount, std::memory_order_relaxed);
    noteVelocities[(size_t) note] = v;
    noteOnSampleTimes[(size_t) note] = sampleClock;

    moveNoteToEndOfHeldList (note);

    for (int i = 0; i < collector.count; ++i)
        addPhraseToNote (note, collector.phraseIds[(size_t) i]);
}

void VoiceManager::noteOff (std::shared_ptr<const PlaybackInstrument> instrument,
                            std::shared_ptr<const GroupPlaybackState> state, int note, int velocity) noexcept
{
    if (! isValidNote (note))
        return;

    const auto n = (size_t) note;
    const auto held = noteHoldCounts[n] >= 1;
    const auto noteOnTime = noteOnSampleTimes[n];
    const auto releaseVelocity = held ? clampedVelocity (noteVelocities[n]) : eventVelocity (velocity);
    const auto heldSeconds = held ? secondsSince (sampleClock, noteOnTime, sampleRate) : -1.0;
    const auto lastNoteOn = held && noteHoldCounts[n] == 1;

    // The phrases this note leads, which a still-held note takes back when the pedal is up.
    HeldPhraseSet handBack;
    HeldPhraseSet notePhrases;
    if (lastNoteOn)
    {
        const auto& list = (*notePhraseIds)[n];
        for (int k = 0; k < notePhraseCounts[n]; ++k)
        {
            const auto phrase = list[(size_t) k];
            notePhrases.ids[(size_t) notePhrases.count++] = phrase;
            if (mostRecentHeldNoteWithPhrase (phrase) == note)
                handBack.ids[(size_t) handBack.count++] = phrase;
        }
    }

    if (held)
    {
        --noteHoldCounts[n];
        --heldNoteCount;
        activeNoteCount.store (std::max (heldNoteCount, 0), std::memory_order_relaxed);

        if (noteHoldCounts[n] == 0)
        {
            noteOnSampleTimes[n] = 0;
            removeNoteFromHeldList (note);
        }
    }

    beginNoteOffEvent (velocity);

    if (sustainPedalDown)
    {
        auto heldByPedal = false;
        for (int i = 0; i < numVoices; ++i)
        {
            if (! voiceActive[(size_t) i])
                continue;
            auto& voice = voices[(size_t) i];
            if (! voice.active || voice.note != note || voice.shortFading ||
                VoiceStopController::ignoresNoteOff (voice))
                continue;

            if (holdOrStopByRegionPedals (voice))
                continue;
            if (voice.startModifiers.sustainPedalEnabled)
            {
                voice.sustainedByPedal = true;
                heldByPedal = true;
            }
            else if (! voice.portamentoSource && ! VoiceStopController::isRepitchVoice (voice))
            {
                voice.stop();
            }
        }

        const auto owesRelease =
            startMatchingRegions (instrument, state, note, releaseVelocity, heldNoteCount > 0, true, heldSeconds,
                                  Filter::nonSustainPedalGroupsOnly, -1, false, 0, nullptr);

        sustainedNotes[n] = heldByPedal || owesRelease;
        sustainedVelocities[n] = sustainedNotes[n] ? releaseVelocity : 127;
        sustainedNoteOnSampleTimes[n] = sustainedNotes[n] ? noteOnTime : 0;
    }
    else
    {
        sustainedNotes[n] = false;
        sustainedVelocities[n] = 127;
        sustainedNoteOnSampleTimes[n] = 0;

        if (handBack.count > 0 && instrument != nullptr && heldNoteCount > 0)
        {
            for (int k = 0; k < handBack.count; ++k)
            {
                const auto phrase = handBack.ids[(size_t) k];
                const auto owner = mostRecentHeldNoteWithPhrase (phrase);
                if (owner >= 0)
                    startMatchingRegions (instrument, state, owner, clampedVelocity (noteVelocities[(size_t) owner]),
                                          true, false, -1.0, Filter::all, note, true, phrase, nullptr);
            }
        }

        releaseVoicesOfNote (note);

        HeldPhraseSet heldPhrases;
        buildHeldPhraseSet (heldPhrases);

        auto legatoContinues = false;
        if (lastNoteOn)
        {
            for (int k = 0; k < notePhrases.count && ! legatoContinues; ++k)
            {
                const auto phrase = notePhrases.ids[(size_t) k];
                if (! heldPhrases.contains (phrase))
                    continue;

                for (int i = 0; i < numVoices && ! legatoContinues; ++i)
                    legatoContinues = VoiceStopController::isRepitchVoice (voices[(size_t) i]) &&
                                      VoiceStopController::phraseKeyOf (voices[(size_t) i], state.get()) == phrase;
            }
        }

        if (! legatoContinues)
            startMatchingRegions (instrument, state, note, releaseVelocity, heldNoteCount > 0, true, heldSeconds,
                                  Filter::all, -1, false, 0, nullptr);

        VoiceStopController::releasePortamentoRepitchVoicesOutsideContexts (voices.get(), numVoices, state,
                                                                            heldPhrases.ids.data(), heldPhrases.count);
    }

    if (lastNoteOn)
    {
        std::fill_n ((*notePhraseIds)[n].begin(), notePhraseCounts[n], 0);
        notePhraseCounts[n] = 0;
    }

    heldNoteCount = std::max (heldNoteCount, 0);
    activeNoteCount.store (heldNoteCount, std::memory_order_relaxed);
    updateSustainedFlag();
    resetChannelPressureIfSilent();
}

void VoiceManager::setSustainPedal (bool down, std::shared_ptr<const PlaybackInstrument> instrument,
                                    std::shared_ptr<const GroupPlaybackState> state) noexcept
{
    if (down == sustainPedalDown)
        return;

    sustainPedalDown = down;

    if (! down)
    {
        for (int note = 0; note < numNotes; ++note)
        {
            const auto n = (size_t) note;
            if (! sustainedNotes[n] || noteHoldCounts[n] > 0)
                continue;

            const auto heldSeconds = secondsSince (sampleClock, sustainedNoteOnSampleTimes[n], sampleRate);
            const auto velocity = sustainedVelocities[n];
            sustainedNotes[n] = false;
            sustainedVelocities[n] = 127;
            sustainedNoteOnSampleTimes[n] = 0;

            for (int i = 0; i < numVoices; ++i)
            {
                if (! voiceActive[(size_t) i])
                    continue;
                auto& voice = voices[(size_t) i];
                if (voice.active && voice.note == note && voice.sustainedByPedal)
                {
                    voice.sustainedByPedal = false;
                    voice.stop();
                }
            }

            startMatchingRegions (instrument, state, note, velocity, heldNoteCount > 0, true, heldSeconds,
                                  Filter::sustainPedalGroupsOnly, -1, false, 0, nullptr);
        }

        HeldPhraseSet heldPhrases;
        buildHeldPhraseSet (heldPhrases);
        VoiceStopController::releasePortamentoRepitchVoicesOutsideContexts (voices.get(), numVoices, state,
                                                                            heldPhrases.ids.data(), heldPhrases.count);
    }

    updateSustainedFlag();
}

void VoiceManager::allNotesOff (std::shared_ptr<const PlaybackInstrument> instrument,
                                std::shared_ptr<const GroupPlaybackState> state) noexcept
{
    for (int note = 0; note < numNotes; ++note)
    {
        const auto n = (size_t) note;
        if (noteHoldCounts[n] < 1)
            continue;

        heldNoteCount -= noteHoldCounts[n] - 1;
        noteHoldCounts[n] = 1;

        if (midiState.polyPressure[n] != 0.0f)
        {
            midiState.polyPressure[n] = 0.0f;
            midiState.advanceRevision();
        }

        noteOff (instrument, state, note, clampedVelocity (noteVelocities[n]));
    }
}

void VoiceManager::allSoundOff() noexcept
{
    for (int i = 0; i < numVoices; ++i)
        voices[(size_t) i].stopWithShortFade();

    resetPerformanceState();
}
} // namespace velmora::engine

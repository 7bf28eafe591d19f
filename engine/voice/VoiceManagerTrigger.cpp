#include "engine/voice/ToneCcLayerCrossfade.h"
#include "engine/voice/VoiceAllocator.h"
#include "engine/voice/VoiceManager.h"
#include "engine/voice/VoiceStartModifiersBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora::engine
{
namespace
{
using Filter = VoiceRegionMatcher::ReleaseSustainFilter;

constexpr float gainThreshold = 0.0001f;
constexpr std::uint64_t fnvPrime = 1099511628211ull;
constexpr std::uint64_t drumKeySeed = 0x9CF45829671E8010ull;

const GroupRuntimeSettings defaultSettings{};
const juce::String noContext;

enum Trigger
{
    attack = 0,
    release = 1,
    first = 2,
    legatoTrigger = 3,
    oneShot = 4
};

/** The trigger of a region's start. The group's settings decide, except that a region that names its
    own trigger inside a group left on attack keeps it (a release sample defined on its region header
    must not sound at note-on), and a region whose own loop mode replaces the one-shot loop mode of its
    group plays by its own trigger (a looped sample in a one-shot group loops on). */
int triggerOf (const GroupRuntimeSettings& settings, const sfz::EffectiveRegion& region) noexcept
{
    if (settings.trigger == attack && region.trigger >= release && region.trigger <= oneShot)
        return region.trigger;
    if (settings.trigger == oneShot && region.ownLoopModeOverridesOneShot)
        return region.trigger;
    return settings.trigger;
}

bool passesTrigger (int trigger, bool releaseEvent, bool legato, bool sustainPedalEnabled, Filter filter,
                    bool& pedalReleaseMatched) noexcept
{
    switch (trigger)
    {
        case release:
            if (! releaseEvent)
                return false;
            if (sustainPedalEnabled)
                pedalReleaseMatched = true;
            if (filter == Filter::sustainPedalGroupsOnly)
                return sustainPedalEnabled;
            if (filter == Filter::nonSustainPedalGroupsOnly)
                return ! sustainPedalEnabled;
            return true;
        case first:
            return ! releaseEvent && ! legato;
        case legatoTrigger:
            return ! releaseEvent && legato;
        default:
            return ! releaseEvent;
    }
}

int controllerValue (const MidiModulationState& midi, int controller) noexcept
{
    const auto value = midi.controllers[(size_t) controller];
    if (std::isnan (value))
        return 0;
    return (int) std::lround (std::clamp (value, 0.0f, 1.0f) * 127.0f);
}

bool passesControllerConditions (const sfz::EffectiveRegion& region, const MidiModulationState& midi,
                                 bool drums) noexcept
{
    const auto crossfadedController = drums && region.ccTriggerController >= 0 && region.ccTriggerController <= 127 &&
                                              region.ccCrossfade.percent > 0.0001f
                                          ? region.ccTriggerController
                                          : -1;

    for (const auto& condition : region.ccConditions)
    {
        if (condition.controller < 0 || condition.controller > 127)
            continue;
        if (! drums && condition.fromGroup)
            continue;
        if (condition.controller == crossfadedController)
            continue; // the crossfade gain decides

        const auto value = controllerValue (midi, condition.controller);
        if (value < condition.low || value > condition.high)
            return false;
    }
    return true;
}

std::uint64_t clamped (int value, int low, int high) noexcept
{
    return (std::uint64_t) (std::int64_t) std::clamp (value, low, high);
}
} // namespace

std::uint64_t VoiceManager::drumContextKey (int note, const sfz::EffectiveRegion& region) const noexcept
{
    constexpr auto p = fnvPrime;
    auto h = drumKeySeed + clamped (note, 0, 127) * p;
    h = (h + clamped (region.ccTriggerController, -1, 127) + 2) * p;
    h = (h + clamped (region.ccTriggerLow, 0, 127)) * p;
    h = h + clamped (region.ccTriggerHigh, 0, 127) + p + 1;

    for (const auto& condition : region.ccConditions)
    {
        h = h * p;
        h = (h + clamped (condition.controller, 0, 127)) * p;
        h = (h + clamped (condition.low, 0, 127) + p) * p;
        h = h + clamped (condition.high, 0, 127) + p + 1;
    }
    return h;
}

const GroupRuntimeSettings& VoiceManager::settingsOfVoice (const SamplerVoice& voice,
                                                           const GroupPlaybackState* state) const noexcept
{
    if (state == nullptr)
        return defaultSettings;

    if (state->mode == InstrumentPlaybackMode::drums)
    {
        for (const auto& entry : state->noteSettings)
            if (entry.note == voice.note)
                return entry.settings;
        return defaultSettings;
    }

    const auto* region = voice.getRegion();
    if (region == nullptr || region->region.groupId.isEmpty())
        return defaultSettings;

    // A voice that rendered with this snapshot found its group's entry then: every sounding voice is
    // asked for each note that limits voices, so the entries are not searched again.
    const auto* entry = voice.groupEntryIn (*state, region->region.groupId);
    return entry != nullptr ? entry->settings : defaultSettings;
}

const juce::String& VoiceManager::contextNameOf (const SamplerVoice& voice,
                                                 const GroupPlaybackState* state) const noexcept
{
    const auto* playbackRegion = voice.getRegion();
    if (playbackRegion == nullptr)
        return noContext;

    if (state != nullptr && state->mode == InstrumentPlaybackMode::drums)
        return drumNoteContextNames[(size_t) std::clamp (voice.note, 0, numNotes - 1)];

    const auto& region = playbackRegion->region;
    if (state != nullptr && state->mode != InstrumentPlaybackMode::tone)
        return region.groupId;

    return region.groupLabel.isNotEmpty() ? region.groupLabel : region.groupId;
}

bool VoiceManager::isSameContext (const juce::String& a, const juce::String& b) noexcept
{
    return isSameText (a, b) || a.equalsIgnoreCase (b);
}

bool VoiceManager::isSameBytes (const juce::String& a, const juce::String& b) noexcept
{
    return std::strcmp (a.getCharPointer().getAddress(), b.getCharPointer().getAddress()) == 0;
}

void VoiceManager::cutFirstVoicesForLegato (const MatchEvent& event) noexcept
{
    const auto* state = event.state.get();

    // Only voices whose settings (settingsOfVoice) are monophonic are cut: with no such settings in
    // the snapshot, no voice is, and the scan of every voice is left out.
    const auto monophonic = [] (const auto& entries)
    { return std::any_of (entries.begin(), entries.end(), [] (const auto& e) { return e.settings.polyphony == 1; }); };
    if (defaultSettings.polyphony != 1 &&
        (state == nullptr || (! monophonic (state->groupSettings) && ! monophonic (state->noteSettings))))
        return;

    for (int i = 0; i < numVoices; ++i)
    {
        if (! voiceActive[(size_t) i])
            continue;
        auto& voice = voices[(size_t) i];
        if (! voice.active || voice.preview || voice.portamentoSource || voice.instrument != event.instrument)
            continue;

        if (event.restrictToPhrase && contextKeyOf (contextNameOf (voice, state)) != event.contextFilter)
            continue;

        const auto& settings = settingsOfVoice (voice, state);
        if (settings.polyphony == 1 && (settings.trigger == first || voice.startModifiers.trigger == first))
            voice.stopWithShortFade();
    }
}

void VoiceManager::updateKeyswitches (const PlaybackInstrument& instrument, int note) noexcept
{
    // Read from the instrument at every key: an edit publishes a new one, and a pointer kept from an
    // earlier one could name another by the time it is compared.
    constexpr auto none = sfz::RegionPlay::none;
    auto has = false, switched = false;
    auto defaultKey = -1;
    // With the instrument's index only the regions with a keyswitch are read.
    const auto indexed = instrument.scanEntries() != nullptr;
    const auto count = indexed ? instrument.keyswitchRegions.size() : instrument.regions.size();
    for (size_t i = 0; i < count; ++i)
    {
        const auto& play = instrument.regions[indexed ? (size_t) instrument.keyswitchRegions[i] : i].region.play;
        if (! play.hasKeyswitch())
            continue;

        has = true;
        if (defaultKey < 0 && play.swDefault >= 0)
            defaultKey = play.swDefault;
        const auto inRange = play.swLoKey != none && play.swHiKey != none && note >= play.swLoKey && note <= play.swHiKey;
        const auto lastRange = play.swLoLast != none && note >= play.swLoLast &&
                               note <= (play.swHiLast != none ? play.swHiLast : play.swLoLast);
        switched = switched || inRange || note == play.swLast || lastRange;
    }

    instrumentHasKeyswitches = has;
    if (lastKeyswitch < 0)
        lastKeyswitch = defaultKey;
    if (switched)
        lastKeyswitch = note;
}

bool VoiceManager::passesKeyswitches (const sfz::RegionPlay& play) const noexcept
{
    constexpr auto none = sfz::RegionPlay::none;
    if (play.swLast != none && lastKeyswitch != play.swLast)
        return false;
    if (play.swLast == none && play.swLoLast != none &&
        (lastKeyswitch < play.swLoLast || lastKeyswitch > (play.swHiLast != none ? play.swHiLast : play.swLoLast)))
        return false;
    if (play.swDown != none && noteHoldCounts[(size_t) play.swDown] <= 0)
        return false;
    if (play.swUp != none && noteHoldCounts[(size_t) play.swUp] > 0)
        return false;
    return play.swPrevious == none || previousNote == play.swPrevious;
}

SamplerVoice* VoiceManager::launchVoice (const MatchEvent& event, const MatchCandidate& candidate,
                                         const SamplerVoice* excluded, double portamentoMs, bool retrigger,
                                         std::int64_t phraseId) noexcept
{
    auto* voice = VoiceAllocator::findVoiceForStart (voices.get(), numVoices, excluded);

    if (triggeredRegions != nullptr && candidate.crossfadeGain > gainThreshold)
        triggeredRegions->push (candidate.regionIndex);

    const auto startOrder = nextStartOrder++;
    const auto lfoStartSeconds = sampleRate > 0.0 ? (double) sampleClock / sampleRate : 0.0;
    auto modifiers = VoiceStartModifiersBuilder::build (*candidate.settings, midiState, candidate.trigger, portamentoMs,
                                                        lfoStartSeconds, event.noteHeldSeconds);
    if (event.state != nullptr)
        event.state->applyGlobalSettingsTo (modifiers);
    modifiers.noteEvent = noteEvent;

    voice->start (event.instrument, candidate.regionIndex, event.note, candidate.velocity, startOrder, modifiers, false,
                  candidate.crossfadeGain, retrigger);
    voice->phraseId = phraseId;
    return voice;
}

void VoiceManager::primeStart (const SamplerVoice& voice) const noexcept
{
    const auto* playbackRegion = voice.getRegion();
    if (playbackRegion == nullptr || playbackRegion->sampleData == nullptr)
        return;

    const auto& region = playbackRegion->region;
    const auto frame = (int) voice.position;
    playbackRegion->sampleData->primeReadPosition (frame);

    if (region.loopEnabled && region.loopStart <= frame && region.loopStart != frame &&
        region.loopStart + 1 < region.loopEnd)
        playbackRegion->sampleData->primeReadPosition ((int) region.loopStart);
}

bool VoiceManager::startMatchingRegions (const std::shared_ptr<const PlaybackInstrument>& instrument,
                                         const std::shared_ptr<const GroupPlaybackState>& state, int note, int velocity,
                                         bool legato, bool releaseEvent, double noteHeldSeconds, Filter releaseFilter,
                                         int releasedNote, bool restrictToPhrase, std::int64_t phraseKey,
                                         PortamentoContextCollector* collector) noexcept
{
    if (instrument == nullptr || instrument->regions.empty() || note < 0 || note >= numNotes)
        return false;

    const auto* snapshot = state.get();
    MatchEvent event{ instrument, state };
    event.drums = snapshot != nullptr && snapshot->mode == InstrumentPlaybackMode::drums;
    event.note = note;
    event.velocity = velocity;
    event.legato = legato;
    event.releaseEvent = releaseEvent;
    event.noteHeldSeconds = releaseEvent ? noteHeldSeconds : -1.0;
    event.releasedNote = releasedNote;
    event.restrictToPhrase = restrictToPhrase;
    event.phraseKey = restrictToPhrase ? phraseKey : 0;
    event.collector = collector;
    event.startOrderLimit = nextStartOrder;

    if (restrictToPhrase)
    {
        event.contextFilter = (std::uint64_t) phraseKey;
        for (const auto& entry : phraseEntries)
            if (entry.active && entry.phraseId == phraseKey)
            {
                event.contextFilter = entry.contextKey;
                break;
            }
    }

    if (! event.drums)
        refreshToneCycleLengths (*instrument);

    candidateCount = 0;
    roundRobinContextCount = 0;
    auto pedalReleaseMatched = false;

    juce::String cachedGroup;
    // The group's settings as the snapshot holds them, never copied: the start adds the global ones.
    const GroupRuntimeSettings* cachedSettings = &defaultSettings;
    auto cachedDisabled = false;
    const juce::String* runContext = nullptr;
    const juce::String* hashedName = nullptr;
    std::uint64_t hashedKey = 0;
    VoiceRegionMatcher::ResolvedVelocity resolved;

    const auto takeGroup = [&] (const juce::String& groupId, std::size_t groupIndex)
    {
        cachedDisabled = false;
        cachedSettings = &defaultSettings;
        if (snapshot != nullptr)
        {
            const auto* entry = groupId.isEmpty() ? nullptr : snapshot->findGroupEntry (groupId, groupIndex);
            const auto* found = event.drums ? snapshot->findNoteSettings (note)
                                            : (entry != nullptr ? &entry->settings : nullptr);
            if (found != nullptr)
                cachedSettings = found;
            cachedDisabled = groupId.isNotEmpty() && snapshot->isGroupDisabled (groupId);
        }
    };

    // The transposition takeGroup() would give the group's settings (the note's, for drums).
    const auto* noteSettings = snapshot != nullptr && event.drums ? snapshot->findNoteSettings (note) : nullptr;
    const auto noteTranspose = snapshot == nullptr ? defaultSettings.transpose
                               : event.drums       ? (noteSettings != nullptr ? noteSettings->transpose : 0)
                                                   : 0;
    const auto transposeOf = [&] (const juce::String& groupId, std::size_t groupIndex)
    {
        if (snapshot == nullptr || event.drums)
            return noteTranspose;
        const auto* entry = groupId.isEmpty() ? nullptr : snapshot->findGroupEntry (groupId, groupIndex);
        return entry != nullptr ? entry->settings.transpose : defaultSettings.transpose;
    };

    // With the instrument's scan entries, most regions are passed over on those alone: each group's
    // settings are looked up once per run of its regions, and a region itself is read only where its
    // keys take the note. With its key runs as well, only the regions on the note's key are visited.
    const auto* scan = instrument->scanEntries();
    std::uint32_t cachedRun = 0;

    const auto& regions = instrument->regions;
    // Region r, in the scan's order: a candidate where it may play.
    const auto consider = [&] (size_t r)
    {
        const auto& playbackRegion = regions[r];
        if (playbackRegion.sampleData == nullptr)
            return;

        const auto& region = playbackRegion.region;

        if (scan == nullptr && ! isSameText (region.groupId, cachedGroup))
        {
            cachedGroup = region.groupId;
            takeGroup (region.groupId, std::numeric_limits<std::size_t>::max());
        }

        const auto& settings = *cachedSettings;
        // Most regions of a note's scan lie on other keys: they leave before the context is named.
        const auto transposed = std::clamp (note + settings.transpose, 0, 127);
        if (transposed < region.keyLow || transposed > region.keyHigh)
            return;

        const auto& contextName = event.drums ? drumNoteContextNames[(size_t) note]
                                              : (region.groupLabel.isNotEmpty() ? region.groupLabel : region.groupId);
        // Regions of one group share their name's text: its hash is taken once per run of them.
        if (! event.drums && (hashedName == nullptr || ! isSameText (*hashedName, contextName)))
        {
            hashedName = &contextName;
            hashedKey = contextKeyOf (contextName);
        }
        const auto contextKey = event.drums ? drumContextKey (note, region) : hashedKey;

        const auto trigger = triggerOf (settings, region);

        if (runContext == nullptr || ! isSameText (*runContext, contextName))
        {
            resolved = resolveVelocity (event, contextName, settings, trigger, velocity);
            runContext = &contextName;
        }

        if (resolved.velocity < region.velocityLow || resolved.velocity > region.velocityHigh)
            return;
        if (currentProgram < region.programLow || currentProgram > region.programHigh)
            return;
        if (! passesControllerConditions (region, midiState, event.drums))
            return;
        if (! region.play.extendedConditions.empty() && ! passesExtendedConditions (region.play, note, velocity))
            return;
        if (instrumentHasKeyswitches && ! passesKeyswitches (region.play))
            return;
        if (cachedDisabled)
            return;
        if (note < settings.keyLow || note > settings.keyHigh || resolved.velocity < settings.velocityLow ||
            resolved.velocity > settings.velocityHigh)
            return;
        if (! passesTrigger (trigger, releaseEvent, legato, settings.sustainPedalEnabled, releaseFilter,
                             pedalReleaseMatched))
            return;

        auto& candidate = candidates[(size_t) candidateCount++];
        candidate.regionIndex = (int) r;
        candidate.contextName = &contextName;
        candidate.contextKey = contextKey;
        candidate.settings = &settings;
        candidate.trigger = trigger;
        candidate.crossfadeGain = snapshot == nullptr ? 1.0f
                                  : event.drums
                                      ? ToneCcLayerCrossfade::calculateRegionGain (region, midiState)
                                      : ToneCcLayerCrossfade::calculateGain (*snapshot, region.groupId, midiState);
        candidate.velocity = resolved.velocity;
        candidate.portamentoAllowed = resolved.portamentoAllowed;

        // A region that counts its own round robin takes no part in its context's cycle.
        auto length = 0;
        if (region.play.countsOwnSequence)
            length = 0;
        else if (! event.drums)
            length = toneCycleLength (contextKey);
        else if (region.sequentialRoundRobin)
            length = std::max ({ region.seqLength, region.seqPosition, 1 });

        if (length > 0)
        {
            RoundRobinContext* context = nullptr;
            for (int i = 0; i < roundRobinContextCount && context == nullptr; ++i)
                if (roundRobinContexts[(size_t) i].contextKey == contextKey)
                    context = &roundRobinContexts[(size_t) i];

            if (context == nullptr && roundRobinContextCount < maxRoundRobinContexts)
            {
                context = &roundRobinContexts[(size_t) roundRobinContextCount++];
                *context = { contextKey, 0, 0 };
            }

            if (context != nullptr)
                context->length = std::max (context->length, length);
        }
    };

    if (const auto* keyRuns = instrument->keyRunsIndex())
    {
        // Run by run, only the regions on the note's key as the run's group transposes it. Run 0
        // (regions without a group id) keeps the settings it starts with, as below.
        for (int run = 0; run < keyRuns->runCount() && candidateCount < maxCandidates; ++run)
        {
            const auto first = keyRuns->firstRegion[(size_t) run];
            if (first >= regions.size())
                continue; // no region of the run lies on a key
            // The run's transposition picks its key; the rest of its settings are copied only where a
            // region lies there.
            const auto& groupId = regions[first].region.groupId;
            const auto transposed =
                std::clamp (note + (run > 0 ? transposeOf (groupId, scan[first].groupIndex) : cachedSettings->transpose),
                            0, 127);
            const auto* r = keyRuns->begin (run, transposed);
            const auto* end = keyRuns->end (run, transposed);
            if (r == end)
                continue;
            if (run > 0)
                takeGroup (groupId, scan[first].groupIndex);
            for (; r != end && candidateCount < maxCandidates; ++r)
                consider (*r);
        }
    }
    else
    {
        for (size_t r = 0; r < regions.size() && candidateCount < maxCandidates; ++r)
        {
            if (scan != nullptr)
            {
                const auto& entry = scan[r];
                if (entry.keyLow > entry.keyHigh)
                    continue;
                if (entry.groupRun != cachedRun)
                {
                    cachedRun = entry.groupRun;
                    takeGroup (regions[r].region.groupId, entry.groupIndex);
                }
                const auto transposed = std::clamp (note + cachedSettings->transpose, 0, 127);
                if (transposed < entry.keyLow || transposed > entry.keyHigh)
                    continue;
            }
            consider (r);
        }
    }

    if (legato && ! releaseEvent)
        cutFirstVoicesForLegato (event);

    if (candidateCount == 0)
        return pedalReleaseMatched;

    advanceRoundRobin (event);
    randomDrawCount = 0;

    for (int i = 0; i < candidateCount; ++i)
        startCandidate (event, candidates[(size_t) i]);

    return pedalReleaseMatched;
}
} // namespace velmora::engine

#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "engine/voice/MidiModulationState.h"
#include "engine/voice/SamplerVoice.h"
#include "engine/voice/SharedEqBuses.h"
#include "engine/voice/TriggeredRegionQueue.h"
#include "sfz/settings/EngineModes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::engine
{
/** What region matching is told about the release-trigger groups of one event. */
struct VoiceRegionMatcher
{
    VoiceRegionMatcher() = delete;

    enum class ReleaseSustainFilter : int
    {
        all = 0,
        sustainPedalGroupsOnly = 1,   // release regions sound only in groups the pedal holds
        nonSustainPedalGroupsOnly = 2 // release regions sound only in groups the pedal does not hold
    };

    /** The velocity a start plays with, and whether it may glide. */
    struct ResolvedVelocity
    {
        int velocity = 1;
        bool portamentoAllowed = true;
    };
};

/** The 160 voices of one sampler engine and everything that turns MIDI notes into their sound: note-on
    and note-off, the sustain pedal, legato phrases and portamento hand-overs, region matching with round
    robin, random lanes, triggers and voice limits, rendering grouped by playback context, and the report
    of every started region to the triggered-region queue.

    The engine owns one. It is constructed idle (no allocation beyond its own tables), made ready by
    prepare() on the preparing thread, and otherwise driven by the audio thread: every operation but
    prepare, setSampleInterpolationMode and the accessors marked "any thread" runs there and allocates,
    frees, locks and blocks on nothing. Another thread that stops voices or resets the performance state
    must hold the audio callback off while it does. Large: keep it on the heap or inside an owner that is. */
class VoiceManager
{
public:
    static constexpr int numVoices = 160;
    static constexpr int numNotes = 128;
    static constexpr int maxPhrases = 160;
    static constexpr int maxPhrasesPerNote = 160;
    static constexpr int maxRenderContexts = 160;
    static constexpr int maxCandidates = 2048;
    static constexpr int maxRoundRobinContexts = 256;
    // Regions of a file written for other players whose round-robin note counts are kept (a power of 2).
    static constexpr int maxCountedRegions = 4096;
    static constexpr int numSends = 4;
    static constexpr std::uint32_t randomSeed = 0x6D2B79F5u;
    /** The note events' random values (controllers 135 and 136) are drawn apart from the regions'
        random selection, so that one never moves the other's draws. */
    static constexpr std::uint32_t eventRandomSeed = 0x2545F491u;

    using SendBuffers = std::array<juce::AudioBuffer<float>*, numSends>;
    /** Called for each rendered context with the names its effect rack may be kept under and its
        buffer, which it may process in place (the group's effect rack) before the buffer is added to
        the output and the sends. In tone mode the first name is the group's identity (its regions'
        group name) and the second its label (empty when it has none); in drum mode the first is
        "note:" and the note, the second empty. Returns true when the context's own effects processed
        the buffer, whose output may ring on after its voices end: the context is then rendered on,
        with silence in, until that output has stayed below tailSilenceLevel for tailHoldSeconds. */
    using ContextCallback =
        std::function<bool (const juce::String& rackName, const juce::String& labelName, juce::AudioBuffer<float>&)>;

    /** Below this peak a ringing context's output counts as silent (-120 dBFS). */
    static constexpr float tailSilenceLevel = 1.0e-6f;
    /** How long a ringing context's output may stay silent before it ends: past the longest gap
        between a delay's repeats (its 4 s time and stereo difference). */
    static constexpr double tailHoldSeconds = 4.1;

    /** One live portamento phrase: the voices of one legato line in one playback context. */
    struct PortamentoPhraseEntry
    {
        std::int64_t phraseId = 0;
        std::uint64_t contextKey = 0;
        int phraseFirstVelocity = 127; // of the note-on that opened the phrase
        int latestVelocity = 127;      // of the most recent note-on in the phrase
        bool active = false;
    };

    /** The (phrase id, context key) pairs of the portamento-capable starts of one note-on; a phrase id
        is listed once. */
    struct PortamentoContextCollector
    {
        std::array<std::int64_t, maxPhrases> phraseIds{};
        std::array<std::int64_t, maxPhrases> contextKeys{};
        int count = 0;

        void add (std::int64_t phraseId, std::int64_t contextKey) noexcept;
        /** The phrase id already paired with the context key, or 0. */
        std::int64_t phraseForContext (std::int64_t contextKey) const noexcept;
    };

    /** An idle manager reporting to the queue (may be null). Allocates its tables. */
    explicit VoiceManager (TriggeredRegionQueue* queue = nullptr);
    ~VoiceManager();

    VoiceManager (const VoiceManager&) = delete;
    VoiceManager& operator= (const VoiceManager&) = delete;

    /** The queue started regions are reported to; null reports nothing. Not while audio runs. */
    void setTriggeredRegionQueue (TriggeredRegionQueue* queue) noexcept { triggeredRegions = queue; }
    TriggeredRegionQueue* getTriggeredRegionQueue() const noexcept { return triggeredRegions; }

    /** Sets the rate (44100 when not positive), prepares every voice, names the drum contexts and sizes
        the context buffers for blocks of up to maximumBlockSize samples (longer render calls are split)
        and two channels. Allocates: never while voices render. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Drains the queue, resets every voice at once and forgets all note state. */
    void reset() noexcept;

    /** Forgets held notes, phrases, owed pedal releases, round-robin positions, the random generator and
        the controller state, and rewinds the sample clock. Start orders, phrase ids, the rate and the
        voices stay. */
    void resetPerformanceState() noexcept;

    /** Only the round-robin positions start over (the next event of every context takes its first
        turn); voices, notes and controllers stay. */
    void clearRoundRobinPositions() noexcept;

    /** A note-on (velocity 1..127) at the current sample clock. Notes outside 0..127 are ignored; a null
        instrument starts nothing while the note bookkeeping still runs. Audio thread. */
    void noteOn (std::shared_ptr<const PlaybackInstrument> instrument, std::shared_ptr<const GroupPlaybackState> state,
                 int note, int velocity) noexcept;

    /** A note-off: releases the note's voices (or leaves them to the pedal) and plays its release
        regions. Audio thread. */
    void noteOff (std::shared_ptr<const PlaybackInstrument> instrument, std::shared_ptr<const GroupPlaybackState> state,
                  int note, int velocity) noexcept;

    /** The editor's audition of one region: cuts any audition still sounding (short fade), then starts
        one voice marked preview on the region at velocity 1..127, with its group's (drum mode: its
        note's) settings from the state, the global level and bend ranges applied. A tone region plays at
        its key centre, a drum region at its note. Keys and the pedal do not stop it; stopPreviewVoices
        does. False, starting nothing, for a null instrument, an index outside it or a region without
        sample data. Audio thread. */
    bool startRegionPreview (std::shared_ptr<const PlaybackInstrument> instrument,
                             std::shared_ptr<const GroupPlaybackState> state, int regionIndex, int velocity) noexcept;

    /** Every sounding preview voice fades out within the short fade. Audio thread. */
    void stopPreviewVoices() noexcept;

    /** Controller 64 as seen by note handling (down = value 64 or above); nothing happens unless the
        state changes. Pedal up releases the held-over voices and plays their owed release regions.
        Audio thread. */
    void setSustainPedal (bool down, std::shared_ptr<const PlaybackInstrument> instrument,
                          std::shared_ptr<const GroupPlaybackState> state) noexcept;

    /** The MIDI program (0..127) the regions that state programs answer from the next note on. No reset
        changes it (a host's all-sound-off on stopping, an edit's rebuild): the engine sets it back to 0
        for each instrument it loads. Sounding voices play on. Audio thread. */
    void setProgram (int program) noexcept { currentProgram = program & 0x7f; }
    int getProgram() const noexcept { return currentProgram; }

    /** Controller 66, the sostenuto pedal (down = value 64 or above): going down it latches the voices
        whose keys are held then (unless their region says "sostenuto_sw=off"), which go on sounding
        after their key-up until it comes up again; then those whose keys are up end, or pass to the
        sustain pedal when it holds them. Nothing happens unless the state changes. Audio thread. */
    void setSostenutoPedal (bool down) noexcept;

    /** A controller moved (its value already in the MIDI state), 64 and 66 too after their own pedal
        handling: voices a region holds with it ("sustain_cc") end when it comes below the region's down
        value ("sustain_lo", 64 unless stated) while their keys are up, and a region's own sostenuto
        pedal ("sostenuto_cc", "sostenuto_lo") latches and lets go as controller 66 does. Audio thread. */
    void pedalControllerMoved (int controller) noexcept;

    /** Controller 123: one note-off for every held note, with its note-on velocity. Audio thread. */
    void allNotesOff (std::shared_ptr<const PlaybackInstrument> instrument,
                      std::shared_ptr<const GroupPlaybackState> state) noexcept;

    /** Controller 120: every voice fades out within 10 ms and all note state is forgotten. Audio thread. */
    void allSoundOff() noexcept;

    /** Takes the controller start values of the instrument that plays (null: none). The processor hands
        over the published instrument before each block's MIDI: while the values stay the same nothing
        happens, so a controller the player moved keeps its value through edits; when they change, the
        controllers the new values name move to them and those only the old ones named go back to 0.
        Audio thread. */
    void adoptControllerStartValues (const PlaybackInstrument* instrument) noexcept;

    /** Controller 121: the controllers go back to the values they start from (the instrument's start
        values, else 0; expression to full gain), pitch bend to its centre, the pressures to 0 and the
        sustain pedal up, which releases the notes it held. As MIDI's convention has it, bank select,
        volume, pan, the sound and effect controllers, the parameter numbers and the channel-mode
        controllers keep their values. Audio thread. */
    void resetControllers (std::shared_ptr<const PlaybackInstrument> instrument,
                           std::shared_ptr<const GroupPlaybackState> state) noexcept;

    /** The controller start values taken last. */
    const sfz::ControllerStartValues& getControllerStartValues() const noexcept { return controllerStartValues; }

    /** Adds numSamples of every active voice, from startSample on, to the output and the send buses
        (sends and its entries may be null). Without a callback the voices render straight into the
        buffers; with one, the voices of each group (drum mode: of each note) are rendered into a buffer
        of their own, handed to the callback and then added to the output and, at the context's send
        levels, to the sends; a context whose own effects ring is handed on after its voices end, until
        its tail has died away (ContextCallback). Never clears the buffers. Audio thread: no
        allocation, locks or I/O. */
    void renderActiveVoices (juce::AudioBuffer<float>& output, SendBuffers* sends, int startSample, int numSamples,
                             const std::shared_ptr<const GroupPlaybackState>& state,
                             const ContextCallback& callback) noexcept;

    /** Moves the sample clock on by the samples just rendered. */
    void advanceSampleClock (int samples) noexcept;

    /** The interpolation every voice render uses. Any thread. */
    void setSampleInterpolationMode (SampleInterpolationMode mode) noexcept;
    SampleInterpolationMode getSampleInterpolationMode() const noexcept;

    /** Outstanding note-ons over all notes. Any thread (a relaxed read). */
    int getActiveNoteCount() const noexcept { return activeNoteCount.load (std::memory_order_relaxed); }
    /** The pedal is down and holds at least one released note. Any thread (a relaxed read). */
    bool isAnyNoteSustained() const noexcept { return anyNoteSustained.load (std::memory_order_relaxed); }

    /** The controller state the processor writes before each event and the voices read. */
    MidiModulationState& getMidiState() noexcept { return midiState; }
    const MidiModulationState& getMidiState() const noexcept { return midiState; }

    /** The voice pool (numVoices voices). */
    SamplerVoice* getVoices() noexcept { return voices.get(); }
    const SamplerVoice* getVoices() const noexcept { return voices.get(); }
    int getActiveVoiceCount() const noexcept;
    /** A group's effects still ring after its voices ended (their tails are rendered on). Audio thread. */
    bool hasRingingTails() const noexcept { return ringingTailCount > 0; }

    int getHeldNoteCount() const noexcept { return heldNoteCount; }
    bool isSustainPedalDown() const noexcept { return sustainPedalDown; }
    std::uint64_t getSampleClock() const noexcept { return sampleClock; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockSize() const noexcept { return contextCapacity; }

    /** Voices of a context whose region bands are the same and fixed share one equaliser after their
        gains (the default); without, each voice equalises its own samples before its gains, which tests
        and benchmarks compare. Set between renders. */
    void setEqualisersShared (bool shared) noexcept { equalisersShared = shared; }
    std::uint64_t getNextStartOrder() const noexcept { return nextStartOrder; }
    std::int64_t getNextPhraseId() const noexcept { return nextPhraseId; }
    const PortamentoPhraseEntry& getPhraseEntry (int index) const noexcept { return phraseEntries[(size_t) index]; }

    /** Matches the instrument's regions against one note event and starts a voice for each that sounds.
        True when a release region of a group the pedal holds matched (before the filter). Called by the
        note handling above; audio thread. */
    bool startMatchingRegions (const std::shared_ptr<const PlaybackInstrument>& instrument,
                               const std::shared_ptr<const GroupPlaybackState>& state, int note, int velocity,
                               bool legato, bool releaseEvent, double noteHeldSeconds,
                               VoiceRegionMatcher::ReleaseSustainFilter releaseFilter, int releasedNote,
                               bool restrictToPhrase, std::int64_t phraseKey,
                               PortamentoContextCollector* collector) noexcept;

private:
    /** One region that matched the current event. */
    struct MatchCandidate
    {
        int regionIndex = -1;
        const juce::String* contextName = nullptr;
        std::uint64_t contextKey = 0;
        // The group's (the note's, for drums) as the snapshot of the event holds them, or the defaults;
        // the voice's start adds the global level, pan and bends.
        const GroupRuntimeSettings* settings = nullptr;
        int trigger = 0;
        float crossfadeGain = 1.0f;
        int velocity = 1;
        bool portamentoAllowed = true;
    };

    /** The arguments of one startMatchingRegions call and what it works out before the starts. */
    struct MatchEvent
    {
        const std::shared_ptr<const PlaybackInstrument>& instrument;
        const std::shared_ptr<const GroupPlaybackState>& state;
        bool drums = false;
        int note = 0;
        int velocity = 1;
        bool legato = false;
        bool releaseEvent = false;
        double noteHeldSeconds = -1.0;
        int releasedNote = -1;
        bool restrictToPhrase = false;
        std::int64_t phraseKey = 0;
        std::uint64_t contextFilter = 0;
        PortamentoContextCollector* collector = nullptr;
        std::uint64_t startOrderLimit = 0; // voices below it started before this event
    };
    struct CycleEntry
    {
        std::uint64_t contextKey = 0;
        int step = 0;
    };
    struct RandomDraw
    {
        std::uint64_t contextKey = 0;
        double value = 0.0;
    };
    struct RoundRobinContext
    {
        std::uint64_t contextKey = 0;
        int length = 0;
        int chosenStep = 0;
    };
    struct RegionNoteCount
    {
        std::uint32_t slot = 0; // the region's index + 1; 0 for a free entry
        std::uint32_t notes = 0;
    };
    struct CycleLength
    {
        std::uint64_t contextKey = 0;
        int length = 0;
    };
    struct HeldPhraseSet
    {
        std::array<std::int64_t, maxPhrases> ids{};
        int count = 0;
        bool contains (std::int64_t id) const noexcept;
    };

    // Note handling (VoiceManagerMidi.cpp).
    void buildHeldPhraseSet (HeldPhraseSet& set) const noexcept;
    bool isPhraseHeldByOtherNote (std::int64_t phraseId, int note) const noexcept;
    int mostRecentHeldNoteWithPhrase (std::int64_t phraseId) const noexcept;
    void recordPhraseEntries (const PortamentoContextCollector& collector, int velocity, const HeldPhraseSet& held,
                              int note) noexcept;
    void moveNoteToEndOfHeldList (int note) noexcept;
    void removeNoteFromHeldList (int note) noexcept;
    void addPhraseToNote (int note, std::int64_t phraseId) noexcept;
    void updateSustainedFlag() noexcept;
    void resetChannelPressureIfSilent() noexcept;
    void releaseVoicesOfNote (int note) noexcept;
    void applyControllerStartValue (int controller, float value) noexcept;

    // Note events' extended controllers and the regions' own pedals (VoiceManagerPedals.cpp).
    /** The extended controllers of a note-on of note, before its regions are matched. */
    void beginNoteOnEvent (int note) noexcept;
    /** The extended controllers of a note-off with its velocity, after the key's count went down. */
    void beginNoteOffEvent (int velocity) noexcept;
    /** Whether a region's conditions on the extended controllers let it play for the current event. */
    bool passesExtendedConditions (const sfz::RegionPlay& play, int note, int velocity) const noexcept;
    /** At a key-up, a voice whose region's own pedals decide: the sostenuto latch, a sustain controller
        other than 64 or "sustain_sw=off". True when they did (the voice is held or stopped); false
        leaves the voice to the sustain pedal's handling. */
    bool holdOrStopByRegionPedals (SamplerVoice& voice) noexcept;
    /** A controller's value (0..127) is at or above a region's down value for its pedal. */
    bool controllerIsDown (int controller, double downFrom) const noexcept;
    /** Whether the sostenuto pedal of a voice's region is down: the MIDI one or its own controller. */
    bool sostenutoIsDownFor (const SamplerVoice& voice) const noexcept;
    /** A voice's sostenuto pedal went down (latching it if its key is down) or up (letting it go). */
    void moveSostenutoOf (SamplerVoice& voice, bool down) noexcept;


    /** The key of a tone-mode playback context: the 64-bit hash of its name. */
    static std::uint64_t contextKeyOf (const juce::String& name) noexcept { return (std::uint64_t) name.hashCode64(); }

    // Region matching (VoiceManagerTrigger.cpp), its round robin (VoiceManagerRoundRobin.cpp) and voice
    // limits (VoiceManagerVoiceLimits.cpp).
    void refreshToneCycleLengths (const PlaybackInstrument& instrument) noexcept;
    int toneCycleLength (std::uint64_t contextKey) const noexcept;
    std::uint64_t drumContextKey (int note, const sfz::EffectiveRegion& region) const noexcept;
    void cutFirstVoicesForLegato (const MatchEvent& event) noexcept;
    void advanceRoundRobin (const MatchEvent& event) noexcept;
    bool passesRoundRobin (const MatchCandidate& candidate, const sfz::EffectiveRegion& region) noexcept;
    /** For a region that counts its own round robin: counts this note and says whether it is one the
        region plays (its position-th, then every length-th after it). */
    bool passesRegionSequence (int regionIndex, const sfz::EffectiveRegion& region) noexcept;
    void clearRegionNoteCounts() noexcept;
    bool passesRandom (const MatchCandidate& candidate, const sfz::EffectiveRegion& region) noexcept;
    void applyVoiceLimits (const MatchEvent& event, const MatchCandidate& candidate) noexcept;
    /** The limits and choke groups a region states itself ("note_polyphony", "polyphony", "group" and
        "off_by"), each stopped voice going as its own region's "off_mode" says. */
    void applyRegionVoiceLimits (const MatchEvent& event, const MatchCandidate& candidate) noexcept;
    /** Takes note of a key for the instrument's keyswitches before its regions are matched. */
    void updateKeyswitches (const PlaybackInstrument& instrument, int note) noexcept;
    /** Whether the keyswitches a region states let it play now. */
    bool passesKeyswitches (const sfz::RegionPlay& play) const noexcept;
    void startCandidate (const MatchEvent& event, const MatchCandidate& candidate) noexcept;
    const GroupRuntimeSettings& settingsOfVoice (const SamplerVoice& voice,
                                                 const GroupPlaybackState* state) const noexcept;
    /** The voice's playback context name as SamplerVoice::getPlaybackContextName gives it, without copying. */
    const juce::String& contextNameOf (const SamplerVoice& voice, const GroupPlaybackState* state) const noexcept;
    /** Context names compared ignoring case; the same shared text is equal without a look at it. */
    static bool isSameContext (const juce::String& a, const juce::String& b) noexcept;
    /** Exact comparison of two names by their UTF-8 bytes (a shared text is equal at once, here in the
        caller: the region and voice scans mostly meet shared texts). */
    static bool isSameText (const juce::String& a, const juce::String& b) noexcept
    {
        return a.getCharPointer().getAddress() == b.getCharPointer().getAddress() || isSameBytes (a, b);
    }
    static bool isSameBytes (const juce::String& a, const juce::String& b) noexcept;

    // Portamento (VoiceManagerPortamento.cpp).
    VoiceRegionMatcher::ResolvedVelocity resolveVelocity (const MatchEvent& event, const juce::String& contextName,
                                                          const GroupRuntimeSettings& settings, int trigger,
                                                          int velocity) const noexcept;
    SamplerVoice* selectPortamentoSource (std::uint64_t startOrderLimit, const juce::String& contextName,
                                          const GroupPlaybackState* state, int releasedNote, bool includeRepitch,
                                          float targetPitch, int limit, std::int64_t requiredPhrase) const noexcept;
    void recordSourcePhrase (SamplerVoice& source, std::int64_t phraseId, std::uint64_t contextKey) noexcept;
    void handOver (const MatchEvent& event, const MatchCandidate& candidate, SamplerVoice& source, double portamentoMs,
                   float glideMs, float sourcePitch, std::int64_t phraseId) noexcept;
    SamplerVoice* launchVoice (const MatchEvent& event, const MatchCandidate& candidate, const SamplerVoice* excluded,
                               double portamentoMs, bool retrigger, std::int64_t phraseId) noexcept;
    void primeStart (const SamplerVoice& voice) const noexcept;
    int velocityOfNote (int note) const noexcept;

    // Rendering (VoiceManager.cpp).
    /** The shared equaliser's buffer voice voiceIndex renders into in this chunk, or null when it
        equalises itself (its eqShared set to match). */
    juce::AudioBuffer<float>* equaliserBusFor (int voiceIndex, int context, bool withSends,
                                               const std::shared_ptr<const GroupPlaybackState>& state) noexcept;
    /** The voices straight into the output and the send buses, without the contexts' buffers: one
        chunk of at most the prepared block size. */
    void renderStraight (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* sends, int startSample,
                         int numSamples, const std::shared_ptr<const GroupPlaybackState>& state,
                         SampleInterpolationMode interpolation) noexcept;
    void renderChunk (juce::AudioBuffer<float>& output, SendBuffers* sends, int startSample, int numSamples,
                      const std::shared_ptr<const GroupPlaybackState>& state, const ContextCallback& callback,
                      SampleInterpolationMode interpolation) noexcept;

    std::unique_ptr<SamplerVoice[]> voices;
    std::array<juce::String, numNotes> drumNoteContextNames;
    std::array<int, numNotes> noteHoldCounts{};
    std::array<int, numNotes> heldNotes{};
    // Keyswitches: whether the playing instrument has any, the last switch key pressed (its
    // "sw_default" before any) and the key before the one being matched.
    bool instrumentHasKeyswitches = false;
    int lastKeyswitch = -1;
    int currentProgram = 0;
    int previousNote = -1;
    std::array<int, numNotes> noteVelocities{};
    std::array<PortamentoPhraseEntry, maxPhrases> phraseEntries{};
    std::array<std::uint64_t, numNotes> noteOnSampleTimes{};
    std::unique_ptr<std::array<std::array<std::int64_t, maxPhrasesPerNote>, numNotes>> notePhraseIds;
    std::array<int, numNotes> notePhraseCounts{};
    std::array<bool, numNotes> sustainedNotes{};
    std::array<int, numNotes> sustainedVelocities{};
    std::array<std::uint64_t, numNotes> sustainedNoteOnSampleTimes{};
    MidiModulationState midiState;
    sfz::ControllerStartValues controllerStartValues; // the playing instrument's, applied after every reset
    int heldNoteCount = 0;
    std::atomic<int> activeNoteCount{ 0 };
    std::atomic<bool> anyNoteSustained{ false };
    int heldNoteListCount = 0;
    bool sustainPedalDown = false;
    bool sostenutoPedalDown = false;
    bool anyHeldByOwnPedal = false; // some voice waits for its region's sustain controller to come up
    std::array<std::uint8_t, 128> pedalValues{}; // each controller's value when pedalControllerMoved last saw it
    NoteEventControllers noteEvent; // the current note event's extended controllers
    std::uint32_t eventRandomState = eventRandomSeed;
    std::uint64_t nextStartOrder = 1;
    std::int64_t nextPhraseId = 1;
    std::uint64_t sampleClock = 0;
    double sampleRate = 44100.0;

    std::array<CycleEntry, maxRoundRobinContexts> sequenceCycles{};
    int sequenceCycleCount = 0;
    // The notes that reached each region counting its own round robin, open-addressed by region index;
    // allocated at construction.
    std::unique_ptr<std::array<RegionNoteCount, maxCountedRegions>> regionNoteCounts;
    int regionNoteCountsUsed = 0;
    std::array<RandomDraw, maxRoundRobinContexts> randomDraws{};
    int randomDrawCount = 0;
    std::uint32_t randomState = randomSeed;
    std::vector<MatchCandidate> candidates; // maxCandidates, allocated at construction
    int candidateCount = 0;
    std::array<RoundRobinContext, maxRoundRobinContexts> roundRobinContexts{};
    int roundRobinContextCount = 0;

    // Tone-mode round-robin lengths per context, worked out once per instrument instead of per event.
    std::array<CycleLength, maxRoundRobinContexts> toneCycleLengths{};
    int toneCycleLengthCount = 0;
    const PlaybackInstrument* toneCycleInstrument = nullptr;
    std::size_t toneCycleRegionCount = 0;

    std::array<juce::AudioBuffer<float>, maxRenderContexts> contextBuffers;
    SharedEqBuses sharedEqs; // the region equalisers voices of a context share
    bool equalisersShared = true;
    static_assert (SharedEqBuses::maxVoices == numVoices);
    // A context's rack names point at its first voice's region text (or the drum note names) for one
    // chunk only; that voice may end while it renders and let go of its instrument, so the context holds
    // the instrument until the chunk is done (its publisher keeps it after that, so nothing is freed here).
    std::array<const juce::String*, maxRenderContexts> contextNames{};
    std::array<const juce::String*, maxRenderContexts> contextLabels{};
    std::array<std::shared_ptr<const PlaybackInstrument>, maxRenderContexts> contextInstruments;
    std::array<std::array<float, numSends>, maxRenderContexts> contextSendGains{};
    std::array<int, numVoices> voiceContexts{};
    std::array<int, numNotes> noteContexts{};

    /** A context whose own effects rang on in an earlier chunk: it is rendered on after its voices end,
        with their names, instrument and send levels, until its output has been silent long enough. */
    struct RingingTail
    {
        const juce::String* name = nullptr;
        const juce::String* label = nullptr;
        std::shared_ptr<const PlaybackInstrument> instrument; // holds the texts the names point at
        std::array<float, numSends> sendGains{};
        int silentSamples = 0;
        bool ended = false;
    };
    std::array<RingingTail, maxRenderContexts> ringingTails{};
    int ringingTailCount = 0;
    std::array<int, maxRenderContexts> contextTails{}; // this chunk's context to its tail, or -1
    void addRingingTails (int voicedContexts, int& contextCount, int channels, int numSamples) noexcept;
    void followRingingTail (int context, bool isVoiced, bool ringsOn, const juce::AudioBuffer<float>& buffer,
                            int numSamples) noexcept;
    void dropEndedTails (bool dropAll) noexcept;
    // Each voice's `active`, kept by the voice: the per-block scans read these 160 bytes instead of a
    // flag in each of 160 voices of several kilobytes.
    std::array<bool, numVoices> voiceActive{};
    int contextCapacity = 0; // samples per context buffer, from prepare

    std::atomic<SampleInterpolationMode> sampleInterpolationMode{ SampleInterpolationMode::normal };
    TriggeredRegionQueue* triggeredRegions = nullptr;
};
} // namespace velmora::engine

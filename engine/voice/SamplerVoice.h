#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "engine/voice/ExtraLfoBank.h"
#include "engine/voice/FlexEnvelope.h"
#include "engine/voice/LfoControlPlan.h"
#include "engine/voice/LfoProcessor.h"
#include "engine/voice/LfoVoiceControls.h"
#include "engine/voice/MidiModulationState.h"
#include "engine/voice/ModulationActivity.h"
#include "engine/voice/PointEnvelopeBank.h"
#include "engine/voice/PortamentoVoiceState.h"
#include "engine/voice/GainSmoothing.h"
#include "engine/voice/VoiceEq.h"
#include "engine/voice/VoiceFilter.h"
#include "engine/voice/VoiceStartModifiers.h"
#include "engine/voice/play/RegionVoicePlay.h"
#include "sfz/settings/EngineModes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace velmora::engine
{
/** The part of a sample a voice may read: its playable length and, when the loop is on, the looped
    frames [loopStart, loopEnd). The loop counts as off when it ends past the playable frames, spans
    fewer than two frames, or the voice plays its sample once. */
struct SampleReadRange
{
    int length = 0;
    bool loop = false;
    int loopStart = 0;
    int loopEnd = 0;

    int loopLength() const noexcept { return loopEnd - loopStart; }

    /** The frames of the sample the region plays: up to and including its "end" frame when that lies
        within the sample, none when it lies before the region's offset. */
    static int playableFrames (const sfz::EffectiveRegion& region, const SampleData& sample) noexcept;

    static SampleReadRange of (const sfz::EffectiveRegion& region, const SampleData& sample, bool playsOnce) noexcept;
};

/** One voice of the sampler: plays one region of a playable instrument for one note, shaping it with
    six envelopes (amplitude, pitch, two region and two group filter envelopes) and a volume envelope in
    dB where its group has one, four filters, the
    region's equaliser, five LFOs, the group's modulation matrices and a glide, and adds it to an output buffer and four send buses.
    The voice manager owns 160 of them; prepare() runs on the preparing thread, everything else on the
    audio thread (or while the audio callback is held off). Nothing here allocates or frees: the voice
    shares ownership of its instrument and playback snapshot, whose owner keeps each until no voice
    holds it. The fields are public because the voice manager reads and writes them for stealing,
    phrases and portamento hand-overs. */
class SamplerVoice
{
public:
    static constexpr int numEnvelopes = 6;
    static constexpr int numFilters = 4;
    static constexpr int numLfos = 5;
    static constexpr int numSends = 4;

    // Envelope and filter roles.
    static constexpr int ampEnvelope = 0;
    static constexpr int pitchEnvelope = 1;
    static constexpr int regionFilterEnvelope1 = 2; // region filter envelopes 2, 3; group ones 4, 5
    static constexpr int groupFilterEnvelope1 = 4;
    static constexpr int regionFilter1 = 0; // region filters 0, 1; group filters 2, 3
    static constexpr int groupFilter1 = 2;

    using LfoValues = std::array<float, numLfos>;

    SamplerVoice() = default;
    // A voice may be watched through its active-flag copy (mirrorActiveInto), which a copy would share.
    SamplerVoice (const SamplerVoice&) = delete;
    SamplerVoice& operator= (const SamplerVoice&) = delete;

    /** The voice's manager keeps a copy of `active` in flag, so that its scans over every voice read
        one small array instead of every voice: from now on the voice writes flag wherever it changes
        `active`. Null (the default) for a voice of its own. Not while the voice renders. */
    void mirrorActiveInto (bool* flag) noexcept
    {
        activeMirror = flag;
        if (activeMirror != nullptr)
            *activeMirror = active;
    }

    /** The fastest render path a voice may take. The paths give the same output; tests and benchmarks
        hold a voice on a slower one to compare them. */
    enum class RenderPath
    {
        copying, // any path that applies
        block,   // the block or the general path
        general  // the general path only
    };

    /** The one-pole lowpass a glide applies to the voice's output. */
    struct GlideLowpass
    {
        double sampleRate = 44100.0;
        float stateLeft = 0.0f;
        float stateRight = 0.0f;
        bool primed = false;
    };

    /** Sets the output rate (44100 when not positive) and prepares the envelopes, filters (filters 0 and
        2 state-variable, 1 and 3 ladder), LFOs and glide. Not for the audio thread: the first call in
        the process builds the envelopes' shared curve table. */
    void prepare (double sampleRate);

    /** Starts the voice on one region. The voice stays idle for no instrument, a region index out of
        range or a sample under two frames; bad numbers count as their neutral values. crossfadeGain is
        the start's controller-crossfade gain (clamped to 0..1); retriggerHandover makes the amplitude
        attack at least 1 ms and five times as long. Audio thread: no allocation, locks or I/O. */
    void start (std::shared_ptr<const PlaybackInstrument> instrument, int regionIndex, int note, int velocity,
                std::uint64_t startOrder, VoiceStartModifiers modifiers, bool preview, float crossfadeGain,
                bool retriggerHandover) noexcept;

    /** Adds numSamples of the voice from startSample on to the output (one or two channels) and, when
        sends is not null, to the non-null send buses whose level is above 0.0001. Never clears the
        buffers; start sample plus count must lie within the output. Follows the published playback
        state (may be null) and the MIDI state; resets the voice when its sample, its amplitude envelope
        or its glide ends it. Audio thread: no allocation, locks or I/O (a paged sample's span takes its
        page reference once per page per call). */
    void render (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* sends, int startSample,
                 int numSamples, const std::shared_ptr<const GroupPlaybackState>& state,
                 const MidiModulationState& midi, SampleInterpolationMode interpolation) noexcept;

    /** Note-off: every active envelope not yet releasing enters its own release. */
    void stop() noexcept;
    /** A 10 ms fade of every envelope, restarted even when already releasing; the voice then keeps its
        start settings. */
    void stopWithShortFade() noexcept;
    /** As stopWithShortFade, over the given time (at least 1 ms). */
    void stopWithFade (double seconds) noexcept;
    /** Stopped by another voice: as its region's "off_mode" says (a fast fade, its own release, or a
        fade over "off_time"). */
    void stopAsRegionSays() noexcept;
    /** Releases the amplitude and the filter envelopes over the amplitude release, the pitch envelope
        over its own. */
    void stopWithEnvelopeRelease() noexcept;
    /** Back to idle at once. The rate, start order, gain smoothing and the parts' settings stay. */
    void reset() noexcept;
    /** True while the voice is in the state reset() leaves it in: no start since the last reset
        (preparation keeps that state), so a reset would change nothing. A new voice is not. */
    bool isReset() const noexcept { return ! startedSinceReset; }

    /** Which LFOs and matrices the modifiers make live. */
    static ModulationActivity inspectModulationActivity (const VoiceStartModifiers& modifiers) noexcept;

    /** The playback rate (source frames per output sample) and target channel gains for a region and
        modifiers, with the LFO values of the block. Reads note, velocity and the output rate. */
    void updatePlaybackParameters (const PlaybackRegion& region, const VoiceStartModifiers& modifiers,
                                   const LfoValues& lfoValues, double& pitchRatio, float& gainLeft,
                                   float& gainRight) const noexcept;

    /** How often the voice rendered and how often a render worked its control-rate part out afresh
        rather than reusing the last one's. Both only grow (a reset keeps them). Read them while the
        voice does not render. */
    struct RenderCounts
    {
        std::uint64_t renderCalls = 0;
        std::uint64_t controlPreparations = 0;
        std::uint64_t generalRenders = 0; // calls that took the general path
        std::uint64_t lfoFollows = 0;     // calls that only took new LFO values into the last results
    };
    RenderCounts getRenderCounts() const noexcept { return { renderCalls, controlPreparations, generalRenders, lfoFollows }; }

    /** The playback context the voice belongs to: "" without a valid region, "note:N" in drum mode, else
        the region's context label or, without one, its group name. Copies a shared string. */
    juce::String getPlaybackContextName (const GroupPlaybackState* state) const noexcept;

    /** Turns the sounding voice into the outgoing source of a re-pitch glide from fromPitch to toPitch
        (semitones on the note scale). */
    void startPortamentoRepitchSource (float glideMs, float fromPitch, float toPitch, bool sameSampleData,
                                       float curve) noexcept;

    /** The region the voice plays, or null when it has none. */
    const PlaybackRegion* getRegion() const noexcept;

    /** A one-shot voice (its start's trigger, or its region's loop mode): it ignores note-off and plays
        its sample once to the end, never looping. */
    bool playsOnce() const noexcept;

    std::shared_ptr<const PlaybackInstrument> instrument;
    int regionIndex = -1;
    int note = -1;
    int velocity = 1;
    std::uint64_t startOrder = 0; // lower is older
    // getRegion()'s answer for the instrument and region index it was found for (an instrument never
    // changes its regions), in the same cache line as both.
    const PlaybackInstrument* regionOwner = nullptr;
    const PlaybackRegion* ownedRegion = nullptr;
    int ownedRegionIndex = -1;
    // Whether the region equaliser and the volume envelope were started since the last clear: most
    // voices have neither, and then a block need not look at either (each lies in a cache line of its own).
    bool eqBandsSet = false;
    bool volumeEnvelopeStarted = false;
    VoiceStartModifiers startModifiers;
    VoiceStartModifiers effectiveModifiers; // scratch: the modifiers with the current MIDI state
    double outputSampleRate = 44100.0;
    double position = 0.0; // read position in source frames
    std::int64_t phraseId = 0;
    GainSmoothing gainSmoothing; // the channel gains' move to new targets, a 6 ms one-pole
    std::array<FlexEnvelope, numEnvelopes> envelopes;
    /** The level in dB beside the amplitude envelope (the group's volume envelope times its depth); idle,
        and costing nothing, where the group has none. */
    FlexEnvelope volumeEnvelope;
    /** The point envelopes of another player's file that this program's envelopes cannot hold. */
    PointEnvelopeBank pointEnvelopes;
    /** Another player's LFOs past the five, which hasExtraLfos says run. */
    ExtraLfoBank extraLfos;
    std::array<VoiceFilter, numFilters> filters;
    std::array<LfoProcessor, numLfos> lfos;
    VoiceEq eq; // the region's equaliser, after the filters
    /** Set by the owner before a render: the equaliser's bands run on a bus the voice's output is added
        to (after every gain of the voice), not on the voice's own samples. */
    bool eqShared = false;

    /** The send levels the voice's next render in state plays with (none without a region). */
    std::array<float, numSends> sendLevelsIn (const std::shared_ptr<const GroupPlaybackState>& state) noexcept;

    /** The region equaliser has bands that act. */
    bool hasEqBands() const noexcept { return eqBandsSet && eq.isActive(); }
    /** The equaliser has bands heard that stay the start's while the note plays (no controller and no
        LFO moves them), the voice's channels are not remixed or glided after it, and its amplitude
        envelope is past the attack (its gains move slowly from here on, if at all): a bus with the same
        bands may equalise the voice's output, after its gains, with other voices'. */
    bool mayShareEq() const noexcept
    {
        return hasEqBands() && eq.keepsStartBands() && ! regionPlay.eqMoves && ! regionPlay.mixesStereo &&
               ! startActivity.lfosMoveVoice && ! (liveModifiersValid && liveActivity.lfosMoveVoice) &&
               ! pointEnvelopes.movesImage() && ! hasExtraLfos &&
               portamento.mode == PortamentoVoiceState::modeNone && ! repitchMark &&
               envelopes[ampEnvelope].getStage() >= FlexEnvelope::Stage::hold;
    }
    /** What the voice's own equaliser's last output was multiplied by on each channel, and whether it
        ran the left channel alone: what a bus takes its state over with. */
    std::array<float, 2> eqOutputGains{};
    bool eqMonoSource = false;
    LfoValues lfoValues{};
    PortamentoVoiceState portamento;
    GlideLowpass portamentoLowpass;
    /** The group entry of cachedGroupName in cachedState, null when it has none (or in drum mode); valid
        while cachedState holds the snapshot. */
    const GroupPlaybackState::GroupSettingsEntry* cachedGroupEntry = nullptr;

    /** The first entry of a tone snapshot named like groupId (or null): the one found when the voice
        last took this snapshot for this group, else searched for. */
    const GroupPlaybackState::GroupSettingsEntry* groupEntryIn (const GroupPlaybackState& state,
                                                                const juce::String& groupId) const noexcept
    {
        const auto cached = cachedState.get() == &state && ! groupId.isEmpty() &&
                            (cachedGroupName.getCharPointer() == groupId.getCharPointer() || cachedGroupName == groupId);
        return cached ? cachedGroupEntry : state.findGroupEntry (groupId);
    }
    VoiceStartModifiers liveModifiers;
    ModulationActivity startActivity;
    ModulationActivity liveActivity;
    // From here to fastestPath: the two cache lines (aligned, whatever lies before them) that every block
    // reads first. The render counts are kept apart (getRenderCounts() gathers them), each beside fields
    // its block reads anyway, so that counting costs no cache line of its own.
    alignas (64) std::uint64_t generalRenders = 0;
    double cachedPitchRatio = 1.0;
    float cachedGainLeft = 0.0f;
    float cachedGainRight = 0.0f;
    float releaseTriggerGain = 1.0f;
    float portamentoGain = 1.0f;
    float velocityCurveGain = 1.0f; // the region's velocity curve in place of the velocity tracking
    std::uint32_t cachedMidiRevision = 0; // the MIDI state's revision the cached ratio and gains were worked out at
    // What every block reads first, kept together with the flags below.
    std::shared_ptr<const GroupPlaybackState> cachedState;
    juce::String cachedGroupName;
    int cachedNote = -1;
    int cachedMode = 0;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    std::uint64_t renderCalls = 0;
    std::int64_t delayRemaining = 0; // output samples the voice still waits before it sounds
    bool repitchMark = false;
    bool gainsInitialised = false;
    bool liveModifiersValid = false;
    bool parameterCacheValid = false;
    bool active = false; // changed only through setActive(), which keeps the manager's copy
    bool shortFading = false;
    bool preview = false;
    bool sustainedByPedal = false;
    bool heldByOwnPedal = false;   // key up, held by its region's sustain controller other than 64
    bool sostenutoLatched = false; // its key was down when the sostenuto pedal went down
    bool heldBySostenuto = false;  // key up, held by the sostenuto pedal
    bool retriggerHandover = false;
    bool portamentoSource = false;
    bool hasExtraLfos = false; // extraLfos runs: the group states LFOs past the five
    RenderPath fastestPath = RenderPath::copying; // kept by start and reset
    const PlaybackRegion* cachedNameRegion = nullptr; // the region cachedGroupName was taken from
    /** What the region's own controller routes, start variations and crossfades make of this start. */
    RegionVoicePlay regionPlay;
    /** The rate, delay and fade its LFOs start with, and what their values move past the matrices. */
    LfoVoiceControls lfoControls;

    /** What a render call works out before its sample loop; defined beside the render kernels. */
    struct BlockSetup;

private:
    void setActive (bool isActive) noexcept
    {
        active = isActive;
        if (activeMirror != nullptr)
            *activeMirror = isActive;
    }

    bool* activeMirror = nullptr;
    bool startedSinceReset = true;
    /** What the control-rate part of a render call depends on. */
    struct ControlKey
    {
        const PlaybackRegion* region = nullptr;
        const SampleData* sample = nullptr;
        const GroupPlaybackState* state = nullptr;
        const VoiceStartModifiers* modifiers = nullptr;
        std::uint32_t midiRevision = 0;
        std::uint32_t liveModifiersRevision = 0;
        int note = -1;
        int velocity = 0;
        float releaseTriggerGain = 1.0f;
        bool preview = false;
        bool mayUpdate = false;
        bool sendsGiven = false;
        bool retriggerHandover = false;
        std::uint32_t playRevision = 0;

        bool operator== (const ControlKey&) const = default;
    };

    /** The control-rate results of the last render call, which hold while its key does and no LFO runs:
        the read range and pointers, the rate and target gains, and what the modulation matrices made of
        the settings (every envelope and filter update they asked for is already made). */
    struct Controls
    {
        ControlKey key;
        bool valid = false;
        SampleReadRange range;
        const float* directLeft = nullptr;
        const float* directRight = nullptr;
        CompactChannels compact;
        bool stereo = false;
        float regionVolumeGain = 1.0f;
        double rate = 1.0;
        float targetLeft = 0.0f;
        float targetRight = 0.0f;
        float layerGain = 1.0f; // the CC-layer crossfade's, in the target gains
        double pitchDepthCents = 0.0;
        std::array<float, 2> groupModulation{};
        std::array<float, numSends> sendLevels{};
        bool sendsActive = false;
        bool regionFiltersFollow = true;
        std::array<float, numFilters> filterDepthCents{};
        std::array<double, 2> groupFilterDepth{};
        std::array<double, 2> regionFilterDepth{}; // cents, with what the region's routes add
        std::array<bool, numFilters> filterAtRest{}; // bypassed, and staying so while the key holds
        std::array<FlexEnvelopeSettings, 2> groupEnvelopes{};
        LfoValues lfoValues{}; // the LFO values the results were worked out with
        /** Per LFO: its value holds while the key does (its depth factor is 0, or nothing reads it, and
            its settings hold), so later calls only move its clock on. */
        std::array<bool, numLfos> lfoStill{};
        /** Per LFO: running, and something reads its value; only these values can change the results. */
        std::array<bool, numLfos> lfoHeard{};
    };

    /** Works out the controls for the key; lfosRun: this call's LFO values are already in lfoValues. */
    void prepareControls (const ControlKey& key, const PlaybackRegion& playbackRegion,
                          const std::shared_ptr<const GroupPlaybackState>& state, const MidiModulationState& midi,
                          const VoiceStartModifiers& chosenModifiers, const ModulationActivity& activityOfModifiers,
                          int numSamples, bool lfosRun) noexcept;

    /** Takes this call's LFO values into the controls through their plan and its terms: the rate, the
        target gains and the group filters' LFO amounts, as a full preparation with these values gives them. */
    void followLfos (const ControlKey& key) noexcept;
    /** The rate for the modulated pitch in cents, with the bend, key tracking, tunings and the region's
        pitch moves. */
    double pitchRatioFor (const PlaybackRegion& playbackRegion, const VoiceStartModifiers& m,
                          double pitchCents) const noexcept;
    /** The channel gains for the modulated volume in dB and pan, with expression, the region's gains and
        its pan. */
    void channelGainsFor (const sfz::EffectiveRegion& region, const VoiceStartModifiers& m, double volumeDb, double pan,
                          float& left, float& right) const noexcept;

    /** What pitchRatioFor and channelGainsFor take besides the modulated pitch, volume and pan, each term
        as they read it: the same while the controls' key holds. */
    struct ParameterTerms
    {
        double bendAndKeySemitones = 0.0, microtuningCents = 0.0, tuneCents = 0.0, startPitchCents = 0.0;
        double playPitchCents = 0.0, rateFactor = 1.0;
        float expression = 0.0f, playGain = 1.0f;
        double regionPan = 0.0, panOffset = 0.0, pointPan = 0.0;
    };
    /** sampleData gives the source rate (the output's rate when null). */
    ParameterTerms parameterTermsFor (const sfz::EffectiveRegion& region, const SampleData* sampleData,
                                      const VoiceStartModifiers& m) const noexcept;
    static double pitchRatioWith (const ParameterTerms& terms, double pitchCents) noexcept;
    static void channelGainsWith (const ParameterTerms& terms, double volumeDb, double pan, float& left,
                                  float& right) noexcept;

    Controls controls;
    std::uint64_t controlPreparations = 0, lfoFollows = 0; // beside the controls they count the work on
    std::uint32_t liveModifiersRevision = 0;
    LfoValues lfoDepthFactors{}; // what the last run of each LFO scaled its output by
    // What effectiveModifiers was copied from (with liveModifiersRevision then); null after a start or
    // a reset.
    const VoiceStartModifiers* effectiveSource = nullptr;
    std::uint32_t effectiveSourceRevision = 0;
    /** What the LFO values reach of the controls, for a call whose LFOs alone moved; worked out with
        the controls (last of the voice's fields: only voices whose LFOs move read it). */
    LfoControlPlan lfoPlan;
    /** The terms the plan's rate and gains are worked out with, from the same preparation: kept here so
        that a call whose LFOs alone moved reads them from one place. */
    ParameterTerms lfoPlanTerms;

    /** Which active LFOs hold still until the key changes, from the depth factors of their last run
        and the LFO 3 depth the pitch routes sum to. */
    void findStillLfos (const ModulationActivity& activity, double lfo3DepthSum) noexcept;
    /** Swings the stereo width, the region equaliser and what the LFOs move past the matrices by their
        values of this block. */
    void moveByLfos (const std::array<LfoSettings, numLfos>& settings, const sfz::RegionPlay& play,
                     const MidiModulationState& midi) noexcept;
    /** A value some result reads differs from the one the controls were worked out with (to the bit). */
    bool heardLfoMoved() const noexcept;
    /** Every active LFO is still for the controls: a call only moves their clocks on. */
    bool allActiveLfosStill (const ModulationActivity& activity) const noexcept;

    void clearRuntimeState() noexcept;
    /** The region regionIndex names in the instrument, or null: what getRegion() keeps from the start. */
    const PlaybackRegion* regionOfInstrument() const noexcept;
    void resetPortamento() noexcept;
    void startLfos() noexcept;
    bool mayUpdateSettings() const noexcept;
    bool isReleaseTriggerStart() const noexcept;
    FlexEnvelopeSettings adjustedAmpSettings (FlexEnvelopeSettings settings) const noexcept;
    /** The region's filter k and its envelope, as the region's controller routes move them. */
    FilterSettings regionFilter (const sfz::EffectiveRegion& region, int k) const noexcept;
    FlexEnvelopeSettings regionFilterEnvelope (const sfz::EffectiveRegion& region, int k) const noexcept;
    /** The depth in cents of the region's filter k's envelope, with what the region's routes add. */
    double regionFilterDepthCents (const sfz::EffectiveRegion& region, int k) const noexcept;
    /** Whether the region's own filter k plays: it has one, and the group's settings leave the filters
        to the region. Where it does not, the file's filter and its envelope play as the group's. */
    static bool regionFilterPlays (const sfz::EffectiveRegion& region, const VoiceStartModifiers& m, int k) noexcept;
    /** The group's filters and first filter envelope moved by the region's cutoff, resonance, envelope
        stage and depth routes where the region's own filter does not play in that place. */
    void moveGroupFilters (const sfz::EffectiveRegion& region, const VoiceStartModifiers& m,
                           std::array<FilterSettings, 2>& groupFilters,
                           std::array<FlexEnvelopeSettings, 2>& groupEnvelopes) const noexcept;

    const VoiceStartModifiers& chooseModifiers (const std::shared_ptr<const GroupPlaybackState>& state,
                                                const PlaybackRegion& region,
                                                const ModulationActivity*& activity) noexcept;
    void rebuildLiveModifiers (const std::shared_ptr<const GroupPlaybackState>& state,
                               const PlaybackRegion& region) noexcept;
    /** Runs the active LFOs over the block; those still marks only move their clocks on (null: none). */
    void runLfos (const VoiceStartModifiers& modifiers, const ModulationActivity& activity, int numSamples,
                  const std::array<bool, numLfos>* still) noexcept;
    /** Runs LFO k over the block with its present settings and last depth factor; its value. */
    float runHeldLfo (int k, int numSamples) noexcept;

    bool renderCopying (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                        const BlockSetup& setup) noexcept;
    void noteEqOutputGains (const BlockSetup& setup, bool volumeAfterEq) noexcept;
    void renderBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                      const BlockSetup& setup) noexcept;
    void renderGeneral (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* sends, int startSample,
                        int numSamples, const BlockSetup& setup) noexcept;
};
} // namespace velmora::engine

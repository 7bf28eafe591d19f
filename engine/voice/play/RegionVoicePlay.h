#pragma once

#include "engine/voice/MidiModulationState.h"
#include "engine/voice/NoteEventControllers.h"
#include "sfz/compiler/play/RegionPlay.h"
#include "sfz/settings/FilterSettings.h"
#include "sfz/settings/FlexEnvelopeSettings.h"

#include <array>
#include <cstdint>

namespace velmora::engine
{
/** What a voice makes of its region's RegionPlay: the note-on values (start variations, velocity and key
    crossfade gains, envelope stages and offset moved by controllers) and, while it plays, the live
    controller routes with their curves and smoothing. Plain and trivially copyable; every call runs on
    the audio thread without allocation or locks. A region that states none of it leaves the voice
    with `live` false and the neutral outputs, so such a voice does no work here. */
struct RegionVoicePlay
{
    static constexpr int maxRoutes = 32; // live routes a voice follows; further ones are not played

    /** Changes of envelope stages, in seconds and, for the sustain, percent. */
    struct StageOffsets
    {
        double delay = 0.0, attack = 0.0, hold = 0.0, decay = 0.0, sustainPercent = 0.0, release = 0.0;
        bool any = false;
    };

    /** The level (0..1) each envelope's attack starts from: the region's start level and its routes. */
    struct StartLevels
    {
        float amp = 0.0f, filter = 0.0f, pitch = 0.0f;
    };

    // Note-on results.
    float startGain = 1.0f;          // amp_random and the velocity and key crossfades
    double startPitchCents = 0.0;    // pitch_random
    std::int64_t delayFrames = 0;    // output samples the voice waits before it sounds
    std::int64_t extraOffset = 0;    // offset_random and offset routes, in source frames
    StageOffsets ampStages, filterStages, pitchStages;
    double pitchDepthCents = 0.0;     // added to the pitch envelope's depth
    double volumeEnvelopeDepthDb = 0.0; // added to the volume envelope's depth
    double filterDepthCents = 0.0;    // added to the depth of the first filter's envelope
    StartLevels startLevels;

    // Live results, neutral while no route is live.
    float gain = 1.0f;
    double panOffset = 0.0;
    double pitchCents = 0.0;
    std::array<double, 2> cutoffCents{};
    std::array<double, 2> resonanceDb{};
    /** The stereo image a width other than 100 % or a position off the centre makes: left and right out
        of {leftFromLeft, leftFromRight, rightFromLeft, rightFromRight} times the channels in. */
    std::array<float, 4> stereoMix{ 1.0f, 0.0f, 0.0f, 1.0f };
    bool mixesStereo = false;
    // Beside the stereo image, so that a voice's block reads what it asks of every region in one place.
    bool eqAudible = false; // the region has an equaliser with a band that may be heard
    bool eqMoves = false;   // a live route moves a band of it while the note plays
    bool live = false;
    /** Grows whenever a live result changes, so the voice knows to work its controls out again. */
    std::uint32_t revision = 0;
    /** Each band of the region's equaliser as the velocity and the routes move it. */
    struct EqBand
    {
        double frequencyHz = 0.0, bandwidthOctaves = 1.0, gainDb = 0.0;
        bool operator== (const EqBand&) const = default;
    };
    std::array<EqBand, sfz::RegionPlay::numEqBands> eqBands{};

    /** Works out the note-on results for the region's play at the voice's start, with the MIDI state
        then; seed gives the start's random draws. */
    void start (const sfz::RegionPlay& play, const MidiModulationState& midi, int note, int velocity,
                const NoteEventControllers& noteEvent, double sampleRate, std::uint64_t seed) noexcept;

    /** Follows the live routes over a block of numSamples, and the amplitude envelope's stage routes
        of a region with "ampeg_dynamic" (into ampStages); true when a result changed. */
    bool update (const sfz::RegionPlay& play, const MidiModulationState& midi, int note, int velocity,
                 int numSamples, double sampleRate) noexcept;

    /** What the voice's LFOs add to an equaliser band: Hz, octaves and dB. */
    struct EqShift
    {
        double frequencyHz = 0.0, bandwidthOctaves = 0.0, gainDb = 0.0;
        bool operator== (const EqShift&) const = default;
    };

    /** What the voice's LFOs add now past the modulation matrices: stereo width, the equaliser bands,
        pitch, level (dB and a linear factor), pan and the filters. */
    struct LfoShifts
    {
        double widthPercent = 0.0;
        std::array<EqShift, sfz::RegionPlay::numEqBands> eq{};
        double pitchCents = 0.0;
        double volumeDb = 0.0;
        double amplitude = 1.0; // factor, 0 or more
        double pan = 0.0;
        std::array<double, 2> cutoffCents{};
        std::array<double, 2> resonanceDb{};
        bool operator== (const LfoShifts&) const = default;
    };

    /** What a move by the LFOs changed: the equaliser's bands (the equaliser then takes eqBands), or the
        gain, pan, pitch or filters the voice works its controls out from (revision grows then too). */
    struct LfoMove
    {
        bool eq = false, controls = false;
    };

    /** At the note's start, before any block: its LFOs will swing the equaliser, so the bands are
        worked out and heard even where the region states none. */
    void startEqForLfos (const sfz::RegionPlay& play) noexcept;

    /** Moves the stereo width, the equaliser bands, the gain, pan, pitch and filters by what the voice's
        LFOs add now, on top of the region and its routes. */
    LfoMove moveByLfos (const sfz::RegionPlay& play, const LfoShifts& shifts) noexcept;

    /** Whether routes or LFOs may move the filters (movedFilter then changes them). */
    bool movesFilters() const noexcept { return live || lfoMovesFilters; }

    /** The filter of the region or group (index 0 or 1) moved by the cutoff and resonance routes and the
        LFOs. */
    FilterSettings movedFilter (FilterSettings filter, int index) const noexcept;

    static void applyStages (FlexEnvelopeSettings& envelope, const StageOffsets& offsets) noexcept;

    /** A controller's value as the routes read it: 0..1, -1..1 for pitch bend (128) and the bipolar
        random (136), keys for the key deltas (140, 141); 129 channel and 130 polyphonic aftertouch, 131 the
        note-on velocity, 133 the note number, the rest of 132..141 from the note event; anything else 0. */
    static float controllerValue (const MidiModulationState& midi, int controller, int note, int velocity,
                                  const NoteEventControllers& noteEvent) noexcept;

    /** The value of a route for a controller value: the curve between its steps, times the depth. */
    static double routeValue (const sfz::ControllerRoute& route, float value) noexcept;

private:
    void computeLive (const sfz::RegionPlay& play) noexcept;
    /** The amplitude envelope's stage offsets that its routes give at the controllers' values now. */
    StageOffsets ampStagesNow (const sfz::RegionPlay& play, const MidiModulationState& midi, int note,
                               int velocity) const noexcept;
    void computeEq (const sfz::RegionPlay& play) noexcept;
    void computeStereoMix (double widthPercent, double position) noexcept;
    double baseWidth = 100.0, basePosition = 0.0;
    double routedWidth = 100.0, routedPosition = 0.0; // the region's width and position with its routes
    LfoShifts lfoShifts;
    bool lfoMovesFilters = false;
    // The live results of the routes alone, which the LFOs' shifts go on top of.
    float routedGain = 1.0f;
    double routedPan = 0.0, routedPitchCents = 0.0;
    std::array<double, 2> routedCutoffCents{}, routedResonanceDb{};
    void combineWithLfos() noexcept;

    std::array<double, maxRoutes> current{}; // each live route's value as it follows its controller
    /** The MIDI revision the last update followed every route to its value at (0: none yet), and
        whether a smoothed route was still on its way there: until the revision moves on, or while one
        is, an update has nothing to do. */
    std::uint32_t followedRevision = 0;
    bool settling = false;
    int startVelocity = 127;
    NoteEventControllers event;
    bool followsAmpStages = false; // "ampeg_dynamic" with amplitude stage routes: they follow while it plays
};
} // namespace velmora::engine

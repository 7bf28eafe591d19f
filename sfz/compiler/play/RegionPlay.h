#pragma once

#include "sfz/settings/CcCrossfadeSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace velmora::sfz
{
/** What a controller route of a region moves. Levels and pan follow the controller while the voice
    plays; envelope stages, offset and delay are read once, at note-on, except the amplitude envelope's
    stages of a region with "ampeg_dynamic", which follow their controllers too. */
enum class ControllerTarget : std::uint8_t
{
    amplitude,   // percent, multiplied
    volume,      // dB, added ("volume" and "gain")
    pan,         // -100..100, added
    width,       // percent, added to the region's stereo width
    position,    // -100..100, added to the region's stereo position
    pitch,       // cents ("pitch" and "tune")
    cutoff,      // cents on the first filter
    cutoff2,     // cents on the second filter
    resonance,   // dB on the first filter
    resonance2,  // dB on the second filter
    ampVeltrack, // percent added to the velocity tracking of the level
    // Envelope stages, read at note-on: seconds, except the sustain and start levels (percent).
    ampegDelay,
    ampegAttack,
    ampegHold,
    ampegDecay,
    ampegSustain,
    ampegRelease,
    filegDelay,
    filegAttack,
    filegHold,
    filegDecay,
    filegSustain,
    filegRelease,
    pitchegDelay,
    pitchegAttack,
    pitchegHold,
    pitchegDecay,
    pitchegSustain,
    pitchegRelease,
    offset, // frames, at note-on
    delay,  // seconds, at note-on
    // The level each envelope's attack starts from, percent of full level (of the depth for the
    // filter and pitch envelopes), read at note-on.
    ampegStart,
    filegStart,
    pitchegStart,
    // Depths of envelopes, read at note-on: cents added to the pitch envelope's ("pitcheg_depth"), dB
    // to the volume envelope's (this program's "brevont_volume_envelope_depth"), cents to the first
    // filter's envelope ("fileg_depth").
    pitchegDepth,
    volumeEnvelopeDepth,
    filegDepth,
    // The region's equaliser bands, followed while the voice plays: Hz, octaves and dB.
    eq1Frequency,
    eq1Bandwidth,
    eq1Gain,
    eq2Frequency,
    eq2Bandwidth,
    eq2Gain,
    eq3Frequency,
    eq3Bandwidth,
    eq3Gain,
    numTargets
};

/** The controller numbers past MIDI's own that routes and conditions read: values a note event gives. */
namespace extended_controller
{
constexpr int pitchBend = 128;
constexpr int channelAftertouch = 129;
constexpr int polyAftertouch = 130;
constexpr int noteOnVelocity = 131;
constexpr int noteOffVelocity = 132;
constexpr int noteNumber = 133;
constexpr int noteGate = 134;
constexpr int unipolarRandom = 135;
constexpr int bipolarRandom = 136;
constexpr int alternate = 137;
constexpr int keyDelta = 140;
constexpr int absoluteKeyDelta = 141;
constexpr int highest = 141;
} // namespace extended_controller

/** One peaking band of a region's equaliser ("eqN_freq", "eqN_bw", "eqN_gain", "eqN_vel2freq",
    "eqN_vel2gain"). A band whose gain stays 0 dB changes nothing and costs nothing. */
struct RegionEqBand
{
    double frequencyHz = 0.0;            // 0..30000
    double bandwidthOctaves = 1.0;       // 0.001..4
    double gainDb = 0.0;                 // -96..24
    double velocityToFrequencyHz = 0.0;  // added at velocity 127, in proportion below
    double velocityToGainDb = 0.0;       // added at velocity 127, in proportion below

    bool operator== (const RegionEqBand&) const = default;
};

/** A controller condition on one of the extended controllers ("hicc130", "locc133", ...): the region
    plays only while that value, on MIDI's 0..127 scale (keys for the key deltas, -127..127 for the
    bipolar random), lies within low..high. */
struct ExtendedCondition
{
    int controller = 0;
    int low = 0;
    int high = 127;

    bool operator== (const ExtendedCondition&) const = default;
};

/** One "<target>_onccN" of a region with its "_curveccN" and "_smoothccN". */
struct ControllerRoute
{
    static constexpr int numCurvePoints = 128;

    ControllerTarget target = ControllerTarget::amplitude;
    int controller = 0; // 0..127, or the extended numbers of extended_controller (128..141)
    double depth = 0.0; // in the target's unit, at the curve's full value
    int curveIndex = 0; // 0..6 the built-in curves, above them a "<curve>" header's index
    std::array<float, numCurvePoints> curve{}; // the curve's value per controller step, filled by the reader
    double smoothMs = 0.0;

    bool operator== (const ControllerRoute&) const = default;
};

/** What a region asks of the player beyond its sample mapping and the group's editable settings:
    keyswitches, velocity and key crossfades, per-region voice limits and choke groups, start variations
    and controller routes. Each field holds its SFZ default until a level states it. Plain value; a
    region holds one, and the voices read it through the published instrument. */
struct RegionPlay
{
    static constexpr int none = -1;

    // Keyswitches (notes 0..127, none when unstated).
    int swLoKey = none;
    int swHiKey = none;
    int swLast = none;
    int swLoLast = none;
    int swHiLast = none;
    int swDown = none;
    int swUp = none;
    int swPrevious = none;
    int swDefault = none;
    juce::String swLabel;

    // Crossfades by velocity and by key, as the explicit controller crossfades are computed.
    CcCrossfadeSettings velocityCrossfade;
    CcCrossfadeSettings keyCrossfade;

    // Voice limits and stopping, stated by the region itself.
    int notePolyphony = 0; // voices per key of its polyphony group; 0 for no limit
    int polyphony = 0;     // voices of this region; 0 for no limit
    int group = 0;         // its polyphony (choke) group
    int offBy = 0;         // the group whose start stops it; 0 for none
    enum OffMode : std::uint8_t
    {
        offFast,
        offNormal,
        offTime
    };
    OffMode offMode = offFast;
    double offTimeSeconds = 0.006;
    double offShape = -10.0; // curve amount of the "time" fade, as the envelopes' shapes
    double rtDecayDbPerSecond = 0.0;
    // SFZ's own voice rules, which a file written for other players plays by (the compiler sets them
    // there; a file of this program keeps the program's rules). "note_selfmask", on unless a level turns
    // it off: a note stops only voices of its key that started with an equal or lower velocity.
    bool selfmaskByVelocity = false;
    // A round robin ("seq_length", "seq_position") counts the notes that reach this region itself.
    bool countsOwnSequence = false;

    // Start variations.
    double delaySeconds = 0.0;
    double delayRandomSeconds = 0.0;
    std::int64_t offsetRandomFrames = 0;
    double ampRandomDb = 0.0;
    double pitchRandomCents = 0.0;
    double widthPercent = 100.0;
    double position = 0.0;

    // The levels the envelopes' attacks start from, percent 0..100.
    double ampegStartPercent = 0.0;
    double filegStartPercent = 0.0;
    double pitchegStartPercent = 0.0;

    // The region's equaliser: three peaking bands at 50, 500 and 5000 Hz until a level moves them.
    static constexpr int numEqBands = 3;
    std::array<RegionEqBand, numEqBands> eqBands{ RegionEqBand{ 50.0 }, RegionEqBand{ 500.0 }, RegionEqBand{ 5000.0 } };

    // Pedals: the controller that holds the region's notes after their key-up ("sustain_cc"), the one
    // that acts as its sostenuto pedal ("sostenuto_cc"), the value from which each counts as down
    // ("sustain_lo", "sostenuto_lo"; MIDI's 64 unless the file states one), and whether the sustain and
    // sostenuto pedals hold the notes at all.
    static constexpr int pedalDownValue = 64;
    int sustainController = 64;
    double sustainLow = pedalDownValue;
    int sostenutoController = 66;
    double sostenutoLow = pedalDownValue;
    bool sustainSwitch = true;
    bool sostenutoSwitch = true;

    /** The sustain and sostenuto pedals as MIDI has them (controllers 64 and 66, down from 64): the
        voice manager's own pedals hold these regions' notes. */
    bool usesMidiSustainPedal() const noexcept { return sustainController == 64 && sustainLow == pedalDownValue; }
    bool usesMidiSostenutoPedal() const noexcept
    {
        return sostenutoController == 66 && sostenutoLow == pedalDownValue;
    }

    // "ampeg_dynamic": the amplitude envelope's stages follow their controller routes while the note
    // plays, instead of being fixed at its start.
    bool ampegDynamic = false;

    std::vector<ControllerRoute> routes;
    std::vector<ExtendedCondition> extendedConditions;

    /** A band of the equaliser can be heard: its gain, a velocity's or a route's, is not 0 dB. */
    bool hasEq() const noexcept
    {
        for (const auto& band : eqBands)
            if (band.gainDb != 0.0 || band.velocityToGainDb != 0.0)
                return true;
        for (const auto& route : routes)
            if (route.target == ControllerTarget::eq1Gain || route.target == ControllerTarget::eq2Gain ||
                route.target == ControllerTarget::eq3Gain)
                return true;
        return false;
    }

    bool hasKeyswitch() const noexcept
    {
        return swLast != none || swLoLast != none || swDown != none || swUp != none || swPrevious != none;
    }

    bool operator== (const RegionPlay&) const = default;
};
} // namespace velmora::sfz

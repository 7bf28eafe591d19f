#pragma once

#include "sfz/settings/LfoSettings.h"
#include "sfz/settings/ModulationMatrix.h"

#include <juce_core/juce_core.h>

#include <array>

namespace velmora::sfz::modulation_opcodes
{
/*  The vocabulary of the modulation opcodes: LFO parameters, matrix routes and portamento-time routes.
    The modulation writers build every name from these tables, and the readers of the same opcodes are to
    use them too, so a name is spelled in one place. Plain constants and pure functions. */

// Controller numbers past the MIDI range, in the extended numbering SFZ uses in opcode names.
inline constexpr int pitchBendController = 128;
inline constexpr int channelAftertouchController = 129;
inline constexpr int polyAftertouchController = 130;
inline constexpr int velocityController = 131; // only in the envelope controller opcodes

/** True for the sources that follow a controller: modulation wheel, channel aftertouch, pitch bend,
    sustain pedal, polyphonic aftertouch and controllers 0..127 (ids 100..227). */
bool isControllerSource (int source);

/** The controller number an opcode name carries for a controller source (modulation wheel 1, sustain
    pedal 64, pitch bend 128, channel aftertouch 129, polyphonic aftertouch 130, id 100 + n gives n);
    -1 for every other source. */
int controllerNumberForSource (int source);

/** The route source a controller number 0..130 of an opcode name stands for: the inverse of
    controllerNumberForSource, except that controller 1 is always the modulation wheel (6). -1 outside
    0..130. */
int sourceForControllerNumber (int controller);

inline constexpr int numLfos = 5;

// LFO index i (0..4, the position in GroupRuntimeSettings::lfos) as a route source, and the
// destinations that modulate its depth and its rate.
inline constexpr std::array<int, numLfos> lfoSources{ 2, 3, 4, 7, 8 };
inline constexpr std::array<ModulationDestination, numLfos> lfoDepthDestinations{
    ModulationDestination::lfo1Depth, ModulationDestination::lfo2Depth, ModulationDestination::lfo3Depth,
    ModulationDestination::lfo4Depth, ModulationDestination::lfo5Depth
};
inline constexpr std::array<ModulationDestination, numLfos> lfoRateDestinations{
    ModulationDestination::lfo1Rate, ModulationDestination::lfo2Rate, ModulationDestination::lfo3Rate,
    ModulationDestination::lfo4Rate, ModulationDestination::lfo5Rate
};

/** The destinations of the stages of each envelope section, in the order attack, hold, decay 1,
    sustain 1, decay 2, sustain 2, release: the order of the envelope controller opcodes
    ("eg01_time1_oncc1" ... "eg01_time5_oncc1") that the writer binds them to and the reader reads. */
inline constexpr std::array<ModulationDestination, 7> ampEnvelopeStageDestinations{
    ModulationDestination::ampEnvelopeAttack, ModulationDestination::ampEnvelopeHold,
    ModulationDestination::ampEnvelopeDecay1, ModulationDestination::ampEnvelopeSustain1,
    ModulationDestination::ampEnvelopeDecay2, ModulationDestination::ampEnvelopeSustain2,
    ModulationDestination::ampEnvelopeRelease
};
inline constexpr std::array<ModulationDestination, 7> filterEnvelopeStageDestinations{
    ModulationDestination::filterEnvelopeAttack, ModulationDestination::filterEnvelopeHold,
    ModulationDestination::filterEnvelopeDecay1, ModulationDestination::filterEnvelopeSustain1,
    ModulationDestination::filterEnvelopeDecay2, ModulationDestination::filterEnvelopeSustain2,
    ModulationDestination::filterEnvelopeRelease
};
inline constexpr std::array<ModulationDestination, 7> pitchEnvelopeStageDestinations{
    ModulationDestination::pitchEnvelopeAttack, ModulationDestination::pitchEnvelopeHold,
    ModulationDestination::pitchEnvelopeDecay1, ModulationDestination::pitchEnvelopeSustain1,
    ModulationDestination::pitchEnvelopeDecay2, ModulationDestination::pitchEnvelopeSustain2,
    ModulationDestination::pitchEnvelopeRelease
};

/** The LFO index of an LFO source, a depth destination or a rate destination; -1 for anything else. */
int lfoIndexForSource (int source);
int lfoIndexForDepthDestination (ModulationDestination destination);
int lfoIndexForRateDestination (ModulationDestination destination);

/** "lfo" and the LFO number (index + 1) with at least two digits: 0 gives "lfo01". */
juce::String lfoPrefix (int lfoIndex);

/** The LFO number with at least two digits: 0 gives "01". */
juce::String lfoNumber (int lfoIndex);

// The LFO parameter opcodes follow the LFO prefix.
inline constexpr const char* lfoFrequencySuffix = "_freq";
inline constexpr const char* lfoDelaySuffix = "_delay";
inline constexpr const char* lfoFadeSuffix = "_fade";
inline constexpr const char* lfoWaveSuffix = "_wave";
inline constexpr const char* lfoScaleSuffix = "_scale";
inline constexpr const char* lfoOffsetSuffix = "_offset";
inline constexpr const char* lfoPhaseSuffix = "_phase"; // start phase, 0..1 of a cycle
inline constexpr const char* lfoCountSuffix = "_count"; // cycles before it holds still; 0 swings on
inline constexpr const char* lfoWidthSuffix = "_width"; // stereo width in percent
inline constexpr const char* lfoStepsSuffix = "_steps";   // the step sequence's length
inline constexpr const char* lfoStepSuffix = "_step";     // then the step's number, 1.., its value in percent
inline constexpr const char* lfoSmoothSuffix = "_smooth"; // percent of each step gliding from the last
/** "_eq", the band's number (1..3) and "gain", "freq" or "bw": what the LFO adds to a region
    equaliser band, in dB, Hz and octaves. */
juce::String lfoEqSuffix (int band, const char* parameter);

/** "brevont_", the LFO prefix and "_trigger": the program's own free-running flag of an LFO. */
juce::String lfoTriggerOpcode (int lfoIndex);
inline constexpr const char* lfoFreeRunningValue = "free";
// "1": LFO 1 swings the volume in dB (GroupRuntimeSettings::lfo1VolumeInDecibels).
inline constexpr const char* lfo1VolumeDecibelsOpcode = "brevont_lfo01_volume_db";

/** The opcode by which one LFO modulates the rate ("_freq_lfo") or the depth ("_depth_lfo") of another:
    (1, 0) gives "lfo02_freq_lfo01" and "lfo02_depth_lfo01". */
juce::String lfoRateModulationOpcode (int sourceLfoIndex, int targetLfoIndex);
juce::String lfoDepthModulationOpcode (int sourceLfoIndex, int targetLfoIndex);

/** "brevont_", the rate opcode and "_hz": the Hz one LFO's full value adds to another's rate
    (LfoSettings::rateSwingHz); (3, 0) gives "brevont_lfo04_freq_lfo01_hz". */
juce::String lfoRateSwingHzOpcode (int sourceLfoIndex, int targetLfoIndex);

/** The controller numbers an LFO's controller form takes: MIDI's 0..127, then pitch bend, both
    aftertouches and the values a note event gives (131..137, 140 and 141). */
constexpr bool isLfoFormController (int controller)
{
    return (controller >= 0 && controller <= 137) || controller == 140 || controller == 141;
}

/** The name of what an LFO's controller form moves, after the LFO prefix and "_": "pitch", "amplitude",
    "eq2freq", "delay" and the like; null for the rate swings (which take lfoRateSwingHzOpcode and a
    controller suffix) and numParameters. */
const char* lfoControlledParameterName (LfoControlledParameter parameter);

/** The parameter a name after an LFO prefix and "_" stands for, or numParameters. */
LfoControlledParameter lfoControlledParameterNamed (const juce::String& name);

/** "_oncc" and the controller number: the controller form of an opcode. */
juce::String controllerSuffix (int controller);

/** The names of the opcodes a route to one destination can produce. A null entry means the destination
    has no opcode of that kind. */
struct RouteOpcodeNames
{
    ModulationDestination destination;
    const char* lfoTarget;                 // after an LFO prefix and "_" ("lfo02_cutoff")
    const char* controllerSection;         // followed by a controller number below 128
    const char* extendedControllerSection; // followed by a controller number of 128 or more
    const char* velocityTrack;
    const char* keyTrack;   // the change per key away from the key centre
    const char* keyCentre;  // the key where the key tracking is 0
    const char* aftertouch; // channel aftertouch, no controller number
};

inline constexpr std::array<RouteOpcodeNames, 7> routeOpcodeNames{ {
    { ModulationDestination::volume, "volume", "gain_cc", "volume_oncc", "amp_veltrack", "amp_keytrack",
      "amp_keycenter", nullptr },
    { ModulationDestination::pan, "pan", "pan_cc", "pan_oncc", nullptr, "pan_keytrack", "pan_keycenter", nullptr },
    { ModulationDestination::filter1Cutoff, "cutoff", "cutoff_cc", "cutoff_oncc", "fil_veltrack", "fil_keytrack",
      "fil_keycenter", "cutoff_chanaft" },
    { ModulationDestination::filter1Resonance, "resonance", "resonance_cc", "resonance_oncc", nullptr, nullptr, nullptr,
      nullptr },
    { ModulationDestination::filter2Cutoff, "cutoff2", "cutoff2_cc", "cutoff2_oncc", "fil2_veltrack", "fil2_keytrack",
      "fil2_keycenter", "cutoff2_chanaft" },
    { ModulationDestination::filter2Resonance, "resonance2", "resonance2_cc", "resonance2_oncc", nullptr, nullptr,
      nullptr, nullptr },
    { ModulationDestination::pitch, "pitch", "pitch_oncc", "pitch_oncc", "pitch_veltrack", nullptr, nullptr, nullptr },
} };

/** The row of routeOpcodeNames for a destination, or null. */
const RouteOpcodeNames* findRouteOpcodeNames (ModulationDestination destination);

/** The controller section of a row for a controller number: the extended one from 128 on. */
const char* controllerSectionFor (const RouteOpcodeNames& names, int controller);

/** An LFO prefix, "_" and a target name: (3, "pan") gives "lfo04_pan". */
juce::String lfoTargetOpcode (int lfoIndex, const char* target);

/** Controllers on the depth of LFO 2 for one filter (filter index 0 or 1): the standard form carries the
    LFO's physical depth scaled by the controller, the program's own form the controller route's depth
    in percent, for when no LFO 2 route exists. */
const char* filterLfoDepthControllerPrefix (int filterIndex);
const char* filterLfoOwnDepthControllerPrefix (int filterIndex);

/** Every portamento-time modulation opcode starts with this (the group's own "brevont_portamento_time"
    has no trailing underscore and does not). */
inline constexpr const char* portamentoTimeModulationPrefix = "brevont_portamento_time_";
inline constexpr const char* portamentoTimeVelocitySuffix = "veltrack";

/** The text after the prefix for a route source: "lfo01".."lfo05" for the LFOs, "veltrack" for
    velocity, "oncc" and the controller number for controller sources; empty for sources without one. */
juce::String portamentoTimeSourceSuffix (int source);
} // namespace velmora::sfz::modulation_opcodes

#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/settings/FlexEnvelopeSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string_view>

namespace velmora::sfz::envelope_generator_opcodes
{
/*  The SFZ v1 envelope generators that other programs write ("ampeg_release=1", "fileg_depth=2400",
    "pitcheg_attack=0.1"): one fixed six-stage envelope each for the amplitude, the first filter and the
    pitch. They are read into the same flex envelopes as the program's own numbered envelopes
    ("eg01_" and the like), which win wherever a scope gives both, and are never written: the writers
    replace them by the numbered form. Plain constants and pure functions; any thread but the audio
    thread (they build strings). */

enum Generator : int
{
    amplitude = 0, // into the amplitude envelope (flex envelope 1)
    filter = 1,    // into the first filter's envelope (flex envelope 2) and its depth
    pitch = 2      // into the pitch envelope (flex envelope 4) and its depth
};

inline constexpr int numGenerators = 3;

/** The opcodes read, per generator: delay, attack, hold, decay, sustain and release, then the depth
    (null for the amplitude generator, which has none), then the curvatures of the attack, the decay and
    the release. Times are seconds, the sustain a percentage of full level, the depth cents and the
    curvatures bends where 0 is a straight stage, a positive one moves slowly first and a negative one
    fast first. */
inline constexpr std::array<std::array<const char*, 10>, numGenerators> opcodeNames{ {
    { "ampeg_delay", "ampeg_attack", "ampeg_hold", "ampeg_decay", "ampeg_sustain", "ampeg_release", nullptr,
      "ampeg_attack_shape", "ampeg_decay_shape", "ampeg_release_shape" },
    { "fileg_delay", "fileg_attack", "fileg_hold", "fileg_decay", "fileg_sustain", "fileg_release", "fileg_depth",
      "fileg_attack_shape", "fileg_decay_shape", "fileg_release_shape" },
    { "pitcheg_delay", "pitcheg_attack", "pitcheg_hold", "pitcheg_decay", "pitcheg_sustain", "pitcheg_release",
      "pitcheg_depth", "pitcheg_attack_shape", "pitcheg_decay_shape", "pitcheg_release_shape" },
} };

/** The flex envelope number a generator stands in for (1, 2 or 4). */
constexpr int flexEnvelopeNumber (Generator generator)
{
    return generator == amplitude ? 1 : (generator == filter ? 2 : 4);
}

/** True for every name of opcodeNames (names as the document keeps them: trimmed, lower case). */
bool isEnvelopeGeneratorOpcode (std::string_view name);

/** Whether any opcode of the generator is present in the block, whatever its value. */
bool contains (const SfzBlock& block, Generator generator);

/** How the stages of a generator are shaped. programCurves: the program's default shapes on the stated
    times, as a hand edit of the program's own files has always played. otherPlayers: as the other SFZ
    players shape them, for files written for them: the decay and the release fall by e^(-9 t / T) from
    the level where they start (78 dB over their time T), the decay stops at the sustain level, and the
    attack is a straight line. */
enum class Shapes
{
    programCurves,
    otherPlayers
};

/** The envelope a generator's opcodes describe, in layers from the outermost scope to the innermost
    (global, master, group, region): each stage takes the value of the innermost layer that holds its
    opcode, and the stages no layer gives take SFZ's own defaults (no delay, attack, hold, decay or
    release, sustain 100 %), not any mode default. The decay leads to the sustain level, which both
    sustain levels of the flex envelope hold; its second decay is 0, and its shapes are as shapes says,
    except where a layer states a stage's curvature: that stage then bends by it over its whole stated
    time (the decay from full level to the sustain level), limited to -9..9, past which the stage is
    all but a step anyway.
    False, with envelope and depth unchanged, when no layer holds any of the generator's opcodes.
    Otherwise depth (when not null) gets the depth opcode's cents, 0 without one. A value that does not
    parse counts as given but leaves the stage at its default; times below 0 read as 0, the sustain is
    clamped to 0..100 % and the depth to -12000..12000 cents. */
bool read (std::initializer_list<const SfzBlock*> layers, Generator generator, FlexEnvelopeSettings& envelope,
           double* depth, Shapes shapes);

/** Reshapes an envelope of SFZ v1 stages (one decay to the sustain level both sustains hold) into the
    flex envelope that plays it as the other players do (Shapes::otherPlayers). The decay becomes the
    part of the exponential fall that lies above the sustain level: a segment of shape -ln (1 / sustain)
    over ln (1 / sustain) / 9 of the stated time, which is that fall exactly; a sustain below e^-9 keeps
    the whole time at shape -9. The release takes shape -9, the attack a straight line. */
void shapeAsOtherPlayers (FlexEnvelopeSettings& envelope);

/** When the block holds the program's own envelope that the generator of the named opcode stands in
    for, writes the opcode's value into that envelope's stage ("ampeg_release" into "eg01_time5",
    "ampeg_sustain" into "eg01_level3" and "eg01_level4" as a fraction of full level, "fileg_depth" into
    "eg02_cutoff", "ampeg_release_shape" into "eg01_shape5") and returns true, so that an inner scope's stage replaces that stage alone. False,
    with the block unchanged, for any other name or a block without that envelope. A value that does
    not parse writes the stage's SFZ default. */
bool setOverFlexEnvelope (SfzBlock& block, const juce::String& name, const juce::String& value);

/** Removes every opcode of the generator from the block (the writers do so wherever they write or drop
    the numbered envelope that stands for it, so an edited group reads back as written). */
void clear (SfzBlock& block, Generator generator);
} // namespace velmora::sfz::envelope_generator_opcodes

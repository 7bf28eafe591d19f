#pragma once

#include "sfz/settings/FlexEnvelopeSettings.h"
#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
/** Maps one FlexEnvelopeSettings to and from the numbered flex-envelope opcodes of a block: the six
    points ("egNN_timeK", "egNN_levelK", "egNN_shapeK"), "egNN_points", "egNN_sustain" and one target
    opcode ("egNN_amplitude", "egNN_cutoff", "egNN_cutoff2", "egNN_pitch" or "egNN_volume") that carries
    the depth.
    Static functions over a caller-owned block; no state, any thread but the audio thread (they build
    strings). */
class SfzFlexEnvelopeOpcodeCodec
{
public:
    /** What an envelope drives; the target opcode after the prefix. */
    enum Target : int
    {
        amplitude = 0,
        cutoff = 1,
        cutoff2 = 2,
        pitch = 3,
        volume = 4 // the level in dB: the envelope's own, beside the amplitude envelope
    };

    /** Which envelope number a settings record lives under and what it drives. */
    struct Assignment
    {
        int envelopeNumber = 1; // 1..99; see prefix for values outside
        int target = amplitude; // a Target; any other value behaves as amplitude
        double depth = 0.0;     // value of the target opcode written; read's fallback when it is absent
    };

    /** "eg", the number as two digits and "_": 1 gives "eg01_". Numbers below 1 act as 1, above 99 as 99. */
    static juce::String prefix (int envelopeNumber);

    /** The prefix of the assignment's number followed by its target name. */
    static juce::String targetOpcode (const Assignment& assignment);

    /** True when the block has the envelope's "points" opcode, whatever its value. */
    static bool contains (const SfzBlock& block, int envelopeNumber);

    /** Reads the envelope into settings the caller has already filled with defaults. Does nothing when
        the block has no "points" opcode for the number. Times and sustain levels without a value keep
        their current value; shapes without a value become 0. depth, when not null, receives the target
        opcode's value or the assignment's depth. */
    static void read (const SfzBlock& block, const Assignment& assignment, FlexEnvelopeSettings& settings,
                      double* depth);

    /** Replaces every opcode of the envelope number with the nineteen opcodes of the envelope, appended
        at the end of the block. Also drops the envelope's controller-modulation opcodes, so write those
        after the envelope. */
    static void write (SfzBlock& block, const Assignment& assignment, const FlexEnvelopeSettings& settings);

    /** Removes every opcode whose name begins with the envelope's prefix. */
    static void clear (SfzBlock& block, int envelopeNumber);
};
} // namespace velmora::sfz

#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/settings/GroupRuntimeSettings.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
/** Writes one scope's GroupRuntimeSettings into the SFZ block of a tone group or drum note, in place:
    standard SFZ opcodes where SFZ has them, "brevont_" opcodes where it has none. It sets the opcodes it
    owns, removes those whose feature is off or neutral, hands the envelopes, the CC condition and the
    modulation to their codecs, and leaves every other opcode of the block alone. On a fresh block the
    opcodes appear in a fixed order, so a saved group reads the same every time.

    Static functions over caller-owned blocks; no state. The save builder and the document editor call
    them on the message thread or a loader thread, never the audio thread (they build strings). */
class SfzRuntimeOpcodeWriter
{
public:
    /** The runtime opcode number shape (formatRuntimeOpcodeNumber): fixed decimals, trailing zeros and
        point dropped, "-0" written as "0". decimals is 1..6; 0 is not valid. */
    static SfzOpcodeText formatDouble (double value, int decimals);

    /** Removes the type, cutoff and resonance opcodes of filter index 0 or 1 (any other index is 0). */
    static void clearFilterOpcodes (SfzBlock& block, int filterIndex);

    /** Writes the type, cutoff (20..20000 Hz) and resonance (0..40 dB) of one filter; a filter of type 0
        has its opcodes removed instead. */
    static void writeFilterOpcodes (SfzBlock& block, const FilterSettings& filter, int filterIndex);

    /** Removes both filter envelopes and both filters' opcodes: for the region blocks of a group whose
        group block carries them. */
    static void clearFilterEnvelopeOpcodes (SfzBlock& block);

    /** The whole mapping of the settings onto the block. */
    static void writeGroupRuntimeOpcodes (SfzBlock& block, const GroupRuntimeSettings& settings);
};
} // namespace velmora::sfz

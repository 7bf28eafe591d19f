#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/settings/ExtraLfoSettings.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace velmora::sfz
{
/** Reads and writes a scope's extra LFOs (ExtraLfoSet) as this program names them: "brevont_lfo06_"
    to "brevont_lfo08_" with the numbered LFO's own rests ("_freq", "_wave", "_pitch", "_cutoff_oncc1",
    "_eq2gain", ...), and the rate swings between them and the five as "brevont_lfo06_freq_lfo02_hz"
    and "brevont_lfo03_freq_lfo07_hz". Static functions over caller-owned blocks; load and message
    threads (they build strings and add sets to ExtraLfoSets). */
struct SfzExtraLfoOpcodes
{
    SfzExtraLfoOpcodes() = delete;

    /** "brevont_lfo06" for the first extra LFO (index 0). */
    static juce::String prefix (int extraIndex);

    /** The set of from with what the block states on top (an LFO the block names starts from from's
        LFO of that place, or a fresh one); from itself when the block names no extra LFO. */
    static ExtraLfoSetId read (const SfzBlock& block, ExtraLfoSetId from);

    /** Sets the opcodes of the id's set, each only where it is set. */
    static void write (SfzBlock& block, ExtraLfoSetId id);

    /** An opcode read or written here. */
    static bool isExtraLfoOpcode (std::string_view name);
};
} // namespace velmora::sfz

#pragma once

#include "sfz/document/SfzDocument.h"

#include <optional>
#include <string_view>

namespace velmora::sfz
{
/** Reads the LFOs of a file written for other players onto this program's five: each numbered LFO
    ("lfo1_pitch", "lfo03_volume") plays on the first free LFO that reaches all its targets, its role's
    first (LFO 1 the levels, LFO 2 the filters, LFO 3 the pitch, LFO 4 and LFO 5 all of them; any of
    them the amplitude, the stereo width and the region equaliser), or, when none is free, on the LFO of an earlier
    one that swings alike and reaches the targets of both; one that only moves another's rate
    ("lfo2_freq_lfo1") takes an LFO left over. What none of the five plays, up to eight LFOs of the block
    in all, plays as an LFO past the five ("brevont_lfo06_pitch", SfzExtraLfoOpcodes), which moves the
    voice directly and swings the rates of the others, or has its own swung, in Hz. The per-section LFOs
    ("amplfo_", "fillfo_", "pitchlfo_") play on LFO 1, 2 and 3 where no numbered one took it. Pure; load
    thread. */
struct SfzStandardLfoTranslator
{
    SfzStandardLfoTranslator() = delete;

    /** A copy of the block with its LFOs under the names of the LFOs they play on, LFO 1 marked to
        swing the volume in dB where it moves it, and the file's numbered LFO names removed; none when
        the block holds no LFO. What no LFO can play keeps no name and stays unread, so the load names
        it as not played; every name read counts as used by the load. */
    static std::optional<SfzBlock> withNumberedLfos (const SfzBlock& block);

    /** True for a numbered LFO's opcode name ("lfo1_pitch", "lfo06_freq"), which a file written for other
        players means as its own LFO of that number. */
    static bool isNumberedLfoOpcode (std::string_view name);
};
} // namespace velmora::sfz

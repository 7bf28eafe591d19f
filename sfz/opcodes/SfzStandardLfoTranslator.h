#pragma once

#include "sfz/document/SfzDocument.h"

#include <optional>

namespace velmora::sfz
{
/** Reads the per-section LFOs of other players ("pitchlfo_", "amplfo_", "fillfo_") as the numbered LFOs
    whose roles they share: the amplitude LFO as LFO 1 on the volume, the filter LFO as LFO 2 on the
    cutoff, the pitch LFO as LFO 3 on the pitch. Pure; load thread. */
struct SfzStandardLfoTranslator
{
    SfzStandardLfoTranslator() = delete;

    /** A copy of the block with each per-section LFO opcode also given under its numbered name, and LFO 1
        marked to swing the volume in dB where it moves it, or none when the block needs neither. A
        numbered opcode the block states itself wins over the one it would be read from. Every
        per-section name read counts as used by the load. */
    static std::optional<SfzBlock> withNumberedLfos (const SfzBlock& block);
};
} // namespace velmora::sfz

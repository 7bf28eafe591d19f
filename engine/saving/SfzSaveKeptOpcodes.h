#pragma once

#include "engine/instrument/PlaybackInstrument.h"
#include "sfz/document/SfzDocument.h"

#include <vector>

namespace velmora::engine
{
/** What a canonical save keeps of its source document beyond what plays: the file's opening comments,
    the opcodes no reader used (the document's unplayedOpcodeNames) on the headers that state them, and
    the headers this program does not play, whole. Static and stateless; called by the save document
    builder on the thread that saves. Allocates. */
struct SfzSaveKeptOpcodes
{
    /** A header this program does not read ("<effect>", "<midi>", ...): it keeps its own word. "master" is
        read with the groups after it and "curve" with the regions' controller routes. */
    static bool isUnplayedHeader (const sfz::SfzBlock& block);

    /** Writes into the canonical output what the source states and the output does not: the head comment
        and the unplayed names are handed on (so the next save keeps them too); each output region gets
        the unplayed opcodes of the region block it was written from, each output group those of the
        groups and masters its regions stood in, the first <global> those of the source's globals and a
        <control> (added at the top when the output has none) those of the source's; the unplayed headers
        follow the global and its curves, in file order. An opcode the output block already states is
        not added again. regionIndexList maps output region blocks to instrument regions, as the builder
        made it. */
    static void keep (const sfz::SfzDocument& source, const PlaybackInstrument* instrument,
                      const std::vector<int>& regionIndexList, sfz::SfzDocument& output);

    /** The opcode of the first <global> that holds the level this program adds to every region of a file
        made for other players, in dB, once a save has made the file its own: the regions keep their own
        volume trims as that file stated them, and the level is added on reading. */
    static constexpr const char* regionLevelOpcode = "brevont_region_level";

    /** Writes the level the source adds to every region (the other players' level of a foreign load, else
        the source's own regionLevelOpcode) apart from the regions: each mapped region's "volume" becomes
        its played level less it, and the first <global> states it. Nothing when the level is 0. */
    /** For an instrument whose regions play by SFZ's voice rules (a file written for other players, or
        one of this program's that states them): the first <global> states the rules and each mapped
        region the sequence it counts itself ("seq_length", "seq_position" as it played them, none for a
        region that states no sequence) and "note_selfmask=off" where its mask is off, so that the file
        plays the same once it is this program's own. Sequence opcodes on other headers are removed.
        Nothing when no region has a sequence or a voice limit per key, where the rules play alike. */
    static void keepSfzVoiceRules (const PlaybackInstrument* instrument, const std::vector<int>& regionIndexList,
                                   sfz::SfzDocument& output);

    static void keepRegionLevel (const sfz::SfzDocument& source, const PlaybackInstrument* instrument,
                                 const std::vector<int>& regionIndexList, sfz::SfzDocument& output);
};
} // namespace velmora::engine

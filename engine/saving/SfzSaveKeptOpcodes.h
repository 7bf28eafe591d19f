#pragma once

#include "engine/instrument/PlaybackInstrument.h"
#include "engine/saving/SfzSaveSourceScopes.h"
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

    /** For a source whose regions' "transpose", "tune", "volume" and "pan" replace what outer headers
        state (a file written for other players where a group, master or global states one of them, or a
        save of one): the first <global> states that layering and each of those opcodes goes where the
        source states it (the first global's pitch, each group's from the group or master its first
        region stood in, each region's own), in place of trims that add up. Where a group's setting is
        not what its source states, or a region's value would not play as compiled that way, the written
        group setting stays and the region gets the value that plays as before. Runs before the kept
        opcodes are copied and after keepRegionLevel, whose regions' volumes it replaces. */
    static void keepSfzLayering (const sfz::SfzDocument& source, const PlaybackInstrument* instrument,
                                 const std::vector<int>& regionIndexList, sfz::SfzDocument& output);

    /** The level keepRegionLevel keeps apart from the regions, in dB (0 for none). */
    static double regionLevelDb (const sfz::SfzDocument& source);

    /** The level the SFZ opcodes that add to a region's volume ("group_volume", "amplitude" and the like)
        give the source region block at index, in dB, as the compiler reads them. */
    static double addedLevelDb (const sfz::SfzDocument& source, const SfzSaveSourceScopes& scopes, int index);
};
} // namespace velmora::engine

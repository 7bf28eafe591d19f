#pragma once

#include "engine/instrument/PlaybackInstrument.h"
#include "sfz/document/SfzDocument.h"

#include <vector>

namespace velmora::engine
{
/** The round-robin side of a region-table edit: whether the edit moves a tone region's round-robin
    position, and the conversion of groups that an older version of the program tied together with
    "brevont_rr_family" / "brevont_rr_copy" into one linked round-robin family. Stateless; the engine
    calls it on the message thread inside its edit transaction (it allocates). */
struct LegacyRoundRobinFamilies
{
    /** True when the instrument plays in tone mode and an edit gives a row a round-robin position other
        than the row's own (positions below 2 count as 1); edits past the last row are not compared. */
    static bool changesRoundRobinPosition (const PlaybackInstrument* instrument,
                                           const std::vector<RegionEditState>& edits);

    /** Links every legacy family (in name order) whose groups are each one round-robin step (regions of
        their own without a lane, or one sequential lane) at the positions 1 to n, and rewrites the
        document's round-robin opcodes when any was linked. Families that do not qualify keep their
        opcodes. True when something was linked. */
    static bool linkFamilies (sfz::SfzDocument& document);
};
} // namespace velmora::engine

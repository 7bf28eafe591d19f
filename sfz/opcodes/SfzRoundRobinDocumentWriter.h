#pragma once

#include "sfz/structure/InstrumentStructure.h"
#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
/** Rewrites the group and region blocks of a document so that they carry the round-robin layout of an
    instrument structure in standard opcodes ("seq_length"/"seq_position", "lorand"/"hirand") plus
    "group_label" and the family link "brevont_rr_group". Static functions only, no state; works on a
    document the caller owns, on any thread but the audio thread (it copies blocks and builds strings).

    Regions are addressed by RegionRef, the ordinal of the region block in the document (blocks without
    a sample count too), never by region-table row. */
struct SfzRoundRobinDocumentWriter
{
    /** Every group of the structure becomes one or more group blocks copied from the block it came from,
        each followed by copies of its region blocks with their lane opcodes; other headers keep their
        place relative to the groups, and blocks nothing refers to are dropped. With force false nothing
        is done unless a tone group or a drum layer has a lane. Returns false, leaving the document
        exactly as it was, when a header other than group or region stands between a group and its
        regions, or when a group would have to go before headers already written. */
    static bool canonicalise (SfzDocument& document, const InstrumentStructure& structure, bool force);

    /** canonicalise with force false, for a document whose region blocks hold none of "group_label",
        "seq_length", "seq_position", "lorand" and "hirand" (a writer that leaves them to this layout):
        each region's lane opcodes are appended without looking for old ones, which gives what
        canonicalise gives such a document. Returns true only when the layout was done: false, with the
        document exactly as it was, when the structure has no lane or canonicalise would fail. */
    static bool layOutBareRegions (SfzDocument& document, const InstrumentStructure& structure);

    /** True when a tone group or a drum layer of the structure has a lane (canonicalise without force
        does nothing otherwise). */
    static bool hasAnyLane (const InstrumentStructure& structure);

    /** Sequential lane: "seq_length" (the lane's length, else fallbackLength, at least 1) and
        "seq_position" (at least 1), removing "lorand"/"hirand". Random lane: "lorand"/"hirand" from the
        lane's range clamped to 0..1, removing the seq opcodes. Any other kind writes nothing. */
    static void writeRoundRobinOpcodes (SfzBlock& block, const RoundRobinLane& lane, int fallbackLength);

    /** Fixed notation with the given decimals (rounded to the nearest, an exact tie to even, as JUCE's own
        number formatting does), then trailing zeros and a trailing point dropped; "-0" is written as "0".
        No length limit and no exponent: 0.1234567 gives "0.123457" with 6 decimals. */
    static juce::String formatDouble (double value, int decimals);
};
} // namespace velmora::sfz

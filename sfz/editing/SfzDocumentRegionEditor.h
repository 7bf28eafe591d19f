#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/structure/InstrumentStructure.h"

#include <optional>

namespace velmora::sfz
{
/** Writes one edited region-table row back into an SFZ document, writing only the fields that differ from
    what the region has now or inherits from its group and global headers, so untouched fields keep their
    opcodes and inherited values stay inherited. A row names its region by regionBlockIndex, the ordinal of
    the region block among all region blocks (sample-less ones included). A new round-robin position of a
    region in a linked family ("brevont_rr_group") moves its whole group within the family.

    Static and stateless; works on the document it is given, on the message thread inside a document
    mutation, never the audio thread (it allocates). Bad values are clamped or read as defaults. */
struct SfzDocumentRegionEditor
{
    /** False, with the document untouched, when the document is empty or the row's region block index is
        negative or past the last region block; otherwise writes the row and returns true. */
    static bool setRegionEditState (SfzDocument& document, const RegionEditState& row);

    /** The region block's current values, counting inherited keys, velocities, centre, offset, position
        and CC condition; the trims are its own; the crossfade is the default. regionIndex and
        regionBlockIndex of the result are -1. Nothing for an index that names no region block. */
    static std::optional<RegionEditState> getEffectiveRegionEditState (const SfzDocument& document,
                                                                       int regionBlockIndex);
};
} // namespace velmora::sfz

#pragma once

#include "sfz/settings/MicrotuningScale.h"
#include "sfz/document/SfzDocument.h"

namespace velmora::sfz
{
/** An instrument's microtuning in SFZ: "brevont_scale_cents" (twelve numbers), "brevont_scale_note_cents"
    (128 numbers, present exactly when per-note cents are enabled) and "brevont_scale_key" (a MIDI note),
    all in the document's first global block; the same opcodes elsewhere mean nothing. Static functions
    over caller-owned documents; any thread but the audio thread (they build strings). */
class SfzMicrotuningOpcodeCodec
{
public:
    /** The scale the document's first global block describes, with active set from hasActiveCents. The
        default scale when there is no global block or it has neither cents opcode (a key alone is not
        read). Non-finite tokens read as 0. */
    static MicrotuningScale read (const SfzDocument& document);

    /** Writes the scale into the first global block (inserting an empty one at the front when the scale
        is active and there is none), or removes the three opcodes when the scale is not active. Returns
        false, changing nothing, for a document without blocks. */
    static bool write (SfzDocument& document, const MicrotuningScale& scale);
};
} // namespace velmora::sfz

#pragma once

#include "sfz/document/SfzDocument.h"

namespace velmora::sfz
{
/** Reduces an imported document to its sample map before it is built and shown, so an imported
    instrument starts from the program's own per-mode defaults: global and unknown headers go, control
    headers keep only "default_path", group headers only "group_label", regions only the opcodes of
    regionMapOpcodes with what says how the source plays them (their "ampeg_" or "eg01_" amplitude
    envelope, "amp_veltrack", the first filter's "fil_type", "cutoff" and "resonance", "trigger",
    "seq_length"/"seq_position" and "lorand"/"hirand"), and a region left without a
    "sample" of its own goes. Static; works on a document the caller owns, on the import thread (it
    allocates). */
struct ImportedSampleMapPolicy
{
    /** Kept headers and opcodes keep their order, values and line numbers; a repeated opcode stays
        repeated. The document's file is unchanged. Cannot fail. */
    static void retainSampleMapOnly (SfzDocument& document);
};
} // namespace velmora::sfz

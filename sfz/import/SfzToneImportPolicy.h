#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
/** Decides how the regions of a document form tone groups in tone mode: which group headers make one
    tone group (a sequence spread over groups named "RR1", "RR2"..., random slices, the program's
    "brevont_rr_family"/"brevont_rr_copy" pairs), which round-robin lanes each has in which order, and
    which groups form one linked family ("brevont_rr_group"). Region references are region block
    ordinals (RegionRef), and blocks the compiler skips for naming no sample are left out. Stateless and
    pure; any thread but the audio thread (it allocates). */
class SfzToneImportPolicy
{
public:
    struct Plan
    {
        /** Tone mode, default microtuning, the tone groups; no drum notes and no region rows (the
            instrument builder adds the compiled rows and microtuning). */
        InstrumentStructure structure;
        juce::String notes; // lines for the user, each ending in "\n"; empty when there is nothing to say
    };

    Plan createPlan (const SfzDocument& document) const;
};
} // namespace velmora::sfz

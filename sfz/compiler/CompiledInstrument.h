#pragma once

#include "sfz/compiler/ControllerStartValues.h"
#include "sfz/compiler/EffectiveRegion.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::sfz
{
/** A compiled SFZ document: its file, its playable regions and the instrument structure built alongside.
    Made by SfzCompiler, completed by the instrument builder, then turned into a playable instrument by
    the sample store. A plain value that owns everything it holds. */
struct CompiledInstrument
{
    juce::File sourceFile;
    /** In document order of their region headers; regions without a sample are absent, so index i here
        is row i of structure.regions, not region block i (see EffectiveRegion::regionBlockIndex). */
    std::vector<EffectiveRegion> regions;
    InstrumentStructure structure;
    /** The controller values the control headers start the instrument from ("set_ccN", "set_hdccN"). */
    ControllerStartValues controllerStartValues;

    bool operator== (const CompiledInstrument&) const = default;
};
} // namespace velmora::sfz

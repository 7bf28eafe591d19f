#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

namespace velmora::engine
{
/** The two parts of a playable instrument that the runtime settings readers look at: its structure and
    the group identity of each of its regions ("__velmora_group_" and the group block's ordinal, or
    "__velmora_group_0" before the first group header), in region order, so entry i belongs to row i of
    structure.regions. The playable instrument lives in the engine layer above this one, which builds
    the view (engine::PlaybackInstrumentGroupView). A view: it refers to data the caller keeps alive for
    the call. */
struct InstrumentGroupView
{
    const InstrumentStructure& structure;
    const juce::StringArray& regionGroupIds;
};
} // namespace velmora::engine

#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "fx/FxState.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/editing/SfzDocumentEditor.h"

#include <juce_core/juce_core.h>

#include <map>
#include <utility>
#include <vector>

namespace velmora::engine
{
/** The passes that finish a canonical save document once its blocks are laid out: header label, group
    and note settings, group-level CC crossfades, canonical round robin, effect racks and group effects,
    one-shot triggers and the release-envelope version. The layout may hand over what it already worked
    out: the conditions shared by every region of each drum layer, in the structure's layer order. Used only by SfzSaveDocumentBuilder::buildDocument,
    on its thread; stateless, allocates. */
struct SfzCanonicalSavePasses
{
    /** With regionsLackRoundRobin (a tone layout that left every region's round-robin opcodes out), the
        round-robin layout appends each region's lane opcodes; false then means it could not be done, and
        the document must be built again with those opcodes written. True otherwise.
        noLabelLooksLikeIdentity: the layout knows that no group header of the output is labelled like a
        runtime identity, so the group settings need not read every label to find out. */
    static bool apply (const sfz::SfzDocumentEditor& editor, const sfz::SfzDocument& source,
                       const PlaybackInstrument* instrument, const GroupPlaybackState* state, const fx::FxState& fx,
                       sfz::SfzDocument& output, juce::String& headerLabel, const std::vector<int>& regionIndexList,
                       const fx::GroupFxStateMap* groupFx,
                       const std::vector<std::map<int, std::pair<int, int>>>* layerConditions = nullptr,
                       bool regionsLackRoundRobin = false, bool noLabelLooksLikeIdentity = false);

    /** The label a tone group is written under: its name, else its source label, trimmed; a group
        with neither gets no group block of its own. */
    static juce::String getToneGroupLabel (const ToneGroupStructure& group);

    /** The canonical name ("__velmora_group_" and its position among the named tone groups) of the tone
        group a runtime group name designates, or the trimmed name when none does or the structure is not
        in tone mode. */
    static juce::String resolveCanonicalToneGroupKey (const InstrumentStructure& structure, const juce::String& name);
};
} // namespace velmora::engine

#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace velmora::engine
{
/** Removing whole groups from an instrument: the document side (group headers and every region that
    belongs to them) and the playback state that follows it, whose synthetic group identities
    ("__velmora_group_" and the group header's number) shift with the headers after a removed one.
    Stateless; the engine calls it on the message thread inside its edit transaction (it allocates). */
struct GroupRemoval
{
    /** The names trimmed, without blanks and without repeats (ignoring case), in their order. */
    static juce::StringArray makeRemovalList (const juce::StringArray& names);

    /** Removes every group header named in the list by identity or label, and every region of such a
        group or carrying such a label itself; keptGroupNumbers receives the old numbers of the group
        headers that stay, in order. True when a block was removed. Names compare ignoring case. */
    static bool removeGroupBlocks (sfz::SfzDocument& document, const juce::StringArray& removalList,
                                   std::vector<int>& keptGroupNumbers);

    /** The state after the removal: settings and switched-off flags of groups named by identity move to
        their new numbers; those of groups named by a label that still names a tone group of the new
        structure stay; the removed groups' go. Note settings, global settings and mode are kept. */
    static std::shared_ptr<GroupPlaybackState> renumberState (const GroupPlaybackState& before,
                                                              const InstrumentStructure& after,
                                                              const std::vector<int>& keptGroupNumbers);
};
} // namespace velmora::engine

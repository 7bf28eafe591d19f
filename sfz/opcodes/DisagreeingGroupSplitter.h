#pragma once

#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
/** Splits the groups whose regions state different values of a setting the program plays per group
    (an envelope, a filter, an LFO, ...: the opcodes RuntimeSettingsScopes takes from regions) into
    groups of regions that agree, so that every region keeps its own sound, on the speaker and in the
    next save. Each part is a copy of the group block (round robin and every other setting of it kept)
    labelled after the group with " 2", " 3", ... added, in file order of the parts' first regions,
    followed by its regions; the first part stays the group itself. A region's value counts where the
    group block gives none, and for the SFZ v1 envelope opcodes ("ampeg_release") also over the group's
    own value or envelope stage; a region without the opcode takes what the group gives. A group ends at the next group, master
    or global header. A group drawing random turns (lorand, hirand) splits only where a region replaces
    its range on the group's layer controller, its parts sharing its label so that one draw still picks
    among all its regions. Other headers among a group's regions (curves, effects) are moved before
    them; a group holding a control header, and in a file this program wrote any other header, is left
    alone. Pure on the document; loader threads (it allocates). */
class DisagreeingGroupSplitter
{
public:
    /** onlyEnvelopeGenerators: split on the SFZ v1 envelope opcodes alone (a file this program wrote,
        whose regions carry no other group setting). Adds one line per split group to warnings:
        "Regions of Group 2 set different ampeg_release values; split into 3 groups." */
    static void split (SfzDocument& document, bool onlyEnvelopeGenerators, juce::StringArray& warnings);
};
} // namespace velmora::sfz

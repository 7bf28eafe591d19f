#pragma once

#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::sfz
{
/** Reads how a document declares round robin ("seq_length"/"seq_position" sequences, "lorand"/"hirand"
    random slices, in the global header, the group header or the region) and gives one plain reading per
    region block, with the inheritance already resolved, so that the tone-group plan and the drum layout
    can sort regions into lanes without looking at opcodes again. Stateless and pure; any thread but the
    audio thread (it allocates). */
class SfzRoundRobinTranslator
{
public:
    /** The round-robin values in force for the headers that follow a global or group header. */
    struct InheritedState
    {
        int sequenceLength = 0;           // the last "seq_length" read, 0 or more
        int sequencePosition = 0;         // the last "seq_position" read, 0 or more
        bool hasSequencePosition = false; // that "seq_position" was above 0
        bool hasRandomRange = false;      // "lorand" or "hirand" was read
        double randomLow = 0.0;           // 0..1
        double randomHigh = 1.0;          // 0..1
        juce::String groupLabel;
        bool declaresRoundRobin = false; // the group header itself names a position or a random range
    };

    /** The reading of one region block. */
    struct RegionRoundRobin
    {
        int regionIndex = 0; // the block's position among all region blocks, sample-less ones included
        bool hasRoundRobin = false;
        /** The region names neither a position nor a random range of its own; its group declares them. */
        bool inheritedFromGroup = false;
        juce::String label;      // a caption for the region's cycle; not empty whenever hasRoundRobin
        juce::String laneLabel;  // the lane the region belongs to; empty without round robin
        juce::String groupLabel; // the group label in force at the region ("Group N" for an unlabelled group)
        int kind = 0;            // 0 none, 1 sequential (also when random as well), 2 random
        int position = 0;        // 0 or more
        int length = 0;          // 0 or more
        double randomLow = 0.0;  // 0..1
        double randomHigh = 1.0; // 0..1
    };

    struct Result
    {
        std::vector<RegionRoundRobin> regions; // one per region block, in document order
        bool mixesSequenceAndRandom = false;   // some region is both a sequence step and a random slice
    };

    /** Regions before the first group header see default values: a global header reaches regions only
        through the groups that follow it. Never fails; unreadable values fall back to the state's. */
    Result translate (const SfzDocument& document) const;

    /** Folds the round-robin opcodes and the group label of one global or group header into state;
        fromGroup marks the state as declared by the group itself. */
    static void applyInheritedOpcodes (InheritedState& state, const SfzBlock& header, bool fromGroup);
};
} // namespace velmora::sfz

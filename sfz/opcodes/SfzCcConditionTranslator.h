#pragma once

#include "sfz/document/SfzDocument.h"

#include <optional>
#include <vector>

namespace velmora::sfz
{
/** Works out the SFZ controller conditions ("loccN" / "hiccN") that restrict when each region may play,
    after global, group and region levels have been applied, and reads and replaces the one condition of
    a block that the group settings edit as the CC trigger. Stateless; works on caller-owned documents
    and blocks on any thread but the audio thread (it allocates). */
class SfzCcConditionTranslator
{
public:
    struct Condition
    {
        int controller = -1;    // MIDI controller 0..127; -1 only before the first opcode names it
        int low = 0;            // lowest accepted controller value, 0..127
        int high = 127;         // highest accepted controller value, 0..127
        bool fromGroup = false; // the last opcode that set it stood in a group block

        bool operator== (const Condition&) const = default;
    };

    struct RegionConditions
    {
        int regionIndex = 0;               // ordinal of the region block among the document's region blocks
        int primaryController = -1;        // controller of the region block's last condition opcode; -1 none
        std::vector<Condition> conditions; // ascending by controller, each with low <= high
    };

    struct Result
    {
        std::vector<RegionConditions> regions; // one per region block, in document order
        bool hasConditions = false;            // some region has at least one condition
        bool hasMultipleConditions = false;    // some region has two or more
    };

    /** The condition of the controller that the block's last condition opcode names, with low and high
        in order; none when there is no such opcode or none of that controller's values is an integer. */
    static std::optional<Condition> getPrimaryBlockCondition (const SfzBlock& block);

    /** The range the block's own opcodes give the controller, from the full range, with low and high in
        order; none when the block has no condition opcode of that controller with an integer value. */
    static std::optional<Condition> getBlockCondition (const SfzBlock& block, int controller);

    /** Removes the block's primary condition pair, then, for a controller 0..127, sets "locc" and "hicc"
        of that controller to the smaller and larger of low and high, clamped to 0..127. Any other
        controller (-1) only removes. */
    static void setPrimaryBlockCondition (SfzBlock& block, int controller, int low, int high);

    /** The inherited conditions of every region block of the document. Never changes the document. */
    Result translate (const SfzDocument& document) const;
};
} // namespace velmora::sfz

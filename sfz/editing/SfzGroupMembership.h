#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/opcodes/SfzGroupIdentity.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
/** Which region blocks of a document belong to a group named by label or runtime identity, read while
    walking the blocks in order: call enterGroup at every group header, then ask contains of each region.
    By identity (position i): the regions after the i-th group header up to the next group header. By
    label: the regions whose nearest group header before them carries the label, ignoring case, and the
    regions that carry it themselves. A plain walker over blocks the caller owns; no allocation per block. */
class SfzGroupMembership
{
public:
    explicit SfzGroupMembership (const juce::String& name)
        : trimmedName (name.trim()), position (sfz_group_identity::getGroupIndex (trimmedName))
    {
    }

    static juce::String labelOf (const SfzBlock& block) { return block.getLastOpcodeValue ("group_label").trim(); }

    void enterGroup (const SfzBlock& header)
    {
        ++groupCount;
        inTargetGroup = position >= 1 ? groupCount == position : labelOf (header).equalsIgnoreCase (trimmedName);
    }

    bool contains (const SfzBlock& region) const
    {
        if (inTargetGroup)
            return true;

        return position < 1 && labelOf (region).equalsIgnoreCase (trimmedName);
    }

    /** The identity's group position, or 0 when the name is a label. */
    int getPosition() const noexcept { return position; }

private:
    juce::String trimmedName;
    int position = 0;
    int groupCount = 0;
    bool inTargetGroup = false;
};
} // namespace velmora::sfz

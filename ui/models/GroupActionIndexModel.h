#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace velmora::ui
{
/** Row-index cleaning before a group action, and the names of duplicated groups. */
class GroupActionIndexModel
{
public:
    /** A copied group as the groups panel hands it out and reads it back: the copied row's own id, its
        name and whether it was switched on. */
    struct ClipboardGroup
    {
        int editGroupId = 0;
        juce::String name;
        bool enabled = true;
    };

    /** The indices that name a row (0 to rowCount - 1), ascending, each once. */
    static std::vector<int> normaliseIndices (std::vector<int> indices, int rowCount);

    /** The name without the suffixes that duplicating and importing add: " Copy", " x" and digits,
        " Vel a-b", and a trailing number of 2 or more. */
    static juce::String stripDuplicateSuffix (juce::String name);

    /** The stripped name (or "Group") followed by the first of " 2" to " 9999" that isTaken rejects; the
        first candidate when isTaken is empty, " 2" when every candidate is taken. */
    static juce::String makeDuplicateName (const juce::String& name,
                                           const std::function<bool (const juce::String&)>& isTaken);
};
} // namespace velmora::ui

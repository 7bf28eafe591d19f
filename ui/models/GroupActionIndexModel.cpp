/*
 * Cleans row indices for group actions and derives names for duplicated groups. A new name is made
 * by stripping known suffixes from the old one and then counting up from 2 until a free name turns
 * up.
 */
#include "ui/models/GroupActionIndexModel.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
// True for an empty text as well.
bool holdsOnlyDigits (const juce::String& text)
{
    return text.containsOnly ("0123456789");
}

/** The trimmed text before the given position. */
juce::String cutAt (const juce::String& name, int position)
{
    return name.substring (0, position).trim();
}
} // namespace

std::vector<int> GroupActionIndexModel::normaliseIndices (std::vector<int> indices, int rowCount)
{
    std::erase_if (indices, [rowCount] (int i) { return i < 0 || i >= rowCount; });
    // std::unique removes only neighbouring repeats, so sorting must come first: 4, 1, 4, 9 with
    // five rows becomes 1, 4.
    std::sort (indices.begin(), indices.end());
    indices.erase (std::unique (indices.begin(), indices.end()), indices.end());
    return indices;
}

juce::String GroupActionIndexModel::stripDuplicateSuffix (juce::String name)
{
    // Each suffix is tried once, in this order, on what the step before left. "Pad 3 Copy" becomes
    // "Pad", but "Pad Copy 2" becomes "Pad Copy".
    name = name.trim();

    if (name.endsWithIgnoreCase (" Copy"))
        name = cutAt (name, name.length() - 5);

    if (const auto x = name.lastIndexOf (" x"); x >= 1 && holdsOnlyDigits (name.substring (x + 2).trim()))
        name = cutAt (name, x);

    // In "Pad Vel 1-64" the range is "1-64" with its dash at 1, leaving "Pad".
    if (const auto vel = name.lastIndexOfIgnoreCase (" Vel "); vel >= 1)
    {
        const auto range = name.substring (vel + 5).trim();
        const auto dash = range.indexOfChar ('-');
        if (dash > 0 && holdsOnlyDigits (range.substring (0, dash).trim()) &&
            holdsOnlyDigits (range.substring (dash + 1).trim()))
            name = cutAt (name, vel);
    }

    // "Pad 2" becomes "Pad", while "Pad 1" keeps its number.
    if (const auto space = name.lastIndexOfChar (' '); space >= 1)
    {
        const auto number = name.substring (space + 1).trim();
        if (number.isNotEmpty() && holdsOnlyDigits (number) && number.getLargeIntValue() >= 2)
            name = cutAt (name, space);
    }
    return name;
}

juce::String GroupActionIndexModel::makeDuplicateName (const juce::String& name,
                                                       const std::function<bool (const juce::String&)>& isTaken)
{
    auto base = stripDuplicateSuffix (name);
    if (base.isEmpty())
        base = "Group";
    // Counting restarts at 2, so "Pad 3" can yield "Pad 2" if that is free.
    for (int n = 2; n <= 9999; ++n)
    {
        const auto candidate = base + " " + juce::String (n);
        if (! isTaken || ! isTaken (candidate))
            return candidate;
    }
    return base + " 2";
}
} // namespace velmora::ui

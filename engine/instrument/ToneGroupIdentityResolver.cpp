/*
 * Matches tone groups between two structures of an instrument by their runtime targets, names and
 * labels. runtimeTargetsFor supplies the targets for both uses: findAddedGroup looks for a target
 * that is new, and carryDisabledGroups pairs new groups with previous ones to pass on the
 * switched-off state. Results depend on the order of the groups, since the first match wins.
 */
#include "engine/instrument/ToneGroupIdentityResolver.h"

#include "sfz/opcodes/SfzGroupIdentity.h"

#include <algorithm>
#include <vector>

namespace velmora::engine
{
namespace
{
bool sharesAnyName (const juce::StringArray& a, const juce::StringArray& b)
{
    for (const auto& name : a)
        if (b.contains (name, true))
            return true;

    return false;
}

// Empty texts never match, so two unnamed groups without labels are not taken for the same one.
// Names are compared only with names, labels only with labels.
bool sameNameOrLabel (const ToneGroupStructure& group, const ToneGroupStructure& previous)
{
    return (group.name.isNotEmpty() && group.name.equalsIgnoreCase (previous.name)) ||
           (group.sourceLabel.isNotEmpty() && group.sourceLabel.equalsIgnoreCase (previous.sourceLabel));
}
} // namespace

juce::StringArray ToneGroupIdentityResolver::runtimeTargetsFor (const ToneGroupStructure& group)
{
    // A group with its own names keeps them. One without names but with number 3 gets the prefix
    // followed by "3"; with number 0 the list stays empty.
    if (! group.runtimeGroupNames.isEmpty() || group.sourceIndex <= 0)
        return group.runtimeGroupNames;

    return { juce::String (sfz_group_identity::runtimeGroupPrefix) + juce::String (group.sourceIndex) };
}

std::optional<ToneGroupStructure> ToneGroupIdentityResolver::findAddedGroup (const InstrumentStructure& before,
                                                                             const InstrumentStructure& after)
{
    juce::StringArray targetsBefore;
    std::vector<int> indicesBefore;

    for (const auto& group : before.toneGroups)
    {
        targetsBefore.addArray (runtimeTargetsFor (group));

        if (group.sourceIndex > 0)
            indicesBefore.push_back (group.sourceIndex);
    }

    for (const auto& group : after.toneGroups)
    {
        const auto targets = runtimeTargetsFor (group);

        if (! targets.isEmpty())
        {
            if (targetsBefore.isEmpty())
                return group;

            // One new target is enough: with only "a" known before, a group with "a" and "b" is
            // returned.
            for (const auto& target : targets)
                if (! targetsBefore.contains (target, true))
                    return group;
        }
        else if (group.sourceIndex >= 1 &&
                 std::find (indicesBefore.begin(), indicesBefore.end(), group.sourceIndex) == indicesBefore.end())
        {
            return group;
        }
    }

    return std::nullopt;
}

// Example: "Sustain" had the target "g1", which was disabled, and now has "g2". The first search
// finds no shared target, the second pairs the groups by name, and "g2" is added to
// disabledGroups, whose earlier content stays.
void ToneGroupIdentityResolver::carryDisabledGroups (const InstrumentStructure& newStructure,
                                                     const InstrumentStructure& previous,
                                                     const juce::StringArray& previousDisabled,
                                                     juce::StringArray& disabledGroups)
{
    const auto& previousGroups = previous.toneGroups;
    std::vector<juce::StringArray> previousTargets;
    previousTargets.reserve (previousGroups.size());

    for (const auto& group : previousGroups)
        previousTargets.push_back (runtimeTargetsFor (group));

    std::vector<bool> used (previousGroups.size(), false);

    for (const auto& group : newStructure.toneGroups)
    {
        const auto targets = runtimeTargetsFor (group);
        // The size of the list stands for no partner; both searches run only while it holds.
        auto partner = previousGroups.size();

        // A shared target alone does not pair two groups; the name or label must agree too.
        for (size_t i = 0; i < previousGroups.size() && partner == previousGroups.size(); ++i)
            if (! used[i] && sharesAnyName (targets, previousTargets[i]) && sameNameOrLabel (group, previousGroups[i]))
                partner = i;

        for (size_t i = 0; i < previousGroups.size() && partner == previousGroups.size(); ++i)
            if (! used[i] && sameNameOrLabel (group, previousGroups[i]))
                partner = i;

        if (partner == previousGroups.size())
            continue;

        used[partner] = true;

        // One disabled target marks the whole previous group as switched off.
        if (! sharesAnyName (previousTargets[partner], previousDisabled))
            continue;

        for (const auto& name : group.runtimeGroupNames)
            disabledGroups.addIfNotAlreadyThere (name, false);
    }
}
} // namespace velmora::engine

#include "ui/models/ToneRuntimeTargetResolver.h"

namespace velmora::ui
{
namespace
{
bool carriesName (const ToneGroupStructure& group, const juce::String& name)
{
    return group.name.equalsIgnoreCase (name) || group.sourceLabel.equalsIgnoreCase (name);
}

juce::StringArray targetsOf (const ToneGroupStructure& group)
{
    if (! group.runtimeGroupNames.isEmpty())
        return group.runtimeGroupNames;
    return juce::StringArray (group.sourceLabel.isNotEmpty() ? group.sourceLabel : group.name);
}
} // namespace

juce::StringArray ToneRuntimeTargetResolver::getRuntimeTargets (const InstrumentStructure& structure, int groupId,
                                                                const juce::String& groupName)
{
    const auto name = groupName.trim();
    const auto& groups = structure.toneGroups;

    const auto byId = std::find_if (groups.begin(), groups.end(),
                                    [groupId] (const ToneGroupStructure& group) { return group.sourceIndex == groupId; });
    if (byId != groups.end() && (name.isEmpty() || carriesName (*byId, name)))
        return targetsOf (*byId);

    if (name.isNotEmpty())
    {
        const auto byName = std::find_if (groups.begin(), groups.end(),
                                          [&name] (const ToneGroupStructure& group) { return carriesName (group, name); });
        if (byName != groups.end())
            return targetsOf (*byName);
    }

    if (byId != groups.end())
        return targetsOf (*byId);
    return {};
}
} // namespace velmora::ui

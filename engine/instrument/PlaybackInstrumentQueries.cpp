#include "engine/instrument/PlaybackInstrumentQueries.h"

#include "engine/instrument/ToneGroupIdentityResolver.h"
#include "sfz/opcodes/SfzGroupIdentity.h"

namespace velmora::engine
{
juce::StringArray PlaybackInstrumentQueries::getRuntimeGroupNames (const PlaybackInstrument& instrument)
{
    juce::StringArray names;

    for (const auto& name : instrument.groupNames)
        if (name.trim().isNotEmpty())
            names.add (name.trim());

    return names;
}

juce::StringArray
PlaybackInstrumentQueries::resolveToneRuntimeTargets (const std::shared_ptr<const PlaybackInstrument>& instrument,
                                                      const juce::String& groupName)
{
    const auto name = groupName.trim();

    if (name.isEmpty())
        return {};

    if (instrument == nullptr || sfz_group_identity::getGroupIndex (name) > 0)
        return { name };

    for (const auto& group : instrument->structure.toneGroups)
    {
        if (! group.name.equalsIgnoreCase (name) && ! group.sourceLabel.equalsIgnoreCase (name))
            continue;

        auto targets = ToneGroupIdentityResolver::runtimeTargetsFor (group);
        return targets.isEmpty() ? juce::StringArray (name) : targets;
    }

    return { name };
}
} // namespace velmora::engine

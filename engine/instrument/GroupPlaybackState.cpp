#include "engine/instrument/GroupPlaybackState.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
bool namesMatch (const juce::String& entryName, const juce::String& name) noexcept
{
    return entryName == name || entryName.equalsIgnoreCase (name);
}
} // namespace

GroupRuntimeSettings GroupPlaybackState::getSettingsForNote (int note) const noexcept
{
    for (const auto& entry : noteSettings)
        if (entry.note == note)
            return entry.settings;

    return {};
}

const GroupPlaybackState::GroupSettingsEntry*
GroupPlaybackState::findGroupEntry (const juce::String& name) const noexcept
{
    for (const auto& entry : groupSettings)
        if (namesMatch (entry.groupName, name))
            return &entry;

    return nullptr;
}

GroupRuntimeSettings GroupPlaybackState::getSettingsForGroup (const juce::String& name) const noexcept
{
    if (name.isEmpty())
        return {};

    if (const auto* entry = findGroupEntry (name))
        return entry->settings;

    return {};
}

void GroupPlaybackState::applyGlobalSettings (GroupRuntimeSettings& settings) const noexcept
{
    settings.volumeDb += globalSettings.volumeDb;
    const auto pan = settings.pan + globalSettings.pan;
    settings.pan = std::isnan (pan) ? 0.0 : std::clamp (pan, -100.0, 100.0);
    settings.bendUp = globalSettings.bendUp;
    settings.bendDown = globalSettings.bendDown;
}

bool GroupPlaybackState::isGroupDisabled (const juce::String& name) const noexcept
{
    for (const auto& disabled : disabledGroups)
        if (disabled.equalsIgnoreCase (name))
            return true;

    return false;
}

std::shared_ptr<GroupPlaybackState> GroupPlaybackStateEditor::copyOf (std::shared_ptr<const GroupPlaybackState> source)
{
    if (source == nullptr)
        return std::make_shared<GroupPlaybackState>();

    return std::make_shared<GroupPlaybackState> (*source);
}

std::shared_ptr<GroupPlaybackState>
GroupPlaybackStateEditor::withGroupSettings (std::shared_ptr<const GroupPlaybackState> source,
                                             const juce::String& groupName, const GroupRuntimeSettings& settings)
{
    auto copy = copyOf (std::move (source));

    for (auto& entry : copy->groupSettings)
    {
        if (namesMatch (entry.groupName, groupName))
        {
            entry.groupName = groupName;
            entry.settings = settings;
            entry.explicitlySet = true;
            return copy;
        }
    }

    copy->groupSettings.push_back ({ groupName, settings, true });
    return copy;
}
} // namespace velmora::engine

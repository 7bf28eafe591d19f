#pragma once

#include "sfz/settings/GroupRuntimeSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::plugin
{
/** The editor's pending edits of the published playback state, collected over one message and applied
    together: tone-group settings by the name the groups panel shows (or a runtime identity), drum-note
    settings, and groups switched on or off. Within each list later edits of one target win. A plain
    value; message thread. */
struct PlaybackStateEdits
{
    struct GroupSettings
    {
        juce::String groupName;
        GroupRuntimeSettings settings;
    };

    struct NoteSettings
    {
        int note = 0;
        GroupRuntimeSettings settings;
    };

    struct GroupEnabled
    {
        juce::String groupName;
        bool enabled = true;
    };

    std::vector<GroupSettings> groupSettings;
    std::vector<NoteSettings> noteSettings;
    std::vector<GroupEnabled> groupEnabled;

    bool isEmpty() const noexcept { return groupSettings.empty() && noteSettings.empty() && groupEnabled.empty(); }

    void clear()
    {
        groupSettings.clear();
        noteSettings.clear();
        groupEnabled.clear();
    }
};
} // namespace velmora::plugin

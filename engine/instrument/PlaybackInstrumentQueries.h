#pragma once

#include "engine/instrument/PlaybackInstrument.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace velmora::engine
{
/** Name queries over a published playable instrument. They only read immutable data and may run on any
    thread but the audio thread (they build strings). */
struct PlaybackInstrumentQueries
{
    /** The instrument's runtime group names, blank entries left out and the others trimmed, in order. */
    static juce::StringArray getRuntimeGroupNames (const PlaybackInstrument& instrument);

    /** The runtime group names a tone-group name of the groups panel stands for: nothing for a blank
        name; the trimmed name itself for a runtime identity ("__velmora_group_3") or without an
        instrument; else, for the first tone group whose name or label equals it ignoring case, that
        group's runtime group names, or its runtime identity when it has none but a number; the
        trimmed name when nothing else answers. */
    static juce::StringArray resolveToneRuntimeTargets (const std::shared_ptr<const PlaybackInstrument>& instrument,
                                                        const juce::String& groupName);
};
} // namespace velmora::engine

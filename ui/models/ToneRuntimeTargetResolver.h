#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

namespace velmora::ui
{
/** Turns a tone group as the interface knows it (edit-group id and shown name) into the runtime group
    names the processor and the FX engine address: a settings or effect edit of the group is sent once
    per name. A tone group's edit-group id is its sourceIndex, its label the sourceLabel. */
class ToneRuntimeTargetResolver
{
public:
    /** The name is trimmed and compared with the groups' names and labels ignoring case. A group whose
        id matches wins when the name is empty or is its name or label; otherwise the first group named
        so; otherwise the group with the id after all; otherwise nothing. The result is the group's
        runtime names as stored, or, when it has none, its label, else its shown name. Pure. */
    static juce::StringArray getRuntimeTargets (const InstrumentStructure& structure, int groupId,
                                                const juce::String& groupName);
};
} // namespace velmora::ui

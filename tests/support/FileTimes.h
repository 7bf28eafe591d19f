#pragma once

#include <juce_core/juce_core.h>

namespace velmora::test
{
/** Sets a file's modification time to the millisecond (JUCE's own setter keeps whole seconds on
    Linux). Returns false when the file system refuses. */
bool setModificationTimeMs (const juce::File& file, juce::int64 millisecondsSince1970);
} // namespace velmora::test

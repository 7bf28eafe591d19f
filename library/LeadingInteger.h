#pragma once

#include <juce_core/juce_core.h>

namespace velmora::library
{
/** The leading integer of a text read from a file: blanks skipped, an optional sign, then decimal
    digits up to the first other character; 0 without digits ("60.7" gives 60, "C3" gives 0). Saturates
    at the 32-bit range instead of wrapping. Any thread. */
int readLeadingInteger (const juce::String& text);
} // namespace velmora::library

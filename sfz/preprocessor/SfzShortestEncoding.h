#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace velmora::sfz
{
/** True when no byte has its top bit set: such text has one byte per character whatever JUCE makes of it. */
bool isAsciiText (const char* bytes, std::size_t numBytes) noexcept;

/** JUCE accepts overlong UTF-8 forms (C1 BB for "{", C0 80 for a NUL) as valid and decodes them as the
    character they spell, but it measures and writes strings by re-encoding each character. In such a
    string bytes and characters disagree, so byte slices and copies lose bytes mid-character. Encoding
    the text once more in the shortest form makes them agree; a NUL, which would end the text for JUCE,
    becomes U+FFFD. Text without overlong forms is returned as it is. Allocates only for such text. */
juce::String withShortestEncoding (const juce::String& text);
} // namespace velmora::sfz

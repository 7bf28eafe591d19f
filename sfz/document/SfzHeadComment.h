#pragma once

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
/** The comment lines an SFZ text opens with (its credits and licence, say): every line up to the first
    that is neither blank nor a "//" or ";" comment, without the line this program writes at the top of
    its own files ("// Velmora: Tone" or "// Velmora: Drums") and without the blank lines around them.
    Each line is kept as written, trailing white space removed, joined with "\n"; empty when the text
    opens with a header or an opcode. Pure; allocates. */
juce::String readHeadComment (const juce::String& text);
} // namespace velmora::sfz

#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::ui
{
/** The lines a message wraps into at a width, as the dialogs lay their texts out: lines break at blanks
    (and at the message's own line breaks), and a word goes whole onto the next line where it does not
    fit. Only a word wider than a whole line (a long file path) is broken, after a "/", "\", "_" or "-"
    in it, never between two letters, unless a single stretch without one is wider than the line. widthOf
    measures a text in the units of width. Pure; any thread. */
juce::StringArray breakIntoLines (const juce::String& message, float width,
                                  const std::function<float (const juce::String&)>& widthOf);
} // namespace velmora::ui

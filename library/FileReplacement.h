#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::library
{
/** Replaces a file with new content as a whole, or not at all: the content goes to a temporary file
    beside the target, which replaces the target only when every byte was written and flushed. JUCE's
    own replaceWithText moves a partly written temporary file over the target when the disk fills up.
    Any thread; does file I/O. */
struct FileReplacement
{
    /** Where the temporary file lies while it is written. */
    enum class Temporary
    {
        visible, // "name_temp123.ext"
        hidden   // ".name_temp123.ext"
    };

    /** Runs write on a stream into the temporary file; the target is replaced when write returned true
        and the stream reports no failure. False, with the target as it was, otherwise. */
    static bool replace (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                         Temporary temporary = Temporary::visible);

    /** The text as UTF-8 without a byte order mark, with every line end written as lineEnd. */
    static bool replaceWithText (const juce::File& target, const juce::String& text, const char* lineEnd,
                                 Temporary temporary = Temporary::visible);
};
} // namespace velmora::library

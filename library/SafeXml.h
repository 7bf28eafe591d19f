#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmora::library
{
/** Reads untrusted XML (foreign instrument files, library metadata) with JUCE's parser, kept away
    from its weak spots: a DTD makes it read other files when the document has an input source and
    expands entities recursively with no limit, it recurses once per element nesting level, and some
    malformed texts make it loop for minutes. Documents are parsed from text with no input source,
    and only once the text is found well formed. Stateless; any thread. */
struct SafeXml
{
    static constexpr int defaultMaxNestingDepth = 256;

    /** Files larger than this are not read (foreign instrument XML is far smaller). */
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

    /** The document element of the text, or null when the text holds a DOCTYPE or ENTITY
        declaration (in any letter case), is not one well-formed element (unbalanced or unquoted
        markup, text or a second element outside the root), nests deeper than maxNestingDepth, or
        has "<?" after the first element's start (the parser hangs on a processing instruction
        followed by text inside an element), or holds UTF-8 that is not well formed. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text,
                                                    int maxNestingDepth = defaultMaxNestingDepth);

    /** The guard alone: true when JUCE's parser may be given this text. */
    static bool passesPreflight (const juce::String& text, int maxNestingDepth);

    /** The file's bytes as text (UTF-8, or UTF-16 with a byte order mark), as File::loadFileAsString
        decodes them, with UTF-8 that is not well formed repaired (textFromOutsideBytes). False when it
        is no regular file, cannot be read or is larger than maxBytes. */
    static bool readFileText (const juce::File& file, juce::String& text, juce::int64 maxBytes = maxFileBytes);
};
} // namespace velmora::library

#include "library/SafeXml.h"

namespace velmora::library
{
namespace
{
bool startsWith (juce::String::CharPointerType p, const char* literal)
{
    for (; *literal != 0; ++literal, ++p)
        if (*p != (juce::juce_wchar) (unsigned char) *literal)
            return false;

    return true;
}

// Moves p just past the first occurrence of the terminator, or to the end of the text.
void skipPast (juce::String::CharPointerType& p, const char* terminator)
{
    while (! p.isEmpty() && ! startsWith (p, terminator))
        ++p;

    for (auto* t = terminator; *t != 0 && ! p.isEmpty(); ++t)
        ++p;
}
} // namespace

bool SafeXml::passesPreflight (const juce::String& text, int maxNestingDepth)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return false;

    // Counts element nesting the way the parser meets it: comments, CDATA sections and processing
    // instructions hold no elements, and a quoted attribute value may hold '>' or "/>".
    int depth = 0;
    bool isInBody = false;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            skipPast (p, "-->");
        }
        else if (startsWith (p, "<![CDATA["))
        {
            skipPast (p, "]]>");
        }
        else if (startsWith (p, "<?"))
        {
            skipPast (p, "?>");
        }
        else if (startsWith (p, "</"))
        {
            --depth;
            skipPast (p, ">");
        }
        else
        {
            // Inside an element JUCE's parser skips a processing instruction as white space, then
            // rolls back to it when text follows, and loops there for ever. Where the parser is once
            // a malformed attribute has thrown it off cannot be told from here, so from the first
            // element on, "<?" anywhere refuses the text.
            if (! isInBody && p.indexOf (juce::CharPointer_ASCII ("<?")) >= 0)
                return false;

            isInBody = true;

            if (++depth > maxNestingDepth)
                return false;

            ++p;
            juce::juce_wchar previous = 0;

            while (! p.isEmpty() && *p != '>')
            {
                const auto c = *p;

                if (c == '"' || c == '\'')
                {
                    for (++p; ! p.isEmpty() && *p != c; ++p)
                    {
                    }
                }

                previous = c;

                if (! p.isEmpty())
                    ++p;
            }

            if (previous == '/')
                --depth;

            if (! p.isEmpty())
                ++p;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text, int maxNestingDepth)
{
    if (! passesPreflight (text, maxNestingDepth))
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

bool SafeXml::readFileText (const juce::File& file, juce::String& text, juce::int64 maxBytes)
{
    text = {};

    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return false;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return false;

    // Read through a MemoryOutputStream, as loadFileAsString does: its block always has spare room,
    // which String::createStringFromData needs for a text that is nothing but a byte order mark.
    juce::MemoryOutputStream bytes;
    if (bytes.writeFromInputStream (in, maxBytes + 1) > maxBytes)
        return false;

    text = bytes.toString();
    return true;
}
} // namespace velmora::library

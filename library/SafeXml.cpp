#include "library/SafeXml.h"

#include "library/RegularFile.h"
#include "library/Utf8Text.h"

#include <cstring>
#include <vector>

namespace velmora::library
{
namespace
{
using Pointer = juce::String::CharPointerType;

bool startsWith (Pointer p, const char* literal)
{
    for (; *literal != 0; ++literal, ++p)
        if (*p != (juce::juce_wchar) (unsigned char) *literal)
            return false;

    return true;
}

bool isSpace (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Beyond ASCII, names hold what JUCE's parser reads as a name: letters and digits (iswalnum) from
// U+00A0 on. A name it would end earlier ("<a\uFFFD") parses there as another tree than the one
// checked, which it then writes back as a text this check refuses.
bool isNameStart (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           (c >= 0xa0 && juce::CharacterFunctions::isLetterOrDigit (c));
}

bool isNameChar (juce::juce_wchar c)
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void skipSpace (Pointer& p)
{
    while (isSpace (*p))
        ++p;
}

// Moves p past the terminator; false when the text ends first.
bool skipPast (Pointer& p, const char* terminator)
{
    while (! p.isEmpty())
    {
        if (startsWith (p, terminator))
        {
            for (auto* t = terminator; *t != 0; ++t)
                ++p;
            return true;
        }
        ++p;
    }
    return false;
}

/** An element or attribute name at p: where it starts and where it ends. */
struct Name
{
    Pointer start{ nullptr };
    Pointer end{ nullptr };

    bool operator== (const Name& other) const noexcept
    {
        const auto length = (size_t) (end.getAddress() - start.getAddress());
        return length == (size_t) (other.end.getAddress() - other.start.getAddress()) &&
               std::memcmp (start.getAddress(), other.start.getAddress(), length) == 0;
    }
};

bool readName (Pointer& p, Name& name)
{
    if (! isNameStart (*p))
        return false;

    const auto start = p;
    while (isNameChar (*p))
        ++p;

    name = { start, p };
    return true;
}

/** True when the text holds "<!" followed by the word in any letter case (as containsIgnoreCase
    finds it, but looking only where "<!" stands). */
bool declares (const juce::String& text, const char* wordAfterBang)
{
    const juce::CharPointer_ASCII word (wordAfterBang);
    const auto length = (int) word.length();

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && p[1] == '!' && (p + 2).compareIgnoreCaseUpTo (word, length) == 0)
            return true;

    return false;
}

/** A comment, CDATA section or processing instruction at p, skipped; false when p holds none or it
    is not terminated. */
bool skipMarkup (Pointer& p, bool& found)
{
    found = true;

    if (startsWith (p, "<!--"))
        return skipPast (p, "-->");
    if (startsWith (p, "<![CDATA["))
        return skipPast (p, "]]>");
    if (startsWith (p, "<?"))
        return skipPast (p, "?>");

    found = false;
    return true;
}

/** A start tag at p (after its "<"): the name, then attributes with quoted values. selfClosing tells
    whether it ended in "/>". */
bool readStartTag (Pointer& p, Name& name, bool& selfClosing)
{
    if (! readName (p, name))
        return false;

    for (;;)
    {
        const bool hadSpace = isSpace (*p);
        skipSpace (p);

        if (*p == '>')
        {
            ++p;
            selfClosing = false;
            return true;
        }

        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            selfClosing = true;
            return true;
        }

        Name attribute;
        if (! hadSpace || ! readName (p, attribute))
            return false;

        skipSpace (p);
        if (*p != '=')
            return false;
        ++p;
        skipSpace (p);

        const auto quote = *p;
        if (quote != '"' && quote != '\'')
            return false;

        for (++p; *p != quote; ++p)
            if (p.isEmpty())
                return false;
        ++p;
    }
}

/** Checks that the text is one well-formed element with only comments, processing instructions and
    blanks around it, nesting at most maxDepth deep. JUCE's parser loops for minutes or for ever on
    some malformed texts, so only texts that pass reach it. Linear in the text's length. */
bool isWellFormed (const juce::String& text, int maxDepth)
{
    auto p = text.getCharPointer();
    std::vector<Name> open;
    bool seenRoot = false;

    for (;;)
    {
        if (open.empty())
            skipSpace (p);

        if (p.isEmpty())
            return seenRoot && open.empty();

        if (*p != '<')
        {
            if (open.empty())
                return false; // text outside the root element
            ++p;
            continue;
        }

        bool isMarkup = false;
        if (! skipMarkup (p, isMarkup))
            return false;
        if (isMarkup)
        {
            if (open.empty() && startsWith (p, "]]>"))
                return false;
            continue;
        }

        if (p[1] == '/')
        {
            p += 2;
            Name name;
            if (open.empty() || ! readName (p, name) || ! (name == open.back()))
                return false;
            skipSpace (p);
            if (*p != '>')
                return false;
            ++p;
            open.pop_back();
            continue;
        }

        if (open.empty() && seenRoot)
            return false; // a second root

        // Inside an element JUCE's parser skips a processing instruction as white space, then rolls
        // back to it when text follows, and loops there for ever; so from the first element on, "<?"
        // anywhere (also in attribute values and comments) refuses the text.
        if (! seenRoot && p.indexOf (juce::CharPointer_ASCII ("<?")) >= 0)
            return false;

        ++p;
        Name name;
        bool selfClosing = false;
        if (! readStartTag (p, name, selfClosing))
            return false;

        seenRoot = true;
        if (! selfClosing)
        {
            if ((int) open.size() >= maxDepth)
                return false;
            open.push_back (name);
        }
    }
}
} // namespace

bool SafeXml::passesPreflight (const juce::String& text, int maxNestingDepth)
{
    if (declares (text, "DOCTYPE") || declares (text, "ENTITY"))
        return false;

    return isWellFormed (text, maxNestingDepth);
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text, int maxNestingDepth)
{
    // A String made from outside bytes without the check may hold overlong forms, which the parser's
    // copies of names and values would write past their ends.
    if (! isWellFormedUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return {};

    if (! passesPreflight (text, maxNestingDepth))
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

bool SafeXml::readFileText (const juce::File& file, juce::String& text, juce::int64 maxBytes)
{
    return RegularFile::readText (file, text, maxBytes);
}
} // namespace velmora::library

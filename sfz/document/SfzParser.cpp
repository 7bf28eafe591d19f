#include "sfz/document/SfzParser.h"

#include "library/LibraryFileAccess.h"
#include "library/SfzLibraryArchive.h"

#include <cstring>
#include <vector>

namespace velmora::sfz
{
namespace
{
const char* const malformedHeaderWarning = "Malformed SFZ headers were ignored during import.\n";
const char* const opcodesBeforeHeaderWarning = "Opcodes before the first SFZ header were ignored during import.\n";

// The opcode scan works on the UTF-8 bytes of a line. Both character classes are ASCII only, so a
// multi-byte character is simply a run of bytes that belong to neither, and every cut falls on an
// ASCII byte, i.e. on a character boundary.
bool isBlank (char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isNameCharacter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

juce::String textBetween (const char* start, const char* end)
{
    return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end));
}

/** JUCE accepts overlong UTF-8 forms (C1 BB for "{", C0 80 for a NUL) as valid and decodes them as the
    character they spell, but it measures and writes strings by re-encoding each character. In such a
    string bytes and characters disagree, so byte slices and copies lose bytes mid-character. Encoding
    the text once more in the shortest form makes them agree; a NUL, which would end the text for JUCE,
    becomes U+FFFD. Text without overlong forms is returned as it is. */
juce::String withShortestEncoding (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);

    if (text.getNumBytesAsUTF8() == numBytes)
        return text;

    std::vector<juce::juce_wchar> characters;
    characters.reserve (numBytes + 1);

    for (auto p = text.getCharPointer(); p.getAddress() < bytes + numBytes;)
    {
        const auto c = p.getAndAdvance();
        characters.push_back (c == 0 ? static_cast<juce::juce_wchar> (0xfffd) : c);
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

/** Collects warnings in the order first met, each kind once. */
struct WarningList
{
    juce::String text;
    bool hasMalformedHeader = false;
    bool hasOpcodesBeforeHeader = false;

    void add (bool& seen, const char* warning)
    {
        if (! seen)
            text << warning;

        seen = true;
    }
};

/** The line without its comment: it ends at the earlier of the first "//" and the first ";", wherever
    they stand (also inside quotes). */
juce::String withoutComment (const juce::String& line)
{
    const auto* start = line.toRawUTF8();

    for (const auto* p = start; *p != 0; ++p)
        if (*p == ';' || (*p == '/' && p[1] == '/'))
            return textBetween (start, p);

    return line;
}

SfzHeaderType headerTypeFor (const juce::String& word)
{
    if (word == "control")
        return SfzHeaderType::control;
    if (word == "global")
        return SfzHeaderType::global;
    if (word == "group")
        return SfzHeaderType::group;
    if (word == "region")
        return SfzHeaderType::region;

    return SfzHeaderType::unknown;
}

/** Where an unquoted value that starts at `from` ends: at the first white space that is followed by
    more white space, a run of name characters, optional white space and "=". The name run must not
    reach the end of the text. */
std::size_t findUnquotedValueEnd (const char* text, std::size_t from, std::size_t length)
{
    auto i = from;

    while (i < length)
    {
        if (! isBlank (text[i]))
        {
            ++i;
            continue;
        }

        auto nameStart = i;
        while (nameStart < length && isBlank (text[nameStart]))
            ++nameStart;

        auto nameEnd = nameStart;
        while (nameEnd < length && isNameCharacter (text[nameEnd]))
            ++nameEnd;

        if (nameEnd > nameStart && nameEnd < length)
        {
            auto afterName = nameEnd;
            while (afterName < length && isBlank (text[afterName]))
                ++afterName;

            if (afterName < length && text[afterName] == '=')
                return i;
        }

        // Every blank of this run leads to the same name run, so none of them can end the value:
        // resume after the run (this keeps the scan linear in the line length).
        i = std::max (nameEnd, i + 1);
    }

    return length;
}

/** Adds every name=value pair of a header-free remainder to the block. */
void scanOpcodes (const juce::String& remainder, SfzBlock& block, int lineNumber)
{
    const auto* text = remainder.toRawUTF8();
    const auto length = std::strlen (text);
    std::size_t pos = 0;

    const auto skipBlanks = [&]
    {
        while (pos < length && isBlank (text[pos]))
            ++pos;
    };

    while (pos < length)
    {
        skipBlanks();
        if (pos >= length)
            break;

        const auto nameStart = pos;
        while (pos < length && isNameCharacter (text[pos]))
            ++pos;

        if (pos == nameStart)
        {
            ++pos; // "=", a quote, "<", a non-ASCII byte, ...: not a name
            continue;
        }

        const auto nameEnd = pos;
        skipBlanks();

        if (pos >= length)
            break; // a name at the end of the line without "=": dropped

        if (text[pos] != '=')
            continue; // dropped; the scan goes on from this character

        ++pos;
        skipBlanks();

        const auto name = textBetween (text + nameStart, text + nameEnd);

        if (pos < length && text[pos] == '"')
        {
            // No escapes: the value ends at the next quote whatever precedes it.
            const auto valueStart = pos + 1;
            auto valueEnd = valueStart;
            while (valueEnd < length && text[valueEnd] != '"')
                ++valueEnd;

            block.addOpcode (name, textBetween (text + valueStart, text + valueEnd), lineNumber);
            pos = valueEnd < length ? valueEnd + 1 : length;
        }
        else
        {
            const auto valueEnd = findUnquotedValueEnd (text, pos, length);
            block.addOpcode (name, textBetween (text + pos, text + valueEnd), lineNumber);
            pos = valueEnd;
        }
    }
}
} // namespace

SfzParser::Result SfzParser::parseText (const juce::String& text, const juce::File& sourceFile) const
{
    Result result;
    result.document.sourceFile = sourceFile;

    auto& blocks = result.document.blocks;
    WarningList warnings;

    juce::StringArray lines;
    lines.addLines (withShortestEncoding (text));

    for (int index = 0; index < lines.size(); ++index)
    {
        const auto lineNumber = index + 1;
        auto remainder = withoutComment (lines[index]).trim();
        auto isLineDropped = false;

        while (remainder.startsWithChar ('<'))
        {
            const auto close = remainder.indexOfChar ('>');
            if (close < 0)
            {
                warnings.add (warnings.hasMalformedHeader, malformedHeaderWarning);
                isLineDropped = true;
                break;
            }

            const auto word = remainder.substring (1, close).trim().toLowerCase();
            auto& block = result.document.addBlock (headerTypeFor (word), lineNumber);

            // Other players know many more headers than these four ("master", "curve", "effect", ...);
            // keeping the word lets a file that was only opened and saved keep them too.
            if (block.type == SfzHeaderType::unknown)
                block.headerWord = word;

            remainder = remainder.substring (close + 1).trimStart();
        }

        if (isLineDropped || remainder.isEmpty())
            continue;

        if (blocks.empty())
        {
            warnings.add (warnings.hasOpcodesBeforeHeader, opcodesBeforeHeaderWarning);
            continue;
        }

        scanOpcodes (remainder, blocks.back(), lineNumber);
    }

    if (blocks.empty())
        result.error = "No SFZ headers were found.";

    result.warnings = warnings.text;
    return result;
}

SfzParser::Result SfzParser::parseFile (const juce::File& file) const
{
    using library::LibraryFileAccess;
    using library::SfzLibraryArchive;

    if (LibraryFileAccess::exists (file))
    {
        const auto text = LibraryFileAccess::readText (file);
        if (text.isNotEmpty())
            return parseText (text, file);

        Result result;
        result.error = "SFZ file is empty or could not be read.";
        return result;
    }

    Result result;
    juce::File archiveFile;
    juce::String entryPath;

    if (SfzLibraryArchive::splitEntryPath (file, archiveFile, entryPath))
    {
        juce::String reason;
        if (SfzLibraryArchive::open (archiveFile, &reason) == nullptr && reason.isNotEmpty())
        {
            result.error = reason;
            return result;
        }
    }

    result.error = "SFZ file was not found.";
    return result;
}
} // namespace velmora::sfz

#include "sfz/document/SfzParser.h"

#include "library/LibraryFileAccess.h"
#include "library/SfzLibraryArchive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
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

/** The type of a header word written plainly in lower case, or nothing when the word needs JUCE's
    trimming and lower-casing first (or is none of the four). */
std::optional<SfzHeaderType> plainHeaderType (std::string_view word) noexcept
{
    if (word == "region")
        return SfzHeaderType::region;
    if (word == "group")
        return SfzHeaderType::group;
    if (word == "global")
        return SfzHeaderType::global;
    if (word == "control")
        return SfzHeaderType::control;

    return std::nullopt;
}

/** True when a header in its plain form starts at p: "<", optional blanks, one or more name
    characters, optional blanks, ">". Inside an unquoted value only this form ends the value, so a
    value such as "a <b c>.wav" keeps its brackets. */
bool isPlainHeaderAt (const char* p, const char* end) noexcept
{
    if (p >= end || *p != '<')
        return false;

    ++p;
    while (p < end && isBlank (*p))
        ++p;

    const auto* wordStart = p;
    while (p < end && isNameCharacter (*p))
        ++p;

    if (p == wordStart)
        return false;

    while (p < end && isBlank (*p))
        ++p;

    return p < end && *p == '>';
}

/** Where an unquoted value that starts at `from` ends: at the first white space that is followed by
    more white space and either a run of name characters, optional white space and "=" (the name run
    must not reach the end of the text), or a header in its plain form. */
const char* findUnquotedValueEnd (const char* from, const char* end)
{
    auto* i = from;

    while (i < end)
    {
        if (! isBlank (*i))
        {
            ++i;
            continue;
        }

        auto* nameStart = i;
        while (nameStart < end && isBlank (*nameStart))
            ++nameStart;

        if (isPlainHeaderAt (nameStart, end))
            return i;

        auto* nameEnd = nameStart;
        while (nameEnd < end && isNameCharacter (*nameEnd))
            ++nameEnd;

        if (nameEnd > nameStart && nameEnd < end)
        {
            auto* afterName = nameEnd;
            while (afterName < end && isBlank (*afterName))
                ++afterName;

            if (afterName < end && *afterName == '=')
                return i;
        }

        // Every blank of this run leads to the same name run, so none of them can end the value:
        // resume after the run (this keeps the scan linear in the line length).
        i = std::max (nameEnd, i + 1);
    }

    return end;
}

/** One juce::String per distinct run of bytes met in a parse, so the many repeated names and values of
    a large file share their text (a copy is a reference count) instead of each being allocated. The
    keys point into the text being parsed, which outlives the table. */
class InternedStrings
{
public:
    struct Interned
    {
        juce::String text;
        std::size_t numBytes = 0; // of text, in UTF-8
    };

    /** The string made from the bytes by `make`, made only the first time these bytes are met. Valid
        until the next call. */
    template <typename Make>
    const Interned& get (const char* start, const char* end, Make&& make)
    {
        const std::string_view key (start, static_cast<std::size_t> (end - start));
        if (key.empty())
            return empty;

        if ((entries.size() + 1) * 2 > slots.size())
            grow();

        const auto hash = std::hash<std::string_view>{}(key);
        const auto mask = slots.size() - 1;

        for (auto slot = hash & mask;; slot = (slot + 1) & mask)
        {
            const auto stored = slots[slot];
            if (stored == 0)
            {
                auto text = make (start, end);
                const auto numBytes = text.getNumBytesAsUTF8();
                entries.push_back ({ key, hash, { std::move (text), numBytes } });
                slots[slot] = static_cast<std::uint32_t> (entries.size());
                return entries.back().interned;
            }

            const auto& entry = entries[stored - 1];
            if (entry.hash == hash && entry.key == key)
                return entry.interned;
        }
    }

private:
    struct Entry
    {
        std::string_view key;
        std::size_t hash;
        Interned interned;
    };

    void grow()
    {
        slots.assign (std::max<std::size_t> (256, slots.size() * 2), 0);
        const auto mask = slots.size() - 1;

        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            auto slot = entries[i].hash & mask;
            while (slots[slot] != 0)
                slot = (slot + 1) & mask;

            slots[slot] = static_cast<std::uint32_t> (i + 1);
        }
    }

    Interned empty; // handed out for an empty run; never changed
    std::vector<Entry> entries;
    std::vector<std::uint32_t> slots; // entry index + 1, 0 when free; at most half full
};

/** The state of one parse: the document being built, the opcodes of its current block not yet handed
    over, and the tables that let equal names and values share one string. */
class TextParse
{
public:
    TextParse (SfzDocument& documentToFill, WarningList& warningsToFill)
        : document (documentToFill), warnings (warningsToFill)
    {
    }

    /** Reads one line (without its line end). */
    void readLine (const char* start, const char* end, int lineNumber)
    {
        end = cutAtComment (start, end);
        trimLikeJuce (start, end);

        auto* pos = start;

        while (pos < end)
        {
            while (pos < end && isBlank (*pos))
                ++pos;

            if (pos >= end)
                break;

            if (*pos == '<')
            {
                pos = readHeader (pos, end, lineNumber);
                continue;
            }

            // Text before the first header, opcodes or not, is dropped with the rest of its line.
            if (document.blocks.empty())
            {
                warnings.add (warnings.hasOpcodesBeforeHeader, opcodesBeforeHeaderWarning);
                return;
            }

            pos = readOpcode (pos, end, lineNumber);
        }
    }

    /** Hands the last block its opcodes; call once after the last line. */
    void finish() { flushPendingOpcodes(); }

private:
    /** The line without its comment: it ends at the earlier of the first "//" and the first ";",
        wherever they stand (also inside quotes). */
    static const char* cutAtComment (const char* start, const char* end) noexcept
    {
        for (auto* p = start; p < end; ++p)
            if (*p == ';' || (*p == '/' && p + 1 < end && p[1] == '/'))
                return p;

        return end;
    }

    /** Trims as juce::String::trim does, whose notion of white space also takes in non-ASCII spaces. */
    static void trimLikeJuce (const char*& start, const char*& end) noexcept
    {
        auto first = juce::CharPointer_UTF8 (start);
        while (first.getAddress() < end && first.isWhitespace())
            ++first;

        auto last = juce::CharPointer_UTF8 (end);
        while (last.getAddress() > first.getAddress())
        {
            auto previous = last;
            --previous;
            if (! previous.isWhitespace())
                break;

            last = previous;
        }

        start = first.getAddress();
        end = std::max<const char*> (last.getAddress(), start);
    }

    /** Reads the header that starts at the "<" at pos and returns where reading goes on; without a
        closing ">" the rest of the line is dropped. */
    const char* readHeader (const char* pos, const char* end, int lineNumber)
    {
        const auto* close = static_cast<const char*> (std::memchr (pos, '>', static_cast<std::size_t> (end - pos)));
        if (close == nullptr)
        {
            warnings.add (warnings.hasMalformedHeader, malformedHeaderWarning);
            return end;
        }

        flushPendingOpcodes();

        if (const auto type = plainHeaderType ({ pos + 1, static_cast<std::size_t> (close - pos - 1) }))
        {
            document.addBlock (*type, lineNumber);
        }
        else
        {
            const auto word = textBetween (pos + 1, close).trim().toLowerCase();
            auto& block = document.addBlock (headerTypeFor (word), lineNumber);

            // Other players know many more headers than these four ("master", "curve", "effect", ...);
            // keeping the word lets a file that was only opened and saved keep them too.
            if (block.type == SfzHeaderType::unknown)
                block.headerWord = word;
        }

        return close + 1;
    }

    /** Reads one name=value pair (or skips what is none) from pos and returns where reading goes on. */
    const char* readOpcode (const char* pos, const char* end, int lineNumber)
    {
        const auto skipBlanks = [&pos, end]
        {
            while (pos < end && isBlank (*pos))
                ++pos;
        };

        const auto* nameStart = pos;
        while (pos < end && isNameCharacter (*pos))
            ++pos;

        if (pos == nameStart)
            return pos + 1; // "=", a quote, a non-ASCII byte, ...: not a name

        const auto* nameEnd = pos;
        skipBlanks();

        if (pos >= end)
            return end; // a name at the end of the line without "=": dropped

        if (*pos != '=')
            return pos; // dropped; the scan goes on from this character

        ++pos;
        const auto* afterEquals = pos;
        skipBlanks();

        const auto& name = names.get (
            nameStart, nameEnd, [] (const char* s, const char* e) { return normaliseOpcodeName (textBetween (s, e)); });
        const auto makeValue = [] (const char* s, const char* e) { return textBetween (s, e).trim(); };

        if (pos < end && *pos == '"')
        {
            // No escapes: the value ends at the next quote whatever precedes it.
            const auto* valueStart = pos + 1;
            const auto* quote =
                static_cast<const char*> (std::memchr (valueStart, '"', static_cast<std::size_t> (end - valueStart)));
            const auto* valueEnd = quote != nullptr ? quote : end;

            pending.push_back (
                { { name.text, values.get (valueStart, valueEnd, makeValue).text, lineNumber }, name.numBytes });
            return valueEnd < end ? valueEnd + 1 : end;
        }

        // A header after the blanks that follow "=" leaves the value empty.
        const auto* valueEnd = pos > afterEquals && isPlainHeaderAt (pos, end) ? pos : findUnquotedValueEnd (pos, end);
        pending.push_back ({ { name.text, values.get (pos, valueEnd, makeValue).text, lineNumber }, name.numBytes });
        return valueEnd;
    }

    void flushPendingOpcodes()
    {
        if (pending.empty())
            return;

        auto& block = document.blocks.back();
        block.opcodes.reserve (block.opcodes.size() + pending.size());
        block.lastIndexByName.reserve (block.lastIndexByName.size() + pending.size());

        // The names are normalised and the values trimmed already (the interned strings are made so),
        // so each opcode goes straight in, as SfzBlock::addOpcode would put it.
        for (auto& [opcode, nameBytes] : pending)
        {
            block.opcodes.push_back (std::move (opcode));
            block.lastIndexByName.positionFor (block.opcodes.back().name, nameBytes) = block.opcodes.size() - 1;
        }

        pending.clear();
    }

    SfzDocument& document;
    WarningList& warnings;
    InternedStrings names, values;
    struct PendingOpcode
    {
        SfzOpcode opcode;
        std::size_t nameBytes = 0; // of opcode.name, in UTF-8
    };

    std::vector<PendingOpcode> pending; // read since the current block's header, in file order
};

/** At most one block per "<" in the text (and per two bytes), so a first count sizes the list. */
std::size_t countHeaderCandidates (const char* text, std::size_t numBytes) noexcept
{
    std::size_t count = 0;
    const auto* end = text + numBytes;
    for (const auto* p = text; p < end; ++p)
    {
        p = static_cast<const char*> (std::memchr (p, '<', static_cast<std::size_t> (end - p)));
        if (p == nullptr)
            break;

        ++count;
    }

    return std::min (count, numBytes / 2 + 1);
}
} // namespace

SfzParser::Result SfzParser::parseText (const juce::String& text, const juce::File& sourceFile) const
{
    Result result;
    result.document.sourceFile = sourceFile;

    const auto source = withShortestEncoding (text);
    const auto* bytes = source.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    const auto* end = bytes + numBytes;

    result.document.blocks.reserve (countHeaderCandidates (bytes, numBytes));

    WarningList warnings;
    TextParse parse (result.document, warnings);

    // Lines end as juce::StringArray::addLines ends them: at a line feed, a carriage return and line
    // feed, or a lone carriage return.
    int lineNumber = 0;
    for (const auto* lineStart = bytes; lineStart < end;)
    {
        const auto* lineEnd = lineStart;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;

        parse.readLine (lineStart, lineEnd, ++lineNumber);

        lineStart = lineEnd;
        if (lineStart < end && *lineStart++ == '\r' && lineStart < end && *lineStart == '\n')
            ++lineStart;
    }

    parse.finish();

    if (result.document.blocks.empty())
        result.error = "No SFZ headers were found.";
    else if (auto& blocks = result.document.blocks; blocks.capacity() > 2 * blocks.size() + 16)
        blocks.shrink_to_fit(); // many "<" that began no header

    result.warnings = warnings.text;
    return result;
}

bool SfzParser::holdsHeaderAfterBlank (const juce::String& value)
{
    const auto* text = value.toRawUTF8();
    const auto* end = text + value.getNumBytesAsUTF8();

    for (const auto* p = text; p < end; ++p)
        if (isBlank (*p))
        {
            auto* next = p;
            while (next < end && isBlank (*next))
                ++next;

            if (isPlainHeaderAt (next, end))
                return true;
        }

    return false;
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

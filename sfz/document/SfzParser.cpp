#include "sfz/document/SfzParser.h"

#include "library/LibraryFileAccess.h"
#include "library/SfzLibraryArchive.h"
#include "sfz/document/SfzGluedValues.h"
#include "sfz/document/SfzHeadComment.h"
#include "sfz/document/SfzIncludeReader.h"
#include "sfz/document/SfzParseTables.h"
#include "sfz/preprocessor/SfzNextByte.h"
#include "sfz/preprocessor/SfzShortestEncoding.h"
#include "sfz/preprocessor/SfzPreprocessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <tuple>
#include <string_view>
#include <vector>

namespace velmora::sfz
{
namespace
{
using sfz_parse_tables::NameTable;
using sfz_parse_tables::textBetween;
using sfz_parse_tables::ValueTable;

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

/** Collects warnings in the order first met, each kind once. */
struct WarningList
{
    juce::String text;
    bool hasMalformedHeader = false;
    bool hasOpcodesBeforeHeader = false;
    juce::StringArray directives; // "#define", "#include": each word once, in the order first met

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

/** The state of one parse: the document being built, the opcodes of its current block not yet handed
    over, and the tables that let equal names and values share one string. */
class TextParse
{
public:
    TextParse (SfzDocument& documentToFill, WarningList& warningsToFill,
               const SfzPreprocessor::Result* expandedText)
        : document (documentToFill), warnings (warningsToFill), expanded (expandedText)
    {
    }

    /** Reads one line, given without its line end and without its comment. */
    void readLine (const char* start, const char* end, int lineNumber)
    {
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

            if (*pos == '#')
                noteDirective (pos + 1, end);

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
    /** A preprocessor word after "#" where a name or header could start. The line is then read as any
        other (its text gives nothing), so what a file without directives parses to does not change. */
    void noteDirective (const char* word, const char* end)
    {
        auto* wordEnd = word;
        while (wordEnd < end && isNameCharacter (*wordEnd))
            ++wordEnd;

        if (wordEnd > word)
            warnings.directives.addIfNotAlreadyThere ("#" + textBetween (word, wordEnd).toLowerCase());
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

        // A "$" name that no "#define" gave stays part of the opcode's name ("label_cc$F1_ART"): such an
        // opcode plays nothing, and no part of it is taken for an opcode of its own.
        const auto* nameStart = pos;
        auto hasNameCharacter = false;
        for (; pos < end && (isNameCharacter (*pos) || *pos == '$'); ++pos)
            hasNameCharacter = hasNameCharacter || *pos != '$';

        if (! hasNameCharacter)
            return nameStart + 1; // "=", a quote, a non-ASCII byte, a lone "$", ...: not a name

        const auto* nameEnd = pos;
        skipBlanks();

        if (pos >= end)
            return end; // a name at the end of the line without "=": dropped

        if (*pos != '=')
            return pos; // dropped; the scan goes on from this character

        ++pos;
        const auto* afterEquals = pos;
        skipBlanks();

        const std::string_view name (nameStart, static_cast<std::size_t> (nameEnd - nameStart));

        if (pos < end && *pos == '"')
        {
            // No escapes: the value ends at the next quote whatever precedes it.
            const auto* valueStart = pos + 1;
            const auto* quote =
                static_cast<const char*> (std::memchr (valueStart, '"', static_cast<std::size_t> (end - valueStart)));
            const auto* valueEnd = quote != nullptr ? quote : end;

            addPending (name, { valueStart, static_cast<std::size_t> (valueEnd - valueStart) }, lineNumber);
            return valueEnd < end ? valueEnd + 1 : end;
        }

        // A header after the blanks that follow "=" leaves the value empty.
        const auto* valueEnd = pos > afterEquals && isPlainHeaderAt (pos, end) ? pos : findUnquotedValueEnd (pos, end);
        addPending (name, { pos, static_cast<std::size_t> (valueEnd - pos) }, lineNumber);
        return valueEnd;
    }

    /** Numbers the opcode's name and value and keeps it for its block. Blocks of a large file mostly
        repeat the opcodes of the block before them, so a name or value spelled as the one at the same
        place there takes that one's number without a table lookup. */
    void addPending (std::string_view name, std::string_view value, int lineNumber)
    {
        const auto place = pending.size();
        const auto* before = place < previous.size() ? &previous[place] : nullptr;

        const auto nameNumber =
            before != nullptr && sameText (before->nameRun, name) ? before->name : names.numberOf (name);
        const auto valueNumber =
            before != nullptr && sameText (before->valueRun, value) ? before->value : values.numberOf (value);

        pending.push_back ({ nameNumber, valueNumber, lineNumber, name, value });
    }

    void flushPendingOpcodes()
    {
        if (pending.empty())
            return;

        // Each block is filled once, right after its header, so its opcodes and index start empty and
        // a name's entry is known new unless this block met the name already.
        auto& block = document.blocks.back();
        block.opcodes.reserve (pending.size());
        block.lastIndexByName.reserve (pending.size());
        block.lastIndexByName.sharePool (names.getPool());
        ++blockSerial;

        if (lastUse.size() < names.getPool()->names.size())
            lastUse.resize (names.getPool()->names.size());

        // The names are normalised and the values trimmed already (the tables make them so), so each
        // opcode goes straight in, as SfzBlock::addOpcode would put it.
        for (const auto& opcode : pending)
        {
            auto valueNumber = opcode.value;
            if (! readAsOtherPlayersDo (opcode, valueNumber))
                continue;

            const auto position = block.opcodes.size();
            block.opcodes.push_back ({ names[opcode.name].text, values[valueNumber], opcode.lineNumber });

            if (auto& use = lastUse[opcode.name]; use.block == blockSerial)
                block.lastIndexByName.setEntryPosition (use.entry, position);
            else
                use = { blockSerial,
                        static_cast<std::uint32_t> (block.lastIndexByName.appendPooled (opcode.name, position)) };
        }

        std::swap (pending, previous);
        pending.clear();
    }

    SfzDocument& document;
    WarningList& warnings;
    const SfzPreprocessor::Result* expanded; // null for text without directives
    NameTable names;
    ValueTable values;

    static constexpr std::uint8_t unknownKind = 0xff;
    std::vector<std::uint8_t> nameKinds; // per name number: its glued_values::ValueKind, or unknownKind
    std::set<int> gluedWarnings;                           // files warned about
    std::set<std::pair<int, std::uint32_t>> droppedWarnings; // files and name numbers warned about

    struct PendingOpcode
    {
        std::uint32_t name;  // in names
        std::uint32_t value; // in values
        int lineNumber;
        std::string_view nameRun, valueRun; // as written in the text
    };

    std::vector<PendingOpcode> pending;  // read since the current block's header, in file order
    std::vector<PendingOpcode> previous; // those of the block before

    // Per name number: the last block (by serial) whose index holds the name, and the entry there.
    struct LastUse
    {
        std::uint32_t block = 0;
        std::uint32_t entry = 0;
    };

    std::vector<LastUse> lastUse;
    std::uint32_t blockSerial = 0;

    /** A number with an opcode glued to it reads as its number, and a key or velocity without any
        number is dropped, each with a warning: once per file for glued values, once per file and name
        for dropped ones. False when the opcode is dropped; otherwise valueNumber is the value to keep. */
    bool readAsOtherPlayersDo (const PendingOpcode& opcode, std::uint32_t& valueNumber)
    {
        using glued_values::Reading;

        if (nameKinds.size() <= opcode.name)
            nameKinds.resize (opcode.name + 1u, unknownKind);

        auto& kind = nameKinds[opcode.name];
        if (kind == unknownKind)
            kind = static_cast<std::uint8_t> (glued_values::kindOf (names[opcode.name].text));

        const auto valueKind = static_cast<glued_values::ValueKind> (kind);
        if (valueKind == glued_values::ValueKind::text)
            return true;

        auto value = opcode.valueRun;
        while (! value.empty() && isBlank (value.front()))
            value.remove_prefix (1);
        while (! value.empty() && isBlank (value.back()))
            value.remove_suffix (1);

        const auto reading = glued_values::read (valueKind, value);
        if (reading.outcome == Reading::Outcome::asWritten)
            return true;

        const auto file = expanded != nullptr ? expanded->originOf (opcode.lineNumber).first : 0;
        const auto written = textBetween (opcode.nameRun.data(), opcode.nameRun.data() + opcode.nameRun.size()) + "="
                             + textBetween (value.data(), value.data() + value.size()) + " ("
                             + describeLine (opcode.lineNumber) + "): ";

        if (reading.outcome == Reading::Outcome::dropped)
        {
            if (droppedWarnings.insert ({ file, opcode.name }).second)
                warnings.text << written << "holds no number and was dropped\n";
            return false;
        }

        // A plus sign says nothing of the number and the value readers take none: "+6" is kept as "6",
        // which is also how the document's print reads back.
        auto number = value.substr (0, reading.numberBytes);
        if (number.size() > 1 && number.front() == '+')
            number.remove_prefix (1);
        valueNumber = values.numberOf (number);
        if (gluedWarnings.insert (file).second)
            warnings.text << written << "read as " << textBetween (number.data(), number.data() + number.size()) << "\n";
        return true;
    }

    juce::String describeLine (int lineNumber) const
    {
        return expanded != nullptr ? expanded->describeLine (lineNumber) : "line " + juce::String (lineNumber);
    }

};


/** Cuts the text into lines and their comments with a few memchr searches instead of a test per byte. */
class LineScanner
{
public:
    LineScanner (const char* textStart, const char* textEnd) noexcept
        : lineStart (textStart), end (textEnd), lineFeed ('\n', end), carriageReturn ('\r', end), semicolon (';', end),
          slash ('/', end)
    {
    }

    /** Moves to the next line; false after the last. Lines end as juce::StringArray::addLines ends
        them: at a line feed, a carriage return and line feed, or a lone carriage return. */
    bool next() noexcept
    {
        if (lineStart >= end)
            return false;

        lineEnd = std::min (lineFeed.from (lineStart), carriageReturn.from (lineStart));

        // The comment starts at the earlier of the first "//" and the first ";", wherever they stand
        // (also inside quotes).
        uncommentedEnd = std::min (semicolon.from (lineStart), lineEnd);
        for (auto* p = slash.from (lineStart); uncommentedEnd - p > 1; p = slash.from (p + 1))
            if (p[1] == '/')
            {
                uncommentedEnd = p;
                break;
            }

        return true;
    }

    const char* lineText() const noexcept { return lineStart; }
    const char* lineTextEnd() const noexcept { return uncommentedEnd; }

    /** Steps over the current line and its line end. */
    void advance() noexcept
    {
        lineStart = lineEnd;
        if (lineStart < end && *lineStart++ == '\r' && lineStart < end && *lineStart == '\n')
            ++lineStart;
    }

private:
    const char* lineStart;
    const char* end;
    const char* lineEnd = nullptr;
    const char* uncommentedEnd = nullptr;
    NextByte lineFeed, carriageReturn, semicolon, slash;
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

/** Gives the blocks and opcodes of an expanded text the lines and files they were written on. Blocks
    come in the order of their lines, so one walk through the runs serves them all. */
void mapLinesToTheirFiles (SfzDocument& document, const SfzPreprocessor::Result& expanded)
{
    const auto& runs = expanded.lineRuns;
    std::size_t run = 0;

    const auto origin = [&runs, &run] (int line) -> std::pair<int, int>
    {
        if (runs.empty())
            return { 0, line };

        if (line < runs[run].expandedLine)
            run = 0;
        while (run + 1 < runs.size() && runs[run + 1].expandedLine <= line)
            ++run;

        const auto& r = runs[run];
        return line < r.expandedLine ? std::pair<int, int> { 0, line }
                                     : std::pair<int, int> { r.file, r.line + (line - r.expandedLine) };
    };

    for (auto& block : document.blocks)
    {
        std::tie (block.sourceFileIndex, block.lineNumber) = origin (block.lineNumber);
        for (auto& opcode : block.opcodes)
            opcode.lineNumber = origin (opcode.lineNumber).second;
    }

    document.includedFiles = expanded.includedFiles;
}
} // namespace

SfzParser::Result SfzParser::parseText (const juce::String& text, const juce::File& sourceFile) const
{
    return parseText (text, sourceFile, {});
}

SfzParser::Result SfzParser::parseText (const juce::String& text, const juce::File& sourceFile,
                                        const SfzPreprocessor::Reader& reader) const
{
    Result result;
    result.document.sourceFile = sourceFile;
    result.document.headComment = readHeadComment (text);

    const auto source = withShortestEncoding (text);
    const auto* bytes = source.toRawUTF8();
    auto numBytes = std::strlen (bytes);

    // Text without "#" or "$" has nothing to expand and is read where it is.
    std::optional<SfzPreprocessor::Result> expanded;
    if (SfzPreprocessor::mayChange (bytes, numBytes))
    {
        expanded = SfzPreprocessor::expand (source, sourceFile, reader ? reader : makeLibraryIncludeReader());
        bytes = expanded->text.c_str();
        numBytes = expanded->text.size();
    }

    const auto* end = bytes + numBytes;
    result.document.blocks.reserve (countHeaderCandidates (bytes, numBytes));

    WarningList warnings;
    TextParse parse (result.document, warnings, expanded ? &*expanded : nullptr);

    int lineNumber = 0;
    for (LineScanner lines (bytes, end); lines.next(); lines.advance())
        parse.readLine (lines.lineText(), lines.lineTextEnd(), ++lineNumber);

    parse.finish();

    if (result.document.blocks.empty())
        result.error = "No SFZ headers were found.";
    else if (auto& blocks = result.document.blocks; blocks.capacity() > 2 * blocks.size() + 16)
        blocks.shrink_to_fit(); // many "<" that began no header

    if (expanded)
    {
        mapLinesToTheirFiles (result.document, *expanded);
        result.warnings = expanded->warnings;
    }

    result.warnings << warnings.text;
    result.directives = warnings.directives;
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

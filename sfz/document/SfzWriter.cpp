#include "sfz/document/SfzWriter.h"

#include "library/FileReplacement.h"
#include "sfz/document/SfzParser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace velmora::sfz
{
namespace
{
// Labels, sample paths and the default path are written bare even when they hold blanks: that is
// how SFZ files in the wild write them, and the parser reads a bare value up to the next name=.
bool isAlwaysBare (const juce::String& name)
{
    static const juce::StringArray bareNames{ "global_label", "master_label", "group_label", "region_label",
                                              "label",        "sample",       "default_path" };
    return bareNames.contains (normaliseOpcodeName (name));
}

// A line break inside a value or the comment would start a new line of SFZ, so text from an editor
// field could add headers and opcodes to the file. The parser never yields such values.
juce::String withoutLineBreaks (const juce::String& text)
{
    return text.replaceCharacters ("\r\n", "  ");
}

const char* plainHeaderWord (SfzHeaderType type) noexcept
{
    switch (type)
    {
        case SfzHeaderType::control:
            return "control";
        case SfzHeaderType::global:
            return "global";
        case SfzHeaderType::group:
            return "group";
        case SfzHeaderType::region:
            return "region";
        case SfzHeaderType::unknown:
        default:
            return nullptr;
    }
}

juce::String headerWordFor (const SfzBlock& block)
{
    if (const auto* word = plainHeaderWord (block.type))
        return word;

    return block.headerWord.isEmpty() ? juce::String ("unknown") : withoutLineBreaks (block.headerWord);
}

/** What reading the line "name=text" inside a block gives. */
struct LineReading
{
    bool isSafe = false;  // no header and no warning came out of the line
    bool isWhole = false; // and it gave exactly one opcode, of this value
};

LineReading readBack (const juce::String& name, const juce::String& text, const juce::String& value)
{
    const auto reread = SfzParser().parseText ("<region>\n" + name + "=" + text, {});

    LineReading reading;
    reading.isSafe = reread.warnings.isEmpty() && reread.document.blocks.size() == 1;

    const auto& opcodes = reread.document.blocks.front().opcodes;
    reading.isWhole = reading.isSafe && opcodes.size() == 1 && opcodes.front().value == value;
    return reading;
}

juce::String formatValue (const SfzOpcode& opcode)
{
    const auto value = withoutLineBreaks (opcode.value.text().trim());

    // A header inside a bare value would start a block of its own on reading, so such a value is
    // quoted even where it is usually written bare.
    if ((isAlwaysBare (opcode.name) || ! value.containsAnyOf (" \t")) && ! SfzParser::holdsHeaderAfterBlank (value))
    {
        if (! value.containsChar ('"') || readBack (opcode.name, value, value).isSafe)
            return value;
    }
    else
    {
        // The parser reads no escapes: a quoted value ends at its first inner quote and the text after
        // it is read as more of the line. That is harmless unless the rest holds a "<", which would
        // start a header (or warn of a malformed one): then another form is needed.
        const auto quoted = "\"" + value.replace ("\"", "\\\"") + "\"";
        if (! value.containsChar ('"') || readBack (opcode.name, quoted, value).isSafe)
            return quoted;
    }

    // The usual form would let a header out of this value. Bare when that reads back as it is; else no
    // form keeps the value whole, and it is quoted with its inner quotes turned into apostrophes.
    if (readBack (opcode.name, value, value).isWhole)
        return value;

    return "\"" + value.replaceCharacter ('"', '\'') + "\"";
}

/** isAlwaysBare for a name in the normal form already (plain lower-case ASCII), or nothing for any other. */
std::optional<bool> isPlainNameAlwaysBare (const char* name) noexcept
{
    for (const auto* p = name; *p != 0; ++p)
        if (const auto c = static_cast<unsigned char> (*p); c <= ' ' || c >= 127 || (c >= 'A' && c <= 'Z'))
            return std::nullopt;

    for (const auto* bare : { "global_label", "master_label", "group_label", "region_label", "label", "sample",
                              "default_path" })
        if (std::strcmp (name, bare) == 0)
            return true;

    return false;
}

/** The text being written: bytes copied into room made ahead (left uninitialised, as every byte up to the
    end is written), so an opcode line costs a check or two of the room left, not one per piece. The room
    is the storage of the juce::String handed back at the end, which nothing else shares while it is
    written, so the text of a large document is never copied once more. */
class TextBuffer
{
public:
    explicit TextBuffer (std::size_t expectedSize) { grow (std::max<std::size_t> (expectedSize, 256)); }

    /** Makes sure this many more bytes fit. */
    void makeRoom (std::size_t numBytes)
    {
        if (numBytes > room())
            grow (std::max (capacity * 2, used + numBytes));
    }

    std::size_t room() const noexcept { return capacity - used; }

    void append (const char* text, std::size_t numBytes)
    {
        makeRoom (numBytes);
        std::memcpy (bytes + used, text, numBytes);
        used += numBytes;
    }

    void append (const char* text) { append (text, std::strlen (text)); }
    void append (const juce::String& text) { append (text.toRawUTF8()); }

    /** The room being written into, and what of it has been written. */
    char* end() noexcept { return bytes + used; }
    void setEnd (char* newEnd) noexcept { used = static_cast<std::size_t> (newEnd - bytes); }

    /** The text written; the buffer is spent. */
    juce::String take()
    {
        if (used == 0)
            return {};

        bytes[used] = 0;
        bytes = nullptr;
        capacity = used = 0;
        return std::move (text);
    }

private:
    void grow (std::size_t newCapacity)
    {
        // preallocateBytes keeps the bytes already in the storage (it copies the whole old room) and
        // makes room for a terminating zero beyond the size asked for.
        text.preallocateBytes (newCapacity);
        bytes = const_cast<char*> (text.toRawUTF8()); // the string's own storage, shared with nothing
        capacity = newCapacity;
    }

    juce::String text;
    char* bytes = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
};

// The room made for an opcode line before it is copied byte by byte; a longer line takes the other path.
constexpr std::size_t lineRoom = 512;

/** Copies the line "name=value" of an opcode whose value formatValue gives back as it is or only quotes:
    printable ASCII with no quote or header bracket that neither starts nor ends with a space (nothing to
    trim, replace or escape), quoted when it holds a space and the name is not one written bare. Nearly
    every opcode is one. Copies while it checks, into room of lineRoom bytes; returns the end of the line
    written, or null (with the room's bytes left as they were counted) for any other opcode, which the
    caller writes through formatValue. */
char* copyPlainLine (const char* name, const char* value, char* out, const char* limit) noexcept
{
    const auto* nameStart = name;
    while (*name != 0)
    {
        if (out == limit)
            return nullptr;
        *out++ = *name++;
    }

    // Room is kept for what follows each byte: the quotes and the line end.
    if (limit - out < 4)
        return nullptr;
    *out++ = '=';

    auto* valueStart = out;
    auto hasSpace = false;
    for (const auto* p = value; *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);
        if (c < ' ' || c >= 127 || c == '"' || c == '<' || limit - out < 4)
            return nullptr;

        hasSpace = hasSpace || c == ' ';
        *out++ = static_cast<char> (c);
    }

    if (hasSpace)
    {
        if (valueStart[0] == ' ' || out[-1] == ' ')
            return nullptr;

        const auto bare = isPlainNameAlwaysBare (nameStart);
        if (! bare.has_value())
            return nullptr;

        if (! *bare)
        {
            std::memmove (valueStart + 1, valueStart, static_cast<std::size_t> (out - valueStart));
            *valueStart = '"';
            ++out;
            *out++ = '"';
        }
    }

    *out++ = '\n';
    return out;
}
} // namespace

juce::String SfzWriter::writeToString (const SfzDocument& document, const juce::String& headerComment) const
{
    // Built in a plain byte buffer and made a juce::String once at the end; about 24 bytes an opcode,
    // made room for once rather than grown in steps.
    std::size_t numOpcodes = 0;
    for (const auto& block : document.blocks)
        numOpcodes += block.opcodes.size();
    TextBuffer out (32 * numOpcodes + 16 * document.blocks.size() + 256);

    const auto comment = withoutLineBreaks (headerComment.trim());
    if (comment.isNotEmpty())
    {
        out.append ("// ");
        out.append (comment);
        out.append ("\n\n");
    }

    // The file's own opening comments follow the header line, each still a comment line of its own;
    // the header line itself, read back from an earlier save, is not written twice.
    if (document.headComment.isNotEmpty())
    {
        juce::StringArray lines;
        for (const auto& line : juce::StringArray::fromLines (document.headComment))
            if (const auto trimmed = line.trim(); trimmed.isEmpty())
                lines.add ({});
            else if ((trimmed.startsWith ("//") || trimmed.startsWithChar (';'))
                     && (comment.isEmpty() || trimmed != "// " + comment))
                lines.add (line);

        while (! lines.isEmpty() && lines[0].isEmpty())
            lines.remove (0);
        while (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
            lines.remove (lines.size() - 1);

        if (! lines.isEmpty())
        {
            out.append (lines.joinIntoString ("\n"));
            out.append ("\n\n");
        }
    }

    for (const auto& block : document.blocks)
    {
        out.append ("<");
        if (const auto* word = plainHeaderWord (block.type))
            out.append (word);
        else
            out.append (headerWordFor (block));
        out.append (">\n");

        for (const auto& opcode : block.opcodes)
        {
            const auto* name = opcode.name.getCharPointer().getAddress();
            out.makeRoom (lineRoom);
            if (auto* lineEnd = copyPlainLine (name, opcode.value.getCharPointer().getAddress(), out.end(),
                                               out.end() + lineRoom))
            {
                out.setEnd (lineEnd);
                continue;
            }

            const auto text = formatValue (opcode);
            out.append (name);
            out.append ("=");
            out.append (text);
            out.append ("\n");
        }

        out.append ("\n");
    }

    return out.take();
}

namespace
{
/** A reason as the rest of a sentence: "The folder ..." becomes "the folder ...". */
juce::String lowerFirst (const juce::String& text)
{
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}
} // namespace

bool SfzWriter::writeToFile (const SfzDocument& document, const juce::File& file, const juce::String& headerComment,
                             juce::String* error) const
{
    const auto fail = [error] (const juce::String& message)
    {
        if (error != nullptr)
            *error = message;

        return false;
    };

    if (error != nullptr)
        error->clear();

    if (document.blocks.empty())
        return fail ("No SFZ document is loaded.");

    const auto target = file.hasFileExtension (".sfz") ? file : file.withFileExtension (".sfz");
    const auto text = writeToString (document, headerComment);

    // SFZ files are written with "\n", not JUCE's default "\r\n".
    if (const auto written =
            library::FileReplacement::replaceWithText (target, text, "\n", library::FileReplacement::Temporary::hidden);
        written.failed())
        return fail ("Could not write the SFZ file: " + lowerFirst (written.getErrorMessage()) + ".");

    return true;
}
} // namespace velmora::sfz

#include "sfz/document/SfzWriter.h"

#include "library/FileReplacement.h"
#include "sfz/document/SfzParser.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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
    const auto value = withoutLineBreaks (opcode.value.trim());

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
/** How formatValue writes a value of printable ASCII with no quote or header bracket that neither starts
    nor ends with a space (nothing to trim, replace or escape): as it is without a space inside, else bare
    or quoted by its name. Nearly every value is one, and is written straight from its bytes. */
struct PlainValue
{
    std::ptrdiff_t length = -1; // -1 for a value formatValue has to look at
    bool hasSpace = false;
};

PlainValue readPlainValue (const char* value) noexcept
{
    PlainValue plain;
    const auto* p = value;
    for (; *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);
        if (c < ' ' || c >= 127 || c == '"' || c == '<')
            return {};

        plain.hasSpace = plain.hasSpace || c == ' ';
    }

    if (plain.hasSpace && (value[0] == ' ' || p[-1] == ' '))
        return {};

    plain.length = p - value;
    return plain;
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

/** The text being written: bytes copied into room made ahead, so an opcode line costs one check of the
    room left, not one per piece. */
class TextBuffer
{
public:
    explicit TextBuffer (std::size_t expectedSize) { bytes.resize (std::max<std::size_t> (expectedSize, 64)); }

    /** Makes sure this many more bytes fit. */
    void makeRoom (std::size_t numBytes)
    {
        if (used + numBytes > bytes.size())
            bytes.resize (std::max (bytes.size() * 2, used + numBytes));
    }

    // Only after makeRoom for at least these bytes.
    void put (const char* text, std::size_t numBytes) noexcept
    {
        std::memcpy (bytes.data() + used, text, numBytes);
        used += numBytes;
    }

    void put (char c) noexcept { bytes[used++] = c; }

    void append (const char* text, std::size_t numBytes)
    {
        makeRoom (numBytes);
        put (text, numBytes);
    }

    void append (const char* text) { append (text, std::strlen (text)); }
    void append (const juce::String& text) { append (text.toRawUTF8()); }

    juce::String toString() const { return juce::String::fromUTF8 (bytes.data(), static_cast<int> (used)); }

private:
    std::vector<char> bytes;
    std::size_t used = 0;
};
} // namespace

juce::String SfzWriter::writeToString (const SfzDocument& document, const juce::String& headerComment) const
{
    // Built in a plain byte buffer and made a juce::String once at the end; about 24 bytes an opcode,
    // made room for once rather than grown in steps.
    std::size_t numOpcodes = 0;
    for (const auto& block : document.blocks)
        numOpcodes += block.opcodes.size();
    TextBuffer out (32 * numOpcodes + 16 * document.blocks.size() + 256);

    if (const auto comment = withoutLineBreaks (headerComment.trim()); comment.isNotEmpty())
    {
        out.append ("// ");
        out.append (comment);
        out.append ("\n\n");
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
            const auto* name = opcode.name.toRawUTF8();
            const auto* value = opcode.value.toRawUTF8();
            const auto plain = readPlainValue (value);
            const auto bare = plain.length >= 0 && plain.hasSpace ? isPlainNameAlwaysBare (name) : std::optional (true);

            const auto nameLength = std::strlen (name);
            if (plain.length < 0 || ! bare.has_value())
            {
                const auto text = formatValue (opcode);
                out.append (name, nameLength);
                out.append ("=");
                out.append (text);
                out.append ("\n");
                continue;
            }

            // The name, "=", the value (quoted or not) and the line end.
            const auto valueLength = static_cast<std::size_t> (plain.length);
            out.makeRoom (nameLength + valueLength + 4);
            out.put (name, nameLength);
            out.put ('=');
            if (! *bare)
                out.put ('"');
            out.put (value, valueLength);
            if (! *bare)
                out.put ('"');
            out.put ('\n');
        }

        out.append ("\n");
    }

    return out.toString();
}

bool SfzWriter::writeToFile (const SfzDocument& document, const juce::File& file, const juce::String& headerComment,
                             juce::String* error) const
{
    const auto fail = [error] (const char* message)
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
    if (! library::FileReplacement::replaceWithText (target, text, "\n", library::FileReplacement::Temporary::hidden))
        return fail ("Could not write SFZ file.");

    return true;
}
} // namespace velmora::sfz

#include "sfz/structure/MicrotuningScaleFileImporter.h"

#include "library/RegularFile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora
{
namespace
{
// Fixed notation through std::to_chars rather than juce::String (double, decimals): JUCE prints into a
// 48-character buffer and silently truncates larger values, which would write a wrong degree. 400
// characters hold any finite double with six decimals.
juce::String formatFixed (double value, int decimals)
{
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

bool isAsciiDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}
} // namespace

juce::StringArray MicrotuningScaleFileImporter::readMeaningfulLines (const juce::File& file)
{
    // UTF-8 (with or without a byte order mark), UTF-16 with a mark, and anything else as Windows-1252,
    // so no byte is read unchecked; nothing but a regular file is opened.
    juce::String text;
    if (! library::RegularFile::readText (file, text))
        return {};

    return splitMeaningfulLines (text);
}

juce::StringArray MicrotuningScaleFileImporter::splitMeaningfulLines (const juce::String& text)
{
    juce::StringArray rawLines;
    rawLines.addLines (text);

    juce::StringArray lines;
    for (auto line : rawLines)
    {
        const auto commentStart = line.indexOfChar ('!');
        if (commentStart >= 0)
            line = line.substring (0, commentStart);

        line = line.trim();
        if (line.isNotEmpty())
            lines.add (line);
    }
    return lines;
}

juce::String MicrotuningScaleFileImporter::firstToken (const juce::String& line)
{
    const auto trimmed = line.trim();
    if (trimmed.isEmpty())
        return {};

    const juce::String breakCharacters (" \t");
    const juce::String quoteCharacters ("\"'");
    const auto start = trimmed.getCharPointer();
    const auto end = juce::CharacterFunctions::findEndOfToken (start, breakCharacters.getCharPointer(),
                                                               quoteCharacters.getCharPointer());
    return juce::String (start, end).trim();
}

std::optional<int> MicrotuningScaleFileImporter::parseInteger (const juce::String& text)
{
    const auto token = firstToken (text);
    auto p = token.getCharPointer();

    const bool isNegative = *p == '-';
    if (isNegative)
        ++p;

    if (! isAsciiDigit (*p))
        return std::nullopt;

    // Only the canonical text counts: "0" itself, never "-0" or a leading zero.
    if (*p == '0')
    {
        ++p;
        if (isNegative || ! p.isEmpty())
            return std::nullopt;
        return 0;
    }

    constexpr auto magnitudeLimit = (std::int64_t) std::numeric_limits<int>::max() + 1;
    std::int64_t magnitude = 0;

    for (; ! p.isEmpty(); ++p)
    {
        if (! isAsciiDigit (*p))
            return std::nullopt;

        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > magnitudeLimit)
            return std::nullopt; // not the text of any int
    }

    const auto value = isNegative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return (int) value;
}

juce::String MicrotuningScaleFileImporter::formatScalaCents (double cents)
{
    const auto rounded = std::round (cents); // halves away from zero

    // Adding 0.0 turns a rounded -0 into 0, so tiny negative values give "0.0".
    if (std::abs (cents - rounded) < 1.0e-6)
        return formatFixed (rounded + 0.0, 1);

    auto text = formatFixed (cents, 6);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}
} // namespace velmora

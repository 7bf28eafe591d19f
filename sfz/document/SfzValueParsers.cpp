#include "sfz/document/SfzValueParsers.h"

#include "library/LibraryFileAccess.h"
#include "sfz/document/SampleFileCaseMatcher.h"
#include "sfz/document/SampleFileSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace velmora::sfz
{
namespace
{
/** The common first step of the value parsers: trimmed, one pair of surrounding quotes removed. */
juce::String unquotedValue (const juce::String& value)
{
    return value.trim().unquoted();
}

/** The leading integer as the standard atoi reads it (one optional sign, then digits; anything else
    gives 0), except that a digit string beyond the range of int gives the nearest int instead of
    undefined behaviour. */
int leadingIntegerSaturated (const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto isNegative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    // Accumulated as a negative number, whose range reaches INT_MIN.
    constexpr auto lowest = static_cast<juce::int64> (std::numeric_limits<int>::min());
    juce::int64 negated = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        negated = std::max (lowest, negated * 10 - static_cast<juce::int64> (*p - '0'));

    if (isNegative)
        return static_cast<int> (negated);

    return static_cast<int> (std::min (-negated, static_cast<juce::int64> (std::numeric_limits<int>::max())));
}

int clampNote (juce::int64 note)
{
    return static_cast<int> (juce::jlimit<juce::int64> (0, 127, note));
}

std::optional<int> semitoneOfLetter (juce::juce_wchar letter)
{
    switch (letter)
    {
        case 'C':
            return 0;
        case 'D':
            return 2;
        case 'E':
            return 4;
        case 'F':
            return 5;
        case 'G':
            return 7;
        case 'A':
            return 9;
        case 'B':
            return 11;
        default:
            return std::nullopt;
    }
}

constexpr const char* integerCharacters = "0123456789-";

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

/** The number at the start of the text in a form JUCE's readDoubleValue reads safely, with the same
    value: the mantissa as written, then always an exponent, of at most nine digits. JUCE accumulates
    exponent digits in an int without a bound (undefined behaviour from ten digits on), and a mantissa
    of more than a thousand integer digits without an exponent comes out as a wrong finite number;
    with any exponent present its range check turns both into infinity or zero, as they should be.
    Leading white space is skipped first, as readDoubleValue skips it (a quoted value such as
    "' 1e9999999999'" keeps its blank after unquoting). Text that is not a number (or is "nan" /
    "inf") is returned as it stands. */
juce::String withBoundedExponent (const juce::String& text)
{
    const auto* start = text.getCharPointer().findEndOfWhitespace().getAddress();
    const auto* p = start;

    if (*p == '-' || *p == '+')
        ++p;

    auto hasDigits = false;
    for (; isDigit (*p); ++p)
        hasDigits = true;

    if (*p == '.')
        for (++p; isDigit (*p); ++p)
            hasDigits = true;

    if (! hasDigits)
        return text;

    const auto mantissa = juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (p));
    juce::String sign;
    juce::String digits;

    if (*p == 'e' || *p == 'E')
    {
        const auto* e = p + 1;
        if (*e == '-' || *e == '+')
            sign = juce::String::charToString (*e++);

        while (*e == '0')
            ++e;

        const auto* digitsStart = e;
        while (isDigit (*e))
            ++e;

        digits = e - digitsStart > 9 ? juce::String ("999999999")
                                     : juce::String (juce::CharPointer_UTF8 (digitsStart), juce::CharPointer_UTF8 (e));
    }

    return mantissa + "e" + sign + (digits.isEmpty() ? juce::String ("0") : digits);
}

/** True when JUCE's readDoubleValue reads the text as written with the value withBoundedExponent's form
    gives, so no copy is needed: the usual number, without an exponent and with a mantissa far shorter than
    the thousand digits from which JUCE's own exponent for surplus digits goes wrong. */
bool readsSafelyAsWritten (const juce::String& text) noexcept
{
    const auto* start = text.getCharPointer().findEndOfWhitespace().getAddress();
    const auto* p = start;

    if (*p == '-' || *p == '+')
        ++p;

    while (isDigit (*p))
        ++p;

    if (*p == '.')
        for (++p; isDigit (*p); ++p)
        {
        }

    constexpr std::ptrdiff_t longestMantissa = 300;
    return *p != 'e' && *p != 'E' && p - start < longestMantissa;
}

} // namespace

juce::String trimLeadingPathSeparators (const juce::String& path)
{
    return normaliseSfzPath (path).trimCharactersAtStart ("/");
}

juce::File findExistingAudioFileVariant (const juce::File& file, SampleFileCaseMatcher* matcher,
                                         library::LibraryFileAccess::FileStatus* status,
                                         library::LibraryFileAccess::FolderStatusReader* reader)
{
    if (const auto found = reader != nullptr ? reader->status (file) : library::LibraryFileAccess::status (file);
        found.exists)
    {
        if (status != nullptr)
            *status = found;
        return file;
    }

    const auto base = file.getFileNameWithoutExtension();
    if (base.isEmpty())
        return {};

    constexpr const char* extensions[] = { ".wav", ".wave", ".aif", ".aiff", ".flac" };

    for (const auto* extension : extensions)
    {
        const auto variant = file.getSiblingFile (base + extension);
        if (library::LibraryFileAccess::exists (variant))
            return variant;
    }

    // Instruments made where file names ignore case often name "Piano_C4.WAV" for "piano_c4.wav".
    SampleFileCaseMatcher ownMatcher;
    auto& caseMatcher = matcher != nullptr ? *matcher : ownMatcher;

    if (auto found = caseMatcher.findIgnoringCase (file); found != juce::File())
        return found;

    for (const auto* extension : extensions)
        if (auto found = caseMatcher.findIgnoringCase (file.getSiblingFile (base + extension)); found != juce::File())
            return found;

    return {};
}

std::optional<int> parseMidiNote (const juce::String& value)
{
    const auto text = unquotedValue (value);
    if (text.isEmpty())
        return std::nullopt;

    if (text.containsOnly (integerCharacters))
        return clampNote (leadingIntegerSaturated (text));

    const auto upper = text.toUpperCase();
    if (upper.length() < 2)
        return std::nullopt;

    const auto semitone = semitoneOfLetter (upper[0]);
    if (! semitone.has_value())
        return std::nullopt;

    auto note = static_cast<juce::int64> (*semitone);
    auto octaveStart = 1;

    if (upper[1] == '#')
    {
        ++note;
        octaveStart = 2;
    }
    else if (upper[1] == 'B')
    {
        --note;
        octaveStart = 2;
    }

    const auto octave = upper.substring (octaveStart);
    if (! octave.containsOnly (integerCharacters))
        return std::nullopt;

    // containsOnly is true for an empty octave text, which reads as octave 0.
    note += 12 * static_cast<juce::int64> (leadingIntegerSaturated (octave)) + 12;
    return clampNote (note);
}

std::optional<int> parseInteger (const juce::String& value)
{
    const auto text = unquotedValue (value);
    if (text.isEmpty() || ! text.containsOnly ("0123456789-+"))
        return std::nullopt;

    return leadingIntegerSaturated (text);
}

std::optional<double> parseDoubleValue (const juce::String& value)
{
    const auto text = unquotedValue (value);
    if (text.isEmpty())
        return std::nullopt;

    if (readsSafelyAsWritten (text))
    {
        auto p = text.getCharPointer();
        return juce::CharacterFunctions::readDoubleValue (p);
    }

    const auto bounded = withBoundedExponent (text);
    auto p = bounded.getCharPointer();
    return juce::CharacterFunctions::readDoubleValue (p);
}

std::optional<double> parseFiniteDouble (const juce::String& value)
{
    const auto parsed = parseDoubleValue (value);
    if (! parsed.has_value() || ! std::isfinite (*parsed))
        return std::nullopt;

    return parsed;
}

juce::String normaliseSfzPath (juce::String path)
{
    // Nearly every value is normal already, which one look at its bytes tells: no blank or quote at its
    // ends (ASCII ones; any other byte there takes the full way), no backslash and no doubled slash.
    const std::string_view bytes (path.toRawUTF8(), path.getNumBytesAsUTF8());
    const auto isPlainEnd = [] (char c)
    { return (unsigned char) c < 0x80 && c != ' ' && (c < '\t' || c > '\r') && c != '"' && c != '\''; };
    if (! bytes.empty() && isPlainEnd (bytes.front()) && isPlainEnd (bytes.back()) &&
        bytes.find ('\\') == std::string_view::npos && bytes.find ("//") == std::string_view::npos)
        return path;

    path = path.trim().unquoted().replaceCharacter ('\\', '/');

    while (path.contains ("//"))
        path = path.replace ("//", "/");

    return path;
}

bool isSupportedAudioSampleFile (const juce::File& file)
{
    // Asked of every sample of every load: the path's end compared with each extension, without taking
    // the extension out. A path that ends in one has it as its extension, as none holds a "." or "/".
    constexpr std::string_view extensions[]{ ".wav", ".wave", ".aif", ".aiff", ".flac" };
    constexpr std::size_t longestExtension = 5;
    const auto& path = file.getFullPathName();
    const std::string_view bytes (path.toRawUTF8(), path.getNumBytesAsUTF8());
    const auto tail = bytes.substr (bytes.size() - std::min (bytes.size(), longestExtension));

    // A tail of ASCII bytes is compared as bytes; any other may hold a letter whose lower case is one of
    // the extensions' and takes the comparison of characters.
    if (std::any_of (tail.begin(), tail.end(), [] (char c) { return (unsigned char) c >= 0x80; }))
    {
        for (const auto extension : extensions)
            if (path.endsWithIgnoreCase (juce::String (extension.data(), extension.size())))
                return true;
        return false;
    }

    const auto endsWith = [&tail] (std::string_view extension)
    {
        if (tail.size() < extension.size())
            return false;
        const auto end = tail.substr (tail.size() - extension.size());
        return std::equal (end.begin(), end.end(), extension.begin(),
                           [] (char a, char b) { return (a >= 'A' && a <= 'Z' ? (char) (a - 'A' + 'a') : a) == b; });
    };
    return std::any_of (std::begin (extensions), std::end (extensions), endsWith);
}

juce::File resolveSampleFile (const juce::File& sfzFile, const juce::String& defaultPath, const juce::String& sample,
                              SampleFileCaseMatcher* matcher, library::LibraryFileAccess::FileStatus* status)
{
    return SampleFileSearch (sfzFile, defaultPath).find (normaliseSfzPath (sample), matcher, status);
}
} // namespace velmora::sfz

#include "library/SafeJson.h"
#include "library/Utf8Text.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace velmora::library
{
namespace
{
bool isAsciiDigit (char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// JUCE reads an exponent into an int without an overflow check; nine significant digits always fit.
constexpr int maxExponentDigits = 9;

// Where a scan stands inside a number, mirroring how JUCE's parser reads one: the leading digits
// into an int64, then (after "." or "e") the whole number again through readDoubleValue.
enum class NumberPart
{
    none,
    integer,
    fraction,
    exponentStart,
    exponent
};
} // namespace

bool SafeJson::passesPreflight (const char* data, size_t numBytes, int maxNestingDepth)
{
    int depth = 0;
    auto part = NumberPart::none;
    juce::int64 integerValue = 0;
    int exponentDigits = 0;
    std::unordered_set<std::string_view> keys;

    for (size_t i = 0; i < numBytes && data[i] != 0; ++i)
    {
        const auto c = data[i];

        if (c == '"' || c == '\'')
        {
            // String contents cannot nest; skip them, escapes included. JUCE accepts both quotes.
            part = NumberPart::none;
            const auto start = i + 1;

            for (++i; i < numBytes && data[i] != 0 && data[i] != c; ++i)
                if (data[i] == '\\' && (i + 1 >= numBytes || data[++i] == 0))
                    return true; // the text ends inside the string: JUCE reports it as unterminated

            if (i >= numBytes || data[i] == 0)
                return true;

            // A string followed by ":" is a property name. Every distinct name becomes a JUCE
            // Identifier in a global pool, and an object's properties are a list searched once per
            // insertion, so unboundedly many names would take quadratic time.
            auto next = i + 1;

            while (next < numBytes && isAsciiSpace (data[next]))
                ++next;

            if (next < numBytes && data[next] == ':')
            {
                keys.emplace (data + start, i - start);

                if (keys.size() > (size_t) maxDistinctKeys)
                    return false;
            }

            continue;
        }

        if (isAsciiDigit (c))
        {
            const auto digit = c - '0';

            switch (part)
            {
                case NumberPart::none:
                    part = NumberPart::integer;
                    integerValue = digit;
                    break;
                case NumberPart::integer:
                    if (integerValue > (std::numeric_limits<juce::int64>::max() - digit) / 10)
                        return false;
                    integerValue = integerValue * 10 + digit;
                    break;
                case NumberPart::fraction:
                    break;
                case NumberPart::exponentStart:
                case NumberPart::exponent:
                    part = NumberPart::exponent;
                    if ((digit != 0 || exponentDigits > 0) && ++exponentDigits > maxExponentDigits)
                        return false;
                    break;
            }

            continue;
        }

        if (c == '.' && part == NumberPart::integer)
        {
            part = NumberPart::fraction;
            continue;
        }

        if ((c == 'e' || c == 'E') && (part == NumberPart::integer || part == NumberPart::fraction))
        {
            part = NumberPart::exponentStart;
            exponentDigits = 0;
            continue;
        }

        if ((c == '-' || c == '+') && part == NumberPart::exponentStart)
            continue;

        part = NumberPart::none;

        if (c == '-')
        {
            // JUCE skips white space after a minus and then takes the next character as a digit,
            // even when it is the end of the text. Require the digit.
            auto next = i + 1;

            while (next < numBytes && isAsciiSpace (data[next]))
                ++next;

            if (next >= numBytes || ! isAsciiDigit (data[next]))
                return false;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > maxNestingDepth)
                return false;
        }
        else if ((c == '}' || c == ']') && depth > 0)
        {
            --depth;
        }
    }

    return true;
}

bool SafeJson::parse (const void* data, size_t numBytes, juce::var& result, int maxNestingDepth)
{
    result = juce::var();
    const auto* text = static_cast<const char*> (data);

    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return false;

    if (! isWellFormedUtf8 (text, numBytes))
        return false;

    if (! passesPreflight (text, numBytes, maxNestingDepth))
        return false;

    // Safe only because the bytes were validated above.
    const auto string = juce::String::fromUTF8 (text, (int) numBytes);

    if (juce::JSON::parse (string, result).failed())
    {
        result = juce::var();
        return false;
    }

    return true;
}

int SafeJson::toInt (const juce::var& value)
{
    if (value.isDouble())
    {
        const auto d = (double) value;

        if (std::isnan (d))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                                   d);
    }

    return (int) value;
}

double SafeJson::toDouble (const juce::var& value)
{
    if (value.isString())
    {
        // Mirror readDoubleValue's grammar far enough to find the exponent and count its digits.
        const auto text = value.toString().toStdString();
        size_t i = 0;

        while (i < text.size() && isAsciiSpace (text[i]))
            ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        while (i < text.size() && (isAsciiDigit (text[i]) || text[i] == '.'))
            ++i;

        if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        {
            ++i;
            if (i < text.size() && (text[i] == '-' || text[i] == '+'))
                ++i;
            while (i < text.size() && text[i] == '0')
                ++i;

            size_t digits = 0;
            while (i + digits < text.size() && isAsciiDigit (text[i + digits]))
                ++digits;

            if (digits > (size_t) maxExponentDigits)
                return 0.0;
        }
    }

    return (double) value;
}
} // namespace velmora::library

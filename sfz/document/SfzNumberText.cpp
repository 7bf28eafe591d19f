#include "sfz/document/SfzNumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace velmora::sfz
{
namespace
{
constexpr int maxDecimals = 20;

// DBL_MAX in fixed notation has 309 integer digits; sign, point and decimals fit in the rest.
using NumberBuffer = std::array<char, 400>;

std::string toFixed (double value, int decimals)
{
    NumberBuffer buffer;
    const auto result =
        std::to_chars (buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return { buffer.data(), result.ptr };
}

// A value lies exactly halfway between two texts of d decimals only when it is an odd multiple of
// 10^-d / 2, and a double can be that only when it is an odd multiple of 2^-(d + 1): the factor 5^d
// of the decimal step has to divide the odd numerator. Scaling by a power of two is exact.
bool isExactTie (double magnitude, int decimals)
{
    const auto scaled = std::ldexp (magnitude, decimals + 1);
    if (! (scaled < 0x1p53))
        return false; // beyond 2^53 every double is even, so no odd multiple exists

    return scaled == std::floor (scaled) && std::fmod (scaled, 2.0) == 1.0;
}

// Adds one unit in the last place of a text of digits with an optional "." (no sign), carrying.
std::string incrementLastDigit (std::string text)
{
    for (auto i = text.size(); i-- > 0;)
    {
        if (text[i] == '.')
            continue;

        if (text[i] != '9')
        {
            ++text[i];
            return text;
        }

        text[i] = '0';
    }

    return "1" + text;
}
// Integer texts most opcodes hold (keys, velocities, controllers, small amounts), made once and shared.
constexpr int numSharedIntegers = 1024;

// The text of the characters, shared when they spell one of the shared integers, else kept.
SfzOpcodeText smallIntegerText (const char* begin, const char* end)
{
    if (end - begin <= 4 && std::all_of (begin, end, [] (char c) { return c >= '0' && c <= '9'; }) &&
        (end - begin == 1 || begin[0] != '0'))
    {
        int value = 0;
        for (const auto* p = begin; p < end; ++p)
            value = value * 10 + (*p - '0');

        if (value < numSharedIntegers)
            return integerText (value);
    }

    return SfzOpcodeText::kept ({ begin, static_cast<std::size_t> (end - begin) });
}
} // namespace

juce::String formatFixed (double value, int decimals)
{
    return toFixed (value, juce::jlimit (0, maxDecimals, decimals));
}

juce::String formatFixedHalfAwayFromZero (double value, int decimals)
{
    decimals = juce::jlimit (0, maxDecimals, decimals);
    const auto magnitude = std::abs (value);

    if (! std::isfinite (value) || ! isExactTie (magnitude, decimals))
        return toFixed (value, decimals);

    // The tie has exactly one more decimal, a final 5: drop it and round the rest up.
    auto text = toFixed (magnitude, decimals + 1);
    text.pop_back();
    if (text.back() == '.')
        text.pop_back();

    text = incrementLastDigit (std::move (text));
    return (std::signbit (value) ? "-" : "") + text;
}

SfzOpcodeText formatFixedTrimmed (double value, int decimals)
{
    // The writers give thousands of blocks the same few values (envelope times, levels and shapes, pans,
    // tunings): the texts made last are kept per thread, keyed by the value's bits, and handed out shared.
    struct Made
    {
        std::uint64_t bits = 0;
        int decimals = std::numeric_limits<int>::min();
        SfzOpcodeText text;
    };
    constexpr std::size_t numMade = 512;
    thread_local std::array<Made, numMade> made;

    const auto bits = std::bit_cast<std::uint64_t> (value);
    auto key = (bits ^ (bits >> 29) ^ static_cast<std::uint64_t> (decimals)) * 0x9e3779b97f4a7c15ull;
    auto& slot = made[(std::size_t) (key >> 55) % numMade];
    if (slot.bits == bits && slot.decimals == decimals)
        return slot.text;

    // trimFixedText's result, trimmed in the buffer so that only the final text is built.
    NumberBuffer buffer;
    const auto* begin = buffer.data();
    const auto result = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                       juce::jlimit (0, maxDecimals, decimals));
    const auto* end = result.ptr;

    if (std::find (begin, end, '.') != end)
    {
        while (end > begin && end[-1] == '0')
            --end;

        while (end > begin && end[-1] == '.')
            --end;
    }

    auto text = end == begin || (end - begin == 2 && begin[0] == '-' && begin[1] == '0') ? integerText (0)
                                                                                         : smallIntegerText (begin, end);
    slot.bits = bits;
    slot.decimals = decimals;
    slot.text = text;
    return text;
}

SfzOpcodeText integerText (int value)
{
    // Never destroyed, as opcodes holding these texts uncounted may outlive any static.
    static const auto* texts = []
    {
        auto* made = new std::array<juce::String, numSharedIntegers>();
        for (int i = 0; i < numSharedIntegers; ++i)
            (*made)[(std::size_t) i] = juce::String (i);
        return made;
    }();

    return value >= 0 && value < numSharedIntegers ? SfzOpcodeText::lasting ((*texts)[(std::size_t) value])
                                                   : SfzOpcodeText (juce::String (value));
}

juce::String trimFixedText (juce::String text, bool replaceNegativeZero)
{
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    if (text.isEmpty() || (replaceNegativeZero && text == "-0"))
        return "0";

    return text;
}
} // namespace velmora::sfz

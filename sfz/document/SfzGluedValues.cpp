#include "sfz/document/SfzGluedValues.h"

#include "sfz/document/SfzValueParsers.h"

namespace velmora::sfz::glued_values
{
namespace
{
bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isLetter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameCharacter (char c) noexcept
{
    return isLetter (c) || isDigit (c) || c == '-';
}

/** Bytes of an optional sign and the digits after it; 0 without a digit. */
std::size_t leadingIntegerBytes (std::string_view value) noexcept
{
    std::size_t i = ! value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    const auto digitsStart = i;
    while (i < value.size() && isDigit (value[i]))
        ++i;

    return i > digitsStart ? i : 0;
}

/** The same with an optional fraction. */
std::size_t leadingNumberBytes (std::string_view value) noexcept
{
    auto i = leadingIntegerBytes (value);
    if (i == 0 || i >= value.size() || value[i] != '.')
        return i;

    ++i;
    while (i < value.size() && isDigit (value[i]))
        ++i;

    return i;
}

bool holdsOnly (std::string_view value, std::string_view allowed) noexcept
{
    for (const auto c : value)
        if (allowed.find (c) == std::string_view::npos)
            return false;

    return true;
}

/** True when an opcode ("name=") starts at the position: a value glued to the opcode after it. */
bool opcodeStartsAt (std::string_view value, std::size_t at) noexcept
{
    if (at >= value.size() || ! isLetter (value[at]))
        return false;

    while (at < value.size() && isNameCharacter (value[at]))
        ++at;

    return at < value.size() && value[at] == '=';
}

Reading readWhole (std::string_view value, bool isNumber)
{
    if (isNumber)
        return {};

    if (const auto digits = leadingIntegerBytes (value); digits > 0)
        return { Reading::Outcome::leadingNumber, digits };

    return { Reading::Outcome::dropped, 0 };
}
} // namespace

ValueKind kindOf (const juce::String& name)
{
    if (name == "lokey" || name == "hikey" || name == "key" || name == "sw_lokey" || name == "sw_hikey"
        || name == "sw_last" || name == "sw_down" || name == "sw_up" || name == "sw_previous" || name == "sw_default"
        || name == "xfin_lokey" || name == "xfin_hikey" || name == "xfout_lokey" || name == "xfout_hikey")
        return ValueKind::key;

    if (name == "pitch_keycenter")
        return ValueKind::keyOrSample;

    if (name == "lovel" || name == "hivel" || name == "xfin_lovel" || name == "xfin_hivel" || name == "xfout_lovel"
        || name == "xfout_hivel")
        return ValueKind::velocity;

    for (const auto* word : { "label", "sample", "path", "image", "name", "md5" })
        if (name.contains (word))
            return ValueKind::text;

    return ValueKind::number;
}

Reading read (ValueKind kind, std::string_view value)
{
    switch (kind)
    {
        case ValueKind::text:
            return {};

        case ValueKind::number:
        {
            // Only a number followed straight away by another opcode: "-6dB" and "1.5x" read as today.
            const auto number = leadingNumberBytes (value);
            if (number > 0 && opcodeStartsAt (value, number))
                return { Reading::Outcome::leadingNumber, number };
            return {};
        }

        case ValueKind::key:
        case ValueKind::keyOrSample:
        {
            // Digits alone, or a note name.
            if (! value.empty() && holdsOnly (value, "0123456789-"))
                return {};
            if (! value.empty() && isLetter (value[0])
                && parseMidiNote (juce::String (juce::CharPointer_UTF8 (value.data()), value.size())).has_value())
                return {};

            // A root key without a number ("sample", or a word) is left to its reader, which falls back
            // to its default; a range without one would cover every key.
            const auto reading = readWhole (value, false);
            return kind == ValueKind::keyOrSample && reading.outcome == Reading::Outcome::dropped ? Reading{} : reading;
        }

        case ValueKind::velocity:
            return readWhole (value, ! value.empty() && holdsOnly (value, "0123456789-+"));
    }

    return {};
}
} // namespace velmora::sfz::glued_values

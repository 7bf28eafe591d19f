#include "sfz/document/SfzControllerSuffix.h"

namespace velmora::sfz
{
namespace
{
std::optional<int> readControllerDigits (juce::CharPointer_UTF8 digits, int highestController) noexcept
{
    if (digits.isEmpty())
        return std::nullopt;

    // Saturate just above the controller range, so any longer digit string stays out of range instead
    // of wrapping around into it.
    int number = 0;
    for (; ! digits.isEmpty(); ++digits)
    {
        const auto c = *digits;
        if (c < '0' || c > '9')
            return std::nullopt;

        number = std::min (number * 10 + (int) (c - '0'), highestController + 1);
    }

    if (number > highestController)
        return std::nullopt;

    return number;
}
} // namespace

std::optional<int> parseControllerSuffix (const juce::String& name, const juce::String& prefix,
                                          int highestController) noexcept
{
    if (prefix.isEmpty())
        return std::nullopt;

    // Names and prefixes are nearly always ASCII: compare those bytes without JUCE's per-character
    // case mapping, and read the digits from the bytes after the prefix.
    const auto lowerAscii = [] (unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    const auto* nameBytes = name.getCharPointer().getAddress();
    const auto* prefixBytes = prefix.getCharPointer().getAddress();
    std::size_t i = 0;

    for (; prefixBytes[i] != 0; ++i)
    {
        const auto n = static_cast<unsigned char> (nameBytes[i]);
        const auto p = static_cast<unsigned char> (prefixBytes[i]);
        if (n >= 128 || p >= 128)
            break;

        if (lowerAscii (n) != lowerAscii (p))
            return std::nullopt;
    }

    if (prefixBytes[i] == 0)
        return readControllerDigits (juce::CharPointer_UTF8 (nameBytes + i), highestController);

    if (! name.startsWithIgnoreCase (prefix))
        return std::nullopt;

    return readControllerDigits (name.getCharPointer() + prefix.length(), highestController);
}
} // namespace velmora::sfz

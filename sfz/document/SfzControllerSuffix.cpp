#include "sfz/document/SfzControllerSuffix.h"

namespace velmora::sfz
{
std::optional<int> parseControllerSuffix (const juce::String& name, const juce::String& prefix,
                                          int highestController) noexcept
{
    if (prefix.isEmpty())
        return std::nullopt;

    // Most names a load asks about differ from the prefix in their first letter; telling that from
    // the first ASCII byte spares the full case-insensitive comparison.
    const auto lowerAscii = [] (unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    const auto nameFirst = static_cast<unsigned char> (*name.toRawUTF8());
    const auto prefixFirst = static_cast<unsigned char> (*prefix.toRawUTF8());
    if (nameFirst < 128 && prefixFirst < 128 && lowerAscii (nameFirst) != lowerAscii (prefixFirst))
        return std::nullopt;

    if (! name.startsWithIgnoreCase (prefix))
        return std::nullopt;

    auto digits = name.getCharPointer() + prefix.length();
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
} // namespace velmora::sfz

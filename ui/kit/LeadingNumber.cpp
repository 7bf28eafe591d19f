#include "ui/kit/LeadingNumber.h"

#include <charconv>
#include <cmath>
#include <string>

namespace velmora::ui
{
std::optional<double> readLeadingNumber (const juce::String& text, int* end)
{
    if (end != nullptr)
        *end = 0;

    // Typed numbers are ASCII; anything else ends the number (and an index into the UTF-8 bytes equals
    // the character index as long as only ASCII was read).
    const std::string s = text.toStdString();
    const auto isDigit = [&s] (size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };

    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    const auto start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;

    size_t digits = 0;
    while (isDigit (i))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.')
    {
        ++i;
        while (isDigit (i))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;

    // An exponent counts only when digits follow it: "2e" is the number 2 followed by "e".
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        auto j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (isDigit (j))
        {
            while (isDigit (j))
                ++j;
            i = j;
        }
    }

    // from_chars takes no leading '+' and is locale-independent, unlike strtod.
    auto first = s.data() + start;
    if (*first == '+')
        ++first;
    double value = 0.0;
    const auto [ptr, error] = std::from_chars (first, s.data() + i, value);
    if (error != std::errc() || ptr != s.data() + i || ! std::isfinite (value))
        return std::nullopt;

    if (end != nullptr)
        *end = (int) i;
    return value;
}
} // namespace velmora::ui

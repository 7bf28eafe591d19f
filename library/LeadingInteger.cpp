/*
 * Reads a signed decimal prefix by gathering its magnitude in 64 bits, clamped at each digit, then
 * applying the sign.
 */
#include "library/LeadingInteger.h"

#include <algorithm>
#include <limits>

namespace velmora::library
{
int readLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    // 2147483648, the magnitude of the lowest int: "-2147483648" needs it whole, while a positive
    // result is capped one lower.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 magnitude = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        magnitude = std::min (limit, magnitude * 10 + (c - '0'));

    if (negative)
        return (int) -magnitude;

    return (int) std::min (magnitude, limit - 1);
}
} // namespace velmora::library

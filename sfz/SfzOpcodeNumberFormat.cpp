#include "sfz/SfzOpcodeNumberFormat.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace velmora::sfz
{
namespace
{
// The decimals are fixed per call site (1, 3 or 6). Zero would let the zero-stripping eat the integer
// digits ("100" becoming "1"), so it is a programmer error; beyond 17 digits a double has nothing left.
int checkedDecimals (int decimals)
{
    jassert (decimals >= 1 && decimals <= 17);
    return std::clamp (decimals, 1, 17);
}

std::string printFixed (double value, int decimals)
{
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << std::fixed << std::setprecision (decimals) << value;
    return stream.str();
}

std::string stripTrailingZeros (std::string text)
{
    if (text.find ('.') == std::string::npos)
        return text;

    while (! text.empty() && text.back() == '0')
        text.pop_back();

    if (! text.empty() && text.back() == '.')
        text.pop_back();

    return text;
}

juce::String toOpcodeText (std::string text, bool replaceNegativeZero)
{
    text = stripTrailingZeros (std::move (text));
    if (text.empty() || (replaceNegativeZero && text == "-0"))
        return "0";

    return juce::String (text);
}

// Rounds the magnitude half away from zero at the given decimals and prints it in fixed notation, the
// sign in front. The rounding happens on the scaled magnitude, and the digits are then laid out
// without a second rounding step, so a half is never rounded twice.
std::string printHalfAwayFromZero (double value, int decimals)
{
    const auto magnitude = std::abs (value);
    const auto scaled = std::round (magnitude * std::pow (10.0, decimals));

    // Beyond 2^53 the scaled value has no fractional digits left to round; so large (or non-finite)
    // values take the stream's text, which is exact there.
    if (! std::isfinite (scaled) || scaled >= 9007199254740992.0)
        return printFixed (value, decimals);

    auto digits = std::to_string (static_cast<long long> (scaled));
    if (digits.size() < static_cast<std::size_t> (decimals) + 1)
        digits.insert (0, static_cast<std::size_t> (decimals) + 1 - digits.size(), '0');

    digits.insert (digits.size() - static_cast<std::size_t> (decimals), 1, '.');
    return value < 0.0 ? "-" + digits : digits;
}
} // namespace

juce::String formatRuntimeOpcodeNumber (double value, int decimals)
{
    return toOpcodeText (printFixed (value, checkedDecimals (decimals)), true);
}

juce::String formatModulationOpcodeNumber (double value, int decimals)
{
    return toOpcodeText (printHalfAwayFromZero (value, checkedDecimals (decimals)), true);
}

juce::String formatModulationDepthPercent (double depth)
{
    return toOpcodeText (printHalfAwayFromZero (std::clamp (depth, -1.0, 1.0) * 100.0, 3), false);
}
} // namespace velmora::sfz

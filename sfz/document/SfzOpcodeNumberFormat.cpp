#include "sfz/document/SfzOpcodeNumberFormat.h"

#include "sfz/document/SfzNumberText.h"

#include <algorithm>

namespace velmora::sfz
{
namespace
{
// The decimals are fixed per call site (1, 3 or 6). Zero would let the zero-stripping eat the integer
// digits ("100" becoming "1"), so it is a programmer error.
int checkedDecimals (int decimals)
{
    jassert (decimals >= 1 && decimals <= 17);
    return std::clamp (decimals, 1, 17);
}
} // namespace

SfzOpcodeText formatRuntimeOpcodeNumber (double value, int decimals)
{
    return formatFixedTrimmed (value, checkedDecimals (decimals));
}

juce::String formatModulationOpcodeNumber (double value, int decimals)
{
    return trimFixedText (formatFixedHalfAwayFromZero (value, checkedDecimals (decimals)), true);
}

juce::String formatModulationDepthPercent (double depth)
{
    return trimFixedText (formatFixedHalfAwayFromZero (std::clamp (depth, -1.0, 1.0) * 100.0, 3), false);
}
} // namespace velmora::sfz

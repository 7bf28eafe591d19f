#include "importers/common/ImportedValues.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzValueParsers.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace velmora::importers
{
double readLeadingDecimal (const juce::String& text)
{
    return sfz::parseDoubleValue (text.trimStart()).value_or (0.0);
}

int roundToInt32 (double value)
{
    if (std::isnan (value))
        return 0;

    const auto rounded = std::round (value);
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               rounded);
}

bool approximatelyEqual (double a, double b)
{
    const auto difference = std::abs (a - b);
    return difference <= DBL_MIN || difference <= DBL_EPSILON * std::max (std::abs (a), std::abs (b));
}

void setOpcodeIfDifferent (sfz::SfzBlock& block, const juce::String& name, double value, double defaultValue)
{
    if (std::isfinite (value) && approximatelyEqual (value, defaultValue))
        return;

    block.setOpcode (name, sfz::formatFixed (value, 3));
}

void setIntegerOpcodeIfDifferent (sfz::SfzBlock& block, const juce::String& name, juce::int64 value,
                                  juce::int64 defaultValue)
{
    if (value != defaultValue)
        block.setOpcode (name, juce::String (value));
}
} // namespace velmora::importers

#include "sfz/opcodes/SfzRuntimeOpcodeValues.h"

#include "sfz/opcodes/SfzRuntimeOpcodeNames.h"

#include <algorithm>
#include <cmath>

namespace velmora::sfz::runtime_opcodes
{
int parseTriggerWord (const juce::String& value)
{
    if (isOneShotWord (value))
        return 4;

    const auto word = value.trim();
    for (std::size_t i = 0; i < triggerWords.size(); ++i)
        if (word.equalsIgnoreCase (triggerWords[i]))
            return static_cast<int> (i);

    return 0;
}

bool isOneShotWord (const juce::String& value)
{
    const auto word = value.trim();
    return word.equalsIgnoreCase (oneShotWord) || word.equalsIgnoreCase (oneShotAlias);
}

int parseFilterTypeWord (const juce::String& value)
{
    const auto word = value.trim();
    for (const auto& name : filterTypeNames)
        if (word.equalsIgnoreCase (name.word))
            return name.type;

    return 0;
}

double cutoffHzFromOpcodeValue (double value)
{
    constexpr double lowestHz = 20.0, highestHz = 20000.0;

    if (! std::isfinite (value))
        return highestHz;

    if (value >= 0.0 && value <= 1.0)
        return lowestHz + value * (highestHz - lowestHz);

    return std::clamp (value, lowestHz, highestHz);
}

void switchOnConfiguredFilter (FilterSettings& filter) noexcept
{
    if (filter.type == 0 && (filter.cutoff < 19999.0 || filter.resonance > 0.0 || std::abs (filter.depth) > 0.0001))
        filter.type = 1;
}
} // namespace velmora::sfz::runtime_opcodes

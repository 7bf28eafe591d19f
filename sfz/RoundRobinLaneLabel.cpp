#include "sfz/RoundRobinLaneLabel.h"

#include "sfz/SfzNumberText.h"

namespace velmora
{
juce::String RoundRobinLaneLabel::make (RoundRobinKind kind, int position, double low, double high)
{
    if (kind == RoundRobinKind::random)
        return "RR " + formatNormalised (low) + "-" + formatNormalised (high);

    return "RR" + juce::String (juce::jmax (position, 1));
}

juce::String RoundRobinLaneLabel::formatNormalised (double value)
{
    // Written so that NaN fails both tests and reads as 0.
    const auto clamped = value > 0.0 ? (value < 1.0 ? value : 1.0) : 0.0;
    return sfz::formatFixedTrimmed (clamped, 3);
}
} // namespace velmora

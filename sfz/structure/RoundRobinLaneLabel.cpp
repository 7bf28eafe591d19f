/*
 * Builds lane captions and the comparison form of labels from plain values, leaving clamping and
 * number formatting to the sfz helpers.
 */
#include "sfz/structure/RoundRobinLaneLabel.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzUnitClamp.h"

namespace velmora
{
juce::String RoundRobinLaneLabel::make (RoundRobinKind kind, int position, double low, double high)
{
    // The range is read for random lanes alone; the kind none is captioned like a sequential lane.
    if (kind == RoundRobinKind::random)
        return "RR " + formatNormalised (low) + "-" + formatNormalised (high);

    return "RR" + juce::String (juce::jmax (position, 1));
}

juce::String RoundRobinLaneLabel::formatNormalised (double value)
{
    return sfz::formatFixedTrimmed (sfz::clampUnit (value), 3);
}

juce::String RoundRobinLaneLabel::normaliseWord (const juce::String& label)
{
    return label.trim().toLowerCase().removeCharacters (" _-");
}
} // namespace velmora

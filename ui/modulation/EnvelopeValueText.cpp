/*
 * Converts envelope times, levels and bends to display text and reads typed entries back. Each
 * parser gets its number through leadingFloat and passes its "no value" straight on, so units and
 * limits apply only to a finite number.
 */
#include "ui/modulation/EnvelopeValueText.h"

#include "ui/kit/LeadingNumber.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
/** The leading number as a float, when it is one (a double beyond float range is not). */
std::optional<float> leadingFloat (const juce::String& text)
{
    const auto number = readLeadingNumber (text);
    if (! number)
        return std::nullopt;
    const auto value = static_cast<float> (*number);
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace

juce::String formatOneDecimal (float v)
{
    // Counting in whole tenths lets rounding carry into the integer part. The sign is written
    // apart because -0.5 has the whole part 0, which could not show it.
    const auto tenths = std::llround (std::abs ((double) v) * 10.0);
    juce::String text;
    if (v < 0.0f)
        text << "-";
    text << juce::String ((juce::int64) (tenths / 10)) << "." << juce::String ((int) (tenths % 10));
    return text;
}

juce::String formatEnvelopeTime (float seconds)
{
    const auto v = seconds > 0.0f ? seconds : 0.0f;
    if (v == 0.0f)
        return "0ms";
    if (v < 1.0f)
        return juce::String (roundHalfAway ((double) v * 1000.0)) + "ms";
    if (v < 10.0f)
        return formatOneDecimal (v) + "s";
    return juce::String ((juce::int64) std::llround ((double) v)) + "s";
}

std::optional<float> parseTimeSeconds (const juce::String& text, bool bareNumberIsSeconds)
{
    const auto t = text.trim().toLowerCase();
    const auto n = leadingFloat (t);
    if (! n)
        return std::nullopt;
    // Must come before the test for "s", which "250ms" also contains; it would otherwise be read
    // as 250 seconds.
    if (t.contains ("ms"))
        return *n / 1000.0f;
    if (t.containsChar ('s'))
        return *n;
    return bareNumberIsSeconds ? *n : *n / 1000.0f;
}

juce::String formatPercentLevel (float level)
{
    // std::clamp lets NaN through, so it is replaced before the rounding to an integer.
    const auto clamped = std::isnan (level) ? 0.0f : std::clamp (level, 0.0f, 1.0f);
    return juce::String (roundHalfAway ((double) clamped * 100.0)) + "%";
}

std::optional<float> parsePercentNormalised (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return std::nullopt;
    const auto v = leadingFloat (t);
    if (! v)
        return std::nullopt;
    // A bare "1" is the full level, while "1%" gives 0.01 and "1.5" gives 0.015.
    const auto level = (t.containsChar ('%') || *v > 1.0f) ? *v / 100.0f : *v;
    return std::clamp (level, 0.0f, 1.0f);
}

juce::String formatCurveValue (float curve)
{
    auto v = std::isnan (curve) ? 0.0f : std::clamp (curve, -9.0f, 9.0f);
    if (std::abs (v) < 0.00005f)
        v = 0.0f;
    return formatOneDecimal (v);
}

std::optional<float> parseCurveEntry (const juce::String& text)
{
    if (text.trim().isEmpty())
        return std::nullopt;
    const auto v = leadingFloat (text);
    if (! v)
        return std::nullopt;
    return std::clamp (*v, -9.0f, 9.0f);
}
} // namespace velmora::ui

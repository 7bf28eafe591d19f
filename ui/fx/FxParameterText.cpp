/*
 * Converts effect parameters between their own unit, a 0 to 1 control position and text, steered
 * by the kind, range and skew centre in each row. Typed text is stripped of its unit, read as a
 * number, scaled to the row's unit and passed through normaliseFxParameterValue, so entry obeys
 * the same limits as any other value. The amount has its own simpler pair, which works in percent.
 */
#include "ui/fx/FxParameterText.h"

#include "ui/kit/LeadingNumber.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
using fx::FxParameterKind;

// The strict comparisons also guarantee what skewExponent needs: a centre fraction between 0 and
// 1, whose logarithm is neither infinite nor 0.
bool isSkewed (const fx::FxParameterDefinition& row) noexcept
{
    return row.minimum < row.skewCentre && row.skewCentre < row.maximum;
}

// Solves x^e = 0.5 for the centre's fraction x. With a range of 0 to 10 and a centre of 2.5, x =
// 0.25 and e = 0.5.
double skewExponent (const fx::FxParameterDefinition& row) noexcept
{
    const double range = (double) row.maximum - row.minimum;
    return std::log (0.5) / std::log (((double) row.skewCentre - row.minimum) / range);
}

juce::String integerText (float v)
{
    // NaN and infinity have no integer value, so they are caught before the conversion.
    return std::isfinite (v) ? juce::String ((juce::int64) std::round (v)) : juce::String ("0");
}

// Treats characters as a set, not as a suffix: "hz" removes any run of trailing h and z in any
// order.
juce::String stripTrailing (juce::String text, const char* characters)
{
    while (text.isNotEmpty() && juce::String (characters).containsChar (text.getLastCharacter()))
        text = text.dropLastCharacters (1);
    return text;
}
} // namespace

juce::String formatFixedDecimals (float v, int decimals)
{
    if (! std::isfinite (v))
        return juce::String (v);
    const int d = std::clamp (decimals, 0, 9);
    // Padding to d + 1 digits leaves at least one before the point: 0.05 with two decimals becomes
    // "5", then "005", then "0.05".
    const auto digits = juce::String ((juce::int64) std::floor (std::abs (v) * std::pow (10.0f, (float) d) + 0.5f)).paddedLeft ('0', d + 1);
    const auto text = d == 0 ? digits : digits.dropLastCharacters (d) + "." + digits.getLastCharacters (d);
    return (v < 0.0f ? "-" : "") + text;
}

juce::String formatFxParameterValue (const fx::FxParameterDefinition& row, float v)
{
    switch (row.kind)
    {
        case FxParameterKind::percent:
            // A row whose maximum is at most 1 holds fractions, so 0.35 shows as "35%"; other
            // percent rows already hold percentages.
            return integerText (row.maximum <= 1.0f ? v * 100.0f : v) + "%";
        case FxParameterKind::hz:
            if (row.decimals >= 1)
                return formatFixedDecimals (v, row.decimals) + "Hz";
            if (v >= 1000.0f)
                return formatFixedDecimals (v / 1000.0f, 1) + "k";
            return integerText (v);
        case FxParameterKind::ms:
            return (row.decimals <= 0 ? integerText (v) : formatFixedDecimals (v, row.decimals)) + "ms";
        case FxParameterKind::seconds:
            return formatFixedDecimals (v, 2) + "s";
        case FxParameterKind::db:
            return formatFixedDecimals (v, 1) + "dB";
        case FxParameterKind::toggle:
            return v >= 0.5f ? "On" : "Off";
        case FxParameterKind::choice:
        {
            const auto n = std::max<int> (1, (int) row.choiceCount);
            const auto rounded = std::isfinite (v) ? roundHalfAway (v) : 0;
            // A value outside the list shows the nearest end, and a row with no choices falls
            // through to the number "0".
            const auto k = rounded < 0 ? 0 : std::min (rounded, n - 1);
            if (row.choices != nullptr && k < (int) row.choiceCount)
                return row.choices[k] != nullptr ? juce::String (row.choices[k]) : juce::String();
            return juce::String (k);
        }
        case FxParameterKind::plain:
        default:
            return formatFixedDecimals (v, 2);
    }
}

float normaliseFxParameterValue (const fx::FxParameterDefinition& row, float value)
{
    const double range = (double) row.maximum - row.minimum;
    // std::clamp would let NaN through, so NaN is replaced by the minimum first. The row's minimum
    // must not exceed its maximum.
    const double v = std::isnan (value) ? row.minimum : std::clamp ((double) value, (double) row.minimum, (double) row.maximum);
    double p = 0.0;

    if (row.kind == FxParameterKind::toggle)
        p = v >= 0.5 ? 1.0 : 0.0;
    else if (range <= 0.0)
        p = 0.0;
    else if (row.kind == FxParameterKind::choice)
        p = (roundHalfAway (v) - row.minimum) / range;
    else if (isSkewed (row))
    {
        const double x = std::clamp ((v - row.minimum) / range, 0.0, 1.0);
        const double e = skewExponent (row);
        // Continuing the 0 to 10 example, 2.5 has x = 0.25, and 0.25^0.5 puts it at 0.5.
        p = e == 1.0 ? x : std::pow (x, e);
    }
    else
        p = (v - row.minimum) / range;

    return (float) std::clamp (p, 0.0, 1.0);
}

float denormaliseFxParameterValue (const fx::FxParameterDefinition& row, float position)
{
    const double range = (double) row.maximum - row.minimum;
    const double p = std::isnan (position) ? 0.0 : std::clamp ((double) position, 0.0, 1.0);

    if (row.kind == FxParameterKind::choice)
        return (float) roundHalfAway (row.minimum + p * range);
    if (row.kind == FxParameterKind::toggle)
        return p >= 0.5 ? 1.0f : 0.0f;
    if (isSkewed (row))
    {
        const double e = skewExponent (row);
        // Raises p to 1 / e through logarithms; 0 is handled apart because it has none. With e =
        // 0.5, a position of 0.5 returns to 0.25 of the range.
        const double q = p <= 0.0 ? 0.0 : (e == 1.0 ? p : std::exp (std::log (p) / e));
        return (float) (row.minimum + range * q);
    }
    return (float) (row.minimum + p * range);
}

std::optional<float> parseFxParameterEntry (const fx::FxParameterDefinition& row, const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    auto u = t;
    for (const char* set : { "%", "hz", "db", "ms", "s" })
        u = stripTrailing (u, set);
    u = u.trim();

    if (u.isEmpty())
        return std::nullopt;

    if (row.kind == FxParameterKind::toggle)
    {
        for (const char* word : { "on", "true", "yes" })
            if (t == word || u == word)
                return 1.0f;
        for (const char* word : { "off", "false", "no" })
            if (t == word || u == word)
                return 0.0f;
    }

    const auto number = readLeadingNumber (u);
    if (! number.has_value())
        return std::nullopt;

    double x = *number;
    if (row.kind == FxParameterKind::hz && t.containsChar ('k'))
        x *= 1000.0;
    if (row.kind == FxParameterKind::percent && row.maximum <= 1.0f)
        x /= 100.0;
    // A number too large for a float goes to the end of the range on its side.
    if (! std::isfinite ((float) x))
        x = x > 0 ? row.maximum : row.minimum;

    return normaliseFxParameterValue (row, (float) x);
}

juce::String formatFxAmount (float amount)
{
    return integerText (amount * 100.0f) + "%";
}

std::optional<float> parseFxAmountEntry (const juce::String& text)
{
    const auto stripped = stripTrailing (text.trim(), "%");
    if (stripped.isEmpty())
        return std::nullopt;

    const auto number = readLeadingNumber (stripped);
    if (! number.has_value())
        return std::nullopt;

    // Typing "150%" gives 1.5 and is limited to 1.
    return (float) std::clamp (*number / 100.0, 0.0, 1.0);
}
} // namespace velmora::ui

#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::ui
{
/** The texts of the envelope editor's values and what it reads back from typed entries. Typed numbers
    are read with readLeadingNumber: text that does not start with a finite number gives no value, and
    the editor then changes nothing. Pure; any thread. */

/** "0ms" for 0, negative and NaN; whole milliseconds below 1 s ("250ms", "1000ms" for 0.9996); one
    decimal from 1 s to below 10 s ("2.5s", "10.0s" for 9.96); whole seconds from 10 s ("12s"). Halves
    round away from zero. */
juce::String formatEnvelopeTime (float seconds);

/** A typed time in seconds, not limited: "ms" anywhere reads the number as milliseconds, otherwise an
    "s" anywhere as seconds, otherwise a bare number is seconds when bareNumberIsSeconds and
    milliseconds when not (the unit the box shows). Case and surrounding blanks do not matter. */
std::optional<float> parseTimeSeconds (const juce::String& text, bool bareNumberIsSeconds);

/** The level 0 ... 1 as whole percent: "50%". */
juce::String formatPercentLevel (float level);

/** A typed level: "50", "50%" and "0.5" all give 0.5 (a number above 1 or followed by "%" is percent),
    limited to 0 ... 1; blank text gives no value. */
std::optional<float> parsePercentNormalised (const juce::String& text);

/** A bend limited to -9 ... 9 with one decimal, "-5.0"; magnitudes below 0.00005 show "0.0" (a small
    negative value above that shows "-0.0"). */
juce::String formatCurveValue (float curve);

/** A typed bend: the leading number limited to -9 ... 9; blank text gives no value. */
std::optional<float> parseCurveEntry (const juce::String& text);

/** v with exactly one decimal: the digits of |v| x 10 rounded halves away, a point before the last
    digit, a minus sign for negative v ("-0.0" for -0.04). */
juce::String formatOneDecimal (float v);
} // namespace velmora::ui

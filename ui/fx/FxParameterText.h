#pragma once

#include "fx/FxParameterDefinition.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::ui
{
/** The value texts, control positions and typed entry of effect parameters. A parameter is kept in its
    own unit (the row's range); its value box runs from 0 to 1. Pure, message thread or any other. */

/** v with exactly d digits after the point, from |v| x 10^d rounded half up (in float, so 1.25 with one
    decimal gives 1.3), with a minus sign when v is negative (-0.04 with one decimal gives "-0.0"). */
juce::String formatFixedDecimals (float v, int decimals);

/** The text of a value by the row's unit kind: "35%", "50ms", "3.30s", "-20.0dB", "1.5Hz", "3.6k",
    "On", "Model A", "3.00". No space between number and unit. */
juce::String formatFxParameterValue (const fx::FxParameterDefinition& row, float value);

/** The box position 0 ... 1 of a value: on/off rows give 0 or 1, choice rows step, a row with a skew
    centre strictly inside its range puts that value at 0.5, every other row is linear. */
float normaliseFxParameterValue (const fx::FxParameterDefinition& row, float value);

/** The value of a box position, the inverse of normaliseFxParameterValue. */
float denormaliseFxParameterValue (const fx::FxParameterDefinition& row, float position);

/** The box position a typed text sets, or no value (the box keeps its value): trailing unit letters
    are stripped (never converted), "on"/"true"/"yes" and "off"/"false"/"no" work on on/off rows, a "k"
    in a hertz row multiplies by 1000, a fraction percent row divides by 100. Text without a leading
    finite number changes nothing. */
std::optional<float> parseFxParameterEntry (const fx::FxParameterDefinition& row, const juce::String& text);

/** The amount text: the amount 0 ... 1 as a whole percentage, "50%". */
juce::String formatFxAmount (float amount);

/** A typed amount: trailing "%" removed, divided by 100, limited to 0 ... 1; no value for text without
    a leading finite number. */
std::optional<float> parseFxAmountEntry (const juce::String& text);
} // namespace velmora::ui

#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::ui::portamentoText
{
/** The value texts and typed-entry readers of the portamento page's knobs and reference box. Each
    reader takes the typed text and the knob's shown value; text that names no value (no leading
    number and none of the words a control knows) gives the shown value back, so it changes nothing.
    Pure; any thread. */

/** Time knob position p (0 "Off", 1 "Mono", p - 1 ms from 2 up). */
juce::String timeText (double position);
/** "off" 0, "mono" 1 (any case, blanks trimmed), else the number x: 1 below 1, else x rounded + 1. */
double timeFromText (const juce::String& text, double current);

/** "Linear" within 0.05 of 0, else one decimal. */
juce::String curveText (double value);
/** "linear" 0, else the leading number. */
double curveFromText (const juce::String& text, double current);

/** A leading "+" above 0, one decimal, "%". */
juce::String velocityTimeText (double value);
double velocityTimeFromText (const juce::String& text, double current);

/** Limit knob position 1 ... 24: "All" at 24, else "n st". */
juce::String limitText (double position);
/** "all" 24, else the leading number. */
double limitFromText (const juce::String& text, double current);

/** The reference box's normalised value n stands for 0.1 x 50000^n ms, canonically rounded. */
float referenceMsFromNormalised (float normalised);
/** ln (ms / 0.1) / ln 50000 of the canonical time, within 0 ... 1. */
float normalisedFromReferenceMs (float ms);
/** The canonical time with one decimal below 10 ms, none from there, then " ms". */
juce::String referenceText (float ms);
/** The box's text for a normalised value. */
juce::String referenceTextForNormalised (float normalised);
/** The leading number as milliseconds, as a normalised value; nothing without a number. */
std::optional<float> referenceFromText (const juce::String& text);
} // namespace velmora::ui::portamentoText

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace velmora::ui
{
/** The group settings panel's value texts: what its boxes show for a normalised value 0..1 and how
    typed text becomes such a value. Every parser trims the text and gives no value (the box ignores the
    entry) for empty text and for text that does not start with a number, apart from the CC trigger's
    words "off" and "-". Integers are read as atoi would, but saturating: "99999999999" is the largest
    value, never undefined. Halves round away from zero. Pure; any thread but the audio thread. */

/** An optional sign and the digits after leading blanks, saturated to the int64 range; no value when
    no digit follows. */
std::optional<std::int64_t> readLeadingInteger (const juce::String& text);
/** readLeadingInteger limited to lo..hi. */
std::optional<int> readLeadingInteger (const juce::String& text, int lo, int hi);

std::optional<float> parseCcNormalised (const juce::String&);          // n / 127, n in 0..127
std::optional<float> parseVelocityNormalised (const juce::String&);    // (v - 1) / 126, v in 1..127
std::optional<float> parseMidiNormalised (const juce::String&);        // note name or number, / 127
std::optional<float> parseCcTriggerNormalised (const juce::String&);   // "off"/"-" 0, else (c + 1) / 128
std::optional<float> parseTransposeNormalised (const juce::String&);   // (t + 24) / 48, t in -24..24
std::optional<float> parseXfadePercentNormalised (const juce::String&); // percent / 100, within 0..1

/** Values of the normalised positions (limited to their ranges). */
int ccValueOf (float normalised) noexcept;       // 0..127
int velocityValueOf (float normalised) noexcept; // 1..127
int keyValueOf (float normalised) noexcept;      // 0..127
int ccTriggerValueOf (float normalised) noexcept; // -1 off, else the controller 0..127
int transposeValueOf (float normalised) noexcept; // -24..24

juce::String formatCcValue (float normalised);
juce::String formatVelocityValue (float normalised);
juce::String formatKeyValue (float normalised);
juce::String formatCcTriggerValue (float normalised); // "Off" or the controller
juce::String formatTransposeValue (float normalised);
juce::String formatXfadePercentValue (float normalised); // "30%"
} // namespace velmora::ui

/*
 * Converts between typed text, the 0 ... 1 position of a value control and the whole number it
 * stands for. Parsers read a leading number, limit it to the field's range and normalise it, or
 * return nullopt when nothing can be read. The ...ValueOf functions invert that scaling with
 * rounding, and the formatters mostly build on them, so the shown text matches the number read
 * back.
 */
#include "ui/groups/GroupSettingsValueText.h"

#include "sfz/document/SfzValueParsers.h"
#include "sfz/structure/MidiNoteName.h"
#include "ui/kit/LeadingNumber.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::ui
{
namespace
{
// Replaces NaN and infinity, which would otherwise reach an undefined conversion to int.
double finiteOr (float v, double fallback) noexcept
{
    return std::isfinite (v) ? (double) v : fallback;
}

int roundedWithin (double v, int lo, int hi) noexcept
{
    // The inner clamp, one step beyond the range, keeps the rounding within int; the outer one
    // removes that extra step.
    return std::clamp (roundHalfAway (std::clamp (v, (double) lo - 1.0, (double) hi + 1.0)), lo, hi);
}
} // namespace

std::optional<std::int64_t> readLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    std::int64_t magnitude = 0;
    bool anyDigit = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        anyDigit = true;
        const auto digit = (std::int64_t) (*p - '0');
        // Tested before multiplying, so a long digit string stops at the maximum instead of
        // overflowing, and its negation still fits.
        magnitude = magnitude > (most - digit) / 10 ? most : magnitude * 10 + digit;
    }

    if (! anyDigit)
        return std::nullopt;
    return negative ? -magnitude : magnitude;
}

std::optional<int> readLeadingInteger (const juce::String& text, int lo, int hi)
{
    const auto n = readLeadingInteger (text);
    if (! n)
        return std::nullopt;
    return (int) std::clamp (*n, (std::int64_t) lo, (std::int64_t) hi);
}

std::optional<float> parseCcNormalised (const juce::String& text)
{
    const auto n = readLeadingInteger (text.trim(), 0, 127);
    return n ? std::optional<float> ((float) *n / 127.0f) : std::nullopt;
}

std::optional<float> parseVelocityNormalised (const juce::String& text)
{
    const auto n = readLeadingInteger (text.trim(), 1, 127);
    // Velocity has 126 steps because it starts at 1: 1 gives 0, 64 gives 0.5 and 127 gives 1.
    return n ? std::optional<float> ((float) (*n - 1) / 126.0f) : std::nullopt;
}

std::optional<float> parseMidiNormalised (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The note parser goes first; a plain number is the fallback.
    std::optional<int> note = sfz::parseMidiNote (trimmed);
    if (! note)
        note = readLeadingInteger (trimmed, 0, 127);
    if (! note)
        return std::nullopt;
    return (float) std::clamp (*note, 0, 127) / 127.0f;
}

std::optional<float> parseCcTriggerNormalised (const juce::String& text)
{
    const auto trimmed = text.trim().toLowerCase();
    if (trimmed == "off" || trimmed == "-")
        return 0.0f;
    const auto n = readLeadingInteger (trimmed, 0, 127);
    // Position 0 is reserved for off, so controller n sits at (n + 1) / 128: controller 0 at
    // 1/128, 127 at 1.
    return n ? std::optional<float> ((float) (*n + 1) / 128.0f) : std::nullopt;
}

std::optional<float> parseTransposeNormalised (const juce::String& text)
{
    const auto n = readLeadingInteger (text.trim(), -24, 24);
    return n ? std::optional<float> ((float) (*n + 24) / 48.0f) : std::nullopt;
}

std::optional<float> parseXfadePercentNormalised (const juce::String& text)
{
    // Drops the percent sign and spaces, so "30 %" reads as 30 and becomes 0.3.
    const auto kept = text.trim().retainCharacters ("0123456789.-");
    if (kept.isEmpty())
        return std::nullopt;
    const auto number = readLeadingNumber (kept);
    if (! number)
        return std::nullopt;
    return (float) std::clamp (*number * 0.01, 0.0, 1.0);
}

int ccValueOf (float v) noexcept { return roundedWithin (finiteOr (v, 0.0) * 127.0, 0, 127); }
int velocityValueOf (float v) noexcept { return roundedWithin (finiteOr (v, 0.0) * 126.0 + 1.0, 1, 127); }
int keyValueOf (float v) noexcept { return ccValueOf (v); }
// The fallback 0.5 is the centre, a transpose of 0.
int transposeValueOf (float v) noexcept { return roundedWithin (finiteOr (v, 0.5) * 48.0 - 24.0, -24, 24); }

int ccTriggerValueOf (float v) noexcept
{
    const auto r = roundedWithin (finiteOr (v, 0.0) * 128.0, 0, 128);
    // Undoes the shift by one: 0.5 gives 64 and so controller 63, while -1 means off.
    return r < 1 ? -1 : std::min (r - 1, 127);
}

juce::String formatCcValue (float v) { return juce::String (ccValueOf (v)); }
juce::String formatVelocityValue (float v) { return juce::String (velocityValueOf (v)); }
juce::String formatKeyValue (float v) { return MidiNoteName::format (keyValueOf (v)); }
juce::String formatTransposeValue (float v) { return juce::String (transposeValueOf (v)); }

juce::String formatCcTriggerValue (float v)
{
    const auto c = ccTriggerValueOf (v);
    return c < 0 ? juce::String ("Off") : juce::String (c);
}

juce::String formatXfadePercentValue (float v)
{
    return juce::String (roundHalfAway (std::clamp (finiteOr (v, 0.0), 0.0, 1.0) * 100.0)) + "%";
}
} // namespace velmora::ui

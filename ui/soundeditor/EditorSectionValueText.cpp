/*
 * Turns knob values into display text and typed text back into values. Formatters round once for
 * display and never alter the value. Parsers first normalise the text, then read the leading
 * number, then look for a unit; the current value serves both as the fallback and, for time and
 * cutoff, as the hint for which unit a bare number means.
 */
#include "ui/soundeditor/EditorSectionValueText.h"

#include "ui/kit/LeadingNumber.h"
#include "ui/kit/UiMath.h"
#include "ui/modulation/EnvelopeValueText.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui::sectiontext
{
namespace
{
/** v with exactly the given decimals. A value that rounds to zero at that precision is written as
    zero, so a tiny negative value does not show as "-0.0". */
juce::String fixed (double v, int decimals)
{
    // With one decimal the threshold is 0.05: -0.04 is written "0.0", while -0.06 stays "-0.1".
    const auto half = 0.5 * std::pow (10.0, -decimals);
    return juce::String (std::abs (v) < half ? 0.0 : v, decimals);
}

juce::String whole (double v, const char* unit)
{
    return juce::String (roundHalfAway (v)) + unit;
}

/** Trimmed and lower-cased, with the blanks removed as well when asked. */
juce::String normalised (const juce::String& text, bool dropSpaces)
{
    auto t = text.trim().toLowerCase();
    return dropSpaces ? t.removeCharacters (" ") : t;
}
} // namespace

juce::String formatVolume (double db)
{
    return db <= -120.0 ? juce::String ("-inf dB") : fixed (db, 1) + " dB";
}

juce::String formatPan (double pan)
{
    const auto magnitude = std::abs (pan);
    // Written as a negated comparison so that NaN, which fails every comparison, also reads "C".
    if (! (magnitude >= 0.5))
        return "C";
    return juce::String (roundHalfAway (magnitude)) + (pan < 0.0 ? "% L" : "% R");
}

juce::String formatCutoff (double hz)
{
    return hz >= 1000.0 ? fixed (hz / 1000.0, 1) + " kHz" : whole (hz, " Hz");
}

juce::String formatResonance (double q)
{
    return fixed (q, 2) + " Q";
}

juce::String formatBipolarPercent (double percent)
{
    return whole (percent, "%");
}

juce::String formatCoarse (double semitones)
{
    return whole (semitones, " st");
}

juce::String formatFine (double cents)
{
    return whole (cents, " cents");
}

juce::String formatPitchDepth (double semitones)
{
    return fixed (semitones, 1) + " st";
}

double parseEnvelopeTimeText (const juce::String& text, double currentSeconds)
{
    // The envelope editor's time boxes read typed times by the same rules.
    const auto seconds = parseTimeSeconds (text, currentSeconds >= 1.0);
    return seconds ? (double) *seconds : currentSeconds;
}

double parseCutoffText (const juce::String& text, double currentHz)
{
    const auto t = normalised (text, true);
    const auto v = readLeadingNumber (t);
    if (! v)
        return currentHz;
    // Tested before "hz", because "khz" contains it and would otherwise lose its factor of 1000.
    if (t.contains ("khz") || t.endsWithChar ('k'))
        return *v * 1000.0;
    if (t.contains ("hz"))
        return *v;
    // With 1500 Hz shown as "1.5 kHz", a typed "2" becomes 2000.
    return currentHz >= 1000.0 ? *v * 1000.0 : *v;
}

double parsePitchEnvelopeDepthText (const juce::String& text, double currentSemitones)
{
    const auto t = normalised (text, true);
    const auto v = readLeadingNumber (t);
    if (! v)
        return currentSemitones;
    // An octave unit wins over the magnitude test below: "200 oct" stays 2400 semitones and is not
    // taken as cents.
    if (t.contains ("oct") || t.contains ("okt"))
        return *v * 12.0;
    // A bare "150" reads as 1.5 semitones, while "-120" is still semitones since the limit itself
    // is not exceeded.
    if (t.contains ("cent") || t.endsWithChar ('c') || std::abs (*v) > 120.0)
        return *v / 100.0;
    return *v;
}

int pitchTrackPercent (float value) noexcept
{
    // NaN is replaced first, as the clamp would return it unchanged.
    const auto v = std::isnan (value) ? 0.0f : std::clamp (value, 0.0f, 1.0f);
    return roundHalfAway ((double) (v * 200.0f));
}

juce::String formatPitchTrackValue (float value)
{
    const auto n = pitchTrackPercent (value);
    if (n == 100)
        return "Normal";
    if (n == 0)
        return "Fixed";
    return juce::String (n);
}

std::optional<float> parsePitchTrackValue (const juce::String& text)
{
    const auto t = normalised (text, false);
    if (t.isEmpty())
        return std::nullopt;
    // Both words are matched before the characters are dropped; the set below would turn "normal"
    // into "mal".
    if (t == "fixed")
        return 0.0f;
    if (t == "normal")
        return 0.5f;
    // "50 cents/key" shrinks to "50" and gives 0.25.
    const auto v = readLeadingNumber (t.removeCharacters ("% c/keycentspernote"));
    if (! v)
        return std::nullopt;
    const auto percent = (float) *v;
    return percent < 0.0f ? 0.0f : std::min (percent, 200.0f) / 200.0f;
}
} // namespace velmora::ui::sectiontext

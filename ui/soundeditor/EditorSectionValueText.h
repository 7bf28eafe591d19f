#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::ui
{
/** The value texts of the sound editor sections' knobs and pitch-track box, and the readers of what the
    user types into them. Formatters take the value in the knob's unit; knob parsers take the typed text
    and the knob's current value and return the new value, the current one when the text holds no
    number (so such text changes nothing; "inf" and "nan" are no numbers). Results beyond a knob's range
    are left to the knob, which limits them. Halves round away from zero. Pure; any thread. */
namespace sectiontext
{
/** "-inf dB" at or below -120, else one decimal and " dB" ("-6.0 dB"). */
juce::String formatVolume (double db);
/** "C" below a magnitude of 0.5, else the whole magnitude and "% L" / "% R" ("30% L", "1% R"). */
juce::String formatPan (double pan);
/** " kHz" with one decimal from 1000 Hz ("1.5 kHz"), else whole " Hz" ("440 Hz", "1000 Hz" for 999.6). */
juce::String formatCutoff (double hz);
/** Two decimals and " Q" ("5.26 Q"). */
juce::String formatResonance (double q);
/** Whole percent with its sign ("-50%"). */
juce::String formatBipolarPercent (double percent);
/** Whole semitones, " st" ("-12 st"). */
juce::String formatCoarse (double semitones);
/** Whole cents, " cents" ("3 cents"). */
juce::String formatFine (double cents);
/** One decimal, " st" ("3.5 st", "-120.0 st"). */
juce::String formatPitchDepth (double semitones);

/** The delay knob's time in seconds: "ms" anywhere gives milliseconds, another "s" seconds, a bare
    number the unit shown (seconds from 1 s, else milliseconds). */
double parseEnvelopeTimeText (const juce::String& text, double currentSeconds);
/** Hz, blanks ignored: "khz" or a final "k" multiplies by 1000, "hz" takes the number as it is, a bare
    number is read in the unit shown (kHz from 1000 Hz, else Hz). "1,5k" reads 1 kHz: the comma ends
    the number. */
double parseCutoffText (const juce::String& text, double currentHz);
/** Semitones, blanks ignored: "oct" or "okt" reads octaves, "cent", a final "c" or a magnitude above
    120 reads cents, else semitones. */
double parsePitchEnvelopeDepthText (const juce::String& text, double currentSemitones);

/** Pitch tracking 0 ... 1 (0.5 normal) as whole percent of normal 0 ... 200, n = nearest (v x 200) in
    single precision: "Normal" for 100, "Fixed" for 0, else the digits ("101"). */
juce::String formatPitchTrackValue (float value);
/** "fixed" 0, "normal" 0.5; otherwise the number left after dropping the letters and signs of
    "% c/keycentspernote", as percent of normal: negative 0, else min (v, 200) / 200. No value for
    blank text or text without a number. */
std::optional<float> parsePitchTrackValue (const juce::String& text);

/** The whole percent 0 ... 200 a pitch-track value stands for (NaN counts as 0). */
int pitchTrackPercent (float value) noexcept;
} // namespace sectiontext
} // namespace velmora::ui

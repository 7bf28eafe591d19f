#pragma once

#include "fx/EqParameterLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace velmora::ui
{
/** The EQ curve's pure parts: the response it draws, its axes, hit test and texts, and the band
    popup's value mappings and parser. Message thread or any other; no allocation in responseDb. */
namespace eqcurve
{
/** The sample rate the drawn response is computed at, whatever rate the audio runs at. */
inline constexpr double responseSampleRate = 48000.0;

/** The level in dB at hz of the enabled bands' combined response (band 1 a low shelf, 2 to 5 peaks,
    6 a high shelf; the same filter makers the EQ effect runs), at least -24 dB, at most +24, 0 for a
    non-finite level. The output gain is not part of it. */
float responseDb (const fx::FxParameterValues& values, double hz) noexcept;

/** Plot geometry of a W x H curve: x of a frequency (20 Hz at 0, 20 kHz at W - 1), y of a gain
    (+24 dB at 0, -24 dB at H - 1). */
struct Plot
{
    float w1 = 0.0f, h1 = 0.0f;
    static Plot of (int width, int height) noexcept;
    float xOf (float hz) const noexcept;
    float yOf (float db) const noexcept;
    juce::Point<float> nodeOf (const fx::EqParameterLayout::Band&) const noexcept;
    /** The "OUT" box in the top-right corner at scale s. */
    juce::Rectangle<float> outBox (float scale) const noexcept;
    static bool insideOutBox (juce::Rectangle<float> box, juce::Point<float> p) noexcept;
};

/** The band whose node is nearest to p within 13 x scale pixels, the higher band on a tie; -1 for none.
    Bands that are off take part. */
int findBandAt (const fx::FxParameterValues&, const Plot&, juce::Point<float> p, float scale) noexcept;

/** The drag read-out box: placed at (+10s, -25s) from the node, kept 2 px inside a W x H curve. */
juce::Rectangle<float> readoutBounds (juce::Point<float> anchor, int characters, int width, int height, float scale) noexcept;

/** "+3.5dB", "0.0dB", "-12.0dB". */
juce::String formatGain (float db);
/** "80Hz" (compact "80"), "1.25kHz", "12.5kHz"; compact within 0.05 of a whole kHz "1k". */
juce::String formatFrequency (float hz, bool compact);

/** The quantities of the band popup's boxes. */
enum class BoxKind
{
    frequency,
    gain,
    q,
    output
};

/** A box position 0 ... 1 to its value (whole Hz, 0.1 dB, 0.01 Q), and back (limited to 0 ... 1). */
float valueFromPosition (BoxKind, float position) noexcept;
float positionFromValue (BoxKind, float value) noexcept;

/** A typed value for a box: "hz" then "k" suffixes for Freq, "db" for Gain and Output, none for Q; only
    digits, ".", "+" and "-" otherwise, read whole and finite. Returns the box position, or nothing. */
std::optional<float> parseBoxEntry (BoxKind, const juce::String& text);
} // namespace eqcurve
} // namespace velmora::ui

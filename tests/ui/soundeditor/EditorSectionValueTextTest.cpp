/*
 * Checks the text functions of the editor section one by one, without building any widget.
 * Formatters turn a value into the text shown, and parsers turn typed text back into a value. The
 * knob parsers also receive the current value, which decides the unit of a bare number and is
 * returned when the text has no number. The pitch tracking parser takes only the text and returns
 * an empty optional instead.
 */
#include "ui/soundeditor/EditorSectionValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::ui::test
{
namespace
{
using namespace sectiontext;

TEST (EditorSectionValueText, FormattersRoundHalvesAwayAndSwitchUnits)
{
    struct Case
    {
        // All knob formatters share this signature, so one table of plain function pointers can
        // cover them.
        juce::String (*format) (double);
        double value;
        const char* expected;
    };
    // The form of the text is chosen from the unrounded value. So -119.96 gives "-120.0 dB" and
    // not "-inf dB", and 999.6 gives "1000 Hz" and not "1.0 kHz". Halves move away from zero: 20.5
    // gives 21 and -0.5 gives -1.
    const Case cases[] = {
        { formatVolume, -120.0, "-inf dB" },
        { formatVolume, -500.0, "-inf dB" },
        { formatVolume, -119.96, "-120.0 dB" },
        { formatVolume, -6.0, "-6.0 dB" },
        { formatVolume, 6.0, "6.0 dB" },
        { formatVolume, -0.04, "0.0 dB" }, // no "-0.0"
        { formatPan, -30.0, "30% L" },
        { formatPan, 0.4, "C" },
        { formatPan, -0.4, "C" },
        { formatPan, 0.5, "1% R" },
        { formatPan, -0.5, "1% L" },
        { formatPan, 100.0, "100% R" },
        { formatPan, std::numeric_limits<double>::quiet_NaN(), "C" },
        { formatCutoff, 20000.0, "20.0 kHz" },
        { formatCutoff, 1500.0, "1.5 kHz" },
        { formatCutoff, 1000.0, "1.0 kHz" },
        { formatCutoff, 999.6, "1000 Hz" },
        { formatCutoff, 440.0, "440 Hz" },
        { formatCutoff, 20.5, "21 Hz" },
        { formatResonance, 0.0, "0.00 Q" },
        { formatResonance, 5.257, "5.26 Q" },
        { formatBipolarPercent, -50.0, "-50%" },
        { formatBipolarPercent, 100.0, "100%" },
        { formatBipolarPercent, -0.5, "-1%" },
        { formatCoarse, -12.0, "-12 st" },
        { formatCoarse, 2.5, "3 st" },
        { formatFine, -100.0, "-100 cents" },
        { formatFine, 3.0, "3 cents" },
        { formatPitchDepth, 3.5, "3.5 st" },
        { formatPitchDepth, -120.0, "-120.0 st" },
        { formatPitchDepth, -0.04, "0.0 st" },
        { formatPitchDepth, 9.99, "10.0 st" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.expected) << c.value;
}

TEST (EditorSectionValueText, KnobParsersReadUnitsAndTheUnitShown)
{
    struct Case
    {
        // The second argument is the knob's current value.
        double (*parse) (const juce::String&, double);
        const char* typed;
        double current;
        double expected;
    };
    // The parsers convert but do not limit to the knob range, so "800" at 5000 Hz gives 800000.
    // For time, "300" is 0.3 s at 0.25 s, where the knob shows ms, but 300 s at 2 s. For pitch
    // depth, a bare 120 stays in semitones, while 200 and 250 are taken as cents and divided by
    // 100.
    const Case cases[] = {
        // Delay, seconds: a bare number is read in the unit the knob shows.
        { parseEnvelopeTimeText, "250ms", 0.0, 0.25 },
        { parseEnvelopeTimeText, "2.5s", 0.0, 2.5 },
        { parseEnvelopeTimeText, "2.5 sec", 0.0, 2.5 },
        { parseEnvelopeTimeText, "300", 0.25, 0.3 },
        { parseEnvelopeTimeText, "300", 2.0, 300.0 },
        { parseEnvelopeTimeText, " 1.5 MS ", 2.0, 0.0015 },
        // Cutoff, Hz.
        { parseCutoffText, "1.5k", 440.0, 1500.0 },
        { parseCutoffText, "1.5 kHz", 440.0, 1500.0 },
        { parseCutoffText, "1,5k", 440.0, 1000.0 }, // the comma ends the number
        { parseCutoffText, "440hz", 5000.0, 440.0 },
        { parseCutoffText, "2", 5000.0, 2000.0 },
        { parseCutoffText, "2", 500.0, 2.0 },
        { parseCutoffText, "800", 5000.0, 800000.0 }, // the knob limits it to 20 kHz
        { parseCutoffText, "800", 500.0, 800.0 },
        { parseCutoffText, "30k", 20000.0, 30000.0 },
        // Pitch envelope depth, semitones.
        { parsePitchEnvelopeDepthText, "1oct", 0.0, 12.0 },
        { parsePitchEnvelopeDepthText, "2oct", 0.0, 24.0 },
        { parsePitchEnvelopeDepthText, "-2 okt", 0.0, -24.0 },
        { parsePitchEnvelopeDepthText, "50c", 0.0, 0.5 },
        { parsePitchEnvelopeDepthText, "50 cents", 0.0, 0.5 },
        { parsePitchEnvelopeDepthText, "250", 0.0, 2.5 },
        { parsePitchEnvelopeDepthText, "200", 0.0, 2.0 },
        { parsePitchEnvelopeDepthText, "120", 0.0, 120.0 },
        { parsePitchEnvelopeDepthText, "7", 0.0, 7.0 },
        { parsePitchEnvelopeDepthText, "7st", 0.0, 7.0 },
        // Text without a number leaves the knob where it is.
        { parseEnvelopeTimeText, "abc", 0.3, 0.3 },
        { parseCutoffText, "abc", 5000.0, 5000.0 },
        { parseCutoffText, "khz", 5000.0, 5000.0 },
        { parseCutoffText, "nan", 5000.0, 5000.0 },
        { parseCutoffText, "inf k", 5000.0, 5000.0 },
        { parsePitchEnvelopeDepthText, "oct", 3.0, 3.0 },
        { parsePitchEnvelopeDepthText, "NaN", 3.0, 3.0 },
    };
    // The tolerance grows with the expected value but never drops below 1e-6: for 800000 it is
    // 0.8, and for 0.0015 it is 1e-6.
    for (const auto& c : cases)
        EXPECT_NEAR (c.parse (c.typed, c.current), c.expected, 1e-6 * std::max (1.0, std::abs (c.expected)))
            << c.typed << " at " << c.current;
}

TEST (EditorSectionValueText, PitchTrackTextsInWholePercentOfNormal)
{
    struct FormatCase
    {
        float value;
        const char* expected;
    };
    // The value is limited to 0 to 1, multiplied by 200 and rounded before the text is chosen. So
    // 0.4975 is 99.5, rounds to 100 and reads "Normal", while 0.0024 is 0.48 and reads "Fixed".
    // NaN also reads "Fixed".
    const FormatCase formats[] = {
        { 0.5f, "Normal" }, { 0.0f, "Fixed" },   { 0.75f, "150" },    { 1.0f, "200" },
        { 0.503f, "101" },  { 0.4975f, "Normal" }, { 0.0024f, "Fixed" }, { 0.0026f, "1" },
        { 2.0f, "200" },    { -1.0f, "Fixed" },  { std::numeric_limits<float>::quiet_NaN(), "Fixed" },
    };
    for (const auto& c : formats)
        EXPECT_EQ (formatPitchTrackValue (c.value), c.expected) << c.value;

    struct ParseCase
    {
        const char* typed;
        // Empty means the text was not understood, which has to differ from 0, the valid value for
        // "Fixed".
        std::optional<float> expected;
    };
    // Numbers are percent, or cents per key, divided by 200 and limited to 0 to 1: "101" gives
    // 0.505 and "300" gives 1. Words are matched without regard to case or outer spaces.
    const ParseCase parses[] = {
        { "Fixed", 0.0f },  { "  NORMAL ", 0.5f }, { "150%", 0.75f }, { "100 c/key", 0.5f },
        { "300", 1.0f },    { "-20", 0.0f },       { "101", 0.505f }, { "50 cents per note", 0.25f },
        { "abc", std::nullopt }, { "nan", std::nullopt }, { "", std::nullopt }, { "   ", std::nullopt },
    };
    for (const auto& c : parses)
    {
        const auto parsed = parsePitchTrackValue (c.typed);
        // Stops the test when only one side has a value, so both optionals can be dereferenced
        // below once parsed is known to hold one.
        ASSERT_EQ (parsed.has_value(), c.expected.has_value()) << c.typed;
        if (parsed)
        {
            EXPECT_FLOAT_EQ (*parsed, *c.expected) << c.typed;
        }
    }
}
} // namespace
} // namespace velmora::ui::test

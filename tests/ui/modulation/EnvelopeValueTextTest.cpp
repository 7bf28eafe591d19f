/*
 * Checks the conversions between envelope values and the text of their boxes, in both directions.
 * The formatters accept a float outside the range and still give a sensible text, while the
 * parsers return an empty optional for text that holds no finite number. Each table row is one
 * input with its expected result, and a failure prints the input.
 */
#include "ui/modulation/EnvelopeValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace velmora::ui
{
namespace
{
TEST (EnvelopeValueText, TimeTextPicksItsUnitAndRoundsHalvesAway)
{
    // The unit and the decimals are chosen before rounding. 0.9996 is below 1 and stays in
    // milliseconds as "1000ms", and 9.96 is below 10 and keeps its decimal as "10.0s". NaN and
    // negative times read as zero.
    const struct
    {
        float seconds;
        const char* text;
    } cases[] = {
        { -3.0f, "0ms" },     { 0.0f, "0ms" },     { std::numeric_limits<float>::quiet_NaN(), "0ms" },
        { 0.0004f, "0ms" },   { 0.0005f, "1ms" },  { 0.25f, "250ms" },
        { 0.9996f, "1000ms" }, { 1.0f, "1.0s" },   { 2.5f, "2.5s" },
        { 1.25f, "1.3s" },    { 9.96f, "10.0s" },  { 10.0f, "10s" },
        { 12.4f, "12s" },     { 99.6f, "100s" },   { 100.0f, "100s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatEnvelopeTime (c.seconds), c.text) << c.seconds;
}

TEST (EnvelopeValueText, TypedTimesReadTheirUnitAndRefuseWhatIsNoNumber)
{
    // The flag matters just for a number without a unit: "250" is 250 s or 0.25 s, while "1500MS"
    // is 1.5 s either way. Negative times come back as typed, so limiting them is left to the
    // caller.
    const struct
    {
        const char* text;
        bool bareIsSeconds;
        std::optional<float> seconds;
    } cases[] = {
        { "  1500MS ", false, 1.5f }, { "  1500MS ", true, 1.5f },
        { "1.5 sec", false, 1.5f },   { "3m", false, 0.003f }, // an "m" alone is no unit
        { "250", true, 250.0f },      { "250", false, 0.25f },
        { "-2s", true, -2.0f },       { "2", true, 2.0f },
        { "", true, std::nullopt },   { "x", true, std::nullopt },
        { "nan", true, std::nullopt }, { "inf s", true, std::nullopt },
        { "1e999", true, std::nullopt }, { "1e39", true, std::nullopt }, // beyond float: not a number
    };
    for (const auto& c : cases)
    {
        const auto got = parseTimeSeconds (c.text, c.bareIsSeconds);
        // Presence is compared first, since a row that expects a refusal has no value to
        // dereference.
        ASSERT_EQ (got.has_value(), c.seconds.has_value()) << c.text;
        if (got)
            EXPECT_FLOAT_EQ (*got, *c.seconds) << c.text;
    }
}

TEST (EnvelopeValueText, PercentTextAndTypedLevels)
{
    EXPECT_EQ (formatPercentLevel (0.5f), "50%");
    EXPECT_EQ (formatPercentLevel (1.0f), "100%");
    EXPECT_EQ (formatPercentLevel (0.125f), "13%"); // halves away from zero
    EXPECT_EQ (formatPercentLevel (1.7f), "100%");
    EXPECT_EQ (formatPercentLevel (-0.2f), "0%");

    // With a percent sign the number is divided by 100, so "0.75%" is 0.0075. Without one, a
    // number up to 1 is the level itself and a larger one is a percentage: "1" is 1.0 but "75" is
    // 0.75. The result is then limited to 0 to 1.
    const struct
    {
        const char* text;
        std::optional<float> level;
    } cases[] = {
        { "   ", std::nullopt }, { "0.75", 0.75f },         { "75", 0.75f },     { "0.75%", 0.0075f },
        { "50%", 0.5f },         { "1", 1.0f },             { "1%", 0.01f },     { "150", 1.0f },
        { "-20", 0.0f },         { "abc", std::nullopt },   { "nan", std::nullopt }, { "inf%", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto got = parsePercentNormalised (c.text);
        ASSERT_EQ (got.has_value(), c.level.has_value()) << c.text;
        if (got)
            EXPECT_FLOAT_EQ (*got, *c.level) << c.text;
    }
}

TEST (EnvelopeValueText, CurveTextAndTypedCurves)
{
    // Curves are limited to -9 to 9. A value as tiny as -0.00001 loses its minus sign, but -0.04
    // keeps it and prints "-0.0".
    const struct
    {
        float curve;
        const char* text;
    } texts[] = {
        { -5.0f, "-5.0" }, { 0.0f, "0.0" }, { 2.25f, "2.3" }, { -0.00001f, "0.0" },
        { -0.04f, "-0.0" }, { 12.0f, "9.0" }, { -20.0f, "-9.0" },
    };
    for (const auto& c : texts)
        EXPECT_EQ (formatCurveValue (c.curve), c.text) << c.curve;

    // The leading number counts and trailing text is ignored. "-inf" is refused and not limited to
    // -9, unlike the finite "-40".
    const struct
    {
        const char* text;
        std::optional<float> curve;
    } entries[] = {
        { "   ", std::nullopt }, { "4.5abc", 4.5f }, { " -3", -3.0f }, { "12", 9.0f }, { "-40", -9.0f },
        { "x", std::nullopt },   { "nan", std::nullopt }, { "-inf", std::nullopt },
    };
    for (const auto& c : entries)
    {
        const auto got = parseCurveEntry (c.text);
        ASSERT_EQ (got.has_value(), c.curve.has_value()) << c.text;
        if (got)
            EXPECT_FLOAT_EQ (*got, *c.curve) << c.text;
    }
}
} // namespace
} // namespace velmora::ui

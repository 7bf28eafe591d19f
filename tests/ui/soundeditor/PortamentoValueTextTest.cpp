/*
 * Checks the texts that the portamento knobs show and the values that typed entries turn into,
 * with a table of cases for each direction. The knob parsers also take the current value and hand
 * it back when the text gives them nothing to use, while the reference box parser returns an empty
 * optional. The reference box holds a normalised 0..1 value, so most of its typed entries are
 * checked by formatting the parsed result again.
 */
#include "ui/soundeditor/PortamentoValueText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::ui::portamentoText
{
namespace
{
TEST (PortamentoValueText, KnobTexts)
{
    struct Case
    {
        juce::String (*format) (double);
        double value;
        const char* text;
    };
    // Time is a position rather than milliseconds: 0 is Off, 1 is Mono, and from 2 on it is the
    // time plus one. The velocity sign follows the unrounded value, so 0.04 reads +0.0% while 0
    // has no sign. The limit drops its fraction, so 12.9 gives 12 st.
    const Case cases[] = {
        { timeText, 0, "Off" },           { timeText, 0.49, "Off" },       { timeText, 1, "Mono" },
        { timeText, 2, "1 ms" },          { timeText, 101, "100 ms" },     { timeText, 501, "500 ms" },
        { curveText, 0.04, "Linear" },    { curveText, -0.04, "Linear" },  { curveText, 0.06, "0.1" },
        { curveText, -12.3, "-12.3" },    { curveText, -3, "-3.0" },       { curveText, 100, "100.0" },
        { velocityTimeText, 0, "0.0%" },  { velocityTimeText, 0.04, "+0.0%" },
        { velocityTimeText, 25, "+25.0%" }, { velocityTimeText, -40.5, "-40.5%" },
        { limitText, 24, "All" },         { limitText, 1, "1 st" },        { limitText, 12.9, "12 st" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.text) << c.value;
}

TEST (PortamentoValueText, TypedKnobEntriesAndTextWithoutANumberChangesNothing)
{
    struct Case
    {
        double (*parse) (const juce::String&, double);
        const char* typed;
        double expected;
    };
    constexpr double current = 7.0;
    // A typed 2.5 ms rounds to 3 and lands on position 4, while 0.4 and -5 both end at 0 ms, which
    // is Mono. The words match in any case but only as a whole, so "offset" keeps the current
    // value.
    const Case cases[] = {
        // Time: the words, then the number as milliseconds on the position scale (p = ms + 1).
        { timeFromText, "off", 0 },        { timeFromText, "  MONO ", 1 }, { timeFromText, "0.4", 1 },
        { timeFromText, "0", 1 },          { timeFromText, "-5", 1 },      { timeFromText, "1", 2 },
        { timeFromText, "2.5 ms", 4 },     { timeFromText, "250", 251 },   { timeFromText, "abc", current },
        { timeFromText, "offset", current },
        { curveFromText, "LINEAR", 0 },    { curveFromText, "-12.5", -12.5 }, { curveFromText, "abc", current },
        { velocityTimeFromText, "+30 %", 30 }, { velocityTimeFromText, "-40.5", -40.5 },
        { velocityTimeFromText, "%", current },
        { limitFromText, "ALL", 24 },      { limitFromText, "7 st", 7 },   { limitFromText, "30", 30 },
        { limitFromText, "many", current },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (c.parse (c.typed, current), c.expected) << c.typed;
}

TEST (PortamentoValueText, ReferenceBoxTextsAndTypedEntry)
{
    EXPECT_EQ (referenceTextForNormalised (0.0f), "0.1 ms");
    EXPECT_EQ (referenceTextForNormalised (1.0f), "5000 ms");
    // Values below the range, and NaN, take the lower end.
    EXPECT_EQ (referenceTextForNormalised (-3.0f), "0.1 ms");
    EXPECT_EQ (referenceTextForNormalised (std::nanf ("")), "0.1 ms");

    // Typed milliseconds come back as the normalised value of the canonical time, whose text shows it.
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = { { "0", "0.1 ms" },    { "7.77", "7.8 ms" },     { "9.96", "10 ms" }, { "10.4", "10 ms" },
                           { "123.5", "124 ms" }, { "99999", "5000 ms" }, { "-4", "0.1 ms" } };
    for (const auto& c : cases)
    {
        const auto n = referenceFromText (c.typed);
        ASSERT_TRUE (n.has_value()) << c.typed;
        EXPECT_EQ (referenceTextForNormalised (*n), c.shown) << c.typed;
    }
    // The scale is logarithmic from 0.1 to 5000 ms, a ratio of 50000. Since 50 ms is 500 times the
    // lower end, it sits at log 500 / log 50000, about 0.574.
    EXPECT_NEAR (*referenceFromText ("50"), std::log (500.0) / std::log (50000.0), 1e-6);
    EXPECT_FALSE (referenceFromText ("soon").has_value());
    EXPECT_FALSE (referenceFromText ("").has_value());
}
} // namespace
} // namespace velmora::ui::portamentoText

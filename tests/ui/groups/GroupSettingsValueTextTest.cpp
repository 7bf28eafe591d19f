/*
 * Checks the conversions between the text of a group setting and a control position from 0 to 1,
 * in both directions, plus the integer reader with its limits. Parsers and formatters are each
 * wrapped in one function type, so a table of cases can run them all. Text with no readable number
 * must give no value instead of 0, and numbers out of range must stop at the nearest end.
 */
#include "ui/groups/GroupSettingsValueText.h"

#include "sfz/structure/MidiNoteName.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace velmora::ui::test
{
namespace
{
using Parser = std::function<std::optional<float> (const juce::String&)>;

TEST (GroupSettingsValueText, ParsersReadTheirSettingOrGiveNoValue)
{
    const Parser cc = parseCcNormalised, vel = parseVelocityNormalised, key = parseMidiNormalised,
                 trig = parseCcTriggerNormalised, tr = parseTransposeNormalised, xf = parseXfadePercentNormalised;
    const std::optional<float> none;
    // CC and key numbers divide by 127. Velocity starts at 1, so 64 gives (64 - 1) / 126 = 0.5,
    // and both 0 and 1 give 0. The trigger keeps 0 for Off, so controller 0 is 1/128. Transpose
    // adds 24 and divides by 48: +5 gives 29/48.
    const struct
    {
        const char* name;
        Parser parse;
        juce::String text;
        std::optional<float> expected;
    } cases[] = {
        { "cc 64", cc, " 64 ", 64.0f / 127.0f },
        { "cc 200", cc, "200", 1.0f },
        { "cc -3", cc, "-3", 0.0f },
        { "cc 12ab", cc, "12ab", 12.0f / 127.0f },
        { "cc abc", cc, "abc", none },
        { "cc blank", cc, "   ", none },
        { "cc huge", cc, "99999999999", 1.0f },
        { "cc huge negative", cc, "-99999999999999999999999", 0.0f },
        { "velocity 0", vel, "0", 0.0f },
        { "velocity 1", vel, "1", 0.0f },
        { "velocity 64", vel, "64", 63.0f / 126.0f },
        { "velocity 200", vel, "200", 1.0f },
        { "velocity huge", vel, "99999999999", 1.0f },
        { "velocity abc", vel, "abc", none },
        { "key name", key, "C4", 60.0f / 127.0f },
        { "key sharp", key, "f#2", 42.0f / 127.0f },
        { "key number", key, "61", 61.0f / 127.0f },
        { "key 200", key, "200", 1.0f },
        { "key huge", key, "99999999999", 1.0f },
        { "key abc", key, "abc", none },
        { "key empty", key, "", none },
        { "trigger OFF", trig, "OFF", 0.0f },
        { "trigger off", trig, " off ", 0.0f },
        { "trigger dash", trig, "-", 0.0f },
        { "trigger 0", trig, "0", 1.0f / 128.0f },
        { "trigger 127", trig, "127", 1.0f },
        { "trigger 300", trig, "300", 1.0f },
        { "trigger abc is not controller 0", trig, "abc", none },
        { "trigger huge", trig, "99999999999", 1.0f },
        { "transpose -30", tr, "-30", 0.0f },
        { "transpose +5", tr, "+5", 29.0f / 48.0f },
        { "transpose huge", tr, "99999999999", 1.0f },
        { "transpose abc", tr, "abc", none },
        { "xfade 45 %", xf, "45 %", 0.45f },
        { "xfade 150", xf, "150", 1.0f },
        { "xfade 12.5", xf, "12.5%", 0.125f },
        { "xfade -20", xf, "-20", 0.0f },
        { "xfade lone %", xf, "%", none },
        { "xfade letters", xf, "abc", none },
    };
    for (const auto& c : cases)
    {
        const auto got = c.parse (c.text);
        // The assertion leaves the test at the first mismatch, which also guarantees that the
        // expected value exists when both are read below.
        ASSERT_EQ (got.has_value(), c.expected.has_value()) << c.name;
        if (got)
            EXPECT_NEAR (*got, *c.expected, 1e-6f) << c.name;
    }
}

TEST (GroupSettingsValueText, FormattersShowTheSettingOfAPosition)
{
    using Format = std::function<juce::String (float)>;
    const Format cc = formatCcValue, vel = formatVelocityValue, key = formatKeyValue, trig = formatCcTriggerValue,
                 tr = formatTransposeValue, xf = formatXfadePercentValue;
    // The trigger text comes from the position times 128, rounded, minus one. 0.99/256 gives
    // 0.495, which rounds to 0 and reads Off, while 1/256 gives 0.5 and rounds up to controller 0.
    // NaN has to show as 0%.
    const struct
    {
        Format format;
        float value;
        const char* expected;
    } cases[] = {
        { cc, 0.5f, "64" },  // 63.5 rounds away from zero
        { cc, 1.0f, "127" },
        { vel, 0.0f, "1" },
        { vel, 1.0f, "127" },
        { key, 60.0f / 127.0f, "C4" },
        { key, 0.0f, "C-1" },
        { trig, 1.0f / 128.0f, "0" },
        { trig, 1.0f / 256.0f, "0" },     // 0.5 rounds up to controller 0
        { trig, 0.99f / 256.0f, "Off" },
        { trig, 0.0f, "Off" },
        { trig, 1.0f, "127" },
        { tr, 0.5f, "0" },
        { tr, 0.0f, "-24" },
        { tr, 29.0f / 48.0f, "5" },
        { xf, 0.3f, "30%" },
        { xf, 0.125f, "13%" },
        { xf, std::numeric_limits<float>::quiet_NaN(), "0%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.expected) << c.value;
}

TEST (GroupSettingsValueText, LeadingIntegersSaturateInsteadOfOverflowing)
{
    EXPECT_EQ (readLeadingInteger ("  -42x"), std::optional<std::int64_t> (-42));
    EXPECT_EQ (readLeadingInteger ("+7"), std::optional<std::int64_t> (7));
    // Twenty-three digits do not fit in 64 bits, so the reader stops at the largest value.
    EXPECT_EQ (readLeadingInteger ("99999999999999999999999"), std::numeric_limits<std::int64_t>::max());
    // A sign without a digit is no number, and neither is a digit behind a letter.
    EXPECT_EQ (readLeadingInteger ("-"), std::nullopt);
    EXPECT_EQ (readLeadingInteger ("x1"), std::nullopt);
    // With limits given, the result is held between them and fits an int: too large gives the
    // upper limit, too small the lower one, here 1.
    EXPECT_EQ (readLeadingInteger ("99999999999", 1, 2147483647), std::optional<int> (2147483647));
    EXPECT_EQ (readLeadingInteger ("-99999999999", 1, 2147483647), std::optional<int> (1));
}
} // namespace
} // namespace velmora::ui::test

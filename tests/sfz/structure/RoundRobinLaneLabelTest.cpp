/*
 * Checks the short captions of round-robin lanes. make writes a position for a sequential lane and
 * a range for a random one, with both ends in the form that formatNormalised gives a single value:
 * clamped to 0 to 1, at most three decimals, no trailing zeros.
 */
#include "sfz/structure/RoundRobinLaneLabel.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora
{
namespace
{
TEST (RoundRobinLaneLabel, CaptionShowsPositionOrRandomRange)
{
    struct Case
    {
        const char* name;
        RoundRobinKind kind;
        int position;
        double low, high;
        const char* expected;
    };

    // A random lane ignores its position, so 9 doesn't show in "RR 0.5-1", and the other kinds
    // ignore the range.
    const Case cases[]{
        { "sequential position", RoundRobinKind::sequential, 3, 0.0, 1.0, "RR3" },
        { "position 0 counts as 1", RoundRobinKind::sequential, 0, 0.0, 1.0, "RR1" },
        { "negative position counts as 1", RoundRobinKind::sequential, -4, 0.0, 1.0, "RR1" },
        { "unknown kind shows the position", static_cast<RoundRobinKind> (7), 2, 0.25, 0.5, "RR2" },
        { "random first quarter", RoundRobinKind::random, 1, 0.0, 0.25, "RR 0-0.25" },
        { "random upper half", RoundRobinKind::random, 9, 0.5, 1.0, "RR 0.5-1" },
        { "random thirds", RoundRobinKind::random, 2, 1.0 / 3.0, 2.0 / 3.0, "RR 0.333-0.667" },
        { "random range out of bounds is clamped", RoundRobinKind::random, 1, -0.2, 1.5, "RR 0-1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (RoundRobinLaneLabel::make (c.kind, c.position, c.low, c.high), juce::String (c.expected));
    }
}

TEST (RoundRobinLaneLabel, FormatNormalisedClampsRoundsAndStrips)
{
    struct Case
    {
        const char* name;
        double value;
        const char* expected;
    };

    // NaN needs a rule of its own, because it compares false with both bounds and would slip
    // through a plain clamp. Rounding comes before the zeros are dropped: 0.9996 becomes 1.000 and
    // then "1".
    const Case cases[]{
        { "quarter", 0.25, "0.25" },
        { "one", 1.0, "1" },
        { "zero", 0.0, "0" },
        { "third", 1.0 / 3.0, "0.333" },
        { "two thirds", 2.0 / 3.0, "0.667" },
        { "above one", 1.5, "1" },
        { "below zero", -0.75, "0" },
        { "negative zero", -0.0, "0" },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), "0" },
        { "infinity", std::numeric_limits<double>::infinity(), "1" },
        // Exact binary ties round to the even digit, as JUCE's number formatting does.
        { "tie 0.0625 to even", 0.0625, "0.062" },
        { "tie 0.1875 to even", 0.1875, "0.188" },
        { "tie 0.3125 to even", 0.3125, "0.312" },
        // 0.0005 is stored slightly above the tie, so it rounds up.
        { "just above a tie", 0.0005, "0.001" },
        { "rounds to one", 0.9996, "1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (RoundRobinLaneLabel::formatNormalised (c.value), juce::String (c.expected));
    }
}
} // namespace
} // namespace velmora

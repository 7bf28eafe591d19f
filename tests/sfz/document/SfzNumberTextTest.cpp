#include "sfz/document/SfzNumberText.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace velmora::sfz
{
namespace
{
void expectNotEmpty (const juce::String& text)
{
    EXPECT_FALSE (text.isEmpty());
}

struct FormatCase
{
    double value;
    int decimals;
    const char* fixed;
    const char* halfAwayFromZero;
    const char* trimmed;
};

TEST (SfzNumberText, FixedFormsRoundTiesTheirOwnWay)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    const FormatCase cases[] = {
        { 0.0, 3, "0.000", "0.000", "0" },
        { -12.5, 3, "-12.500", "-12.500", "-12.5" },
        { 12.3456, 3, "12.346", "12.346", "12.346" },
        // Exact binary ties: printf rounds to even, the scale opcodes away from zero.
        { 0.0625, 3, "0.062", "0.063", "0.062" },
        { -0.0625, 3, "-0.062", "-0.063", "-0.062" },
        { 0.1875, 3, "0.188", "0.188", "0.188" },
        { 0.0078125, 6, "0.007812", "0.007813", "0.007812" },
        { 2.5, 0, "2", "3", "2" },
        { 99.9995117187500, 3, "100.000", "100.000", "100" }, // above the tie: no carry question
        { 9.9375, 3, "9.938", "9.938", "9.938" },
        { 0.9990234375, 3, "0.999", "0.999", "0.999" },
        { 98.5, 0, "98", "99", "98" },
        { 9.9994, 3, "9.999", "9.999", "9.999" }, // 9.9995 in binary lies below the tie
        { 0.1234567, 6, "0.123457", "0.123457", "0.123457" },
        { -0.0000001, 6, "-0.000000", "-0.000000", "0" },
        { 2400.0, 6, "2400.000000", "2400.000000", "2400" },
        { 2400.0, 0, "2400", "2400", "2400" },
        { 100.0, 3, "100.000", "100.000", "100" },
        { -5.0, 1, "-5.0", "-5.0", "-5" },
        { 1023.75, 1, "1023.8", "1023.8", "1023.8" },
        { 1.0e50, 1, "100000000000000007629769841091887003294964970946560.0",
          "100000000000000007629769841091887003294964970946560.0",
          "100000000000000007629769841091887003294964970946560" },
        { infinity, 3, "inf", "inf", "inf" },
        { -infinity, 3, "-inf", "-inf", "-inf" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value, 10) + " at " + juce::String (c.decimals));
        EXPECT_EQ (formatFixed (c.value, c.decimals), c.fixed);
        EXPECT_EQ (formatFixedHalfAwayFromZero (c.value, c.decimals), c.halfAwayFromZero);
        EXPECT_EQ (formatFixedTrimmed (c.value, c.decimals), c.trimmed);
    }
}

TEST (SfzNumberText, IntegerTextsAreJucesWhetherSharedOrMade)
{
    for (const auto value : { 0, 1, 9, 10, 127, 1023, 1024, 99999, -1, -128, std::numeric_limits<int>::min(),
                              std::numeric_limits<int>::max() })
        EXPECT_EQ (integerText (value), juce::String (value)) << value;

    // The shared texts are handed out again rather than rebuilt: a writer's numbers cost no allocation.
    const test::AllocationProbe probe;
    for (int value = 0; value < 1024; ++value)
        expectNotEmpty (integerText (value));
    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
}

// The trimmed texts made last are kept and handed out again: a value asked again, at other decimals, with
// the other zero's sign or among hundreds of others must still get its own text.
TEST (SfzNumberText, TrimmedTextsAskedAgainAreTheirOwn)
{
    std::vector<std::pair<double, int>> asks;
    for (int i = 0; i < 2000; ++i)
        asks.emplace_back ((i - 1000) * 0.0137, 1 + i % 6);
    for (const auto& [value, decimals] : std::initializer_list<std::pair<double, int>>{
             { 0.0, 3 }, { -0.0, 3 }, { 0.123456, 3 }, { 0.123456, 6 }, { -0.0004, 3 }, { 2400.0, 1 }, { 1.0e300, 2 } })
        asks.emplace_back (value, decimals);

    for (int round = 0; round < 3; ++round)
        for (const auto& [value, decimals] : asks)
            ASSERT_EQ (formatFixedTrimmed (value, decimals), trimFixedText (formatFixed (value, decimals), true))
                << value << " at " << decimals << ", round " << round;

    // Asked again at once, a text is shared rather than rebuilt.
    expectNotEmpty (formatFixedTrimmed (0.3125, 6));
    const test::AllocationProbe probe;
    expectNotEmpty (formatFixedTrimmed (0.3125, 6));
    EXPECT_EQ (probe.getAllocationCount(), 0);
}

TEST (SfzNumberText, HalfAwayFromZeroCarriesIntoANewDigit)
{
    // Ties at d decimals are odd multiples of 2^-(d + 1); only at 0 decimals can rounding one up carry
    // through nines into a new leading digit.
    EXPECT_EQ (formatFixedHalfAwayFromZero (99.5, 0), "100");
    EXPECT_EQ (formatFixedHalfAwayFromZero (999.9375, 3), "999.938");
    EXPECT_EQ (formatFixedHalfAwayFromZero (9.5, 0), "10");
    EXPECT_EQ (formatFixedHalfAwayFromZero (-0.5, 0), "-1");
}
} // namespace
} // namespace velmora::sfz

/*
 * Checks the rounding and comparison helpers with tables of edge values: exact halves for the two
 * rounding rules, and signs, tiny numbers, infinities and NaN for approximate equality.
 */
#include "ui/kit/UiMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::test
{
namespace
{
TEST (UiMath, RoundingOfHalvesAndNeighbours)
{
    struct Case
    {
        double value;
        int away, even;
    };
    // The two rules differ only on exact halves whose neighbour nearer to zero is even: 2.5 gives
    // 3 and 2, while 3.5 gives 4 both ways.
    const Case cases[] = {
        { 0.5, 1, 0 },    { -0.5, -1, 0 },  { 1.5, 2, 2 },       { -1.5, -2, -2 },    { 2.5, 3, 2 },
        { -2.5, -3, -2 }, { 2.4999, 2, 2 }, { 2.5001, 3, 3 },    { -2.5001, -3, -3 }, { 0.0, 0, 0 },
        { 7.0, 7, 7 },    { -4.0, -4, -4 }, { 100.5, 101, 100 }, { 3.5, 4, 4 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (roundHalfAway (c.value), c.away) << c.value;
        EXPECT_EQ (roundHalfEven (c.value), c.even) << c.value;
    }
}

TEST (UiMath, ApproxEqualHasAnAbsoluteFloorAndExactNonFiniteValues)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto eps = std::numeric_limits<float>::epsilon();
    constexpr auto tiny = std::numeric_limits<float>::min();
    struct Case
    {
        float a, b;
        bool equal;
    };
    // Near zero a relative tolerance shrinks to nothing, so the smallest normal float serves as a
    // floor. Infinities need an exact comparison: a tolerance scaled by infinity would accept
    // 1.0e38 as equal.
    const Case cases[] = {
        { 1.0f, 1.0f, true },
        { 1.0f, 1.0f + eps, true },
        { 1.0f, 1.0f + 4 * eps, false },
        // Negative values get a relative tolerance too (a plain max (a, b) would make it exact).
        { -1.0f, -1.0f - eps, true },
        { -2.0f, -2.0f - 2 * eps, true },
        { -1.0f, 1.0f, false },
        { 0.0f, -0.0f, true },
        { 0.0f, tiny, true },
        { 0.0f, -tiny * 0.5f, true },
        { 0.0f, 1.0e-30f, false },
        { inf, inf, true },
        { -inf, -inf, true },
        { inf, -inf, false },
        { inf, 1.0e38f, false },
        { nan, nan, false },
        { nan, 1.0f, false },
        { 0.5f, 0.5f, true },
        { 2.0f, 2.0001f, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (approxEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;

    EXPECT_TRUE (approxEqual (1.0, 1.0 + std::numeric_limits<double>::epsilon()));
    // 1.0e-9 is below float's epsilon, so this fails if doubles are compared with the float
    // tolerance.
    EXPECT_FALSE (approxEqual (1.0, 1.0 + 1.0e-9));
}
} // namespace
} // namespace velmora::test

#include "ui/tuning/ScalePresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace velmora::ui
{
namespace
{
TEST (ScalePresets, EqualDivisionsEndExactlyOnThePeriod)
{
    struct Case
    {
        double period;
        int steps;
        double step;
    };
    const Case cases[] = { { 1200.0, 12, 100.0 }, { 1200.0, 24, 50.0 }, { 1901.9550008653873, 13, 1901.9550008653873 / 13 } };
    for (const auto& c : cases)
    {
        const auto degrees = makeEqualDivisions (c.period, c.steps);
        ASSERT_EQ (degrees.size(), (size_t) c.steps + 1);
        EXPECT_EQ (degrees.front(), 0.0);
        EXPECT_EQ (degrees.back(), c.period); // exact, not a sum of rounded steps
        for (size_t k = 1; k < degrees.size(); ++k)
            EXPECT_NEAR (degrees[k] - degrees[k - 1], c.step, 1.0e-9);
    }
}

TEST (ScalePresets, TableRowsAndDegreeLists)
{
    const auto& presets = getScalePresets();
    ASSERT_EQ (presets.size(), 20u);
    EXPECT_EQ (&presets, &getScalePresets());

    std::set<std::string> names;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].id, (int) i + 1);
        names.insert (presets[i].name);
        const auto expectedLength = presets[i].id == 9 ? 25u : presets[i].id == 10 ? 14u : 13u;
        EXPECT_EQ (presets[i].degrees.size(), expectedLength) << presets[i].name;
        EXPECT_EQ (presets[i].cents[0], 0.0);
    }
    EXPECT_EQ (names.size(), 20u);
    EXPECT_STREQ (presets[0].name, "Equal Temperament 12-TET");
    EXPECT_STREQ (presets[8].name, "Arabic 24-TET / Quarter Tone");
    EXPECT_STREQ (presets[19].name, "Persian Dastgah Shur 12-note");

    // The temperaments as they are defined, and one more row, checked to catch typing slips.
    const std::array<double, 12> werckmeister { 0, -9.78, -7.82, -5.87, -9.78, -1.96, -11.73, -3.91, -7.82, -11.73, -3.91, -7.82 };
    const std::array<double, 12> kirnberger { 0, -9.78, -6.84, -5.87, -13.69, -1.96, -9.78, -3.42, -7.82, -10.26, -3.91, -11.73 };
    const std::array<double, 12> vallotti { 0, -5.87, -3.91, -1.96, -7.82, 1.96, -7.82, -1.96, -3.91, -5.87, 0, -9.78 };
    const std::array<double, 12> bohlenPierce { 0, 46.3, -7.4, 38.9, -14.8, 31.5, -22.1, 24.2, -29.5, 16.8, -36.9, 9.4 };
    EXPECT_STREQ (presets[4].name, "Werckmeister III");
    EXPECT_EQ (presets[4].cents, werckmeister);
    EXPECT_STREQ (presets[5].name, "Kirnberger III");
    EXPECT_EQ (presets[5].cents, kirnberger);
    EXPECT_STREQ (presets[6].name, "Vallotti");
    EXPECT_EQ (presets[6].cents, vallotti);
    EXPECT_STREQ (presets[9].name, "Bohlen-Pierce");
    EXPECT_EQ (presets[9].cents, bohlenPierce);
    EXPECT_EQ (presets[9].degrees.back(), 1901.9550008653873);

    const double pythagorean[] = { 0, 113.69, 203.91, 317.6, 407.82, 498.04, 611.73, 701.96, 815.64, 905.87, 1019.55, 1109.78, 1200 };
    for (size_t i = 0; i < 13; ++i)
        EXPECT_NEAR (presets[1].degrees[i], pythagorean[i], 1.0e-9) << i;
}
} // namespace
} // namespace velmora::ui

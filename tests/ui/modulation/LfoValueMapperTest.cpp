/*
 * Pins down the conversions behind the LFO controls: a position from 0 to 1 becomes a rate or time
 * and back, values become display text, and typed text becomes a position or nothing. The mapping
 * tests chain these functions, checking a position by converting it back. The waveform function
 * and the toggle animation are then sampled at chosen phases and clock values, which they take as
 * arguments, so no test waits for real time.
 */
#include "ui/modulation/LfoValueMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::ui::test
{
namespace
{
using M = LfoValueMapper;

TEST (LfoValueMapper, TextsOfRatesAndTimes)
{
    // Rates are limited to 0.01 ... 20 before formatting, and NaN is shown as the lowest. The
    // decimals follow the unrounded value: 0.099 is below 0.1 and gets two, hence "0.10Hz", while
    // 0.1 itself gets one.
    const std::pair<float, const char*> rates[] = {
        { 0.05f, "0.05Hz" }, { 2.5f, "2.5Hz" }, { 5.0f, "5.0Hz" }, { 12.0f, "12Hz" },  { 0.0f, "0.01Hz" },
        { -3.0f, "0.01Hz" }, { 0.01f, "0.01Hz" }, { 0.099f, "0.10Hz" }, { 0.1f, "0.1Hz" }, { 9.94f, "9.9Hz" },
        { 10.0f, "10Hz" },   { 25.0f, "20Hz" },   { std::numeric_limits<float>::quiet_NaN(), "0.01Hz" },
    };
    for (const auto& [hz, text] : rates)
        EXPECT_EQ (M::formatFrequency (hz), text) << hz;
    // The unit is also chosen before rounding: 0.9996 s is below one second, so it stays in
    // milliseconds, where 999.6 rounds to "1000ms".
    const std::pair<float, const char*> times[] = { { 0.25f, "250ms" }, { 2.5f, "2.5s" }, { 1.0f, "1.0s" },
                                                    { 10.0f, "10s" },   { -1.0f, "0ms" }, { 0.0f, "0ms" },
                                                    { 0.0004f, "0ms" }, { 0.9996f, "1000ms" }, { 12.0f, "12s" } };
    for (const auto& [t, text] : times)
        EXPECT_EQ (M::formatTime (t), text) << t;
}

TEST (LfoValueMapper, MappingsAndTypedEntries)
{
    EXPECT_FLOAT_EQ (M::rateFromPosition (0.0f), 0.01f);
    // The curve is geometric, 0.01 * 2000^p, so its middle is 0.01 * sqrt (2000) = 0.447.
    EXPECT_NEAR (M::rateFromPosition (0.5f), 0.447f, 0.001f);
    EXPECT_FLOAT_EQ (M::rateFromPosition (1.0f), 20.0f);
    EXPECT_EQ (M::positionFromRate (0.01f), 0.0f);
    EXPECT_EQ (M::positionFromRate (0.001f), 0.0f);
    EXPECT_EQ (M::positionFromRate (500.0f), 1.0f);
    EXPECT_NEAR (M::positionFromRate (M::rateFromPosition (0.3f)), 0.3f, 1e-5f);
    EXPECT_EQ (M::timeFromPosition (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (M::timeFromPosition (1e-6f), 0.001f * std::pow (10000.0f, 1e-6f)); // at least 1 ms
    EXPECT_FLOAT_EQ (M::timeFromPosition (1.0f), 10.0f);
    EXPECT_EQ (M::positionFromTime (0.0f), 0.0f);
    EXPECT_EQ (M::positionFromTime (0.0005f), 0.0f);
    // Times below 1 ms have no position of their own: 0.5 ms lands on position 0, which reads back
    // as exactly 0 s.
    EXPECT_EQ (M::timeFromPosition (M::positionFromTime (0.0005f)), 0.0f);
    EXPECT_NEAR (M::timeFromPosition (M::positionFromTime (2.5f)), 2.5f, 1e-4f);

    const auto rate = [] (const char* t) { return M::parseFrequencyNormalised (t); };
    EXPECT_EQ (rate ("   "), std::nullopt);
    EXPECT_EQ (rate ("abc"), std::nullopt); // no number: nothing changes
    EXPECT_EQ (rate ("nan"), std::nullopt);
    EXPECT_EQ (rate ("20"), 1.0f);
    EXPECT_EQ (rate ("100 Hz"), 1.0f);
    EXPECT_EQ (rate ("0.01"), 0.0f);
    EXPECT_EQ (rate ("2.5Hz"), rate ("2.5 hz"));
    // Letters after the number do not scale it: "1k" is 1 Hz, not 1000.
    EXPECT_EQ (rate ("1k"), M::positionFromRate (1.0f));

    const auto time = [] (const char* t, bool seconds) { return M::parseLfoTimeNormalised (t, seconds); };
    // A written unit settles the scale, so the flag must make no difference in this loop. It
    // decides only for a bare number, as the two checks after the loop show with "2".
    for (const bool flag : { false, true })
    {
        EXPECT_NEAR (M::timeFromPosition (*time ("300 MS", flag)), 0.3f, 1e-4f);
        EXPECT_NEAR (M::timeFromPosition (*time ("1.5sec", flag)), 1.5f, 1e-4f);
        EXPECT_EQ (time ("20s", flag), 1.0f);
        EXPECT_EQ (time ("0", flag), 0.0f);
        EXPECT_EQ (time ("-5s", flag), 0.0f);
        EXPECT_EQ (time ("0.5ms", flag), 0.0f);
        EXPECT_EQ (time ("", flag), std::nullopt);
        EXPECT_EQ (time ("nan", flag), std::nullopt);
    }
    EXPECT_NEAR (M::timeFromPosition (*time ("2", true)), 2.0f, 1e-4f);
    EXPECT_NEAR (M::timeFromPosition (*time ("2", false)), 0.002f, 1e-6f);
}

TEST (LfoValueMapper, WaveValues)
{
    struct Case
    {
        int waveform;
        double phase;
        float value;
    };
    // Whole cycles drop out of the phase: 1.75 reads as 0.75 and 2.25 as 0.25. Waveforms 0 and 9
    // lie outside the set and give 0.
    const Case cases[] = {
        { 1, 0.0, 0.0f },   { 1, 0.25, 1.0f },   { 1, 1.75, -1.0f }, { 2, 0.0, 1.0f },  { 2, 0.75, -0.5f },
        { 3, 0.49, 1.0f },  { 3, 0.5, -1.0f },   { 5, 0.0, -1.0f },  { 5, 0.5, 1.0f },  { 5, 0.75, 0.0f },
        { 6, 0.7, 1.0f },   { 6, 0.8, -1.0f },   { 7, 0.2, 1.0f },   { 7, 0.3, -1.0f }, { 8, 0.1, 1.0f },
        { 8, 0.2, -1.0f },  { 0, 0.3, 0.0f },    { 9, 0.3, 0.0f },   { 3, 2.25, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (lfoWaveValue (c.waveform, c.phase), c.value, 1e-6f) << c.waveform << " @ " << c.phase;

    // Sample and hold: held over each half cycle, the same on every call, within -1 ... 1, not constant.
    const auto first = lfoWaveValue (4, 0.1);
    EXPECT_EQ (lfoWaveValue (4, 0.45), first);
    EXPECT_EQ (lfoWaveValue (4, 0.1), first);
    float lo = 1.0f, hi = -1.0f;
    for (int k = 0; k < 64; ++k)
    {
        const auto v = lfoWaveValue (4, 0.5 * k + 0.1);
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }
    EXPECT_GE (lo, -1.0f);
    EXPECT_LE (hi, 1.0f);
    EXPECT_GT (hi - lo, 1.0f);
    // The hash of step k: (k + 1) * 0x9E3779B9 in 32 bits, mixed, top 24 bits -> -1 ... 1.
    std::uint32_t h = 1u * 0x9E3779B9u;
    h = (h ^ (h >> 16)) * 0x7FEB352Du;
    EXPECT_FLOAT_EQ (first, 2.0f * ((float) ((h >> 8) ^ (h >> 23)) / 16777216.0f) - 1.0f);
    EXPECT_TRUE (lfoWaveIsStepped (4));
    EXPECT_FALSE (lfoWaveIsStepped (5));
}

TEST (LfoToggleAnimation, GlideAndFlashFollowTheClock)
{
    // The glide takes 520 on the clock, so 1130 is a quarter and 1260 half of it. The flash takes
    // only 220 and is over while the glide still runs, which is why 1300 is not finished.
    LfoToggleAnimation a { 0.0f, 1.0f, 1000.0, 1000.0 };
    EXPECT_EQ (a.at (1000.0).position, 0.0f);
    EXPECT_EQ (a.at (1000.0).flash, 0.0f);
    EXPECT_NEAR (a.at (1260.0).position, 0.5f, 1e-6f);              // half way, eased
    EXPECT_NEAR (a.at (1130.0).position, 0.0625f, 1e-6f);               // 4u^3 at u = 1/4
    EXPECT_NEAR (a.at (1000.0 + 0.28 * 220.0).flash, 1.0f, 1e-5f);  // peak of the flash
    EXPECT_EQ (a.at (1220.0).flash, 0.0f);
    EXPECT_FALSE (a.at (1300.0).finished);
    const auto end = a.at (1520.0);
    EXPECT_EQ (end.position, 1.0f);
    EXPECT_TRUE (end.finished);
    EXPECT_EQ (a.at (999.0).position, 0.0f); // a clock behind the start holds the start
}
} // namespace
} // namespace velmora::ui::test

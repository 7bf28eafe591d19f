/*
 * Checks the arithmetic behind the EQ display without creating a component: the summed response,
 * the value texts, the parsing of typed entries, and the mapping between values and plot pixels.
 * Inputs start from the EQ's default parameter set, and a test overwrites just the entries it
 * needs through the layout's index functions. Typed text becomes a normalised position first and a
 * value second, so parser cases run through both conversions.
 */
#include "ui/fx/EqCurveMaths.h"

#include "fx/FxSlotDefaults.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using namespace eqcurve;
using L = fx::EqParameterLayout;

// Returns a fresh copy for each call, so a test can change its own set without affecting another.
fx::FxParameterValues defaults()
{
    return fx::getDefaultParameterValues (fx::EffectType::eq);
}

// Compares the response in dB at chosen frequencies: flat sets must stay at zero, a boosted band
// must reach its gain at its own frequency, and stacked bands must stop at the display limits.
TEST (EqCurveMaths, ResponseIsFlatWithoutGainAndPeaksWhereABandBoosts)
{
    auto allOff = defaults();
    for (int b = 0; b < L::numBands; ++b)
    {
        allOff[(size_t) L::onIndex (b)] = 0.0f;
        allOff[(size_t) L::gainIndex (b)] = 12.0f; // off bands do not count
    }
    allOff[L::outputIndex] = 10.0f; // nor does the output gain
    // Here the bands keep their default switches and gains, so this covers default settings, while
    // the set above covers bands switched off with gain left in them.
    const auto flat = defaults();
    for (double hz : { 20.0, 100.0, 1000.0, 9000.0, 20000.0 })
    {
        EXPECT_NEAR (responseDb (allOff, hz), 0.0f, 1e-4f) << hz;
        EXPECT_NEAR (responseDb (flat, hz), 0.0f, 1e-3f) << hz;
    }

    auto peak = defaults();
    peak[(size_t) L::frequencyIndex (3)] = 1000.0f;
    peak[(size_t) L::gainIndex (3)] = 12.0f;
    EXPECT_NEAR (responseDb (peak, 1000.0), 12.0f, 0.05f);
    // A decade below the boosted frequency the curve must be nearly back at zero, which shows that
    // the gain belongs to the band and is not an overall offset.
    EXPECT_LT (responseDb (peak, 100.0), 1.0f);

    auto cut = defaults();
    // Two neighbouring bands are cut together so that their sum would pass the floor at 20 Hz. The
    // exact comparison holds because the result is limited, not merely close to -24.
    cut[(size_t) L::gainIndex (0)] = -24.0f;
    cut[(size_t) L::gainIndex (1)] = -24.0f;
    EXPECT_EQ (responseDb (cut, 20.0), -24.0f) << "floor at -24 dB";
    auto boost = defaults();
    boost[(size_t) L::gainIndex (5)] = 24.0f;
    boost[(size_t) L::gainIndex (4)] = 24.0f;
    EXPECT_EQ (responseDb (boost, 19000.0), 24.0f) << "ceiling at +24 dB";
}

TEST (EqCurveMaths, Texts)
{
    // 999.6 stays in Hz although it rounds to 1000, so the unit is chosen before rounding. In
    // compact form 1040 shortens to 1k but 1060 keeps two decimals. Above 10 kHz one decimal is
    // used, as in 12.5kHz.
    const struct
    {
        float hz;
        bool compact;
        const char* text;
    } frequencies[]{ { 80, false, "80Hz" }, { 80, true, "80" }, { 999.6f, false, "1000Hz" }, { 1040, true, "1k" },
                     { 1060, true, "1.06kHz" }, { 1250, false, "1.25kHz" }, { 12500, false, "12.5kHz" },
                     { 2500, true, "2.50kHz" }, { 20000, true, "20k" } };
    for (const auto& c : frequencies)
        EXPECT_EQ (formatFrequency (c.hz, c.compact), juce::String (c.text)) << c.text;

    EXPECT_EQ (formatGain (3.46f), "+3.5dB");
    EXPECT_EQ (formatGain (0.0f), "0.0dB");
    // The sign is decided after rounding to a tenth: 0.04 shows as zero and gets no plus.
    EXPECT_EQ (formatGain (0.04f), "0.0dB");
    EXPECT_EQ (formatGain (-12.0f), "-12.0dB");
}

TEST (EqCurveMaths, PopupParserAndQuantisation)
{
    // Out-of-range numbers are limited, so 30k gives 20000 and +30 gives 24. Text with leftover
    // characters or a unit foreign to the box is refused with no value at all.
    const struct
    {
        BoxKind kind;
        const char* text;
        std::optional<float> value;
    } cases[]{
        { BoxKind::frequency, "1.5k", 1500.0f }, { BoxKind::frequency, "1.5 k", 1500.0f }, { BoxKind::frequency, "1.5 kHz", 1500.0f },
        { BoxKind::frequency, "1500hz", 1500.0f }, { BoxKind::frequency, "30k", 20000.0f }, { BoxKind::frequency, "2 khz", 2000.0f },
        { BoxKind::frequency, "abc", std::nullopt }, { BoxKind::frequency, "", std::nullopt }, { BoxKind::frequency, "12a", std::nullopt },
        { BoxKind::frequency, "1.2.3", std::nullopt }, { BoxKind::frequency, "nan", std::nullopt },
        { BoxKind::gain, "-3db", -3.0f }, { BoxKind::gain, "-3 dB", -3.0f }, { BoxKind::gain, "-3", -3.0f }, { BoxKind::gain, "+30", 24.0f },
        { BoxKind::gain, "3k", std::nullopt }, { BoxKind::output, "-6 dB", -6.0f },
        { BoxKind::q, "0.71", 0.71f }, { BoxKind::q, "2k", std::nullopt }, { BoxKind::q, "1 q", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto position = parseBoxEntry (c.kind, c.text);
        // Stops the test on a mismatch, so the comparison below never runs for text that was
        // wrongly accepted.
        ASSERT_EQ (position.has_value(), c.value.has_value()) << c.text;
        if (position)
            EXPECT_NEAR (valueFromPosition (c.kind, *position), *c.value, 1e-4f) << c.text;
    }

    // Walks the travel in uneven steps so that the positions do not happen to fall on round
    // values. Frequency must land on whole Hz, gain on tenths and Q on hundredths. Multiplying by
    // 10 or 100 turns that into a test for whole numbers.
    for (float p = 0.0f; p <= 1.0f; p += 0.0137f)
    {
        const auto f = valueFromPosition (BoxKind::frequency, p);
        EXPECT_EQ (f, std::round (f));
        const auto g = valueFromPosition (BoxKind::gain, p) * 10.0f;
        EXPECT_NEAR (g, std::round (g), 1e-3f);
        const auto q = valueFromPosition (BoxKind::q, p) * 100.0f;
        EXPECT_NEAR (q, std::round (q), 1e-3f);
    }
    EXPECT_NEAR (valueFromPosition (BoxKind::q, 0.29330155f), 0.63f, 1e-6f);
}

TEST (EqCurveMaths, GeometryHitTestAndReadout)
{
    // A width of 601 gives 600 steps between the first and last pixel, so 20 Hz falls on 0 and 20
    // kHz on 600. Likewise +24 dB falls on 0 and -24 dB on 200.
    const auto plot = Plot::of (601, 201);
    EXPECT_EQ (plot.xOf (20.0f), 0.0f);
    EXPECT_FLOAT_EQ (plot.xOf (20000.0f), 600.0f);
    // Frequencies below the range are held at the left edge instead of giving a negative x.
    EXPECT_FLOAT_EQ (plot.xOf (5.0f), 0.0f);
    EXPECT_FLOAT_EQ (plot.yOf (24.0f), 0.0f);
    EXPECT_FLOAT_EQ (plot.yOf (-24.0f), 200.0f);
    EXPECT_EQ (plot.outBox (1.0f), juce::Rectangle<float> (504.0f, 4.0f, 92.0f, 27.0f));

    auto v = defaults();
    // Two nodes at one place: the higher band wins.
    v[(size_t) L::frequencyIndex (2)] = v[(size_t) L::frequencyIndex (1)];
    const auto node = plot.nodeOf (L::readBand (v, 1));
    EXPECT_EQ (findBandAt (v, plot, node, 1.0f), 2);
    // The grab radius at scale 1 lies between 13 and 13.5 pixels. At scale 2 it doubles, so a
    // point 20 away still hits.
    EXPECT_EQ (findBandAt (v, plot, node + juce::Point<float> (13.0f, 0.0f), 1.0f), 2);
    EXPECT_EQ (findBandAt (v, plot, node + juce::Point<float> (0.0f, 13.5f), 1.0f), -1);
    EXPECT_EQ (findBandAt (v, plot, node + juce::Point<float> (0.0f, 20.0f), 2.0f), 2) << "radius scales";

    // Asked for at the top right corner, the box is pushed inside: its right edge stops 2 short of
    // 601 and its top 2 below 0.
    const auto corner = readoutBounds ({ 600.0f, 0.0f }, 20, 601, 201, 1.0f);
    EXPECT_FLOAT_EQ (corner.getRight(), 599.0f);
    EXPECT_FLOAT_EQ (corner.getY(), 2.0f);
    EXPECT_FLOAT_EQ (corner.getWidth(), 130.0f);
}
} // namespace
} // namespace velmora::ui::test

/*
 * Checks how effect parameters turn into display text, how typed text turns into a slider
 * position, and how positions and values convert into each other. Small hand-made rows isolate one
 * unit kind at a time, while the real effect tables are used for choices, skewed ranges and the EQ
 * layout. Parsing yields a normalised position or nothing, so its results are converted back into
 * the row's unit before they are compared. The last test ties the EQ index functions to the table
 * that they address.
 */
#include "ui/fx/FxParameterText.h"

#include "fx/EqParameterLayout.h"
#include "fx/FxParameterTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::ui::test
{
namespace
{
using fx::FxParameterDefinition;
using fx::FxParameterKind;

// Builds a row whose default equals its minimum and which has no choice texts. A choice row made
// here therefore prints its number, and tests of choice names need modelRow().
FxParameterDefinition row (FxParameterKind kind, float lo, float hi, int decimals = 0, float skew = 0.0f)
{
    return { "x", "X", lo, hi, lo, kind, skew, decimals, nullptr, 0 };
}

// A row from the real amplifier table, since its choice names are needed. The reference points
// into that table, not to a temporary.
const FxParameterDefinition& modelRow()
{
    return fx::getParameterDefinitions (fx::EffectType::amplifier)[0];
}

TEST (FxParameterText, FormatsEachUnitKind)
{
    // The range matters as well as the kind. A percent row up to 1 is multiplied by 100, one up to
    // 100 is not. An hz row up to 10 uses its decimals, while one up to 20000 prints whole Hz or
    // k. 999.6 prints as 1000, not 1.0k, because the unit is chosen before rounding. A choice
    // outside its list shows the nearest end.
    const struct
    {
        FxParameterDefinition row;
        float value;
        const char* text;
    } cases[]{
        { row (FxParameterKind::percent, 0, 1), 0.35f, "35%" },
        { row (FxParameterKind::percent, 0, 100), 100.0f, "100%" },
        { row (FxParameterKind::ms, 0, 500), 50.0f, "50ms" },
        { row (FxParameterKind::ms, 0, 30, 1), 2.0f, "2.0ms" },
        { row (FxParameterKind::seconds, 0.1f, 12, 0), 3.3f, "3.30s" },
        { row (FxParameterKind::db, -60, 0, 0), -20.0f, "-20.0dB" },
        { row (FxParameterKind::db, -1, 1, 0), -0.04f, "-0.0dB" },
        { row (FxParameterKind::hz, 0.1f, 10, 1), 1.5f, "1.5Hz" },
        { row (FxParameterKind::hz, 0.1f, 10, 2), 0.4f, "0.40Hz" },
        { row (FxParameterKind::hz, 20, 20000), 150.0f, "150" },
        { row (FxParameterKind::hz, 20, 20000), 3600.0f, "3.6k" },
        { row (FxParameterKind::hz, 20, 20000), 1250.0f, "1.3k" },
        { row (FxParameterKind::hz, 20, 20000), 999.6f, "1000" },
        { row (FxParameterKind::plain, 1, 20, 0), 3.0f, "3.00" },
        { row (FxParameterKind::toggle, 0, 1), 0.5f, "On" },
        { row (FxParameterKind::toggle, 0, 1), 0.49f, "Off" },
        { modelRow(), 0.0f, "Model A" },
        { modelRow(), 7.3f, "Model F" },
        { modelRow(), -2.0f, "Model A" },
        { row (FxParameterKind::choice, 0, 3), 2.0f, "0" }, // no texts, one choice
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatFxParameterValue (c.row, c.value), juce::String (c.text)) << c.text;
}

TEST (FxParameterText, TypedEntrySetsThePositionOrNothing)
{
    // Typed percent is in displayed units, so on this 0 to 1 row 35 means 0.35 and 0.5 means half
    // a percent, 0.005.
    const auto pct = row (FxParameterKind::percent, 0, 1);
    // On a row that already runs in percent the typed number is kept: 35% stays 35.
    const auto pct95 = row (FxParameterKind::percent, 0, 95);
    // A k multiplies by 1000, while hz is only stripped. Case and surrounding blanks do not
    // matter.
    const auto hz = row (FxParameterKind::hz, 500, 10000);
    // Words and numbers are both accepted. A number is judged against one half, so 0.7 switches on
    // and 0.2 switches off.
    const auto onOff = row (FxParameterKind::toggle, 0, 1);
    const auto seconds = row (FxParameterKind::seconds, 0.1f, 12);
    const auto db = row (FxParameterKind::db, -60, 0);

    const struct
    {
        const FxParameterDefinition* row;
        const char* text;
        std::optional<float> value; // in the row's unit, after denormalising
    } cases[]{
        { &pct, "35%", 0.35f }, { &pct, "35", 0.35f }, { &pct, "0.5", 0.005f },
        { &pct95, "35%", 35.0f },
        { &hz, "2k", 2000.0f }, { &hz, "2 khz", 2000.0f }, { &hz, "2000hz", 2000.0f }, { &hz, " 2000 HZ ", 2000.0f },
        { &onOff, "on", 1.0f }, { &onOff, "TRUE", 1.0f }, { &onOff, "Yes", 1.0f }, { &onOff, "1", 1.0f }, { &onOff, "0.7", 1.0f },
        { &onOff, "off", 0.0f }, { &onOff, "false", 0.0f }, { &onOff, "no", 0.0f }, { &onOff, "0.2", 0.0f },
        { &seconds, "500ms", 12.0f }, // units are stripped, not converted: 500 s, limited
        { &db, "-200", -60.0f },
        // Nothing changes: no number, nothing left after the units, or no finite number.
        { &pct, "%", std::nullopt }, { &seconds, "ms", std::nullopt }, { &db, "abc", std::nullopt },
        { &db, "nan", std::nullopt }, { &db, "inf", std::nullopt }, { &db, "1e999", std::nullopt }, { &db, "   ", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto position = parseFxParameterEntry (*c.row, c.text);
        // An accepted text and a refused one are told apart before any value is read, and a
        // mismatch ends the test at that case.
        ASSERT_EQ (position.has_value(), c.value.has_value()) << c.text;
        if (position)
        {
            EXPECT_TRUE (std::isfinite (*position)) << c.text;
            // The tolerance grows with the value: about 0.2 for 2000 Hz. The small fixed part
            // keeps it above zero when the expected value is 0.
            EXPECT_NEAR (denormaliseFxParameterValue (*c.row, *position), *c.value, std::abs (*c.value) * 1e-4f + 1e-5f) << c.text;
        }
    }
    // Entry and display differ in precision: 0.5 is stored as 0.005, and the text rounds that half
    // percent up to 1%.
    EXPECT_EQ (formatFxParameterValue (pct, denormaliseFxParameterValue (pct, *parseFxParameterEntry (pct, "0.5"))), "1%");
    EXPECT_EQ (formatFxParameterValue (hz, denormaliseFxParameterValue (hz, *parseFxParameterEntry (hz, "2k"))), "2.0k");
}

TEST (FxParameterText, AmountTextAndEntry)
{
    EXPECT_EQ (formatFxAmount (0.5f), "50%");
    EXPECT_EQ (formatFxAmount (0.004f), "0%");
    EXPECT_EQ (formatFxAmount (0.005f), "1%");

    // The amount is a fraction typed as percent, limited to 0 and 1: 150 gives 1 and -5 gives 0.
    // Repeated percent signs are stripped, but a number must remain.
    const struct
    {
        const char* text;
        std::optional<float> amount;
    } cases[]{ { "150", 1.0f }, { "-5", 0.0f }, { "12.5%", 0.125f }, { "40 %%", 0.4f }, { "%", std::nullopt },
               { "", std::nullopt }, { "abc", std::nullopt }, { "nan", std::nullopt }, { "inf%", std::nullopt } };
    for (const auto& c : cases)
    {
        const auto amount = parseFxAmountEntry (c.text);
        ASSERT_EQ (amount.has_value(), c.amount.has_value()) << c.text;
        if (amount)
            EXPECT_FLOAT_EQ (*amount, *c.amount) << c.text;
    }
    // 12.5% is stored unrounded as 0.125, and only the text rounds it to 13%.
    EXPECT_EQ (formatFxAmount (*parseFxAmountEntry ("12.5%")), "13%");
}

TEST (FxParameterText, SkewCentreSitsAtMidTravelAndEveryRealRowRoundTrips)
{
    // Row 1 is the first band's frequency. Its skew puts 1000 Hz at the middle of the travel,
    // where a purely logarithmic 20 to 20000 range would have about 632 Hz.
    const auto& eqFreq = fx::getParameterDefinitions (fx::EffectType::eq)[1];
    EXPECT_NEAR (normaliseFxParameterValue (eqFreq, 1000.0f), 0.5f, 1e-6f);
    EXPECT_NEAR (denormaliseFxParameterValue (eqFreq, 0.5f), 1000.0f, 0.01f);
    EXPECT_EQ (normaliseFxParameterValue (eqFreq, std::nanf ("")), 0.0f) << "NaN reads as the minimum";

    for (auto type : fx::kEffectMenuOrder)
        for (const auto& r : fx::getParameterDefinitions (type))
        {
            // These kinds snap to whole steps, so a position such as 0.37 cannot come back
            // unchanged.
            if (r.kind == FxParameterKind::toggle || r.kind == FxParameterKind::choice)
                continue;
            for (float p : { 0.0f, 0.1f, 0.37f, 0.5f, 0.83f, 1.0f })
            {
                const auto v = denormaliseFxParameterValue (r, p);
                EXPECT_GE (v, r.minimum) << r.id;
                // The upper limit allows one part in a million for float rounding at the end of
                // the travel.
                EXPECT_LE (v, r.maximum * 1.000001f) << r.id;
                EXPECT_NEAR (normaliseFxParameterValue (r, v), p, 2e-5f) << r.id << " at " << p;
            }
        }

    const auto onOff = row (FxParameterKind::toggle, 0, 1);
    EXPECT_EQ (normaliseFxParameterValue (onOff, 0.7f), 1.0f);
    EXPECT_EQ (denormaliseFxParameterValue (onOff, 0.49f), 0.0f);
    // The choices run from 0 to 5, so the middle of the travel is 2.5, and it must settle on 3
    // instead of an even 2.
    EXPECT_EQ (denormaliseFxParameterValue (modelRow(), 0.5f), 3.0f) << "2.5 rounds away from zero";
}

TEST (FxParameterText, EqLayoutMatchesTheEqTable)
{
    using L = fx::EqParameterLayout;
    const auto rows = fx::getParameterDefinitions (fx::EffectType::eq);
    // Checked before the rows are indexed, so a table of another length stops the test instead of
    // being read past its end.
    ASSERT_EQ (rows.size(), fx::numFxParameters);
    for (int b = 0; b < L::numBands; ++b)
    {
        // Band indices start at 0 but the identifiers start at 1, so band 0 is matched with
        // eq1_on.
        const auto n = juce::String (b + 1);
        EXPECT_EQ (juce::String (rows[(size_t) L::onIndex (b)].id), "eq" + n + "_on");
        EXPECT_EQ (juce::String (rows[(size_t) L::frequencyIndex (b)].id), "eq" + n + "_freq");
        EXPECT_EQ (juce::String (rows[(size_t) L::gainIndex (b)].id), "eq" + n + "_gain");
        EXPECT_EQ (juce::String (rows[(size_t) L::qIndex (b)].id), "eq" + n + "_q");
        EXPECT_EQ (rows[(size_t) L::frequencyIndex (b)].defaultValue, L::defaultFrequenciesHz[(size_t) b]);
        EXPECT_EQ (rows[(size_t) L::qIndex (b)].defaultValue, L::defaultQ);
    }
    EXPECT_EQ (juce::String (rows[L::outputIndex].id), "output");

    // The first four entries are band 0's switch, frequency, gain and Q. Reading repairs them: 0.7
    // counts as on, 5 Hz is raised to 20, 30 dB is lowered to 24, and a NaN Q becomes the minimum,
    // 0.2.
    fx::FxParameterValues v{};
    v[0] = 0.7f;
    v[1] = 5.0f;
    v[2] = 30.0f;
    v[3] = std::nanf ("");
    const auto band = L::readBand (v, 0);
    EXPECT_TRUE (band.enabled);
    EXPECT_EQ (band.frequency, 20.0f);
    EXPECT_EQ (band.gain, 24.0f);
    EXPECT_EQ (band.q, 0.2f);
    L::writeBand (v, 0, band);
    EXPECT_EQ (v[0], 1.0f) << "on is written as exactly 1";

    EXPECT_STREQ (fx::getEffectDisplayName (fx::EffectType::reverb), "Reverb");
    EXPECT_STREQ (fx::getEffectDisplayName (fx::EffectType::amplifier), "Amplifier");
    EXPECT_STREQ (fx::getEffectDisplayName (fx::EffectType::eq), "None");
    EXPECT_STREQ (fx::getEffectDisplayName (static_cast<fx::EffectType> (9)), "None");
}
} // namespace
} // namespace velmora::ui::test

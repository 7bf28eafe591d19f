#include "fx/FxParameterTables.h"
#include "fx/FxState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace velmora::fx
{
namespace
{
using Kind = FxParameterKind;

std::size_t expectedRowCount (EffectType type)
{
    if (type == EffectType::none)
        return 0;

    return type == EffectType::eq ? 25 : 6;
}

TEST (FxParameterTables, EveryTableIsConsistent)
{
    for (auto type : kEffectMenuOrder)
    {
        SCOPED_TRACE (getEffectTypeName (type));
        const auto rows = getParameterDefinitions (type);
        ASSERT_EQ (rows.size(), expectedRowCount (type));
        ASSERT_LE (rows.size(), numFxParameters);

        std::set<std::string> ids;

        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            SCOPED_TRACE ("row " + std::to_string (i));
            ASSERT_NE (row.id, nullptr);
            ASSERT_NE (row.label, nullptr);
            EXPECT_GT (std::strlen (row.label), 0u);
            EXPECT_EQ (juce::String (row.id), juce::String (row.id).toLowerCase().trim());
            EXPECT_TRUE (ids.insert (row.id).second) << "duplicate id " << row.id;

            EXPECT_LT (row.minimum, row.maximum);
            EXPECT_GE (row.defaultValue, row.minimum);
            EXPECT_LE (row.defaultValue, row.maximum);
            EXPECT_GE (row.decimals, 0);

            // A skew centre must sit strictly inside the range, or the control would not be monotonic.
            if (row.skewCentre != 0.0f)
            {
                EXPECT_GT (row.skewCentre, row.minimum);
                EXPECT_LT (row.skewCentre, row.maximum);
            }

            if (row.kind == Kind::choice)
            {
                ASSERT_NE (row.choices, nullptr);
                EXPECT_EQ (row.minimum, 0.0f);
                EXPECT_EQ (static_cast<float> (row.choiceCount), row.maximum + 1.0f);
                for (std::size_t c = 0; c < row.choiceCount; ++c)
                    EXPECT_NE (row.choices[c], nullptr);
            }
            else
            {
                EXPECT_EQ (row.choices, nullptr);
                EXPECT_EQ (row.choiceCount, 0u);
            }

            if (row.kind == Kind::toggle)
            {
                EXPECT_EQ (row.minimum, 0.0f);
                EXPECT_EQ (row.maximum, 1.0f);
            }

            if (row.kind == Kind::percent)
            {
                EXPECT_EQ (row.minimum, 0.0f);
            }
        }
    }
}

TEST (FxParameterTables, TypesOutsideTheEnumerationHaveNoTable)
{
    for (std::uint32_t value : { 8u, 100u, 0xffffffffu })
        EXPECT_TRUE (getParameterDefinitions (static_cast<EffectType> (value)).empty());
}

struct ExpectedRow
{
    std::string id;
    std::string label;
    float minimum;
    float maximum;
    float defaultValue;
    Kind kind;
    float skewCentre;
    int decimals;
    std::size_t choiceCount;
};

struct ExpectedTable
{
    EffectType type;
    std::vector<ExpectedRow> rows;
};

std::vector<ExpectedRow> expectedEqRows()
{
    const float frequenciesHz[]{ 80.0f, 200.0f, 500.0f, 1250.0f, 3500.0f, 8000.0f };
    std::vector<ExpectedRow> rows;
    for (int b = 0; b < 6; ++b)
    {
        const auto n = std::to_string (b + 1);
        rows.push_back ({ "eq" + n + "_on", "Band " + n + " On", 0, 1, 1, Kind::toggle, 0, 0, 0 });
        rows.push_back (
            { "eq" + n + "_freq", "Band " + n + " Freq", 20, 20000, frequenciesHz[b], Kind::hz, 1000, 0, 0 });
        rows.push_back ({ "eq" + n + "_gain", "Band " + n + " Gain", -24, 24, 0, Kind::db, 0, 1, 0 });
        rows.push_back ({ "eq" + n + "_q", "Band " + n + " Q", 0.2f, 10, 0.63f, Kind::plain, 2, 2, 0 });
    }
    rows.push_back ({ "output", "Output", -24, 24, 0, Kind::db, 0, 1, 0 });
    return rows;
}

// Every column of every table as the effects define them; a drift here changes stored files.
TEST (FxParameterTables, RowsMatchTheEffectDefinitions)
{
    const std::vector<ExpectedTable> tables{
        { EffectType::reverb,
          { { "late_pre", "Predelay", 0, 500, 50, Kind::ms, 200, 0, 0 },
            { "time", "Time", 0.1f, 12, 3.3f, Kind::seconds, 2, 0, 0 },
            { "damp", "Damping", 0, 1, 0.35f, Kind::percent, 0, 0, 0 },
            { "diff", "Diffusion", 0, 1, 0.7f, Kind::percent, 0, 0, 0 },
            { "mod", "Modulation", 0, 1, 0.3f, Kind::percent, 0, 0, 0 },
            { "mix", "Mix", 0, 100, 100, Kind::percent, 0, 0, 0 } } },
        { EffectType::delay,
          { { "time", "Time", 1, 4000, 500, Kind::ms, 500, 0, 0 },
            { "difference", "Stereo", 0, 30, 10, Kind::ms, 0, 0, 0 },
            { "feedback", "Feedback", 0, 95, 35, Kind::percent, 0, 0, 0 },
            { "warmth", "Warmth", 0, 10, 3, Kind::db, 0, 0, 0 },
            { "mod_amt", "Modulation", 0, 1, 0.1f, Kind::percent, 0, 0, 0 },
            { "mix", "Mix", 0, 100, 100, Kind::percent, 0, 0, 0 } } },
        { EffectType::eq, expectedEqRows() },
        { EffectType::phaser,
          { { "rate", "Rate", 0.1f, 10, 1.5f, Kind::hz, 0, 1, 0 },
            { "depth", "Depth", 0, 1, 0.5f, Kind::percent, 0, 0, 0 },
            { "low", "Low Limit", 50, 500, 150, Kind::hz, 0, 0, 0 },
            { "high", "High Limit", 500, 10000, 3600, Kind::hz, 0, 0, 0 },
            { "feedback", "Feedback", 0, 1, 0.2f, Kind::percent, 0, 0, 0 },
            { "width", "Width", 0, 1, 0.1f, Kind::percent, 0, 0, 0 } } },
        { EffectType::chorus,
          { { "rate", "Rate", 0.1f, 6, 0.4f, Kind::hz, 0, 2, 0 },
            { "depth", "Depth", 0, 8, 2.5f, Kind::ms, 0, 2, 0 },
            { "delay", "Delay", 1, 50, 5, Kind::ms, 0, 2, 0 },
            { "phase", "Phase", 0, 360, 90, Kind::plain, 0, 0, 0 },
            { "warmth", "Warmth", 1, 10, 3, Kind::plain, 0, 1, 0 },
            { "mix", "Mix", 0, 100, 50, Kind::percent, 0, 0, 0 } } },
        { EffectType::compressor,
          { { "threshold", "Threshold", -60, 0, -20, Kind::db, 0, 0, 0 },
            { "ratio", "Ratio", 1, 20, 3, Kind::plain, 4, 1, 0 },
            { "attack", "Attack", 0.1f, 100, 2, Kind::ms, 10, 1, 0 },
            { "release", "Release", 10, 2000, 200, Kind::ms, 200, 0, 0 },
            { "makeup", "Makeup", -24, 24, 0, Kind::db, 0, 0, 0 },
            { "mix", "Mix", 0, 100, 100, Kind::percent, 0, 0, 0 } } },
        { EffectType::amplifier,
          { { "model", "Model", 0, 5, 0, Kind::choice, 0, 0, 6 },
            { "drive", "Input", -24, 24, 0, Kind::db, 0, 0, 0 },
            { "low", "Low", -18, 18, 0, Kind::db, 0, 0, 0 },
            { "mid", "Mid", -18, 18, 0, Kind::db, 0, 0, 0 },
            { "high", "High", -18, 18, 0, Kind::db, 0, 0, 0 },
            { "output", "Output", -24, 12, 0, Kind::db, 0, 0, 0 } } },
    };

    for (const auto& table : tables)
    {
        SCOPED_TRACE (getEffectTypeName (table.type));
        const auto rows = getParameterDefinitions (table.type);
        ASSERT_EQ (rows.size(), table.rows.size());

        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            const auto& expected = table.rows[i];
            SCOPED_TRACE (expected.id);
            EXPECT_EQ (row.id, expected.id);
            EXPECT_EQ (row.label, expected.label);
            EXPECT_EQ (row.minimum, expected.minimum);
            EXPECT_EQ (row.maximum, expected.maximum);
            EXPECT_EQ (row.defaultValue, expected.defaultValue);
            EXPECT_EQ (row.kind, expected.kind);
            EXPECT_EQ (row.skewCentre, expected.skewCentre);
            EXPECT_EQ (row.decimals, expected.decimals);
            EXPECT_EQ (row.choiceCount, expected.choiceCount);
        }
    }
}

TEST (FxParameterTables, AmplifierModelChoiceValueIndexesTheNames)
{
    const auto& model = kAmplifierParameters[0];
    ASSERT_EQ (model.choices, kAmplifierModelChoices);

    const char* names[]{ "Model A", "Model B", "Model C", "Model D", "Model E", "Model F" };
    for (std::size_t i = 0; i < std::size (names); ++i)
        EXPECT_STREQ (model.choices[i], names[i]);

    // A stored choice value 2.0 selects the third name.
    const float stored = 2.0f;
    EXPECT_STREQ (model.choices[static_cast<std::size_t> (stored)], "Model C");
}

// The ids and defaults the SFZ opcode mapping and the per-mode defaults read, written as that code's
// own list: id (default) in row order. Kept apart from the full check above so a change that breaks
// stored SFZ files is named as such.
TEST (FxParameterTables, RowsTheOpcodeMappingReliesOn)
{
    struct Case
    {
        EffectType type;
        const char* rows;
    };

    const Case cases[]{
        { EffectType::reverb, "late_pre (50), time (3.3), damp (0.35), diff (0.7), mod (0.3), mix (100)" },
        { EffectType::delay, "time (500), difference (10), feedback (35), warmth (3), mod_amt (0.1), mix (100)" },
        { EffectType::eq, "eq1_on (1), eq1_freq (80), eq1_gain (0), eq1_q (0.63), "
                          "eq2_on (1), eq2_freq (200), eq2_gain (0), eq2_q (0.63), "
                          "eq3_on (1), eq3_freq (500), eq3_gain (0), eq3_q (0.63), "
                          "eq4_on (1), eq4_freq (1250), eq4_gain (0), eq4_q (0.63), "
                          "eq5_on (1), eq5_freq (3500), eq5_gain (0), eq5_q (0.63), "
                          "eq6_on (1), eq6_freq (8000), eq6_gain (0), eq6_q (0.63), output (0)" },
        { EffectType::phaser, "rate (1.5), depth (0.5), low (150), high (3600), feedback (0.2), width (0.1)" },
        { EffectType::chorus, "rate (0.4), depth (2.5), delay (5), phase (90), warmth (3), mix (50)" },
        { EffectType::compressor, "threshold (-20), ratio (3), attack (2), release (200), makeup (0), mix (100)" },
        { EffectType::amplifier, "model (0), drive (0), low (0), mid (0), high (0), output (0)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (getEffectTypeName (c.type));
        juce::StringArray actual;
        for (const auto& row : getParameterDefinitions (c.type))
            actual.add (juce::String (row.id) + " (" + juce::String (row.defaultValue) + ")");

        EXPECT_EQ (actual.joinIntoString (", "), juce::String (c.rows));
    }

    juce::StringArray reverbLabels;
    for (const auto& row : kReverbParameters)
        reverbLabels.add (row.label);
    EXPECT_EQ (reverbLabels.joinIntoString (","), "Predelay,Time,Damping,Diffusion,Modulation,Mix");
}
} // namespace
} // namespace velmora::fx

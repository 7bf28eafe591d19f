// The region's equaliser, pedal and extended-controller condition opcodes as the compiler reads them
// from every level of a file, with the values they take past their ranges.
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
RegionPlay playOf (const juce::String& text)
{
    const auto parsed = SfzParser().parseText (text, juce::File ("/virtual/eq.sfz"));
    EXPECT_TRUE (parsed.error.isEmpty()) << parsed.error;
    const auto compiled = SfzCompiler().compile (parsed.document);
    EXPECT_EQ (compiled.regions.size(), 1u);
    return compiled.regions.empty() ? RegionPlay{} : compiled.regions.front().play;
}

TEST (RegionEqAndPedalOpcodes, BandsTakeTheirDefaultsLevelsAndLimits)
{
    const auto plain = playOf ("<region> sample=a.wav");
    EXPECT_EQ (plain.eqBands[0].frequencyHz, 50.0);
    EXPECT_EQ (plain.eqBands[1].frequencyHz, 500.0);
    EXPECT_EQ (plain.eqBands[2].frequencyHz, 5000.0);
    EXPECT_EQ (plain.eqBands[1].bandwidthOctaves, 1.0);
    EXPECT_FALSE (plain.hasEq());

    // The region replaces its group, which replaces the global level; each band apart.
    const auto layered = playOf ("<global> eq1_gain=-3 eq2_freq=700\n<group> eq1_gain=-6 eq3_bw=2\n"
                                 "<region> sample=a.wav eq1_freq=900 eq3_bw=0.5");
    EXPECT_EQ (layered.eqBands[0].gainDb, -6.0);
    EXPECT_EQ (layered.eqBands[0].frequencyHz, 900.0);
    EXPECT_EQ (layered.eqBands[1].frequencyHz, 700.0);
    EXPECT_EQ (layered.eqBands[2].bandwidthOctaves, 0.5);
    EXPECT_TRUE (layered.hasEq());

    const auto limited = playOf ("<region> sample=a.wav eq1_gain=40 eq2_gain=-200 eq1_bw=9 eq2_bw=0 eq3_freq=90000 "
                                 "eq3_vel2freq=-50000 eq3_vel2gain=99");
    EXPECT_EQ (limited.eqBands[0].gainDb, 24.0);
    EXPECT_EQ (limited.eqBands[1].gainDb, -96.0);
    EXPECT_EQ (limited.eqBands[0].bandwidthOctaves, 4.0);
    EXPECT_EQ (limited.eqBands[1].bandwidthOctaves, 0.001);
    EXPECT_EQ (limited.eqBands[2].frequencyHz, 30000.0);
    EXPECT_EQ (limited.eqBands[2].velocityToFrequencyHz, -30000.0);
    EXPECT_EQ (limited.eqBands[2].velocityToGainDb, 24.0);

    // A band moved only by a gain route can be heard; one moved only in frequency cannot.
    EXPECT_TRUE (playOf ("<region> sample=a.wav eq2_gain_oncc1=6").hasEq());
    EXPECT_FALSE (playOf ("<region> sample=a.wav eq2_freq_oncc1=600").hasEq());
}

TEST (RegionEqAndPedalOpcodes, PedalsAndExtendedConditions)
{
    struct Case
    {
        const char* name;
        const char* text;
        int sustainController;
        bool sustainSwitch, sostenutoSwitch;
        std::vector<ExtendedCondition> conditions;
    };
    const Case cases[]{
        { "defaults", "<region> sample=a.wav", 64, true, true, {} },
        { "global pedal controller", "<global> sustain_cc=90\n<region> sample=a.wav", 90, true, true, {} },
        { "controller out of range", "<region> sample=a.wav sustain_cc=300", 127, true, true, {} },
        { "switches off at the group", "<group> sustain_sw=off sostenuto_sw=OFF\n<region> sample=a.wav", 64, false,
          false, {} },
        { "region switches back on", "<group> sostenuto_sw=off\n<region> sample=a.wav sostenuto_sw=on", 64, true,
          true, {} },
        { "conditions, region over group", "<group> hicc130=20 locc133=10\n<region> sample=a.wav locc133=40",
          64, true, true, { { 130, 0, 20 }, { 133, 40, 127 } } },
        { "key delta below 0", "<region> sample=a.wav locc140=-300 hicc140=-1", 64, true, true, { { 140, -127, -1 } } },
        // MIDI's own controllers are the condition translator's; past 141 is no controller.
        { "left to others", "<region> sample=a.wav locc64=10 hicc142=3", 64, true, true, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto play = playOf (juce::String (c.text));
        EXPECT_EQ (play.sustainController, c.sustainController);
        EXPECT_EQ (play.sustainSwitch, c.sustainSwitch);
        EXPECT_EQ (play.sostenutoSwitch, c.sostenutoSwitch);
        EXPECT_EQ (play.extendedConditions, c.conditions);
    }
}
} // namespace
} // namespace velmora::sfz

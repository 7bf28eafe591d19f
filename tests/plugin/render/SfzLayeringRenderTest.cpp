// SFZ files written for other players, rendered through the audio processor: a value an inner header
// states replaces the outer one, the level opcodes of every header, the format's standard velocity
// curve, and no filter the file did not ask for.
#include "engine/instrument/PlaybackInstrumentQueries.h"
#include "tests/plugin/render/ForeignSfzRenderFixture.h"

#include <juce_dsp/juce_dsp.h>

namespace velmora::plugin::test
{
namespace
{
constexpr int heldFrame = 12000; // 0.25 s into the note

class SfzLayeringRenderTest : public ForeignSfzRenderTest
{
protected:
    SfzLayeringRenderTest()
    {
        writeMonoWav ("samples/held.wav", (int) rate, rate, [] (int) { return 0.5f; });
    }

    juce::File writeForeign (const juce::String& name, const juce::String& text)
    {
        return writeSfz (name, juce::String (text).replace ("sample=sine.wav",
                                                            "sample=sine.wav loop_mode=loop_continuous loop_start=0 loop_end=47"));
    }

    /** The frequency of the left channel over 0.2 s from the held frame on, from its rising zero crossings. */
    static double frequencyOf (const Rendered& rendered)
    {
        const auto length = (std::size_t) (0.2 * rate);
        std::optional<double> first, last;
        int crossings = 0;
        for (std::size_t i = heldFrame + 1; i < heldFrame + length && i < rendered.left.size(); ++i)
        {
            const auto a = rendered.left[i - 1], b = rendered.left[i];
            if (a < 0.0f && b >= 0.0f)
            {
                const auto at = (double) (i - 1) + (double) a / (double) (a - b);
                if (! first)
                    first = at;
                else
                    ++crossings;
                last = at;
            }
        }
        return first && crossings > 0 ? rate * crossings / (*last - *first) : 0.0;
    }

    double levelDbAgainst (const Rendered& rendered, const Rendered& reference) const
    {
        return decibels (rendered.levelAt (heldFrame) / reference.levelAt (heldFrame));
    }
};

enum class Measure
{
    level,         // dB against the plain region's level
    rightToLeft,   // dB of the right channel against the left
    frequency,     // Hz of the sine
    frequencyAt72, // Hz of the sine played an octave up
};

struct LayeringCase
{
    const char* name;
    const char* text;
    Measure measure;
    double expected, tolerance;
};

// What a region states replaces what its group, master or the global header state, and a group's
// replaces its master's and the global one.
TEST_F (SfzLayeringRenderTest, InnerValueReplacesOuter)
{
    const LayeringCase cases[]{
        { "volume", "<group> volume=-12\n<region> sample=dc.wav volume=0", Measure::level, 0.0, 0.1 },
        { "volume of master", "<master> volume=-12\n<group> volume=-3\n<region> sample=dc.wav", Measure::level, -3.0,
          0.1 },
        { "volume of global", "<global> volume=-12\n<group>\n<region> sample=dc.wav", Measure::level, -12.0, 0.1 },
        { "pan", "<group> pan=100\n<region> sample=dc.wav pan=-100", Measure::rightToLeft, -120.0, 1.0 },
        { "pan of master", "<master> pan=100\n<group> pan=0\n<region> sample=dc.wav", Measure::rightToLeft, 0.0, 0.1 },
        { "tune", "<group> tune=100\n<region> sample=sine.wav tune=0", Measure::frequency, 1000.0, 2.0 },
        { "tune of global", "<global> tune=100\n<group>\n<region> sample=sine.wav", Measure::frequency, 1059.46, 2.0 },
        { "transpose", "<group> transpose=12\n<region> sample=sine.wav transpose=0", Measure::frequency, 1000.0, 2.0 },
        { "transpose of group", "<global> transpose=-12\n<group> transpose=12\n<region> sample=sine.wav",
          Measure::frequency, 2000.0, 4.0 },
        { "pitch_keycenter", "<group> pitch_keycenter=48\n<region> sample=sine.wav pitch_keycenter=60",
          Measure::frequency, 1000.0, 2.0 },
        { "pitch_keytrack", "<group> pitch_keytrack=0\n<region> sample=sine.wav pitch_keytrack=100",
          Measure::frequencyAt72, 2000.0, 4.0 },
        // Without key tracking the stated transpose and tune still sound, the innermost of each.
        { "transpose, no key tracking", "<group> transpose=12 pitch_keytrack=0\n<region> sample=sine.wav transpose=0",
          Measure::frequencyAt72, 1000.0, 2.0 },
        { "transpose of group, no key tracking", "<group> transpose=12 pitch_keytrack=0\n<region> sample=sine.wav",
          Measure::frequencyAt72, 2000.0, 4.0 },
        { "transpose of region, no key tracking",
          "<group> transpose=-12\n<region> sample=sine.wav transpose=12 pitch_keytrack=0", Measure::frequencyAt72,
          2000.0, 4.0 },
        { "tune, no key tracking", "<group> tune=100 pitch_keytrack=0\n<region> sample=sine.wav tune=-100",
          Measure::frequencyAt72, 943.87, 2.0 },
        { "transpose of global, no key tracking",
          "<global> transpose=12 pitch_keytrack=0\n<group>\n<region> sample=sine.wav", Measure::frequencyAt72, 2000.0,
          4.0 },
        { "key tracking of global",
          "<global> pitch_keytrack=0\n<group> transpose=12\n<region> sample=sine.wav transpose=0",
          Measure::frequencyAt72, 1000.0, 2.0 },
        { "key tracking of master", "<master> pitch_keytrack=0\n<group> tune=-100\n<region> sample=sine.wav tune=100",
          Measure::frequencyAt72, 1059.46, 2.0 },
    };

    const auto plain = renderNote (writeForeign ("plain.sfz", "<group>\n<region> sample=dc.wav"));
    ASSERT_GT (plain.levelAt (heldFrame), 0.01);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rendered = renderNote (writeForeign ("case.sfz", c.text), c.measure == Measure::frequencyAt72 ? 72 : 60);
        switch (c.measure)
        {
            case Measure::level: EXPECT_NEAR (levelDbAgainst (rendered, plain), c.expected, c.tolerance); break;
            case Measure::rightToLeft:
                EXPECT_NEAR (std::max (decibels (rendered.levelAt (heldFrame, true) / rendered.levelAt (heldFrame)), -120.0),
                             c.expected, c.tolerance);
                break;
            case Measure::frequency:
            case Measure::frequencyAt72: EXPECT_NEAR (frequencyOf (rendered), c.expected, c.tolerance); break;
        }
        if (c.measure == Measure::frequencyAt72)
            expectSaveRendersTheSame (writeForeign ("case.sfz", c.text), { { 0, noteOn (72) } }, 0.3);
    }
}

// Each global header starts a new global scope: the regions after it take what it states and nothing of
// the global header before it, while the regions before it keep the first one's.
TEST_F (SfzLayeringRenderTest, EachGlobalHeaderStartsAScope)
{
    struct Case
    {
        const char* name;
        const char* text; // the first global's region answers key 50, the second's key 60
        int note;
        Measure measure;
        double expected, tolerance;
    };

    const auto twoScopes = [] (const char* first, const char* second)
    {
        return juce::String ("<global> ") + first +
               "\n<group>\n<region> sample=sine.wav lokey=0 hikey=59 pitch_keycenter=50\n"
               "<global> " +
               second + "\n<group>\n<region> sample=sine.wav lokey=60 hikey=127\n";
    };
    const auto volumes = twoScopes ("volume=-12", "volume=-3");
    const auto unstated = twoScopes ("volume=-12 tune=100", "group_label=Later");
    const auto pans = twoScopes ("pan=100", "group_label=Later");
    const auto conditions = twoScopes ("locc5=100 amp_veltrack=0", "group_label=Later");
    const auto tunes = twoScopes ("tune=100", "tune=-100");
    const Case cases[]{
        { "the second's volume", volumes.toRawUTF8(), 60, Measure::level, -3.0, 0.1 },
        { "the first's volume before it", volumes.toRawUTF8(), 50, Measure::level, -12.0, 0.1 },
        { "the first's volume is not the second's", unstated.toRawUTF8(), 60, Measure::level, 0.0, 0.1 },
        { "the first's pan is not the second's", pans.toRawUTF8(), 60, Measure::rightToLeft, 0.0, 0.1 },
        { "the first's tune is not the second's", unstated.toRawUTF8(), 60, Measure::frequency, 1000.0, 2.0 },
        { "the first's tune before it", unstated.toRawUTF8(), 50, Measure::frequency, 1059.46, 2.0 },
        { "the second's tune", tunes.toRawUTF8(), 60, Measure::frequency, 943.87, 2.0 },
        { "the first's condition is not the second's", conditions.toRawUTF8(), 60, Measure::level, 0.0, 0.1 },
        { "the first's condition before it", conditions.toRawUTF8(), 50, Measure::level, -240.0, 0.1 },
    };

    const auto plain = renderNote (writeForeign ("plain.sfz", "<group>\n<region> sample=sine.wav"));
    ASSERT_GT (plain.levelAt (heldFrame), 0.01);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = writeForeign ("globals.sfz", c.text);
        const auto rendered = renderNote (sfz, c.note);
        switch (c.measure)
        {
            case Measure::level:
                EXPECT_NEAR (levelDbAgainst (rendered, plain), c.expected, c.tolerance);
                break;
            case Measure::rightToLeft:
                EXPECT_NEAR (decibels (rendered.levelAt (heldFrame, true) / rendered.levelAt (heldFrame)), c.expected,
                             c.tolerance);
                break;
            default:
                EXPECT_NEAR (frequencyOf (rendered), c.expected, c.tolerance);
                break;
        }
        expectSaveRendersTheSame (sfz, { { 0, noteOn (c.note) } }, 0.3);
    }

    // The velocity tracking of the first scope's groups is not the second's.
    const auto sfz = writeForeign ("tracking.sfz", twoScopes ("amp_veltrack=0", "ampeg_release=0.1"));
    EXPECT_NEAR (levelDbAgainst (renderNote (sfz, 50, 64), renderNote (sfz, 50, 127)), 0.0, 0.1);
    EXPECT_NEAR (levelDbAgainst (renderNote (sfz, 60, 64), renderNote (sfz, 60, 127)),
                 20.0 * std::log10 (std::pow (64.0 / 127.0, 2.0)), 0.5);
}

// "volume=0" sounds as no volume at all, at any header; the level opcodes of each header add in dB,
// the amplitudes multiply in percent.
TEST_F (SfzLayeringRenderTest, LevelOpcodes)
{
    const LayeringCase cases[]{
        { "region volume=0", "<group>\n<region> sample=dc.wav volume=0", Measure::level, 0.0, 0.1 },
        { "group volume=0", "<group> volume=0\n<region> sample=dc.wav", Measure::level, 0.0, 0.1 },
        { "master volume=0", "<master> volume=0\n<group>\n<region> sample=dc.wav", Measure::level, 0.0, 0.1 },
        { "global volume=0", "<global> volume=0\n<group>\n<region> sample=dc.wav", Measure::level, 0.0, 0.1 },
        { "global_volume", "<global> global_volume=-6\n<group>\n<region> sample=dc.wav", Measure::level, -6.0, 0.1 },
        { "master_volume", "<master> master_volume=-6\n<group>\n<region> sample=dc.wav", Measure::level, -6.0, 0.1 },
        { "group_volume", "<group> group_volume=-6\n<region> sample=dc.wav", Measure::level, -6.0, 0.1 },
        { "all three add", "<global> global_volume=-1\n<master> master_volume=-2\n<group> group_volume=-3 volume=-4\n"
                           "<region> sample=dc.wav",
          Measure::level, -10.0, 0.1 },
        { "global_amplitude", "<global> global_amplitude=50\n<group>\n<region> sample=dc.wav", Measure::level, -6.02, 0.1 },
        { "master_amplitude", "<master> master_amplitude=50\n<group>\n<region> sample=dc.wav", Measure::level, -6.02, 0.1 },
        { "group_amplitude", "<group> group_amplitude=50\n<region> sample=dc.wav", Measure::level, -6.02, 0.1 },
        { "amplitudes multiply", "<global> global_amplitude=50\n<master> master_amplitude=50\n<group> group_amplitude=50\n"
                                 "<region> sample=dc.wav",
          Measure::level, -18.06, 0.1 },
    };

    const auto plain = renderNote (writeForeign ("plain.sfz", "<group>\n<region> sample=dc.wav"));
    ASSERT_GT (plain.levelAt (heldFrame), 0.01);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (levelDbAgainst (renderNote (writeForeign ("case.sfz", c.text)), plain), c.expected, c.tolerance);
    }
}

// Without "amp_veltrack" velocity follows SFZ's standard curve, 20 log10 ((v / 127)^2) dB.
TEST_F (SfzLayeringRenderTest, StandardVelocityCurve)
{
    const auto sfz = writeForeign ("velocity.sfz", "<group>\n<region> sample=dc.wav");
    const auto loudest = renderNote (sfz, 60, 127);

    for (const auto velocity : { 64, 20 })
    {
        SCOPED_TRACE (velocity);
        const auto expected = 20.0 * std::log10 (std::pow (velocity / 127.0, 2.0));
        EXPECT_NEAR (levelDbAgainst (renderNote (sfz, 60, velocity), loudest), expected, 0.5);
    }
}

// "amp_velcurve_N" gives the amplitude at velocity N, linear between the points (0 at 0 and 1 at 127
// where unstated); a region's curve replaces its group's.
TEST_F (SfzLayeringRenderTest, VelocityCurvePoints)
{
    struct Case
    {
        const char* name;
        const char* text;
        int velocity;
        double amplitude; // against a plain region at velocity 127
    };

    const Case cases[]{
        { "two points", "<group> amp_velcurve_1=0.2 amp_velcurve_127=1\n<region> sample=dc.wav", 64, 0.2 + 0.8 * 63.0 / 126.0 },
        { "two points, top", "<group> amp_velcurve_1=0.2 amp_velcurve_127=1\n<region> sample=dc.wav", 127, 1.0 },
        { "three points", "<group> amp_velcurve_0=0 amp_velcurve_64=0.8 amp_velcurve_127=1\n<region> sample=dc.wav", 32, 0.4 },
        { "three points, upper", "<group> amp_velcurve_0=0 amp_velcurve_64=0.8 amp_velcurve_127=1\n<region> sample=dc.wav", 96,
          0.8 + 0.2 * 32.0 / 63.0 },
        { "127 unstated is 1", "<group> amp_velcurve_64=0.5\n<region> sample=dc.wav", 96, 0.5 + 0.5 * 32.0 / 63.0 },
        { "region over group", "<group> amp_velcurve_1=0.2\n<region> sample=dc.wav amp_velcurve_127=0.5", 127, 0.5 },
    };

    const auto plain = renderNote (writeForeign ("plain.sfz", "<group>\n<region> sample=dc.wav"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = writeForeign ("curve.sfz", c.text);
        EXPECT_NEAR (levelDbAgainst (renderNote (sfz, 60, c.velocity), plain), 20.0 * std::log10 (c.amplitude), 0.1);
        expectSaveRendersTheSame (sfz, { { 0, noteOn (60, c.velocity) } }, 0.3);
    }
}

// A group and region that state no filter play white noise unfiltered at every velocity; a cutoff the
// file states without a type still plays as SFZ's low-pass.
TEST_F (SfzLayeringRenderTest, NoFilterTheFileDidNotAskFor)
{
    const auto sfz = writeForeign ("noise.sfz", "<group>\n<region> sample=noise.wav");
    const auto loud = renderNote (sfz, 60, 127).centroidAt (heldFrame);
    const auto soft = renderNote (sfz, 60, 20).centroidAt (heldFrame);

    EXPECT_GT (loud, 10000.0) << "white noise up to 24 kHz centres near 12 kHz";
    EXPECT_NEAR (soft / loud, 1.0, 0.05) << loud << " Hz at velocity 127, " << soft << " at 20";

    const auto filtered =
        renderNote (writeForeign ("cutoff.sfz", "<group> cutoff=500\n<region> sample=noise.wav")).centroidAt (heldFrame);
    EXPECT_LT (filtered, 0.5 * loud);
}

// Conditions of the global, master, group and region headers on different controllers all hold; of one
// controller the inner header's range replaces the outer one's, in tone mode (where a group's condition
// is its layer on the controller) as in drum mode. Controllers start at 0 or at their "set_cc" value.
// Every region is on its own key, as a drum kit maps them, and plays a second of a constant level (a
// drum hit plays its sample once).
TEST_F (SfzLayeringRenderTest, ConditionsOfEveryHeaderHoldTogether)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::vector<Event> controllers;
        bool sounds;
    };

    const char* const bleed = "<master> locc42=1\n<group> locc24=1\n<region> sample=held.wav key=60";
    const char* const regionOverGroup = "<group> locc1=0 hicc1=63\n<region> sample=held.wav key=60 locc1=64 hicc1=127";
    const char* const besideAnother = "<group> locc1=0 hicc1=63\n<region> sample=held.wav key=50 locc1=64 hicc1=127\n"
                                      "<region> sample=held.wav key=60";
    const char* const regionOverMaster =
        "<master> locc1=0 hicc1=63\n<group>\n<region> sample=held.wav key=60 locc1=64 hicc1=127";
    const char* const twoOfTheGroup = "<group> locc1=64 locc2=64\n<region> sample=held.wav key=60";
    const char* const randomGroup = "<group> locc1=0 hicc1=63 lorand=0 hirand=1\n"
                                    "<region> sample=held.wav key=60 locc1=64 hicc1=127\n<region> sample=held.wav key=50";
    const char* const headerBetween = "<group> locc1=0 hicc1=63\n<region> sample=held.wav key=50\n"
                                      "<curve> curve_index=7 v000=0 v127=1\n<region> sample=held.wav key=60 locc1=64 hicc1=127";
    const char* const laterMaster = "<master> locc64=127\n<group>\n<region> sample=held.wav key=50\n"
                                    "<master>\n<group>\n<region> sample=held.wav key=60";
    const char* const laterMasterWithoutGroup = "<master> locc64=127\n<group>\n<region> sample=held.wav key=50\n"
                                                "<master> volume=0\n<region> sample=held.wav key=60";
    const Case cases[]{
        { "master and group, both off", bleed, {}, false },
        { "master and group, master's on", bleed, { { 0, controller (42, 127) } }, false },
        { "master and group, group's on", bleed, { { 0, controller (24, 127) } }, false },
        { "master and group, both on", bleed, { { 0, controller (42, 127) }, { 0, controller (24, 127) } }, true },
        { "global and region",
          "<global> hicc7=10\n<group>\n<region> sample=held.wav key=60 locc8=1",
          { { 0, controller (8, 1) } },
          true },
        { "global and region, global's off",
          "<global> hicc7=10\n<group>\n<region> sample=held.wav key=60 locc8=1",
          { { 0, controller (8, 1) }, { 0, controller (7, 100) } },
          false },
        { "group replaces master's range",
          "<master> locc42=100\n<group> locc42=0 hicc42=10\n<region> sample=held.wav key=60",
          {},
          true },
        { "region replaces group's range, inside", regionOverGroup, { { 0, controller (1, 100) } }, true },
        { "region replaces group's range, outside", regionOverGroup, { { 0, controller (1, 30) } }, false },
        { "group's range holds for its other regions", besideAnother, { { 0, controller (1, 30) } }, true },
        { "group's range holds for its other regions, outside", besideAnother, { { 0, controller (1, 100) } }, false },
        { "region replaces master's range, inside", regionOverMaster, { { 0, controller (1, 100) } }, true },
        { "region replaces master's range, outside", regionOverMaster, { { 0, controller (1, 30) } }, false },
        { "region replaces the range of a group drawing random turns, inside", randomGroup,
          { { 0, controller (1, 100) } }, true },
        { "region replaces the range of a group drawing random turns, outside", randomGroup,
          { { 0, controller (1, 30) } }, false },
        { "region replaces group's range past another header, inside", headerBetween, { { 0, controller (1, 100) } }, true },
        { "region replaces group's range past another header, outside", headerBetween, { { 0, controller (1, 30) } }, false },
        { "a master's unmet condition ends at the next master", laterMaster, {}, true },
        { "a master's unmet condition ends at the next master, regions without a group", laterMasterWithoutGroup, {}, true },
        { "two of the group, one on", twoOfTheGroup, { { 0, controller (1, 127) } }, false },
        { "two of the group, the other on", twoOfTheGroup, { { 0, controller (2, 127) } }, false },
        { "two of the group, both on",
          twoOfTheGroup,
          { { 0, controller (1, 127) }, { 0, controller (2, 127) } },
          true },
    };

    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        SCOPED_TRACE (mode == InstrumentPlaybackMode::tone ? "tone" : "drums");
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            auto events = c.controllers;
            events.push_back ({ 10, noteOn (60) });
            const auto rendered = render (writeForeign ("conditions.sfz", c.text), events, 0.5, false, mode);
            if (c.sounds)
                EXPECT_GT (rendered.levelAt (heldFrame), 0.05);
            else
                EXPECT_LT (rendered.levelAt (heldFrame), 1.0e-5);
        }

        const auto sfz = writeForeign ("bleed.sfz", bleed);
        expectSaveRendersTheSame (sfz, { { 0, controller (42, 127) }, { 10, noteOn (60) } }, 0.3, mode);
        expectSaveRendersTheSame (
            sfz, { { 0, controller (42, 127) }, { 0, controller (24, 127) }, { 10, noteOn (60) } }, 0.3, mode);
        expectSaveRendersTheSame (writeForeign ("two.sfz", twoOfTheGroup),
                                  { { 0, controller (2, 127) }, { 10, noteOn (60) } }, 0.3, mode);

        // Groups side by side on one controller switch at their edges, without the tone mode's crossfade.
        const auto one = render (writeForeign ("one.sfz", "<group>\n<region> sample=held.wav key=60"),
                                 { { 10, noteOn (60) } }, 0.5, false, mode);
        const auto sideBySide =
            writeForeign ("side.sfz", "<group> locc1=0 hicc1=63\n<region> sample=held.wav key=60\n"
                                      "<group> locc1=64 hicc1=127\n<region> sample=held.wav key=60");
        for (const auto value : { 0, 50, 63, 64, 80, 127 })
        {
            SCOPED_TRACE (value);
            const auto both =
                render (sideBySide, { { 0, controller (1, value) }, { 10, noteOn (60) } }, 0.5, false, mode);
            EXPECT_NEAR (levelDbAgainst (both, one), 0.0, 0.1);
        }
        expectSaveRendersTheSame (sideBySide, { { 0, controller (1, 60) }, { 10, noteOn (60) } }, 0.3, mode);

        for (const auto* text : { randomGroup, headerBetween })
            for (const auto value : { 30, 100 })
                expectSaveRendersTheSame (writeForeign ("replaced.sfz", text),
                                          { { 0, controller (1, value) }, { 10, noteOn (60) } }, 0.3, mode);
        expectSaveRendersTheSame (writeForeign ("masters.sfz", laterMaster), { { 10, noteOn (60) }, { 10, noteOn (50) } },
                                  0.3, mode);

        const auto over = writeForeign ("over.sfz", besideAnother);
        for (const auto value : { 30, 100 })
            expectSaveRendersTheSame (over, { { 0, controller (1, value) }, { 10, noteOn (60) }, { 10, noteOn (50) } },
                                      0.3, mode);
    }
}

// Two group blocks of one label are two groups, each with its own polyphony: both sound on one key.
// The later one is shown with " 2" added, after any label the file already uses.
TEST_F (SfzLayeringRenderTest, GroupsSharingALabelStayApart)
{
    const auto one = renderNote (writeForeign ("one.sfz", "<group> group_label=X polyphony=1\n<region> sample=dc.wav"));
    const auto sfz = writeForeign ("shared.sfz", "<group> group_label=X polyphony=1\n<region> sample=dc.wav\n"
                                                 "<group> group_label=X polyphony=1\n<region> sample=dc.wav\n"
                                                 "<group> group_label=\"X 2\"\n<region> sample=dc.wav lokey=100 hikey=100\n"
                                                 "<group> group_label=X polyphony=1\n<region> sample=dc.wav group_label=X\n");
    const auto three = renderNote (sfz);
    ASSERT_GT (one.levelAt (heldFrame), 0.01);
    EXPECT_NEAR (levelDbAgainst (three, one), 20.0 * std::log10 (3.0), 0.1);

    OfflineRenderer renderer ({ rate, 512, 0.0 }, processorOptions());
    juce::String error;
    ASSERT_TRUE (renderer.loadSfzFile (sfz, &error, nullptr)) << error;
    const auto names = engine::PlaybackInstrumentQueries::getRuntimeGroupNames (*renderer.getProcessor().getEngine().getInstrument());
    juce::StringArray shown;
    for (const auto& group : renderer.getProcessor().getEngine().getInstrument()->structure.toneGroups)
        shown.add (group.name);
    EXPECT_EQ (shown.joinIntoString ("|"), "X|X 3|X 2|X 4") << names.joinIntoString ("|");

    expectSaveRendersTheSame (sfz, { { 0, noteOn (60) } }, 0.3);
}

// The canonical save of such a file, reopened as this program's own, plays the same.
TEST_F (SfzLayeringRenderTest, SavedFilePlaysTheSame)
{
    const auto sfz = writeForeign ("layered.sfz", "<global> global_volume=-2 tune=30\n<master> pan=40 master_amplitude=70\n"
                                                  "<group> volume=-5 pan=100 transpose=12\n"
                                                  "<region> sample=sine.wav lokey=0 hikey=64 pan=-100 volume=3 transpose=0\n"
                                                  "<region> sample=noise.wav lokey=65 hikey=127\n");
    expectSaveRendersTheSame (sfz, { { 0, noteOn (60, 90) }, { 0, noteOn (70, 30) } }, 0.5);
}
} // namespace
} // namespace velmora::plugin::test

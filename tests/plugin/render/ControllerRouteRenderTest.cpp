// Controllers moving what an SFZ file of another player says they move ("amplitude_oncc7",
// "pan_oncc10", "cutoff_oncc74", "ampeg_sustain_oncc103", ...), rendered through the audio processor.
#include "tests/plugin/render/RegionPlayRenderFixture.h"

namespace velmora::plugin::test
{
namespace
{
constexpr int onFrame = 4800;
const juce::String dcRegion = "<region> sample=dc.wav lokey=0 hikey=127 pitch_keycenter=60 "
                              "loop_mode=loop_continuous loop_start=0 loop_end=63 ";

class ControllerRouteRenderTest : public RegionPlayRenderTest
{
protected:
    /** The level 0.5 s into a note of the region with its opcodes, after the controller took the value. */
    Rendered held (const juce::String& opcodes, int controller, int value, const juce::String& before = {},
                   const juce::String& sample = dcRegion)
    {
        return renderText (before + sample + opcodes + "\n",
                           { { 0, cc (controller, value) }, { onFrame, noteOn (60) } }, onFrame + 48000);
    }

    static constexpr int at = onFrame + 24000;
};

TEST_F (ControllerRouteRenderTest, SustainSetByAControllerAtNoteOn)
{
    const auto reference = held ("", 103, 0).level (at);
    ASSERT_GT (reference, 0.01);

    struct Case
    {
        int value;
        double expectedShare; // of the level without the route
    };
    for (const auto& c : { Case{ 0, 0.0 }, Case{ 127, 1.0 }, Case{ 64, 64.0 / 127.0 } })
    {
        SCOPED_TRACE (c.value);
        const auto rendered = held ("ampeg_decay=0.05 ampeg_sustain=0 ampeg_sustain_oncc103=100", 103, c.value);
        EXPECT_NEAR (rendered.level (at) / reference, c.expectedShare, 0.01);
        EXPECT_FALSE (rendered.warnings.contains ("ampeg_sustain_oncc103")) << rendered.warnings;
    }
}

TEST_F (ControllerRouteRenderTest, AmplitudeThroughACurveHeader)
{
    const auto reference = held ("", 7, 127).level (at);
    const juce::String curve = "<curve> curve_index=7 v000=0 v063=0.25 v127=1\n";

    struct Case
    {
        int value;
        double expectedShare;
    };
    for (const auto& c : { Case{ 127, 1.0 }, Case{ 63, 0.25 }, Case{ 95, 0.25 + 0.75 * 32.0 / 64.0 }, Case{ 0, 0.0 } })
    {
        SCOPED_TRACE (c.value);
        const auto rendered = held ("amplitude_oncc7=100 amplitude_curvecc7=7", 7, c.value, curve);
        EXPECT_NEAR (rendered.level (at) / reference, c.expectedShare, 0.005);
        EXPECT_FALSE (rendered.warnings.contains ("<curve>")) << rendered.warnings;
        EXPECT_FALSE (rendered.warnings.contains ("amplitude")) << rendered.warnings;
    }

    // The built-in curve 4 squares the controller's value.
    const auto squared = held ("amplitude_oncc7=100 amplitude_curvecc7=4", 7, 64);
    EXPECT_NEAR (squared.level (at) / reference, std::pow (64.0 / 127.0, 2.0), 0.005);
}

TEST_F (ControllerRouteRenderTest, PanByController)
{
    struct Case
    {
        int value;
        double leftShare, rightShare; // of the centred level, left and right
    };
    const auto centred = held ("", 10, 64);
    const auto centre = centred.level (at, 480, 0);
    ASSERT_NEAR (centred.level (at, 480, 1), centre, centre * 0.001);

    // The linear balance law: the side the sound moves to keeps its full level.
    const auto nearCentre = 1.0 - 0.5 / 63.5;
    for (const auto& c : { Case{ 0, 1.0, 0.0 }, Case{ 64, nearCentre, 1.0 }, Case{ 127, 0.0, 1.0 } })
    {
        SCOPED_TRACE (c.value);
        const auto rendered = held ("pan=-100 pan_oncc10=200", 10, c.value);
        EXPECT_NEAR (rendered.level (at, 480, 0) / centre, c.leftShare, 0.01);
        EXPECT_NEAR (rendered.level (at, 480, 1) / centre, c.rightShare, 0.01);
    }
}

TEST_F (ControllerRouteRenderTest, CutoffByControllerMovesTheSpectralCentroid)
{
    const juce::String noise = "<region> sample=noise.wav lokey=0 hikey=127 pitch_keycenter=60 "
                               "loop_mode=loop_continuous loop_start=0 loop_end=47999 ";
    const auto closed = held ("fil_type=lpf_2p cutoff=300 cutoff_oncc74=4800", 74, 0, {}, noise);
    const auto half = held ("fil_type=lpf_2p cutoff=300 cutoff_oncc74=4800", 74, 64, {}, noise);
    const auto open = held ("fil_type=lpf_2p cutoff=300 cutoff_oncc74=4800", 74, 127, {}, noise);

    const auto a = closed.centroid (at), b = half.centroid (at), c = open.centroid (at);
    EXPECT_LT (a * 2.0, b);
    EXPECT_LT (b * 1.5, c);

    // Four octaves up: the open filter's centroid is where a plain 4800 Hz cutoff puts it.
    const auto plain = held ("fil_type=lpf_2p cutoff=4800", 74, 0, {}, noise);
    EXPECT_NEAR (c / plain.centroid (at), 1.0, 0.05);
}

TEST_F (ControllerRouteRenderTest, SmoothingRampsTheControllersChange)
{
    const auto ramp = [this] (const juce::String& opcodes)
    {
        return renderText (dcRegion + opcodes + "\n",
                           { { 0, cc (1, 0) }, { onFrame, noteOn (60) }, { onFrame + 24000, cc (1, 127) } },
                           onFrame + 72000);
    };
    const auto change = onFrame + 24000;

    const auto sudden = ramp ("amplitude_oncc1=100");
    const auto full = sudden.level (change + 40000);
    ASSERT_GT (full, 0.01);
    EXPECT_LT (sudden.level (change - 960), full * 0.001);
    EXPECT_NEAR (sudden.level (change + 1440) / full, 1.0, 0.01); // at once, within the voice's 6 ms

    // 100 ms smoothing: about 1 - 1/e of the way after 100 ms, nearly there after 500 ms.
    const auto smooth = ramp ("amplitude_oncc1=100 amplitude_smoothcc1=100");
    EXPECT_NEAR (smooth.level (change + 40000) / full, 1.0, 0.01);
    EXPECT_LT (smooth.level (change + 480) / full, 0.15);
    EXPECT_NEAR (smooth.level (change + 4800 - 240) / full, 1.0 - std::exp (-1.0), 0.08);
    for (int step = 0; step < 20; ++step) // rising all the way
        EXPECT_LE (smooth.level (change + step * 960), smooth.level (change + (step + 1) * 960) + 1.0e-6);
}

TEST_F (ControllerRouteRenderTest, VolumeGainTuneAndVelocityTrackByController)
{
    const auto reference = held ("", 20, 127);
    const auto base = reference.level (at);

    struct Case
    {
        const char* opcodes;
        int value;
        double expectedDb;
    };
    const Case cases[]{
        { "volume_oncc20=-12", 127, -12.0 },
        { "volume_oncc20=-12", 0, 0.0 },
        { "gain_oncc20=6", 127, 6.0 },
        { "amp_veltrack=0 amp_veltrack_oncc20=100", 0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        SCOPED_TRACE (c.value);
        EXPECT_NEAR (decibels (held (c.opcodes, 20, c.value).level (at) / base), c.expectedDb, 0.1);
    }

    // Velocity tracking brought in by a controller: velocity 64 then plays 40 log10 (64/127) dB down.
    const auto soft = renderText (dcRegion + "amp_veltrack=0 amp_veltrack_oncc20=100\n",
                                  { { 0, cc (20, 127) }, { onFrame, noteOn (60, 64) } }, onFrame + 48000);
    const auto softWithout = renderText (dcRegion + "amp_veltrack=0\n",
                                         { { 0, cc (20, 127) }, { onFrame, noteOn (60, 64) } }, onFrame + 48000);
    EXPECT_NEAR (decibels (soft.level (at) / softWithout.level (at)), 40.0 * std::log10 (64.0 / 127.0), 0.2);

    // A tune route of 1200 cents plays the 1 kHz tone an octave up: twice the zero crossings.
    const juce::String tone = "<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 "
                              "loop_mode=loop_continuous loop_start=0 loop_end=47 ";
    const auto crossings = [] (const Rendered& r)
    {
        int count = 0;
        for (int i = at; i < at + 4800; ++i)
            count += (r.left[(size_t) i] < 0.0f) != (r.left[(size_t) i + 1] < 0.0f);
        return count;
    };
    EXPECT_NEAR (crossings (held ("tune_oncc20=1200", 20, 127, {}, tone)), 2 * crossings (held ("", 20, 127, {}, tone)),
                 2);
}

TEST_F (ControllerRouteRenderTest, OffsetAndEnvelopeStagesAreReadAtNoteOn)
{
    // An attack of 0.5 s added by the controller at note-on, and a later change of the controller
    // leaves the running note as it started.
    const auto attack = renderText (dcRegion + "ampeg_attack_oncc21=0.5\n",
                                    { { 0, cc (21, 127) }, { onFrame, noteOn (60) }, { onFrame + 2400, cc (21, 0) } },
                                    onFrame + 48000);
    const auto full = attack.level (onFrame + 36000);
    EXPECT_NEAR (attack.level (onFrame + 12000 - 240) / full, 0.5, 0.05);

    // An offset by controller 22 at note-on: a rising ramp starts 24000 frames further up.
    const auto rampRegion = juce::String ("<region> sample=ramp.wav lokey=0 hikey=127 pitch_keycenter=60 "
                                          "loop_mode=one_shot offset_oncc22=24000\n");
    const auto from = [&] (int value)
    {
        return renderText (rampRegion, { { 0, cc (22, value) }, { onFrame, noteOn (60) } }, onFrame + 9600)
            .level (onFrame + 2400);
    };
    EXPECT_NEAR (from (127) / from (0), (24000.0 + 2640.0) / 2640.0, 0.3);
}
} // namespace
} // namespace velmora::plugin::test

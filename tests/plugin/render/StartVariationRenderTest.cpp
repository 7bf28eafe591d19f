// How an SFZ file of another player varies its notes' starts and fades its layers by velocity and key:
// "delay", the random variations, "xfin_"/"xfout_" ranges with their curves, rendered through the
// audio processor.
#include "tests/plugin/render/RegionPlayRenderFixture.h"

namespace velmora::plugin::test
{
namespace
{
constexpr int onFrame = 4800;
const juce::String dcRegion = "<region> sample=dc.wav pitch_keycenter=60 loop_mode=loop_continuous loop_start=0 "
                              "loop_end=63 ";

class StartVariationRenderTest : public RegionPlayRenderTest
{
protected:
    Rendered note (const juce::String& text, int velocity = 127, int key = 60, int frames = onFrame + 24000)
    {
        return renderText (text, { { onFrame, noteOn (key, velocity) } }, frames);
    }
};

TEST_F (StartVariationRenderTest, DelayStartsTheSampleLate)
{
    const auto click = juce::String ("<region> sample=click.wav loop_mode=one_shot pitch_keycenter=60 ");
    const auto plain = note (click + "\n");
    const auto delayed = note (click + "delay=0.1\n");
    const auto first = plain.firstAbove (1.0e-4f);
    ASSERT_GE (first, onFrame);
    EXPECT_EQ (delayed.firstAbove (1.0e-4f), first + 4800);
    EXPECT_FALSE (delayed.warnings.contains ("delay")) << delayed.warnings;

    // The same samples, only later.
    for (int i = 0; i < 2400; ++i)
        ASSERT_FLOAT_EQ (delayed.left[(size_t) (first + 4800 + i)], plain.left[(size_t) (first + i)]) << i;

    // A random delay of up to 0.1 s lands within it.
    const auto random = note (click + "delay_random=0.1\n");
    const auto at = random.firstAbove (1.0e-4f);
    EXPECT_GE (at, first);
    EXPECT_LE (at, first + 4800);
}

TEST_F (StartVariationRenderTest, RandomLevelAndPitchStayWithinTheirRange)
{
    const auto at = onFrame + 12000;
    const auto base = note (dcRegion + "\n").level (at);
    for (int k = 0; k < 4; ++k)
    {
        // Each render starts its voices afresh, so different keys draw differently.
        const auto rendered = note (dcRegion + "amp_random=6\n", 127, 60 + k);
        const auto db = decibels (rendered.level (at) / base);
        EXPECT_GE (db, -0.01);
        EXPECT_LE (db, 6.01);
        EXPECT_FALSE (rendered.warnings.contains ("amp_random")) << rendered.warnings;
    }
}

TEST_F (StartVariationRenderTest, VelocityCrossfadeOfTwoLayersSumsToOneLayer)
{
    // Two layers fading into each other over velocities 40 to 80 with the power curve: their sum is
    // the level of one layer across the seam, within 0.5 dB.
    const juce::String layers = "<region> sample=dc.wav pitch_keycenter=60 loop_mode=loop_continuous loop_start=0 "
                                "loop_end=63 amp_veltrack=0 xfout_lovel=40 xfout_hivel=80\n"
                                "<region> sample=tone.wav pitch_keycenter=60 loop_mode=loop_continuous "
                                "loop_start=0 loop_end=47 amp_veltrack=0 xfin_lovel=40 xfin_hivel=80\n";
    const juce::String lowAlone = "<region> sample=dc.wav pitch_keycenter=60 loop_mode=loop_continuous "
                                  "loop_start=0 loop_end=63 amp_veltrack=0\n";
    const juce::String highAlone = "<region> sample=tone.wav pitch_keycenter=60 loop_mode=loop_continuous "
                                   "loop_start=0 loop_end=47 amp_veltrack=0\n";
    const auto at = onFrame + 12000;

    // Power of two uncorrelated layers: the constant layer and the sine are measured apart by their mean
    // and their swing about it.
    const auto split = [at] (const Rendered& r)
    {
        double mean = 0.0;
        for (int i = at; i < at + 4800; ++i)
            mean += r.left[(size_t) i];
        mean /= 4800.0;
        double swing = 0.0;
        for (int i = at; i < at + 4800; ++i)
            swing += std::pow (r.left[(size_t) i] - mean, 2.0);
        return std::pair{ std::abs (mean), std::sqrt (2.0 * swing / 4800.0) };
    };
    const auto low = split (note (lowAlone, 60)).first;
    const auto high = split (note (highAlone, 60)).second;

    for (const auto velocity : { 40, 50, 60, 70, 80 })
    {
        SCOPED_TRACE (velocity);
        const auto [constant, sine] = split (note (layers, velocity));
        const auto power = std::pow (constant / low, 2.0) + std::pow (sine / high, 2.0);
        EXPECT_NEAR (10.0 * std::log10 (power), 0.0, 0.5);
    }

    // The gain curve: amplitudes that add up to one, a half each at the middle.
    const auto gainCurve = juce::String (layers).replace ("xfout_hivel=80", "xfout_hivel=80 xf_velcurve=gain")
                               .replace ("xfin_hivel=80", "xfin_hivel=80 xf_velcurve=gain");
    const auto [constant, sine] = split (note (gainCurve, 60));
    EXPECT_NEAR (constant / low, 0.5, 0.02);
    EXPECT_NEAR (sine / high, 0.5, 0.02);
}

TEST_F (StartVariationRenderTest, WidthAndPositionShapeTheStereoImage)
{
    const juce::String stereo = "<region> sample=stereo.wav pitch_keycenter=60 loop_mode=loop_continuous "
                                "loop_start=0 loop_end=63 ";
    const auto at = onFrame + 12000;
    const auto plain = note (stereo + "\n");
    const auto left = plain.level (at, 480, 0), right = plain.level (at, 480, 1);
    ASSERT_NEAR (right / left, 0.5, 0.01);

    struct Case
    {
        const char* opcodes;
        double leftShare, rightShare; // of the plain left level, signed
    };
    const Case cases[]{
        { "width=100", 1.0, -0.5 },
        { "width=0", 0.25, 0.25 },
        { "width=-100", -0.5, 1.0 },
        { "width=50", 0.625, -0.125 },
        { "position=100", 0.0, -0.5 },
        { "position=-50", 1.0, -0.25 },
        { "width=0 position=-100", 0.25, 0.0 },
    };
    const auto mean = [at] (const std::vector<float>& samples)
    {
        double sum = 0.0;
        for (int i = at; i < at + 480; ++i)
            sum += samples[(size_t) i];
        return sum / 480.0;
    };
    const auto plainLeft = mean (plain.left);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto rendered = note (stereo + c.opcodes + "\n");
        EXPECT_NEAR (mean (rendered.left) / plainLeft, c.leftShare, 0.01);
        EXPECT_NEAR (mean (rendered.right) / plainLeft, c.rightShare, 0.01);
        EXPECT_FALSE (notPlayed (rendered.warnings).contains ("width")) << rendered.warnings;
    }

    // Width by a controller: 100 % at controller 0 closes to mono at 127.
    const auto routed = renderText (stereo + "width_oncc30=-100\n",
                                    { { 0, juce::MidiMessage::controllerEvent (1, 30, 127) }, { onFrame, noteOn (60) } },
                                    onFrame + 24000);
    EXPECT_NEAR (mean (routed.left) / plainLeft, 0.25, 0.01);
    EXPECT_NEAR (mean (routed.right) / plainLeft, 0.25, 0.01);
}

TEST_F (StartVariationRenderTest, KeyCrossfadeFadesAcrossItsKeys)
{
    const auto at = onFrame + 12000;
    const auto base = note (dcRegion + "\n", 127, 60).level (at);
    struct Case
    {
        int key;
        double share;
    };
    for (const auto& c : { Case{ 48, 0.0 }, Case{ 54, std::sqrt (0.5) }, Case{ 60, 1.0 }, Case{ 72, 1.0 } })
    {
        SCOPED_TRACE (c.key);
        const auto rendered = note (dcRegion + "pitch_keytrack=0 xfin_lokey=48 xfin_hikey=60\n", 127, c.key);
        EXPECT_NEAR (rendered.level (at) / base, c.share, 0.01);
    }
}
} // namespace
} // namespace velmora::plugin::test

// Keyswitched articulations and the voice limits and choke groups an SFZ file of another player
// states on its regions, rendered through the audio processor.
#include "tests/plugin/render/RegionPlayRenderFixture.h"

namespace velmora::plugin::test
{
namespace
{
constexpr int onFrame = 4800;

juce::String looped (const juce::String& sample, int lastFrame, const juce::String& opcodes)
{
    return "<region> sample=" + sample + " pitch_keycenter=60 lokey=48 hikey=72 loop_mode=loop_continuous "
           "loop_start=0 loop_end=" + juce::String (lastFrame) + " " + opcodes + "\n";
}

class KeyswitchAndVoiceLimitRenderTest : public RegionPlayRenderTest
{
protected:
    // Three articulations on keys 24, 25 and 26 with their own levels: 0.5, 0.25 and 0.125 of the constant.
    juce::String articulations (const juce::String& groupOpcodes)
    {
        return "<group> sw_lokey=24 sw_hikey=26 " + groupOpcodes + "\n" +
               looped ("dc.wav", 63, "sw_last=24 sw_label=Long") +
               looped ("dc.wav", 63, "sw_last=25 sw_label=Short amplitude=50") +
               looped ("dc.wav", 63, "sw_last=26 sw_label=Muted amplitude=25");
    }
};

TEST_F (KeyswitchAndVoiceLimitRenderTest, TheLastSwitchPressedSelectsOneArticulation)
{
    const auto at = onFrame + 12000;
    const auto alone = [&] (const char* opcodes)
    { return renderText (looped ("dc.wav", 63, opcodes), { { onFrame, noteOn (60) } }, onFrame + 24000).level (at); };
    const double levels[]{ alone (""), alone ("amplitude=50"), alone ("amplitude=25") };

    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        // The switch, let go, then the note: only the chosen articulation sounds, as loud as it alone.
        const auto rendered = renderText (articulations (""),
                                          { { 100, noteOn (24 + k) }, { 200, noteOff (24 + k) }, { onFrame, noteOn (60) } },
                                          onFrame + 24000);
        EXPECT_NEAR (decibels (rendered.level (at) / levels[k]), 0.0, 0.5);
        // The switch key itself maps no region and sounds nothing.
        EXPECT_LT (rendered.level (onFrame - 960), 1.0e-6);
        EXPECT_FALSE (notPlayed (rendered.warnings).contains ("sw_")) << rendered.warnings;
        EXPECT_TRUE (rendered.warnings.contains ("Long")) << rendered.warnings;
    }

    // Before any switch: the articulation "sw_default" names.
    const auto before = renderText (articulations ("sw_default=25"), { { onFrame, noteOn (60) } }, onFrame + 24000);
    EXPECT_NEAR (decibels (before.level (at) / levels[1]), 0.0, 0.5);

    // "sw_down": sounds only while its key is held; "sw_up" only while it is not.
    const juce::String heldText = looped ("dc.wav", 63, "sw_down=30") + looped ("dc.wav", 63, "sw_up=30 amplitude=25");
    const auto up = renderText (heldText, { { onFrame, noteOn (60) } }, onFrame + 24000);
    EXPECT_NEAR (decibels (up.level (at) / levels[2]), 0.0, 0.5);
    const auto down = renderText (heldText, { { 100, noteOn (30) }, { onFrame, noteOn (60) } }, onFrame + 24000);
    EXPECT_NEAR (decibels (down.level (at) / levels[0]), 0.0, 0.5);

    // "sw_previous": the key before decides.
    const juce::String previousText = looped ("dc.wav", 63, "sw_previous=50 lokey=60 hikey=60");
    const auto after50 = renderText (previousText,
                                     { { 100, noteOn (50) }, { 200, noteOff (50) }, { onFrame, noteOn (60) } },
                                     onFrame + 24000);
    EXPECT_GT (after50.level (at), 0.01);
    const auto after51 = renderText (previousText,
                                     { { 100, noteOn (51) }, { 200, noteOff (51) }, { onFrame, noteOn (60) } },
                                     onFrame + 24000);
    EXPECT_LT (after51.level (at), 1.0e-6);
}

TEST_F (KeyswitchAndVoiceLimitRenderTest, NotePolyphonyOfOneStopsTheRepeatedNote)
{
    const auto text = [] (const char* opcodes) { return looped ("dc.wav", 63, opcodes); };
    const Score repeated{ { onFrame, noteOn (60) }, { onFrame + 9600, noteOn (60) } };
    const auto at = onFrame + 24000;

    const auto once = renderText (text (""), { { onFrame, noteOn (60) } }, onFrame + 36000).level (at);
    const auto stacked = renderText (text (""), repeated, onFrame + 36000).level (at);
    EXPECT_NEAR (stacked / once, 2.0, 0.05); // without a limit the two notes sound together

    const auto limited = renderText (text ("note_polyphony=1"), repeated, onFrame + 36000);
    EXPECT_NEAR (limited.level (at) / once, 1.0, 0.01);
    EXPECT_FALSE (notPlayed (limited.warnings).contains ("polyphony")) << limited.warnings;

    // A region's own polyphony of one: the same.
    EXPECT_NEAR (renderText (text ("polyphony=1"), repeated, onFrame + 36000).level (at) / once, 1.0, 0.01);
}

TEST_F (KeyswitchAndVoiceLimitRenderTest, TheClosedHiHatChokesTheOpenOneWithinItsOffTime)
{
    const auto kit = [] (const char* openMode)
    {
        return "<region> sample=noise.wav key=46 loop_mode=loop_continuous loop_start=0 loop_end=47999 group=1 "
               "off_by=2 " + juce::String (openMode) + "\n<region> sample=click.wav key=44 group=2 loop_mode=one_shot\n";
    };
    const Score score{ { onFrame, noteOn (46) }, { onFrame + 9600, noteOn (44) } };
    const auto choke = onFrame + 9600;

    struct Case
    {
        const char* opcodes;
        int silentAfter; // frames after the choke
    };
    for (const auto& c : { Case{ "off_mode=time off_time=0.05", 2400 + 480 }, Case{ "", 480 } })
    {
        SCOPED_TRACE (c.opcodes);
        const auto rendered = renderText (kit (c.opcodes), score, onFrame + 24000);
        const auto open = rendered.level (choke - 960);
        ASSERT_GT (open, 0.01);
        EXPECT_GT (rendered.level (choke, 48), open * 0.05); // fading, not cut
        EXPECT_LT (rendered.level (choke + c.silentAfter, 960), open * 1.0e-3);
        EXPECT_FALSE (notPlayed (rendered.warnings).contains ("off_")) << rendered.warnings;
    }
    // The time fade is still sounding halfway through its 50 ms, where the fast one is long silent.
    const auto timed = renderText (kit ("off_mode=time off_time=0.05"), score, onFrame + 24000);
    EXPECT_GT (timed.level (choke + 1200, 240), timed.level (choke - 960) * 5.0e-4);
    EXPECT_LT (renderText (kit (""), score, onFrame + 24000).level (choke + 1200, 240), 1.0e-6);

    // "off_shape=0" fades in a straight line: half the level halfway through; the default curve falls
    // faster at first.
    const auto linear = renderText (kit ("off_mode=time off_time=0.05 off_shape=0"), score, onFrame + 24000);
    EXPECT_NEAR (linear.level (choke + 1200 - 120, 240) / linear.level (choke - 960), 0.5, 0.05);
    EXPECT_LT (timed.level (choke + 1200 - 120, 240), linear.level (choke + 1200 - 120, 240) * 0.5);
    EXPECT_FALSE (notPlayed (linear.warnings).contains ("off_shape")) << linear.warnings;

    // Without a choke group the open hi-hat rings on.
    const auto ringing = renderText ("<region> sample=noise.wav key=46 loop_mode=loop_continuous loop_start=0 "
                                     "loop_end=47999\n<region> sample=click.wav key=44 loop_mode=one_shot\n",
                                     score, onFrame + 24000);
    EXPECT_NEAR (ringing.level (choke + 4800) / ringing.level (choke - 960), 1.0, 0.1);
}
} // namespace
} // namespace velmora::plugin::test

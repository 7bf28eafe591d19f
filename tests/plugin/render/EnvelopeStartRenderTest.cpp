// The levels the envelopes of an SFZ file of another player start their attacks from ("ampeg_start",
// "fileg_start", "pitcheg_start" and their controller forms), rendered through the audio processor.
#include "tests/plugin/render/RegionPlayRenderFixture.h"

namespace velmora::plugin::test
{
namespace
{
constexpr int onFrame = 4800;
constexpr int ms = 48;
const juce::String dcRegion = "<region> sample=dc.wav lokey=0 hikey=127 pitch_keycenter=60 "
                              "loop_mode=loop_continuous loop_start=0 loop_end=63 ampeg_attack=0.1 ";
const juce::String toneRegion = "<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60 "
                                "loop_mode=loop_continuous loop_start=0 loop_end=47 ";

class EnvelopeStartRenderTest : public RegionPlayRenderTest
{
protected:
    Rendered note (const juce::String& region, const juce::String& opcodes, int controllerValue)
    {
        return renderText (region + opcodes + "\n", { { 0, cc (20, controllerValue) }, { onFrame, noteOn (60) } },
                           onFrame + 24000);
    }

    static int crossings (const Rendered& rendered, int start, int length)
    {
        int count = 0;
        for (int i = start + 1; i < start + length; ++i)
            if ((rendered.left[(size_t) i - 1] < 0.0f) != (rendered.left[(size_t) i] < 0.0f))
                ++count;
        return count;
    }
};

TEST_F (EnvelopeStartRenderTest, AttackStartsFromTheStatedLevelAndRises)
{
    struct Case
    {
        const char* opcodes;
        int controllerValue;
        double startShare; // of the held level, over the first millisecond
    };
    const Case cases[]{
        { "ampeg_start=50", 0, 0.5 },
        { "ampeg_start_oncc20=50", 127, 0.5 },
        { "ampeg_start_oncc20=50", 0, 0.005 },
        { "ampeg_start=20 ampeg_startcc20=30", 127, 0.5 },
        { "ampeg_start_oncc20=100 ampeg_start_curvecc20=4", 64, (64.0 / 127.0) * (64.0 / 127.0) },
        { "ampeg_start=80 ampeg_start_oncc20=-60", 127, 0.2 },
        { "ampeg_start=100", 0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.opcodes) + " at " + juce::String (c.controllerValue));
        const auto rendered = note (dcRegion, c.opcodes, c.controllerValue);
        const auto held = rendered.level (onFrame + 12000);
        ASSERT_GT (held, 0.1);

        // The voice's own short fade-in lies within the first millisecond.
        const auto first = rendered.level (onFrame + ms, ms) / held;
        const auto expected = c.startShare + (1.0 - c.startShare) * 0.015; // 1.5 ms into the 100 ms attack
        if (c.startShare > 0.1)
            EXPECT_NEAR (decibels (first / expected), 0.0, 0.5) << first;
        else
            EXPECT_LT (first, 0.02);

        // Halfway through the attack the level lies halfway from the start to full, and it is full at the end.
        const auto start = std::max (c.startShare, 0.0);
        EXPECT_NEAR (rendered.level (onFrame + 2400 - ms / 2, ms) / held, start + 0.5 * (1.0 - start), 0.02);
        EXPECT_NEAR (rendered.level (onFrame + 4800, ms) / held, 1.0, 0.01);
        EXPECT_FALSE (notPlayed (rendered.warnings).contains ("_start")) << rendered.warnings;
    }
}

TEST_F (EnvelopeStartRenderTest, FilterAndPitchEnvelopesStartFromTheirLevels)
{
    // A pitch envelope of an octave whose one-second attack starts at its full depth sounds the octave
    // at once; from 0 it has barely moved in the first 100 ms.
    const auto pitch = [&] (const char* opcodes, int value)
    { return crossings (note (toneRegion, juce::String ("pitcheg_depth=1200 pitcheg_attack=1 ") + opcodes, value),
                        onFrame + 2 * ms, 4800); };
    // 100 ms of the 1 kHz tone cross zero 200 times, of its octave 400 times.
    EXPECT_NEAR (pitch ("pitcheg_start=100", 0), 400, 6);
    EXPECT_NEAR (pitch ("pitcheg_start_oncc20=100", 127), 400, 6);
    EXPECT_NEAR (pitch ("pitcheg_start_oncc20=50", 127), 200 * std::exp2 (0.5), 10);
    EXPECT_LT (pitch ("pitcheg_start_oncc20=100", 0), 225);

    // A filter envelope starting at its full depth opens the low-pass at once.
    const juce::String noiseRegion = "<region> sample=noise.wav lokey=0 hikey=127 pitch_keycenter=60 "
                                     "loop_mode=loop_continuous loop_start=0 loop_end=47999 fil_type=lpf_2p "
                                     "cutoff=300 fileg_depth=3600 fileg_attack=2 ";
    const auto closed = note (noiseRegion, "", 0).centroid (onFrame + ms);
    const auto opened = note (noiseRegion, "fileg_start=100", 0).centroid (onFrame + ms);
    const auto open = note (noiseRegion, "fileg_attack=0", 0).centroid (onFrame + ms);
    EXPECT_GT (opened, closed * 2.0);
    EXPECT_NEAR (opened / open, 1.0, 0.1);
}

TEST_F (EnvelopeStartRenderTest, StartLevelsSavedAndReopenedRenderTheSame)
{
    const juce::String text = dcRegion + "ampeg_start=30 ampeg_start_oncc20=40 ampeg_start_curvecc20=5 "
                                         "fileg_start=20 fil_type=lpf_2p cutoff=500 fileg_depth=1200 fileg_attack=0.2 "
                                         "fileg_start_oncc20=10 pitcheg_start=50 pitcheg_depth=200 "
                                         "pitcheg_attack=0.2 pitcheg_startcc20=25\n";
    const Score score{ { 0, cc (20, 90) }, { onFrame, noteOn (60, 100) }, { onFrame + 9600, cc (20, 10) },
                       { onFrame + 12000, noteOn (64, 60) }, { onFrame + 20000, noteOff (60) } };

    juce::String saved;
    const auto original = render (writeSfz ("start.sfz", text), score, 36000, &saved);
    ASSERT_TRUE (saved.startsWith ("// Velmora: Tone")) << saved;
    for (const auto* name : { "ampeg_start=30", "ampeg_start_oncc20=40", "ampeg_start_curvecc20=5", "fileg_start=20",
                              "fileg_start_oncc20=10", "pitcheg_start=50", "pitcheg_start_oncc20=25" })
        EXPECT_TRUE (saved.contains (name)) << name << "\n" << saved;

    const auto reopened = render (folder.writeText ("saved-start.sfz", saved), score, 36000);
    ASSERT_EQ (reopened.left.size(), original.left.size());
    EXPECT_GT (original.peak(), 0.01);
    EXPECT_LT (original.largestDifference (reopened), 1.0e-6);
}
} // namespace
} // namespace velmora::plugin::test

// The curvatures a file written for other players states for its SFZ v1 envelope stages
// ("ampeg_release_shape=-4" and the like): the stage bends by them over its whole time in place of its
// default curve. Rendered through the audio processor, asserting on the samples; the canonical save of
// each file plays the same.
#include "tests/plugin/render/ForeignSfzRenderFixture.h"

namespace velmora::plugin::test
{
namespace
{
class SfzEnvelopeCurvatureRenderTest : public ForeignSfzRenderTest
{
protected:
    static constexpr int noteOffFrame = 24000; // 0.5 s into the note

    /** How far a stage of curvature k has gone at a fraction p of its time: expm1 (k p) / expm1 (k), a
        straight line for 0. */
    static double progress (double k, double p) { return k == 0.0 ? p : std::expm1 (k * p) / std::expm1 (k); }

    /** The level over 10 ms centred on a frame. */
    static double centredLevel (const Rendered& rendered, int frame)
    {
        return rendered.levelAt (frame - (int) (0.005 * rate));
    }
};

TEST_F (SfzEnvelopeCurvatureRenderTest, AStatedCurvatureBendsEachAmplitudeStage)
{
    enum Stage
    {
        attack,
        decay,
        release
    };
    struct Case
    {
        Stage stage;
        const char* opcodes;
        double expectedLevel; // halfway through the stage, as a fraction of full level
    };
    // Halfway through a 1 s stage: the attack is at progress (k, 0.5), the decay to 20 % at
    // 1 - 0.8 progress (k, 0.5) and the release at 1 - progress (k, 0.5). Without a curvature the attack
    // is straight, and the decay and release fall by e^(-9 t) (the decay stops at 20 %).
    const Case cases[]{
        { attack, "ampeg_attack=1", 0.5 },
        { attack, "ampeg_attack=1 ampeg_attack_shape=4", progress (4.0, 0.5) },
        { attack, "ampeg_attack=1 ampeg_attack_shape=-4", progress (-4.0, 0.5) },
        { decay, "ampeg_decay=1 ampeg_sustain=20", 0.2 },
        { decay, "ampeg_decay=1 ampeg_sustain=20 ampeg_decay_shape=4", 1.0 - 0.8 * progress (4.0, 0.5) },
        { decay, "ampeg_decay=1 ampeg_sustain=20 ampeg_decay_shape=-4", 1.0 - 0.8 * progress (-4.0, 0.5) },
        { decay, "ampeg_decay=1 ampeg_sustain=20 ampeg_decay_shape=0", 1.0 - 0.8 * 0.5 },
        { release, "ampeg_release=1", std::exp (-4.5) },
        { release, "ampeg_release=1 ampeg_release_shape=4", 1.0 - progress (4.0, 0.5) },
        { release, "ampeg_release=1 ampeg_release_shape=-4", 1.0 - progress (-4.0, 0.5) },
        // Past the flex envelope's bends a curvature plays as the steepest one.
        { release, "ampeg_release=1 ampeg_release_shape=-12", 1.0 - progress (-9.0, 0.5) },
    };

    const auto full = renderNote (writeSfz ("plain.sfz", "<region> sample=dc.wav\n")).levelAt (12000);
    ASSERT_GT (full, 0.1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto sfz = writeSfz ("curved.sfz", juce::String ("<region> sample=dc.wav ") + c.opcodes + "\n");
        const std::vector<Event> events{ { 0, noteOn (60) }, { noteOffFrame, noteOff (60) } };
        const auto rendered = render (sfz, c.stage == release ? events : std::vector<Event> { events[0] }, 2.0);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_EQ (rendered.warnings.indexOf ("_shape"), -1) << rendered.warnings;

        const auto reference = c.stage == release ? rendered.levelAt (noteOffFrame - (int) (0.02 * rate)) : full;
        const auto halfway = (c.stage == release ? noteOffFrame : 0) + (int) (0.5 * rate);
        // A 10 ms mean over these bends lies within 0.1 dB of the level at its centre; the rest of the
        // tolerance is the envelope's curve table between its steps. The cases differ by 5 dB or more.
        EXPECT_NEAR (decibels (centredLevel (rendered, halfway) / reference), decibels (c.expectedLevel), 0.5);

        expectSaveRendersTheSame (sfz, events, 2.0);
    }
}

// The filter envelope's decay bends by its curvature: with 6 the cutoff is still near the top halfway
// through, where the unbent fall has long reached it.
TEST_F (SfzEnvelopeCurvatureRenderTest, AFilterEnvelopeDecayBendsByItsCurvature)
{
    const juce::String region = "<region> sample=sine.wav loop_mode=loop_continuous loop_start=0 loop_end=47 "
                                "cutoff=250 fil_type=lpf_2p fileg_depth=2400 fileg_decay=1 fileg_sustain=0";
    const auto plain = renderNote (writeSfz ("plain.sfz", region + "\n"), 60, 127, 2.0);
    const auto bent = writeSfz ("bent.sfz", region + " fileg_decay_shape=6\n");
    const auto curved = renderNote (bent, 60, 127, 2.0);
    ASSERT_TRUE (plain.loaded && curved.loaded);

    // Halfway, 2400 (1 - progress (6, 0.5)) = 2286 cents up puts the cutoff near 1 kHz; the unbent
    // fall is 27 cents up, two octaves under the sine.
    const auto halfway = (int) (0.5 * rate);
    EXPECT_GT (decibels (centredLevel (curved, halfway) / centredLevel (plain, halfway)), 12.0);
    // Past the decay both rest at the cutoff itself.
    const auto settled = (int) (1.5 * rate);
    EXPECT_NEAR (decibels (curved.levelAt (settled) / plain.levelAt (settled)), 0.0, 0.5);

    expectSaveRendersTheSame (bent, { { 0, noteOn (60) } }, 1.5);
}

// The pitch envelope's decay bends the same way: 1200 cents up, and 1200 (1 - progress (4, 0.5))
// halfway, where the unbent fall is 13 cents up.
TEST_F (SfzEnvelopeCurvatureRenderTest, APitchEnvelopeDecayBendsByItsCurvature)
{
    const auto sfz = writeSfz ("pitch.sfz", "<region> sample=sine.wav loop_mode=loop_continuous loop_start=0 "
                                            "loop_end=47 pitcheg_depth=1200 pitcheg_decay=1 pitcheg_sustain=0 "
                                            "pitcheg_decay_shape=4\n");
    const auto rendered = renderNote (sfz, 60, 127, 1.5);
    ASSERT_TRUE (rendered.loaded);

    EXPECT_NEAR (rendered.centsAbove1kHzAt (0.5), 1200.0 * (1.0 - progress (4.0, 0.5)), 25.0);
    EXPECT_NEAR (rendered.centsAbove1kHzAt (1.2), 0.0, 25.0);
    expectSaveRendersTheSame (sfz, { { 0, noteOn (60) } }, 1.5);
}
} // namespace
} // namespace velmora::plugin::test

// The SFZ v1 envelopes of files written for other players, shaped as those players shape them: a decay
// or release falls by e^(-9 t / T) from where it starts (78 dB over its time T), the decay stops at the
// sustain level and the attack is a straight line. Rendered through the audio processor, asserting on
// the samples; the canonical save of each file plays the same.
#include "tests/plugin/render/ForeignSfzRenderFixture.h"

namespace velmora::plugin::test
{
namespace
{
class SfzEnvelopeShapeRenderTest : public ForeignSfzRenderTest
{
protected:
    static constexpr int releaseFrame = 24000; // 0.5 s into the note

    /** The level in dB against the held level just before the note-off, at a time after a frame. */
    static double dbAfter (const Rendered& rendered, int fromFrame, double seconds, double reference)
    {
        return decibels (rendered.levelAt (fromFrame + (int) std::lround (seconds * rate)) / reference);
    }

    /** The level over 10 ms, centred on a time after the note-on, for stages that change fast. */
    static double centredLevel (const Rendered& rendered, int frame)
    {
        return rendered.levelAt (frame - (int) (0.005 * rate));
    }
};

// A file of this program that a hand edit gave an SFZ v1 release keeps the program's own release curve.
TEST_F (SfzEnvelopeShapeRenderTest, AReleaseFallsSeventyEightDecibelsOverItsTime)
{
    struct Case
    {
        const char* name;
        bool ownFile;
        double dbAtTenth, dbAtHalf; // 0.1 s and 0.5 s after the note-off, against the held level
    };
    // e^(-9 t) in dB is -78.2 t; the program's curve of shape -5 is 1 - expm1 (-5 t) / expm1 (-5).
    const Case cases[]{ { "a file for other players", false, -7.8, -39.1 },
                        { "a file of this program", true, -4.38, -22.4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String text = "<region> sample=dc.wav ampeg_release=1\n";
        const auto sfz = c.ownFile ? folder.writeText ("own.sfz", "// Velmora: Tone\n<control> default_path=samples/\n"
                                                                  "<region> sample=dc.wav loop_mode=loop_continuous "
                                                                  "loop_start=0 loop_end=63 ampeg_release=1\n")
                                   : writeSfz ("release.sfz", text);
        const std::vector<Event> events{ { 0, noteOn (60) }, { releaseFrame, noteOff (60) } };
        const auto rendered = render (sfz, events, 2.0);
        ASSERT_TRUE (rendered.loaded);

        const auto held = rendered.levelAt (releaseFrame - (int) (0.02 * rate));
        ASSERT_GT (held, 0.1);
        const auto dbAt = [&] (double seconds)
        { return decibels (centredLevel (rendered, releaseFrame + (int) std::lround (seconds * rate)) / held); };

        EXPECT_NEAR (dbAt (0.1), c.dbAtTenth, c.ownFile ? 0.3 : 1.5);
        EXPECT_NEAR (dbAt (0.5), c.dbAtHalf, c.ownFile ? 0.5 : 3.0);
        if (! c.ownFile)
            EXPECT_NEAR (dbAt (0.3), -23.5, 2.0);

        // The voice ends when the release time has passed.
        EXPECT_LT (dbAfter (rendered, releaseFrame, 1.01, held), -100.0);
        expectSaveRendersTheSame (sfz, events, 2.0);
    }
}

TEST_F (SfzEnvelopeShapeRenderTest, ADecayFallsToTheSustainLevelAndStopsThere)
{
    const auto full = renderNote (writeSfz ("plain.sfz", "<region> sample=dc.wav\n"), 60, 127, 1.5).levelAt (24000);
    ASSERT_GT (full, 0.1);

    const auto sfz = writeSfz ("decay.sfz", "<region> sample=dc.wav ampeg_decay=1 ampeg_sustain=10\n");
    const auto rendered = renderNote (sfz, 60, 127, 1.5);
    ASSERT_TRUE (rendered.loaded);

    // -20 dB is reached after ln (10) / 9 of the decay time, 0.256 s; on the way the level is e^(-9 t).
    EXPECT_NEAR (decibels (centredLevel (rendered, (int) (0.1 * rate)) / full), -7.8, 1.0);
    EXPECT_NEAR (decibels (rendered.levelAt ((int) (0.26 * rate)) / full), -20.0, 0.5);
    EXPECT_NEAR (decibels (rendered.levelAt ((int) (0.3 * rate)) / full), -20.0, 0.2);
    EXPECT_NEAR (decibels (rendered.levelAt ((int) (1.2 * rate)) / full), -20.0, 0.2);

    expectSaveRendersTheSame (sfz, { { 0, noteOn (60) }, { releaseFrame, noteOff (60) } }, 1.0);
}
// The pitch envelope's decay falls the same way: 1200 cents up at the start, e^(-9 t) of them after t.
TEST_F (SfzEnvelopeShapeRenderTest, APitchEnvelopeDecayFallsAsTheAmplitudeDoes)
{
    writeMonoWav ("samples/sine1k.wav", 48, rate,
                  [] (int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 48.0); });
    const auto sfz = writeSfz ("pitch.sfz", "<region> sample=sine1k.wav loop_mode=loop_continuous loop_start=0 "
                                            "loop_end=47 pitcheg_depth=1200 pitcheg_decay=1 pitcheg_sustain=0\n");
    const auto rendered = renderNote (sfz, 60, 127, 1.5);
    ASSERT_TRUE (rendered.loaded);

    struct Point
    {
        double seconds, cents;
    };
    const Point points[]{ { 0.1, 1200.0 * std::exp (-0.9) }, { 0.3, 1200.0 * std::exp (-2.7) }, { 1.2, 0.0 } };
    for (const auto& p : points)
    {
        SCOPED_TRACE (p.seconds);
        EXPECT_NEAR (rendered.centsAbove1kHzAt (p.seconds), p.cents, 25.0);
    }
}
} // namespace
} // namespace velmora::plugin::test

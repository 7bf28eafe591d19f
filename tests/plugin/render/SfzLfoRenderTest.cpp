#include "tests/plugin/render/ForeignSfzRenderFixture.h"
#include "tests/support/VoiceFixtures.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
class SfzLfoRender : public ForeignSfzRenderTest
{
protected:
    static constexpr int windowFrames = 480; // 10 ms: short against an LFO cycle of 200 ms

    struct Swing
    {
        double lowest = 1.0e9, highest = -1.0e9;
    };

    /** The lowest and highest of a measure taken over windows of a length, a quarter window apart,
        from a frame on up to the end. */
    template <typename Measure>
    static Swing swingOf (int from, int end, int window, Measure&& measure)
    {
        Swing swing;
        for (int start = from; start + window <= end; start += window / 4)
        {
            const auto value = measure (start);
            swing.lowest = std::min (swing.lowest, value);
            swing.highest = std::max (swing.highest, value);
        }
        return swing;
    }

    static Swing pitchSwing (const std::vector<float>& samples, int from)
    {
        return swingOf (from, (int) samples.size(), windowFrames, [&] (int start)
                        { return velmora::test::estimateHz (samples.data() + start, windowFrames, rate); });
    }

    static Swing levelSwingDb (const Rendered& rendered, int from)
    {
        return swingOf (from, (int) rendered.left.size(), windowFrames,
                        [&] (int start) { return decibels (rendered.levelAt (start)); });
    }

    static Swing centroidSwing (const std::vector<float>& samples, int from)
    {
        return swingOf (from, (int) samples.size(), 8192, [&] (int start)
                        { return velmora::test::spectralCentroidHz (samples.data() + start, rate); });
    }

    /** A note on the key centre of a 440 Hz sine, after the mod wheel was set (or left alone at -1). */
    Rendered sine (const juce::String& opcodes, int modWheel = -1, double seconds = 1.0)
    {
        const auto file = writeSfz ("lfo.sfz", "<region> sample=*sine pitch_keycenter=69 " + opcodes);
        std::vector<Event> events;
        if (modWheel >= 0)
            events.push_back ({ 0, controller (1, modWheel) });
        events.push_back ({ 1, noteOn (69, 127) });
        return render (file, events, seconds);
    }
};

// The pitch LFO swings the pitch by its depth in cents either way, at its own or at a controller's depth.
TEST_F (SfzLfoRender, PitchLfoSwingsThePitchByItsDepthInCents)
{
    struct Case
    {
        const char* opcodes;
        int modWheel;
        double lowestHz, highestHz;
    };
    const Case cases[] = {
        { "pitchlfo_freq=5 pitchlfo_depth=50", -1, 427.4, 452.9 },
        { "pitchlfo_freq=5 pitchlfo_depthcc1=50", 127, 427.4, 452.9 },
        { "pitchlfo_freq=5 pitchlfo_depth_oncc1=50", 127, 427.4, 452.9 },
        { "pitchlfo_freq=5 pitchlfo_depthcc1=50", 0, 440.0, 440.0 },
        { "pitchlfo_freq=5 pitchlfo_depth=25 pitchlfo_depthcc1=25", 127, 427.4, 452.9 },
        { "pitchlfo_freq=2 pitchlfo_freqcc1=3 pitchlfo_depth=50", 127, 427.4, 452.9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto rendered = sine (c.opcodes, c.modWheel);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));

        const auto swing = pitchSwing (rendered.left, 2400);
        EXPECT_NEAR (swing.lowest, c.lowestHz, 3.0);
        EXPECT_NEAR (swing.highest, c.highestHz, 3.0);
    }
}

// The LFO starts with each note: still through its delay, then growing over its fade.
TEST_F (SfzLfoRender, PitchLfoWaitsForItsDelayAndGrowsOverItsFade)
{
    const auto rendered = sine ("pitchlfo_freq=5 pitchlfo_depth=50 pitchlfo_delay=0.5 pitchlfo_fade=0.5", -1, 1.5);
    ASSERT_TRUE (rendered.loaded);

    const std::vector<float> delayed (rendered.left.begin(), rendered.left.begin() + (int) (0.45 * rate));
    const auto still = pitchSwing (delayed, 2400);
    EXPECT_NEAR (still.lowest, 440.0, 1.0);
    EXPECT_NEAR (still.highest, 440.0, 1.0);

    const auto full = pitchSwing (rendered.left, (int) (1.05 * rate));
    EXPECT_NEAR (full.lowest, 427.4, 3.0);
    EXPECT_NEAR (full.highest, 452.9, 3.0);
}

// The filter LFO, and a numbered LFO on the cutoff, move the cutoff of a low-pass over noise by their
// depth in cents.
TEST_F (SfzLfoRender, CutoffLfosMoveTheCutoff)
{
    for (const auto* lfo : { "fillfo_freq=2 fillfo_depth=2400", "lfo01_freq=2 lfo01_cutoff=2400" })
    {
        SCOPED_TRACE (lfo);
        const auto file = writeSfz ("cutoff.sfz", juce::String ("<region> sample=noise.wav fil_type=lpf_2p cutoff=1000 ") + lfo);
        const auto rendered = render (file, { { 0, noteOn (60, 127) } }, 0.6);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));

        const auto swing = centroidSwing (rendered.left, 2400);
        EXPECT_GT (swing.highest / swing.lowest, 2.0);
    }

    const auto still = render (writeSfz ("plain.sfz", "<region> sample=noise.wav fil_type=lpf_2p cutoff=1000"),
                               { { 0, noteOn (60, 127) } }, 0.6);
    const auto plain = centroidSwing (still.left, 2400);
    EXPECT_LT (plain.highest / plain.lowest, 1.5);
}

// The amplitude LFO swings the level by its depth in dB either way: 6 dB is a swing of 12 dB.
TEST_F (SfzLfoRender, AmplitudeLfoSwingsTheLevelByItsDepthInDecibels)
{
    struct Case
    {
        const char* opcodes;
        int modWheel;
        double swingDb;
    };
    const Case cases[] = {
        { "amplfo_freq=2 amplfo_depth=6", -1, 12.0 },
        { "amplfo_freq=2 amplfo_depth=-3", -1, 6.0 },
        { "amplfo_freq=2 amplfo_depthcc1=6", 127, 12.0 },
        { "amplfo_freq=2 amplfo_depth_oncc1=6", 0, 0.0 },
        { "amplfo_freq=2 volume=-20 amplfo_depth=6", -1, 12.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto rendered = sine (c.opcodes, c.modWheel, 1.5);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("amplfo")));

        const auto swing = levelSwingDb (rendered, 4800);
        EXPECT_NEAR (swing.highest - swing.lowest, c.swingDb, 2.5);
    }
}

// A region's LFOs are its group's when the group states none, and a save plays them, and a group's
// numbered LFOs, back as they were.
TEST_F (SfzLfoRender, PerSectionLfosOfARegionSaveAndPlayBackTheSame)
{
    const auto file = writeSfz ("saved.sfz", "<group> volume=-6\n<region> sample=*sine pitch_keycenter=69 "
                                             "pitchlfo_freq=5 pitchlfo_depth=50 pitchlfo_depthcc1=20 "
                                             "amplfo_freq=3 amplfo_delay=0.1 amplfo_fade=0.2 amplfo_depth=4 "
                                             "amplfo_depthcc1=2 fillfo_freq=1 fillfo_depth=1200 cutoff=3000");
    const std::vector<Event> events{ { 0, controller (1, 90) }, { 1, noteOn (69, 127) } };
    const auto rendered = render (file, events, 1.0);
    ASSERT_TRUE (rendered.loaded);
    EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));
    const auto swing = pitchSwing (rendered.left, 2400);
    EXPECT_GT (swing.highest - swing.lowest, 30.0);

    expectSaveRendersTheSame (file, events, 1.0);

    const auto numbered = writeSfz ("numbered.sfz", "<group> lfo1_freq=5 lfo1_pitch=30 lfo1_pitch_oncc1=40 "
                                                    "lfo2_freq=2 lfo2_volume=3 lfo2_volume_oncc1=2 lfo3_wave=3 "
                                                    "lfo3_freq=4 lfo3_cutoff=900 lfo3_delay=0.1 lfo3_fade=0.2 "
                                                    "lfo4_freq=6 lfo4_pitch=10 lfo4_pan=30 cutoff=2000\n"
                                                    "<region> sample=*saw pitch_keycenter=69");
    expectSaveRendersTheSame (numbered, events, 1.0);
}
// A numbered LFO of another player's file plays its targets in their own units: the pitch in cents,
// the volume in dB either way, whichever number the file gives it.
TEST_F (SfzLfoRender, NumberedLfosPlayTheirTargetsInTheirOwnUnits)
{
    struct Case
    {
        const char* opcodes;
        int modWheel;
        double lowestHz, highestHz, swingDb;
    };
    const Case cases[] = {
        { "lfo01_freq=5 lfo01_pitch=100", -1, 415.3, 466.2, 0.0 },
        { "lfo1_freq=5 lfo1_pitch_oncc1=100", 127, 415.3, 466.2, 0.0 },
        { "lfo01_freq=5 lfo01_pitch_oncc1=100", 0, 440.0, 440.0, 0.0 },
        { "lfo03_freq=2 lfo03_volume=6", -1, 440.0, 440.0, 12.0 },
        { "lfo01_freq=2 lfo01_volume=6", -1, 440.0, 440.0, 12.0 },
        { "lfo06_freq=5 lfo06_pitch=100 lfo02_freq=2 lfo02_volume=6", -1, 415.3, 466.2, 12.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto rendered = sine (c.opcodes, c.modWheel, 1.5);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));

        const auto pitch = pitchSwing (rendered.left, 2400);
        EXPECT_NEAR (pitch.lowest, c.lowestHz, 3.0);
        EXPECT_NEAR (pitch.highest, c.highestHz, 3.0);
        const auto level = levelSwingDb (rendered, 4800);
        EXPECT_NEAR (level.highest - level.lowest, c.swingDb, 2.5);
    }
}

// An LFO that none of the program's LFOs can play, and a target none plays, are named as not played.
TEST_F (SfzLfoRender, LfosThatCannotPlayAreNamedInTheLoadWarning)
{
    const auto file = writeSfz ("unplayed.sfz", "<group> lfo01_freq=5 lfo01_pitch=100 lfo02_freq=3 lfo02_pitch=50 "
                                                "lfo03_freq=2 lfo03_pitch=20 lfo04_freq=1 lfo04_pitch=10 "
                                                "lfo05_phase=0.5 lfo05_width=30\n"
                                                "<region> sample=*sine pitch_keycenter=69");
    const auto rendered = renderNote (file, 69);
    ASSERT_TRUE (rendered.loaded);
    EXPECT_THAT (rendered.warnings.toStdString(), ::testing::HasSubstr ("lfo04_pitch"));
    EXPECT_THAT (rendered.warnings.toStdString(), ::testing::HasSubstr ("lfo05_width"));
    EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo01_pitch")));
}
} // namespace
} // namespace velmora::plugin::test

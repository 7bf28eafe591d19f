#include "tests/plugin/render/SfzLfoRenderFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::plugin::test
{
namespace
{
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

    const auto shaped = writeSfz ("shaped.sfz", "<group> lfo1_freq=5 lfo1_pitch=60 lfo1_phase=0.3 lfo1_count=3 "
                                                "lfo1_delay=0.05 lfo1_phase_oncc1=0.2 lfo2_wave=3 lfo2_freq=0.25 lfo2_volume=2 "
                                                "lfo2_freq_lfo1=2 lfo3_freq=2 lfo3_volume=4 lfo4_freq=2 lfo4_pan=40 "
                                                "lfo5_freq=1 lfo5_cutoff=600 lfo6_freq=1 lfo6_resonance=2 cutoff=4000\n"
                                                "<region> sample=*saw pitch_keycenter=69");
    const auto saved = render (shaped, events, 0.1, true).saved.toStdString();
    for (const auto* name : { "lfo03_phase=0.3", "lfo03_phase_oncc1=0.2", "lfo03_count=3", "brevont_lfo01_freq_lfo03_hz=2", "lfo02_resonance=" })
        EXPECT_THAT (saved, ::testing::HasSubstr (name));
    expectSaveRendersTheSame (shaped, events, 1.0);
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

// The start phase shifts where the swing begins, and a count of cycles stops it: a 5 Hz vibrato of
// 100 cents seen a quarter cycle (50 ms) and three quarters (150 ms) in, and still once its cycles are
// swung.
TEST_F (SfzLfoRender, PhaseSetsTheStartAndCountStopsTheSwing)
{
    const auto expectedHz = [] (double phase, double seconds)
    { return 440.0 * std::exp2 (std::sin (2.0 * juce::MathConstants<double>::pi * (5.0 * seconds + phase)) / 12.0); };

    struct Case
    {
        const char* opcodes;
        int modWheel;
        double phase;
    };
    const Case cases[] = {
        { "lfo01_freq=5 lfo01_pitch=100", -1, 0.0 },
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_phase=0.25", -1, 0.25 },
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_phase=0.5", -1, 0.5 },
        { "lfo1_freq=5 lfo1_pitch=100 lfo1_phase=0.75", -1, 0.75 },
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_phase_oncc1=0.5", 127, 0.5 },
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_phase_oncc1=0.5", 0, 0.0 },
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_phase=0.75 lfo01_phase_oncc1=0.5", 127, 0.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto rendered = sine (c.opcodes, c.modWheel, 0.3);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));
        for (const auto seconds : { 0.05, 0.15 })
        {
            const auto start = (int) (seconds * rate) - windowFrames / 2;
            EXPECT_NEAR (velmora::test::estimateHz (rendered.left.data() + start, windowFrames, rate),
                         expectedHz (c.phase, seconds), 5.0)
                << seconds << " s";
        }
    }

    struct CountCase
    {
        const char* opcodes;
        double stopsAfterSeconds;
    };
    const CountCase counts[] = {
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_count=2", 0.4 },
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_count=1 lfo01_delay=0.3", 0.5 },
    };
    for (const auto& c : counts)
    {
        SCOPED_TRACE (c.opcodes);
        const auto rendered = sine (c.opcodes, -1, 1.2);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));

        const auto stop = (int) ((c.stopsAfterSeconds + 0.05) * rate);
        const std::vector<float> swinging (rendered.left.begin(), rendered.left.begin() + stop);
        const auto swing = pitchSwing (swinging, stop - (int) (0.25 * rate));
        EXPECT_NEAR (swing.lowest, 415.3, 4.0);
        EXPECT_NEAR (swing.highest, 466.2, 4.0);

        const auto still = pitchSwing (rendered.left, stop + windowFrames);
        EXPECT_NEAR (still.lowest, 440.0, 1.0);
        EXPECT_NEAR (still.highest, 440.0, 1.0);
    }
}

// One LFO moves another's rate by its amount in Hz: a square held high over the first two seconds takes
// a 2 Hz vibrato to 4 Hz, seen in how often the pitch passes 440 Hz going up.
TEST_F (SfzLfoRender, AnotherLfoMovesTheRate)
{
    const auto risesPerSecond = [] (const Rendered& rendered)
    {
        int rises = 0;
        auto wasBelow = false;
        const auto from = (int) (0.1 * rate), to = (int) (1.1 * rate);
        for (int start = from; start + windowFrames <= to; start += windowFrames / 4)
        {
            const auto below = velmora::test::estimateHz (rendered.left.data() + start, windowFrames, rate) < 440.0;
            rises += wasBelow && ! below ? 1 : 0;
            wasBelow = below;
        }
        return rises;
    };

    struct Case
    {
        const char* opcodes;
        int rises;
        int modWheel = -1;
    };
    const Case cases[] = {
        { "lfo01_freq=2 lfo01_pitch=100", 2 },
        { "lfo01_freq=2 lfo01_pitch=100 lfo02_wave=3 lfo02_freq=0.25 lfo02_freq_lfo1=2", 4 },
        { "lfo02_freq=2 lfo02_pitch=100 lfo01_wave=3 lfo01_freq=0.25 lfo01_freq_lfo2=2", 4 },
        { "lfo01_freq=2 lfo01_pitch=100 lfo02_wave=3 lfo02_freq=0.25 lfo02_freq_lfo9=2", 2 },
        { "lfo01_freq=2 lfo01_pitch=100 lfo02_wave=3 lfo02_freq=0.25 lfo02_freq_lfo1_oncc1=2", 4, 127 },
        { "lfo01_freq=2 lfo01_pitch=100 lfo02_wave=3 lfo02_freq=0.25 lfo02_freq_lfo1_oncc1=2", 2, 0 },
        { "lfo01_freq=2 lfo01_pitch=100 lfo02_wave=3 lfo02_freq=0.25 lfo02_freq_lfo1=1 lfo02_freq_lfo1_oncc131=1", 4 },
        // Past the five LFOs, which LFOs 1 to 4 (or 1 to 5) take at no depth: an LFO of its own moving
        // another's, one of the five moving one past them, and one past them moving one of the five.
        { "lfo1_freq=1 lfo1_volume=0 lfo2_freq=1 lfo2_cutoff=0 lfo3_freq=1 lfo3_pitch=0 lfo4_freq=1 lfo4_width=0 "
          "lfo5_freq=1 lfo5_width=0 lfo6_freq=2 lfo6_pitch=100 lfo7_wave=3 lfo7_freq=0.25 lfo7_freq_lfo6=2", 4 },
        { "lfo1_freq=1 lfo1_volume=0 lfo2_freq=1 lfo2_cutoff=0 lfo3_freq=1 lfo3_pitch=0 lfo4_freq=1 lfo4_width=0 "
          "lfo5_wave=3 lfo5_freq=0.25 lfo5_width=0 lfo5_freq_lfo7=2 lfo7_freq=2 lfo7_pitch=100", 4 },
        { "lfo1_freq=1 lfo1_volume=0 lfo2_freq=1 lfo2_cutoff=0 lfo3_freq=1 lfo3_pitch=0 lfo4_freq=1 lfo4_width=0 "
          "lfo5_wave=3 lfo5_freq=0.25 lfo5_freq_lfo6=2 lfo6_freq=2 lfo6_pitch=100", 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto rendered = sine (c.opcodes, c.modWheel, 1.2);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("freq_lfo1")));
        ASSERT_TRUE (rendered.loaded);
        EXPECT_NEAR (risesPerSecond (rendered), c.rises, 0.5);
    }

    const auto moved = sine ("lfo01_freq=2 lfo01_pitch=100 lfo02_wave=3 lfo02_freq=0.25 lfo02_freq_lfo1=2");
    EXPECT_THAT (moved.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));
    const auto stray = sine ("lfo01_freq=2 lfo01_pitch=100 lfo02_wave=3 lfo02_freq=0.25 lfo02_freq_lfo9=2");
    EXPECT_THAT (stray.warnings.toStdString(), ::testing::HasSubstr ("lfo02_freq_lfo9"));
}

// Another LFO adds its value times the stated Hz to a vibrato's rate, both ways, the rate held at its
// lowest where the swing passes it. A rising saw of 600 cents makes the rate readable at any moment: the
// pitch climbs 1200 cents a cycle. A square at 0.5 Hz holds the mover high for a second, then low.
TEST_F (SfzLfoRender, AnotherLfoSwingsTheRateByItsAmountInHz)
{
    // The vibrato's rate over a stretch: the typical climb in cents per second over 50 ms steps, of
    // which the few across the saw's fall are outliers.
    const auto rateOver = [] (const Rendered& rendered, double fromSeconds, double toSeconds)
    {
        const auto centsAt = [&] (int start)
        { return 1200.0 * std::log2 (velmora::test::estimateHz (rendered.left.data() + start, windowFrames, rate) / 440.0); };
        const auto step = (int) (0.05 * rate);
        std::vector<double> climbs;
        for (auto start = (int) (fromSeconds * rate); start + step + windowFrames <= (int) (toSeconds * rate);
             start += windowFrames / 2)
            climbs.push_back (std::abs (centsAt (start + step) - centsAt (start)) / 0.05);
        std::nth_element (climbs.begin(), climbs.begin() + (std::ptrdiff_t) climbs.size() / 2, climbs.end());
        return climbs[climbs.size() / 2] / 1200.0;
    };

    struct Case
    {
        const char* amountHz;
        double highHz, lowHz;
    };
    const Case cases[] = {
        { "1.5", 3.5, 0.5 },
        { "0.5", 2.5, 1.5 },
        { "-0.5", 1.5, 2.5 },
        { "3", 5.0, 0.0 }, // the rate's lowest, 0.01 Hz, at the bottom
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amountHz);
        const auto file = writeSfz ("swing.sfz", juce::String ("<region> sample=*sine pitch_keycenter=69 "
                                                               "lfo01_wave=6 lfo01_freq=2 lfo01_pitch=600 "
                                                               "lfo02_wave=3 lfo02_freq=0.5 lfo02_freq_lfo01=") +
                                                     c.amountHz);
        const std::vector<Event> events{ { 1, noteOn (69, 127) } };
        const auto rendered = render (file, events, 2.0);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));
        EXPECT_NEAR (rateOver (rendered, 0.1, 0.95), c.highHz, 0.1);
        EXPECT_NEAR (rateOver (rendered, 1.1, 1.95), c.lowHz, 0.1);

        expectSaveRendersTheSame (file, events, 2.0);
    }

    const auto file = writeSfz ("saved.sfz", "<region> sample=*sine pitch_keycenter=69 lfo01_freq=2 lfo01_pitch=100 "
                                             "lfo02_wave=3 lfo02_freq=0.5 lfo02_freq_lfo01=1.5");
    const auto saved = render (file, { { 1, noteOn (69, 127) } }, 0.1, true).saved.toStdString();
    EXPECT_THAT (saved, ::testing::HasSubstr ("brevont_lfo04_freq_lfo03_hz=1.5"));
    EXPECT_THAT (saved, ::testing::Not (::testing::HasSubstr ("lfo04_freq_lfo03=")));
}

// Six LFOs all play where the sixth swings as an earlier one does: a rotary speaker's volume and pan at
// one rate share an LFO, next to five others.
TEST_F (SfzLfoRender, SixLfosAllPlayWhenTwoSwingAlike)
{
    const juce::String five = "lfo1_freq=5 lfo1_pitch=20 lfo2_freq=2 lfo2_volume=6 lfo3_freq=3 lfo3_cutoff=600 "
                              "lfo4_freq=4 lfo4_resonance=3 lfo5_freq=1 lfo5_cutoff2=300 cutoff=8000 ";
    const auto sixth = sine (five + "lfo6_freq=2 lfo6_pan=60", -1, 1.5);
    const auto without = sine (five, -1, 1.5);
    ASSERT_TRUE (sixth.loaded && without.loaded);
    EXPECT_THAT (sixth.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));

    // The pan shows in the difference between the channels; the volume in their sum.
    const auto channelSwingDb = [] (const Rendered& r)
    {
        return swingOf (4800, (int) r.left.size(), windowFrames,
                        [&] (int start) { return decibels (r.levelAt (start) / r.levelAt (start, true)); });
    };
    const auto panned = channelSwingDb (sixth);
    EXPECT_GT (panned.highest - panned.lowest, 6.0);
    const auto centred = channelSwingDb (without);
    EXPECT_LT (centred.highest - centred.lowest, 0.5);
    const auto level = levelSwingDb (without, 4800);
    EXPECT_NEAR (level.highest - level.lowest, 12.0, 2.5);

    // One that swings as none of the others does plays as an LFO of its own.
    const auto apart = sine (five + "lfo6_freq=7 lfo6_pan=60", -1, 1.5);
    EXPECT_THAT (apart.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));
    const auto own = channelSwingDb (apart);
    EXPECT_GT (own.highest - own.lowest, 6.0);
}

// Eight LFOs of a block play, a ninth is named as not played, and so is a controller number that
// stands for no source; an LFO that moves only what the voice moves itself finds a place.
TEST_F (SfzLfoRender, LfosThatCannotPlayAreNamedInTheLoadWarning)
{
    juce::String text = "<group> lfo09_phase=0.5 lfo09_width_oncc1=30 lfo09_phase_oncc2=0.5 "
                        "lfo09_amplitude_oncc139=20 lfo01_pitch_oncc131=20";
    for (int n = 1; n <= 8; ++n)
        text << " lfo0" << n << "_freq=" << n << " lfo0" << n << "_pitch=" << 10 * n;
    const auto file = writeSfz ("unplayed.sfz", text + "\n<region> sample=*sine pitch_keycenter=69");
    const auto rendered = renderNote (file, 69);
    ASSERT_TRUE (rendered.loaded);
    const auto warnings = rendered.warnings.toStdString();
    EXPECT_THAT (warnings, ::testing::HasSubstr ("lfo08_pitch"));
    EXPECT_THAT (warnings, ::testing::HasSubstr ("lfo09_amplitude_oncc139"));
    for (const auto* played : { "lfo01_", "lfo07_", "lfo09_width", "lfo09_phase" })
        EXPECT_THAT (warnings, ::testing::Not (::testing::HasSubstr (played)));

    // An LFO keeps eight controller forms the matrices have no route for; a ninth is named.
    juce::String many = "<region> sample=*sine pitch_keycenter=69 lfo01_freq=5 lfo01_pitch_oncc1=10";
    for (int c = 2; c <= 10; ++c)
        many << " lfo01_amplitude_oncc" << c << "=5";
    const auto crowded = renderNote (writeSfz ("crowded.sfz", many), 69).warnings.toStdString();
    EXPECT_THAT (crowded, ::testing::HasSubstr ("lfo01_amplitude_oncc10"));
    for (const auto* played : { "lfo01_amplitude_oncc9", "lfo01_pitch_oncc1" })
        EXPECT_THAT (crowded, ::testing::Not (::testing::HasSubstr (played)));
}

// The controllers a note event gives set an LFO's depth for the note: the velocity (131) and the note
// number (133) scale the pitch and volume swings, on their own or added to a stated depth.
TEST_F (SfzLfoRender, NoteEventControllersSetTheDepths)
{
    const auto hzAt = [] (double cents) { return 440.0 * std::exp2 (cents / 1200.0); };
    struct Case
    {
        const char* opcodes;
        int velocity;
        double cents, swingDb;
    };
    const Case cases[] = {
        { "lfo01_freq=5 lfo01_pitch_oncc131=100", 127, 100.0, 0.0 },
        { "lfo01_freq=5 lfo01_pitch_oncc131=100", 64, 100.0 * 64 / 127, 0.0 },
        { "lfo01_freq=5 lfo01_pitch=50 lfo01_pitch_oncc131=50", 127, 100.0, 0.0 },
        { "lfo1_freq=5 lfo1_pitch_oncc133=100", 127, 100.0 * 69 / 127, 0.0 },
        { "pitchlfo_freq=5 pitchlfo_depthcc131=50", 127, 50.0, 0.0 },
        { "lfo02_freq=2 lfo02_volume_oncc131=6", 127, 0.0, 12.0 },
        { "lfo02_freq=2 lfo02_volume_oncc131=6", 64, 0.0, 12.0 * 64 / 127 },
        { "amplfo_freq=2 amplfo_depthcc131=6", 127, 0.0, 12.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.opcodes) + " at velocity " + juce::String (c.velocity));
        const auto rendered = sine (c.opcodes, -1, 1.5, c.velocity);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));

        const auto pitch = pitchSwing (rendered.left, 2400);
        EXPECT_NEAR (pitch.lowest, hzAt (-c.cents), 3.0);
        EXPECT_NEAR (pitch.highest, hzAt (c.cents), 3.0);
        const auto level = levelSwingDb (rendered, 4800);
        EXPECT_NEAR (level.highest - level.lowest, c.swingDb, 1.5);
    }
}

// The unipolar random (135) starts each note's LFO at a phase of its own: a rising saw of 100 cents at
// 0.5 Hz shows the phase as the pitch just after the note-on.
TEST_F (SfzLfoRender, RandomControllerStartsEachNoteAtItsOwnPhase)
{
    const auto phasesOf = [this] (const juce::String& opcodes)
    {
        const auto file = writeSfz ("phase.sfz", "<region> sample=*sine pitch_keycenter=69 lfo01_wave=6 "
                                                 "lfo01_freq=0.5 lfo01_pitch=100 " + opcodes);
        std::vector<Event> events;
        constexpr int noteFrames = 9600;
        for (int n = 0; n < 6; ++n)
        {
            events.push_back ({ n * noteFrames + 1, noteOn (69, 100) });
            events.push_back ({ n * noteFrames + noteFrames / 2, juce::MidiMessage::noteOff (1, 69) });
        }
        const auto rendered = render (file, events, 6 * noteFrames / rate);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));
        std::vector<double> phases;
        for (int n = 0; n < 6; ++n)
        {
            // 10 ms to 20 ms in: the saw has climbed 0.0075 of a cycle by the window's centre.
            const auto start = n * noteFrames + 480;
            const auto hz = velmora::test::estimateHz (rendered.left.data() + start, windowFrames, rate);
            phases.push_back ((1200.0 * std::log2 (hz / 440.0) / 100.0 + 1.0) / 2.0 - 0.0075);
        }
        return phases;
    };

    const auto fixed = phasesOf ("lfo01_phase=0.25");
    for (const auto phase : fixed)
        EXPECT_NEAR (phase, 0.25, 0.02);

    const auto random = phasesOf ("lfo01_phase_oncc135=1");
    auto spread = 0.0;
    for (size_t n = 0; n < random.size(); ++n)
    {
        EXPECT_GE (random[n], -0.02);
        EXPECT_LE (random[n], 1.02);
        for (size_t m = 0; m < n; ++m)
            spread = std::max (spread, std::abs (random[n] - random[m]));
    }
    EXPECT_GT (spread, 0.2);
}

// The controller forms of the delay are read at the note-on, as those of the fade-in: a vibrato waits out the delay
// the velocity or the mod wheel gives it.
TEST_F (SfzLfoRender, ControllersSetTheDelayAtTheNoteOn)
{
    struct Case
    {
        const char* opcodes;
        int modWheel, velocity;
        double delaySeconds;
    };
    const Case cases[] = {
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_delay_oncc131=0.5", -1, 127, 0.5 },
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_delay_oncc131=0.5", -1, 32, 0.5 * 32 / 127 },
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_delay_oncc1=0.5", 127, 127, 0.5 },
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_delay_oncc1=0.5", 0, 127, 0.0 },
        { "lfo01_freq=5 lfo01_pitch=100 lfo01_delay=0.5 lfo01_delay_oncc1=-0.5", 127, 127, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.opcodes) + " at velocity " + juce::String (c.velocity));
        const auto rendered = sine (c.opcodes, c.modWheel, 1.2, c.velocity);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));

        if (c.delaySeconds > 0.1)
        {
            const std::vector<float> waiting (rendered.left.begin(),
                                              rendered.left.begin() + (int) ((c.delaySeconds - 0.02) * rate));
            const auto still = pitchSwing (waiting, 480);
            EXPECT_NEAR (still.lowest, 440.0, 1.0);
            EXPECT_NEAR (still.highest, 440.0, 1.0);
        }
        const auto swinging = pitchSwing (rendered.left, (int) ((c.delaySeconds + 0.02) * rate));
        EXPECT_NEAR (swinging.lowest, 415.3, 3.0);
        EXPECT_NEAR (swinging.highest, 466.2, 3.0);
    }
}

// The amplitude swings the level linearly by its percent either way, where the volume swings it in dB;
// its controller forms follow the mod wheel and the velocity.
TEST_F (SfzLfoRender, AmplitudeSwingsTheLevelLinearly)
{
    struct Case
    {
        const char* opcodes;
        int modWheel, velocity;
        double share; // of the level, either way
    };
    const Case cases[] = {
        { "lfo01_freq=2 lfo01_amplitude=50", -1, 127, 0.5 },
        { "lfo03_freq=2 lfo03_amplitude=20", -1, 127, 0.2 },
        { "lfo01_freq=2 lfo01_amplitude=100", -1, 127, 1.0 },
        { "lfo01_freq=2 lfo01_amplitude_oncc1=50", 127, 127, 0.5 },
        { "lfo01_freq=2 lfo01_amplitude_oncc1=50", 0, 127, 0.0 },
        { "lfo01_freq=2 lfo01_amplitude_oncc131=50", -1, 64, 0.5 * 64 / 127 },
        { "lfo01_freq=2 lfo01_amplitude=30 lfo01_amplitude_oncc1=20", 127, 127, 0.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.opcodes) + " at velocity " + juce::String (c.velocity));
        const auto rendered = sine (c.opcodes, c.modWheel, 1.5, c.velocity);
        const auto plain = sine ("", c.modWheel, 1.5, c.velocity);
        ASSERT_TRUE (rendered.loaded && plain.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));

        const auto share = levelShare (rendered, plain, 4800);
        EXPECT_NEAR (share.lowest, 1.0 - c.share, 0.04);
        EXPECT_NEAR (share.highest, 1.0 + c.share, 0.04);
    }
}

// A save of a file that uses the amplitude and the controller forms writes them and plays them back the
// same, the random start phase and the note-on depths included.
TEST_F (SfzLfoRender, ControllerFormsSaveAndPlayBackTheSame)
{
    const auto file = writeSfz ("forms.sfz", "<group> lfo1_freq=5 lfo1_pitch_oncc131=40 lfo1_phase_oncc135=1 "
                                             "lfo1_delay_oncc1=0.1 lfo1_fade_oncc133=0.3 lfo2_freq=3 lfo2_amplitude=30 "
                                             "lfo2_amplitude_oncc1=20 lfo2_volume_oncc136=2 lfo3_freq=1 "
                                             "lfo3_freq_oncc131=2 lfo3_cutoff_oncc131=600 lfo3_width_oncc1=-40 "
                                             "lfo3_eq1gain_oncc1=-6 lfo4_wave=3 lfo4_freq=0.5 lfo4_freq_lfo1_oncc1=2 "
                                             "cutoff=3000 fil_type=lpf_2p\n"
                                             "<region> sample=*saw pitch_keycenter=69");
    const std::vector<Event> events{ { 0, controller (1, 90) }, { 1, noteOn (69, 100) },
                                     { 12000, juce::MidiMessage::noteOff (1, 69) }, { 14400, noteOn (72, 60) },
                                     { 24000, controller (1, 20) } };
    const auto rendered = render (file, events, 0.1, true);
    EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));
    const auto saved = rendered.saved.toStdString();
    for (const auto* name : { "_pitch_oncc131=40", "_phase_oncc135=1", "_delay_oncc1=0.1", "_fade_oncc133=0.3",
                              "_amplitude=30", "_amplitude_oncc1=20", "_volume_oncc136=2", "_freq_oncc131=2",
                              "_cutoff_oncc131=600", "_width_oncc1=-40", "_eq1gain_oncc1=-6", "_hz_oncc1=2" })
        EXPECT_THAT (saved, ::testing::HasSubstr (name));
    expectSaveRendersTheSame (file, events, 1.0);
}
// A step sequence plays its steps in turn, one cycle a period, at the depth of its target: four steps
// over a second of 600 cents, heard in the middle of each; with smoothing the steps glide into each
// other over that share of their length, on a half cosine, whose middle the LFO's block-rate value
// reaches within a block; a controller's share moves a step as the note starts, on the five LFOs and past
// them.
TEST_F (SfzLfoRender, StepSequencePlaysItsStepsAtTheirTimes)
{
    const juce::String steps = "lfo01_freq=1 lfo01_pitch=600 lfo01_steps=4 lfo01_step01=0 lfo01_step02=50 "
                               "lfo1_step3=-25 lfo01_step04=100 ";
    // LFOs 1 to 5 at no depth, so that LFO 6 plays past the program's five.
    const juce::String pastTheFive = "lfo1_freq=1 lfo1_volume=0 lfo2_freq=1 lfo2_cutoff=0 lfo3_freq=1 lfo3_pitch=0 "
                                     "lfo4_freq=1 lfo4_width=0 lfo5_freq=1 lfo5_width=0 lfo6_freq=1 lfo6_pitch=600 "
                                     "lfo6_steps=4 lfo6_step1=0 lfo6_step2=50 lfo6_step3=-25 lfo6_step4=100 ";
    struct Point
    {
        double seconds, cents, toleranceCents;
    };
    struct Case
    {
        const char* name;
        juce::String opcodes;
        std::vector<Point> points; // seconds after the note-on
        int modWheel = -1;
        int velocity = 127;
    };
    const std::vector<Point> plain{ { 0.125, 0.0, 15.0 }, { 0.375, 300.0, 15.0 }, { 0.625, -150.0, 15.0 },
                                    { 0.875, 600.0, 15.0 }, { 1.125, 0.0, 15.0 } };
    // Steps 2 and 3 moved by the mod wheel at its top, step 4 by the velocity.
    const std::vector<Point> controlled{ { 0.375, 0.0, 15.0 }, { 0.625, 150.0, 15.0 }, { 0.875, 300.0, 15.0 } };
    const Case cases[] = {
        { "steps", steps, plain },
        { "smoothed", steps + "lfo01_smooth=50",
          { { 0.3125, 150.0, 60.0 }, { 0.44, 300.0, 15.0 }, { 0.5625, 75.0, 60.0 }, { 0.69, -150.0, 15.0 },
            { 1.0625, 300.0, 60.0 }, { 1.19, 0.0, 15.0 } } },
        { "two steps on another LFO", "lfo02_freq=2 lfo02_pitch=100 lfo02_steps=2 lfo02_step1=100 lfo02_step2=-100",
          { { 0.125, 100.0, 15.0 }, { 0.375, -100.0, 15.0 }, { 0.625, 100.0, 15.0 } } },
        { "steps on controllers", steps + "lfo01_step02_oncc1=-50 lfo1_step3_oncc1=50 lfo01_step4_oncc131=-100",
          controlled, 127, 64 },
        { "steps on controllers at their lowest", steps + "lfo01_step02_oncc1=-50 lfo1_step3_oncc1=50", plain, 0 },
        { "steps past the five", pastTheFive, plain },
        { "steps past the five on controllers",
          pastTheFive + "lfo6_step2_oncc1=-50 lfo6_step3_oncc1=50 lfo6_step4_oncc131=-100", controlled, 127, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeSfz ("steps.sfz", "<region> sample=*sine pitch_keycenter=69 " + c.opcodes);
        std::vector<Event> events;
        if (c.modWheel >= 0)
            events.push_back ({ 0, controller (1, c.modWheel) });
        events.push_back ({ 0, noteOn (69, c.velocity) });
        const auto rendered = render (file, events, 1.3);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("lfo")));
        for (const auto& point : c.points)
        {
            const auto start = (int) (point.seconds * rate) - windowFrames / 2;
            const auto hz = velmora::test::estimateHz (rendered.left.data() + start, windowFrames, rate);
            EXPECT_NEAR (1200.0 * std::log2 (hz / 440.0), point.cents, point.toleranceCents) << point.seconds << " s";
        }
        expectSaveRendersTheSame (file, events, 1.3);
    }

    // A step's form on a number that stands for no controller is named as not played.
    const auto stray = sine (steps + "lfo01_step02_oncc139=50", -1, 0.1);
    EXPECT_THAT (stray.warnings.toStdString(), ::testing::HasSubstr ("lfo01_step02_oncc139"));
}
} // namespace
} // namespace velmora::plugin::test

#include "tests/plugin/render/ForeignSfzRenderFixture.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
class SfzFlexEnvelopeRender : public ForeignSfzRenderTest
{
protected:
    /** Middle C on the looped 1 kHz sine with the envelope's opcodes on the region. */
    Rendered sine (const juce::String& opcodes, double seconds = 1.0)
    {
        const auto file = writeSfz ("flex.sfz", "<region> sample=sine.wav loop_mode=loop_continuous loop_start=0 "
                                                "loop_end=47 " + opcodes + "\n");
        return renderNote (file, 60, 127, seconds);
    }

    struct PitchAt
    {
        double seconds, cents;
    };

    /** The pitch at each time, within tolerance cents, and no numbered envelope named as unplayed. */
    static void expectPitches (const Rendered& rendered, const std::vector<PitchAt>& pitches, double tolerance)
    {
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg0")));
        for (const auto& p : pitches)
        {
            SCOPED_TRACE (p.seconds);
            EXPECT_NEAR (rendered.centsAbove1kHzAt (p.seconds), p.cents, tolerance);
        }
    }
};

// Another player's flex envelope on the pitch moves it by the target's cents times the level of each
// point, reached over the point's time, and holds its sustain point.
TEST_F (SfzFlexEnvelopeRender, PitchEnvelopeReachesItsPointsInCents)
{
    struct Case
    {
        const char* opcodes;
        std::vector<PitchAt> samples;
    };
    const Case cases[] = {
        { "eg01_pitch=1200 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1", { { 0.05, 600.0 }, { 0.5, 1200.0 } } },
        { "eg01_pitch=1200 eg01_time1=0.2 eg01_level1=1 eg01_time2=0.4 eg01_level2=0.25 eg01_sustain=2",
          { { 0.2, 1200.0 }, { 0.4, 750.0 }, { 0.8, 300.0 } } },
        { "eg01_pitch=1200 eg01_time0=0.2 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.2 eg01_level2=1 "
          "eg01_time3=0.1 eg01_level3=0 eg01_sustain=3",
          { { 0.1, 0.0 }, { 0.4, 1200.0 }, { 0.8, 0.0 } } },
        { "eg02_pitch=-1200 eg02_time1=0.1 eg02_level1=0.5 eg02_sustain=1", { { 0.5, -600.0 } } },
        { "eg03_pitch=600 eg03_time1=0.1 eg03_level1=-1 eg03_time2=0.1 eg03_level2=-0.5",
          { { 0.5, -300.0 } } },
        // A number written with one digit.
        { "eg7_pitch=600 eg7_time1=0.1 eg7_level1=1 eg7_sustain=1", { { 0.5, 600.0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        expectPitches (sine (c.opcodes), c.samples, 25.0);
    }
}

// An envelope on the cutoff opens a 500 Hz low-pass by its cents at the held point, two octaves here.
TEST_F (SfzFlexEnvelopeRender, CutoffEnvelopeOpensTheFilterByItsCents)
{
    const auto filtered = [this] (const juce::String& envelope)
    {
        return renderNote (writeSfz ("cutoff.sfz", "<region> sample=noise.wav fil_type=lpf_2p cutoff=500 " + envelope),
                           60, 127, 0.6);
    };
    const auto plain = filtered ({});
    const auto opened = filtered ("eg01_cutoff=2400 eg01_time1=0.05 eg01_level1=1 eg01_sustain=1");
    const auto halfway = filtered ("eg01_cutoff=2400 eg01_time1=0.05 eg01_level1=0.5 eg01_sustain=1");
    ASSERT_TRUE (opened.loaded);
    EXPECT_THAT (opened.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01")));

    const auto frame = (int) (0.2 * rate);
    const auto plainCentroid = plain.centroidAt (frame);
    EXPECT_GT (opened.centroidAt (frame), 2.0 * plainCentroid);
    EXPECT_GT (halfway.centroidAt (frame), 1.3 * plainCentroid);
    EXPECT_LT (halfway.centroidAt (frame), opened.centroidAt (frame) / 1.3);
}

// A segment's shape bends it as this program's envelopes bend theirs: halfway through a rise of shape 4
// the pitch has risen by expm1 (2) / expm1 (4) of it, with shape -4 by expm1 (-2) / expm1 (-4); a fall
// bends the same way from its start. The straight segment is halfway at the halfway time.
TEST_F (SfzFlexEnvelopeRender, CurvedSegmentsBendAsTheirShapesState)
{
    const auto rise = [] (double shape) { return std::expm1 (shape * 0.5) / std::expm1 (shape); };
    struct Case
    {
        const char* opcodes;
        double centsAtMiddle;
    };
    const Case cases[] = {
        { "eg01_time1=0.4 eg01_level1=1 eg01_sustain=1", 600.0 },
        { "eg01_time1=0.4 eg01_level1=1 eg01_shape1=4 eg01_sustain=1", 1200.0 * rise (4.0) },
        { "eg01_time1=0.4 eg01_level1=1 eg01_shape1=-4 eg01_sustain=1", 1200.0 * rise (-4.0) },
        // Past the bend this program's envelopes reach, a shape plays as the furthest one.
        { "eg01_time1=0.4 eg01_level1=1 eg01_shape1=12 eg01_sustain=1", 1200.0 * rise (9.0) },
        // A fall from the peak at 0.01 s to 0 over 0.4 s, halfway at 0.21 s.
        { "eg01_time1=0.01 eg01_level1=1 eg01_time2=0.4 eg01_level2=0 eg01_shape2=-4 eg01_sustain=2",
          1200.0 * (1.0 - rise (-4.0)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto rendered = sine (juce::String ("eg01_pitch=1200 ") + c.opcodes);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01")));
        const auto middle = juce::String (c.opcodes).contains ("time2") ? 0.21 : 0.2;
        EXPECT_NEAR (rendered.centsAbove1kHzAt (middle), c.centsAtMiddle, 30.0);
    }
}

// An envelope aimed at the amplitude shapes the level as its points state, times its percent: the
// level is the fraction of the plain note's that each point's level gives.
TEST_F (SfzFlexEnvelopeRender, AmplitudeEnvelopeShapesTheLevel)
{
    const auto level = [this] (const juce::String& opcodes)
    { return renderNote (writeSfz ("amplitude.sfz", "<region> sample=dc.wav " + opcodes + "\n"), 60, 127, 0.8); };
    const auto plain = level ({});
    const auto plainLevel = plain.levelAt ((int) (0.5 * rate));
    ASSERT_GT (plainLevel, 0.1);

    struct Sample
    {
        double seconds, fraction;
    };
    struct Case
    {
        const char* opcodes;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        { "eg01_amplitude=100 eg01_time1=0.2 eg01_level1=1 eg01_time2=0.2 eg01_level2=0.5 eg01_sustain=2",
          { { 0.095, 0.5 }, { 0.295, 0.75 }, { 0.6, 0.5 } } },
        { "eg01_amplitude=50 eg01_time1=0.2 eg01_level1=1 eg01_sustain=1", { { 0.095, 0.25 }, { 0.5, 0.5 } } },
        { "eg02_amplitude=100 eg02_time1=0.1 eg02_level1=0.8 eg02_time2=0.3 eg02_level2=0.2 eg02_shape2=-3 "
          "eg02_sustain=2",
          { { 0.245, 0.8 - 0.6 * std::expm1 (-1.5) / std::expm1 (-3.0) }, { 0.6, 0.2 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto rendered = level (c.opcodes);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("_amplitude")));
        for (const auto& s : c.samples)
        {
            SCOPED_TRACE (s.seconds);
            EXPECT_NEAR (rendered.levelAt ((int) (s.seconds * rate)) / plainLevel, s.fraction, 0.03);
        }
    }
}

// An envelope aimed at the volume moves the level by its decibels times each point's level, beside the
// amplitude envelope, whose own shape still plays; one aimed at the amplitude multiplies it.
TEST_F (SfzFlexEnvelopeRender, VolumeEnvelopeMovesTheLevelInDecibels)
{
    const auto level = [this] (const juce::String& opcodes)
    { return renderNote (writeSfz ("volume.sfz", "<region> sample=dc.wav " + opcodes + "\n"), 60, 127, 0.8); };
    const auto plainDbAt = [] (const Rendered& rendered, const Rendered& plain, double seconds)
    {
        const auto frame = (int) (seconds * rate);
        return decibels (rendered.levelAt (frame) / plain.levelAt (frame));
    };

    struct Sample
    {
        double seconds, db;
    };
    struct Case
    {
        const char* opcodes;
        const char* plain; // what plays without the envelope
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        { "eg01_volume=-12 eg01_time1=0.2 eg01_level1=1 eg01_sustain=1", "", { { 0.095, -6.0 }, { 0.5, -12.0 } } },
        { "eg01_volume=-24 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.2 eg01_level2=0.25 eg01_shape2=3 eg01_sustain=2",
          "", { { 0.195, -24.0 + 18.0 * std::expm1 (1.5) / std::expm1 (3.0) }, { 0.6, -6.0 } } },
        { "eg02_volume=6 eg02_time1=0.1 eg02_level1=-1 eg02_sustain=1 ampeg_attack=0.3", "ampeg_attack=0.3",
          { { 0.2, -6.0 } } },
        // Forms this program's envelopes cannot hold: a start at full level, a fall and a rise again; and
        // the amplitude beside an amplitude envelope the file states itself.
        { "eg01_volume=-12 eg01_level0=1 eg01_time1=0.2 eg01_level1=0 eg01_time2=0.2 eg01_level2=1 eg01_sustain=2", "",
          { { 0.01, -11.55 }, { 0.195, 0.0 }, { 0.295, -6.0 }, { 0.6, -12.0 } } },
        { "ampeg_attack=0.001 eg01_amplitude=50 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1", "ampeg_attack=0.001",
          { { 0.045, -12.0 }, { 0.4, -6.0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto plain = level (c.plain);
        const auto rendered = level (c.opcodes);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("_volume")));
        for (const auto& s : c.samples)
        {
            SCOPED_TRACE (s.seconds);
            EXPECT_NEAR (plainDbAt (rendered, plain, s.seconds), s.db, 0.5);
        }
    }
}

// A controller on a point's time or level moves the envelope at note-on, by its value at the
// controller's full reach, as the stage of this program's envelope the point plays as: later moves of
// the controller leave the playing note alone. The extended controllers work there too (133 is the note
// number, 131 the note-on velocity).
TEST_F (SfzFlexEnvelopeRender, ControllersMoveTimesAndLevelsAtNoteOn)
{
    const auto held = [] (int cc1Before, int cc1After, int note = 60, int velocity = 127)
    {
        return std::vector<Event>{ { 0, controller (1, cc1Before) }, { 64, noteOn (note, velocity) },
                                   { 2400, controller (1, cc1After) } };
    };
    const juce::String rise = "eg01_pitch=1200 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1 ";
    const juce::String fall = "eg01_pitch=1200 eg01_time1=0.05 eg01_level1=1 eg01_time2=0.05 eg01_level2=0.5 "
                              "eg01_sustain=2 ";
    struct PitchCase
    {
        juce::String opcodes;
        std::vector<Event> events;
        double seconds, cents;
    };
    const PitchCase pitchCases[] = {
        { rise + "eg01_time1_oncc1=0.3", held (127, 127), 0.2 + 64 / rate, 600.0 },
        { rise + "eg01_time1_oncc1=0.3", held (0, 127), 0.2, 1200.0 },
        { fall + "eg01_level2_oncc1=0.25", held (127, 0), 0.4, 900.0 },
        { fall + "eg01_level2_oncc1=0.25", held (0, 127), 0.4, 600.0 },
        { rise + "eg01_time1_oncc131=0.3", held (0, 0, 60, 127), 0.2 + 64 / rate, 600.0 },
        // The depth: the amount times the envelope's peak.
        { rise + "eg01_pitch_oncc1=-600", held (127, 0), 0.3, 600.0 },
        { rise + "eg01_pitch_oncc1=-600", held (0, 127), 0.3, 1200.0 },
        { "eg02_pitch=1200 eg02_time1=0.1 eg02_level1=0.5 eg02_sustain=1 eg02_pitch_oncc131=1200", held (0, 0, 60, 127),
          0.3, 1200.0 },
    };
    for (const auto& c : pitchCases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto file = writeSfz ("oncc.sfz", "<region> sample=sine.wav loop_mode=loop_continuous loop_start=0 "
                                                "loop_end=47 " + c.opcodes + "\n");
        const auto rendered = render (file, c.events, 0.6);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01")));
        EXPECT_NEAR (rendered.centsAbove1kHzAt (c.seconds), c.cents, 30.0);
    }

    // The level's fall lasts 0.1 s plus 0.635 s times the note number over 127: from 1 down to 0.2,
    // halfway through it after 0.2 s on key 60, not yet a third of the way on key 127.
    const auto plain = renderNote (writeSfz ("plain.sfz", "<region> sample=dc.wav\n"), 60, 127, 0.5);
    const auto plainLevel = plain.levelAt ((int) (0.3 * rate));
    for (const auto& [note, fraction] : { std::pair{ 60, 0.6 }, std::pair{ 127, 1.0 - 0.8 * 0.2 / 0.735 } })
    {
        SCOPED_TRACE (note);
        const auto file = writeSfz ("keyed.sfz", "<region> sample=dc.wav eg01_amplitude=100 eg01_time1=0.01 "
                                                 "eg01_level1=1 eg01_time2=0.1 eg01_level2=0.2 eg01_sustain=2 "
                                                 "eg01_time2_oncc133=0.635\n");
        const auto rendered = renderNote (file, note, 127, 0.5);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01")));
        EXPECT_NEAR (rendered.levelAt ((int) (0.205 * rate)) / plainLevel, fraction, 0.03);
    }

    // The volume envelope's depth in dB, on the modulation wheel at note-on.
    for (const auto& [wheel, db] : { std::pair{ 127, -12.0 }, std::pair{ 0, -6.0 } })
    {
        SCOPED_TRACE (wheel);
        const auto file = writeSfz ("deep.sfz", "<region> sample=dc.wav eg01_volume=-6 eg01_time1=0.05 eg01_level1=1 "
                                                "eg01_sustain=1 eg01_volume_oncc1=-6\n");
        const auto rendered = render (file, { { 0, controller (1, wheel) }, { 64, noteOn (60) } }, 0.5);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01")));
        EXPECT_NEAR (decibels (rendered.levelAt ((int) (0.3 * rate)) / plainLevel), db, 0.5);
    }
}

// In a file written for other players a numbered envelope's controller forms are that file's flex
// envelope's, never this program's amplitude, filter or pitch envelope: an envelope aimed nowhere
// moves nothing with them, and the load names them as not played.
TEST_F (SfzFlexEnvelopeRender, ControllerFormsOfAnUnaimedEnvelopeMoveNothing)
{
    const auto play = [this] (const juce::String& opcodes)
    {
        const auto file = writeSfz ("forms.sfz", "<region> sample=sine.wav loop_mode=loop_continuous loop_start=0 "
                                                 "loop_end=47 " + opcodes + "\n");
        return render (file, { { 0, controller (1, 127) }, { 0, controller (74, 127) }, { 64, noteOn (60) } }, 0.5);
    };
    const auto plain = play ({});
    const char* const forms[] = { "eg01_time1_oncc1=2", "eg01_level3_oncc1=-1", "eg04_pitch_oncc1=1200",
                                  "eg04_time1_oncc74=3", "eg01_time1_oncc131=2", "eg02_cutoff_oncc1=-9600" };
    for (const auto* form : forms)
    {
        SCOPED_TRACE (form);
        const auto rendered = play (form);
        ASSERT_TRUE (rendered.loaded);
        const auto name = juce::String (form).upToFirstOccurrenceOf ("=", false, false);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::HasSubstr (name.toStdString()));
        for (const auto seconds : { 0.05, 0.3 })
        {
            SCOPED_TRACE (seconds);
            const auto frame = (int) (seconds * rate);
            EXPECT_NEAR (decibels (rendered.levelAt (frame) / plain.levelAt (frame)), 0.0, 0.5);
            EXPECT_NEAR (rendered.centsAbove1kHzAt (seconds), 0.0, 5.0);
        }
    }

    // A save keeps none of them in this program's meaning either.
    expectSaveRendersTheSame (writeSfz ("saved-forms.sfz", "<group> eg01_time1_oncc1=2 eg04_pitch_oncc1=1200\n"
                                                           "<region> sample=dc.wav eg02_level3_oncc1=-1\n"),
                              { { 0, controller (1, 127) }, { 64, noteOn (60) } }, 0.3);
}

// The envelopes save as this program's own and play back the same.
TEST_F (SfzFlexEnvelopeRender, EnvelopesSaveAndPlayBackTheSame)
{
    const auto file = writeSfz ("saved.sfz", "<region> sample=sine.wav loop_mode=loop_continuous loop_start=0 "
                                             "loop_end=47 eg01_pitch=1200 eg01_time0=0.05 eg01_time1=0.1 "
                                             "eg01_level1=1 eg01_time2=0.3 eg01_level2=0.5 eg01_sustain=2 "
                                             "eg01_time3=0.2 eg01_level3=0\n");
    const std::vector<Event> events{ { 0, noteOn (60) }, { 36000, juce::MidiMessage::noteOff (1, 60) } };
    expectSaveRendersTheSame (file, events, 1.0);

    const auto cutoff = writeSfz ("cutoff.sfz", "<region> sample=noise.wav fil_type=lpf_2p cutoff=800 "
                                                "eg02_cutoff=1800 eg02_time1=0.1 eg02_level1=1 eg02_time2=0.2 "
                                                "eg02_level2=0.4 eg02_sustain=2 eg02_time3=0.3 eg02_level3=0");
    expectSaveRendersTheSame (cutoff, events, 1.0);

    const auto shaped = writeSfz ("shaped.sfz", "<region> sample=dc.wav eg01_amplitude=80 eg01_time1=0.1 "
                                                "eg01_level1=1 eg01_shape1=2.5 eg01_time2=0.3 eg01_level2=0.4 "
                                                "eg01_shape2=-6 eg01_sustain=2 eg01_time3=0.2 eg01_level3=0 "
                                                "ampeg_release=0.3 eg02_volume=-9 eg02_time1=0.3 eg02_level1=1 "
                                                "eg02_time2=0.2 eg02_level2=0.5 eg02_sustain=2 eg02_time3=0.4 "
                                                "eg02_level3=0\n<region> sample=sine.wav key=62 "
                                                "loop_mode=loop_continuous loop_start=0 loop_end=47 eg03_pitch=700 "
                                                "eg03_time1=0.2 eg03_level1=1 eg03_shape1=-3 eg03_sustain=1");
    expectSaveRendersTheSame (shaped, { { 0, noteOn (60) }, { 0, noteOn (62) },
                                        { 36000, juce::MidiMessage::noteOff (1, 60) },
                                        { 36000, juce::MidiMessage::noteOff (1, 62) } }, 1.2);

    // Controllers on the times and levels, the extended ones too, come back from the save the same.
    const auto controlled = writeSfz ("controlled.sfz", "<group> eg01_amplitude=100 eg01_time1=0.05 eg01_level1=1 "
                                                        "eg01_time2=0.2 eg01_level2=0.3 eg01_sustain=2 "
                                                        "eg01_time2_oncc133=0.3 eg01_level2_oncc1=0.4\n"
                                                        "<region> sample=dc.wav eg02_pitch=500 eg02_time1=0.1 "
                                                        "eg02_level1=1 eg02_sustain=1 eg02_time1_oncc131=0.2 "
                                                        "eg02_pitch_oncc1=-200 eg03_volume=-6 eg03_time1=0.2 "
                                                        "eg03_level1=1 eg03_sustain=1 eg03_volume_oncc133=-6\n");
    expectSaveRendersTheSame (controlled, { { 0, controller (1, 90) }, { 64, noteOn (60, 100) },
                                            { 9000, controller (1, 20) }, { 12000, noteOn (72, 40) },
                                            { 36000, juce::MidiMessage::noteOff (1, 60) } }, 1.0);
}

// Envelopes this program's own envelopes cannot hold play point by point: a start level other than 0,
// more than two falls, a rise before the held point or after a fall, each point reached at its time.
TEST_F (SfzFlexEnvelopeRender, EnvelopesOfAnyFormReachEachPointAtItsTime)
{
    struct Case
    {
        const char* opcodes;
        std::vector<PitchAt> samples;
    };
    const Case cases[] = {
        // From half its depth up to the peak, down to a quarter and up again to three quarters, held.
        { "eg01_pitch=1200 eg01_level0=0.5 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.1 eg01_level2=0.25 "
          "eg01_time3=0.1 eg01_level3=0.75 eg01_sustain=3",
          { { 0.01, 660.0 }, { 0.1, 1190.0 }, { 0.2, 310.0 }, { 0.3, 890.0 }, { 0.6, 900.0 } } },
        { "eg01_pitch=1200 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.1 eg01_level2=1 eg01_time3=0.1 "
          "eg01_level3=0.5 eg01_time4=0.1 eg01_level4=0.7 eg01_sustain=4",
          { { 0.15, 1200.0 }, { 0.25, 900.0 }, { 0.35, 720.0 }, { 0.6, 840.0 } } },
        { "eg01_pitch=1200 eg01_time1=0.1 eg01_level1=0.5 eg01_time2=0.1 eg01_level2=1 eg01_sustain=2",
          { { 0.1, 600.0 }, { 0.15, 900.0 }, { 0.5, 1200.0 } } },
        { "eg01_pitch=1200 eg01_level0=1 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1", { { 0.05, 1200.0 } } },
        // A delay at the start level, then a curved fall below 0.
        { "eg02_pitch=-600 eg02_level0=1 eg02_time0=0.2 eg02_time1=0.2 eg02_level1=-1 eg02_shape1=3",
          { { 0.1, -600.0 }, { 0.3, -600.0 + 1200.0 * std::expm1 (1.5) / std::expm1 (3.0) }, { 0.6, 600.0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        expectPitches (sine (c.opcodes, 0.8), c.samples, 30.0);
    }
}

// The sustain point holds until the key is released, whenever that is: the points after it then follow
// from the level the envelope had reached.
TEST_F (SfzFlexEnvelopeRender, SustainPointHoldsUntilReleaseThenTheLaterPointsFollow)
{
    const juce::String opcodes = "eg01_pitch=1200 eg01_time1=0.05 eg01_level1=1 eg01_time2=0.05 eg01_level2=0.5 "
                                 "eg01_sustain=2 eg01_time3=0.2 eg01_level3=1 eg01_time4=0.2 eg01_level4=0 "
                                 "ampeg_release=2";
    struct Case
    {
        const char* name;
        double releaseSeconds;
        std::vector<PitchAt> samples;
    };
    const Case cases[] = {
        { "released while held", 0.5, { { 0.4, 600.0 }, { 0.6, 900.0 }, { 0.7, 1200.0 }, { 0.8, 600.0 }, { 0.95, 0.0 } } },
        // Released on the way up, at 0.6 of the depth: to the third point from there.
        { "released before the held point", 0.03, { { 0.13, 960.0 }, { 0.33, 600.0 }, { 0.6, 0.0 } } },
    };
    const auto file = writeSfz ("held.sfz", "<region> sample=sine.wav loop_mode=loop_continuous loop_start=0 "
                                            "loop_end=47 " + opcodes + "\n");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto offFrame = (int) std::lround (c.releaseSeconds * rate);
        expectPitches (render (file, { { 0, noteOn (60) }, { offFrame, juce::MidiMessage::noteOff (1, 60) } }, 1.0),
                       c.samples, 30.0);
    }
}

/** The power of the left channel between two frequencies over 8192 frames from a frame on, in dB. */
double bandDb (const std::vector<float>& left, int frame, double lowHz, double highHz)
{
    constexpr int order = 13, size = 1 << order;
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size && (std::size_t) (frame + i) < left.size(); ++i)
        data[(std::size_t) i] = left[(std::size_t) (frame + i)] *
                                (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());
    double power = 0.0;
    for (int bin = 1; bin < size / 2; ++bin)
        if (const auto hz = bin * 48000.0 / size; hz >= lowHz && hz <= highHz)
            power += (double) data[(std::size_t) bin] * data[(std::size_t) bin];
    return 10.0 * std::log10 (std::max (power, 1.0e-30));
}

// Envelopes on the pan, the stereo width, the filter's resonance and the equaliser's gain move them by
// their depths times the level, block by block.
TEST_F (SfzFlexEnvelopeRender, PanWidthResonanceAndEqualiserFollowTheEnvelope)
{
    // From hard left to hard right over 0.3 s, centred halfway.
    const auto panned = renderNote (writeSfz ("pan.sfz", "<region> sample=dc.wav eg01_pan=100 eg01_level0=-1 "
                                                         "eg01_time1=0.3 eg01_level1=1 eg01_sustain=1\n"),
                                    60, 127, 0.6);
    ASSERT_TRUE (panned.loaded);
    EXPECT_THAT (panned.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01")));
    const auto channels = [&panned] (double seconds)
    {
        const auto frame = (int) (seconds * rate);
        return std::pair{ panned.levelAt (frame), panned.levelAt (frame, true) };
    };
    EXPECT_LT (channels (0.01).second, 0.15 * channels (0.01).first);
    EXPECT_NEAR (decibels (channels (0.145).second / channels (0.145).first), 0.0, 1.0);
    EXPECT_LT (channels (0.4).first, 0.02 * channels (0.4).second);

    // A stereo sample whose channels are opposite: narrowed to no width by the envelope, it cancels.
    velmora::test::TestWavSpec opposed;
    opposed.numFrames = 64;
    opposed.numChannels = 2;
    opposed.bitsPerSample = 32;
    velmora::test::writeTestWav (folder, "samples/opposed.wav", opposed);
    const auto wide = [this] (const juce::String& opcodes)
    {
        return renderNote (writeSfz ("width.sfz", "<region> sample=opposed.wav loop_mode=loop_continuous loop_start=0 "
                                                  "loop_end=63 " + opcodes + "\n"),
                           60, 127, 0.5);
    };
    const auto unnarrowed = wide ({});
    const auto narrowed = wide ("eg01_width=-100 eg01_time1=0.2 eg01_level1=1 eg01_sustain=1");
    EXPECT_THAT (narrowed.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01")));
    for (const auto right : { false, true })
    {
        SCOPED_TRACE (right);
        EXPECT_NEAR (decibels (narrowed.levelAt (0, right) / unnarrowed.levelAt (0, right)), 0.0, 1.0);
        EXPECT_NEAR (narrowed.levelAt ((int) (0.1 * rate), right) / unnarrowed.levelAt ((int) (0.1 * rate), right), 0.5, 0.06);
        EXPECT_LT (narrowed.levelAt ((int) (0.3 * rate), right), 0.01 * unnarrowed.levelAt ((int) (0.3 * rate), right));
    }

    // Noise through a 1 kHz low-pass whose resonance rises by 20 dB, and through a 1 kHz band of the
    // equaliser whose gain the envelope takes to -24 dB (to -12 dB at half the level).
    const auto noise = [this] (const juce::String& opcodes)
    { return renderNote (writeSfz ("noise.sfz", "<region> sample=noise.wav " + opcodes + "\n"), 60, 127, 0.8); };
    const auto filtered = noise ("fil_type=lpf_2p cutoff=1000");
    const auto resonant = noise ("fil_type=lpf_2p cutoff=1000 eg01_resonance=20 eg01_time1=0.2 eg01_level1=1 "
                                 "eg01_sustain=1");
    EXPECT_THAT (resonant.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01")));
    const auto peakGain = [&] (const Rendered& rendered, int frame)
    { return bandDb (rendered.left, frame, 900.0, 1100.0) - bandDb (filtered.left, frame, 900.0, 1100.0); };
    EXPECT_GT (peakGain (resonant, (int) (0.25 * rate)), 10.0);
    EXPECT_NEAR (bandDb (resonant.left, 0, 200.0, 400.0), bandDb (filtered.left, 0, 200.0, 400.0), 1.0);

    const auto plain = noise ({});
    const auto dip = [&] (const Rendered& rendered)
    {
        const auto frame = (int) (0.3 * rate);
        const auto relative = [frame] (const Rendered& r)
        { return bandDb (r.left, frame, 950.0, 1050.0) - bandDb (r.left, frame, 3800.0, 4200.0); };
        return relative (rendered) - relative (plain);
    };
    const auto full = noise ("eq1_freq=1000 eq1_bw=1 eg01_eq1gain=-24 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1");
    const auto half = noise ("eq1_freq=1000 eq1_bw=1 eg01_eq1gain=-24 eg01_time1=0.1 eg01_level1=0.5 eg01_sustain=1");
    EXPECT_THAT (full.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01")));
    EXPECT_LT (dip (full), -18.0);
    EXPECT_NEAR (dip (half), -12.0, 3.0);
}

// Controllers on a point's time and level and on a target's depth, the extended ones too, move the
// envelope at note-on.
TEST_F (SfzFlexEnvelopeRender, ControllersMovePointsAndDepthsOfAnyEnvelopeAtNoteOn)
{
    const juce::String shape = "eg01_pitch=1200 eg01_level0=0.5 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.1 "
                               "eg01_level2=0.25 eg01_time3=0.1 eg01_level3=0.75 eg01_sustain=3 ";
    struct Case
    {
        juce::String opcodes;
        int wheel, velocity;
        double seconds, cents;
    };
    const auto noteStart = 64 / rate;
    const Case cases[] = {
        { shape + "eg01_time1_oncc1=0.2", 0, 127, 0.1, 1190.0 },
        // The rise lasts 0.3 s: a third of the way there after 0.1 s.
        { shape + "eg01_time1_oncc1=0.2", 127, 127, 0.1, 1200.0 * (0.5 + 0.5 / 3.0) },
        { shape + "eg01_level3_oncc1=-0.5", 127, 127, 0.5, 300.0 },
        { shape + "eg01_level3_oncc131=-0.5", 0, 64, 0.5, 1200.0 * (0.75 - 0.5 * 64.0 / 127.0) },
        { shape + "eg01_pitch_oncc1=-600", 127, 127, 0.5, 450.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.opcodes);
        const auto file = writeSfz ("oncc.sfz", "<region> sample=sine.wav loop_mode=loop_continuous loop_start=0 "
                                                "loop_end=47 " + c.opcodes + "\n");
        const auto rendered =
            render (file, { { 0, controller (1, c.wheel) }, { 64, noteOn (60, (juce::uint8) c.velocity) } }, 0.6);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01")));
        EXPECT_NEAR (rendered.centsAbove1kHzAt (c.seconds + noteStart), c.cents, 30.0);
    }

    // The cutoff envelope's depth on the wheel: two octaves open at full wheel, none at 0.
    const auto cutoff = writeSfz ("wheel.sfz", "<region> sample=noise.wav fil_type=lpf_2p cutoff=500 eg01_cutoff=0 "
                                               "eg01_cutoff_oncc1=2400 eg01_time1=0.05 eg01_level1=1 eg01_sustain=1\n");
    const auto at = [&] (int wheel)
    { return render (cutoff, { { 0, controller (1, wheel) }, { 64, noteOn (60) } }, 0.6).centroidAt ((int) (0.2 * rate)); };
    EXPECT_GT (at (127), 2.0 * at (0));
}

// What the envelopes now play saves in this program's form of its own and plays back the same; what
// still does not play (a loop) stays named in the load warning.
TEST_F (SfzFlexEnvelopeRender, PointEnvelopesSaveAndPlayBackTheSame)
{
    const auto file = writeSfz ("points.sfz", "<group> eg01_pitch=700 eg01_level0=0.5 eg01_time1=0.1 eg01_level1=1 "
                                              "eg01_time2=0.1 eg01_level2=0.2 eg01_shape2=-2.5 eg01_time3=0.1 "
                                              "eg01_level3=0.6 eg01_sustain=3 eg01_time4=0.2 eg01_level4=-0.3 "
                                              "eg01_time1_oncc1=0.15 eg01_level3_oncc133=-0.3 eg01_pitch_oncc131=-200 "
                                              "eg02_pan=80 eg02_level0=-1 eg02_time1=0.3 eg02_level1=1 eg02_loop=1 "
                                              "eg03_eq2gain=-18 eg03_eq2freq=300 eg03_time1=0.2 eg03_level1=1 "
                                              "eg03_time2=0.3 eg03_level2=0.3 eg03_sustain=1 "
                                              "eg04_resonance=12 eg04_volume=-6 eg04_time1=0.25 eg04_level1=1 "
                                              "fil_type=lpf_2p cutoff=3000 ampeg_release=0.4\n"
                                              "<region> sample=noise.wav\n"
                                              "<region> sample=sine.wav key=62 loop_mode=loop_continuous loop_start=0 "
                                              "loop_end=47\n");
    const auto loaded = render (file, { { 0, noteOn (60) } }, 0.1, true);
    EXPECT_THAT (loaded.warnings.toStdString(), ::testing::HasSubstr ("eg02_loop"));
    EXPECT_THAT (loaded.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01")));
    EXPECT_THAT (loaded.saved.toStdString(), ::testing::HasSubstr ("brevont_eg3_eq2gain=-18"));
    // The saved file, saved again, writes the same text.
    const auto resaved = render (folder.writeText ("points-saved.sfz", loaded.saved), {}, 0.01, true);
    EXPECT_EQ (resaved.saved, loaded.saved);
    expectSaveRendersTheSame (file, { { 0, controller (1, 70) }, { 64, noteOn (60, 100) }, { 4000, noteOn (62, 50) },
                                      { 24000, juce::MidiMessage::noteOff (1, 60) },
                                      { 30000, juce::MidiMessage::noteOff (1, 62) } }, 1.0);
}
} // namespace
} // namespace velmora::plugin::test

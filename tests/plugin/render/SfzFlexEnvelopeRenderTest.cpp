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
};

// Another player's flex envelope on the pitch moves it by the target's cents times the level of each
// point, reached over the point's time, and holds its sustain point.
TEST_F (SfzFlexEnvelopeRender, PitchEnvelopeReachesItsPointsInCents)
{
    struct Sample
    {
        double seconds, cents;
    };
    struct Case
    {
        const char* opcodes;
        std::vector<Sample> samples;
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
        const auto rendered = sine (c.opcodes);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg0")));
        for (const auto& s : c.samples)
        {
            SCOPED_TRACE (s.seconds);
            EXPECT_NEAR (rendered.centsAbove1kHzAt (s.seconds), s.cents, 25.0);
        }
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
// amplitude envelope, whose own shape still plays.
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

// What the pitch envelope cannot play is named in the load warning and moves nothing.
TEST_F (SfzFlexEnvelopeRender, EnvelopesThatCannotPlayAreNamedInTheLoadWarning)
{
    const char* const unplayed[] = {
        "eg01_pitch=1200 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.1 eg01_level2=1 eg01_time3=0.1 "
        "eg01_level3=0.5 eg01_time4=0.1 eg01_level4=0.7 eg01_sustain=4",
        "eg01_pitch=1200 eg01_time1=0.1 eg01_level1=0.5 eg01_time2=0.1 eg01_level2=1 eg01_sustain=2",
        "eg01_pitch=1200 eg01_level0=1 eg01_time1=0.1 eg01_level1=1 eg01_sustain=1",
    };
    for (const auto* opcodes : unplayed)
    {
        SCOPED_TRACE (opcodes);
        const auto rendered = sine (opcodes, 0.5);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_THAT (rendered.warnings.toStdString(), ::testing::HasSubstr ("eg01_pitch"));
        EXPECT_NEAR (rendered.centsAbove1kHzAt (0.3), 0.0, 25.0);
    }

    // The envelope plays; its loop, and a pan envelope, do not yet, and say so.
    const auto controlled = sine ("eg05_pitch=1200 eg05_time1=0.1 eg05_level1=1 eg05_sustain=1 eg05_loop=1 "
                                  "eg06_pan=50 eg06_time1=0.1 eg06_level1=1 eg06_sustain=1");
    EXPECT_THAT (controlled.warnings.toStdString(), ::testing::HasSubstr ("eg05_loop"));
    EXPECT_THAT (controlled.warnings.toStdString(), ::testing::HasSubstr ("eg06_pan"));
    EXPECT_NEAR (controlled.centsAbove1kHzAt (0.5), 1200.0, 25.0);
}
} // namespace
} // namespace velmora::plugin::test

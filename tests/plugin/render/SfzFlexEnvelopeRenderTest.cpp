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
}

// What the pitch envelope cannot play is named in the load warning and moves nothing.
TEST_F (SfzFlexEnvelopeRender, EnvelopesThatCannotPlayAreNamedInTheLoadWarning)
{
    const char* const unplayed[] = {
        "eg01_pitch=1200 eg01_time1=0.1 eg01_level1=1 eg01_shape1=3 eg01_sustain=1",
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

    // The envelope plays; a controller on its times does not yet, and says so.
    const auto controlled = sine ("eg05_pitch=1200 eg05_time1=0.1 eg05_level1=1 eg05_sustain=1 eg05_time1_oncc1=0.5");
    EXPECT_THAT (controlled.warnings.toStdString(), ::testing::HasSubstr ("eg05_time1_oncc1"));
    EXPECT_THAT (controlled.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg05_pitch")));
    EXPECT_NEAR (controlled.centsAbove1kHzAt (0.5), 1200.0, 25.0);
}
} // namespace
} // namespace velmora::plugin::test

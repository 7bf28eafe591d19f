#include "sfz/opcodes/SfzStandardFlexEnvelopeControllers.h"

#include "tests/support/SfzTextFixture.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
// Each controller form of a playing flex envelope becomes the form of the stage its point plays as, with
// the levels of the envelope above it; a form that has no such stage, or whose stage the file states
// itself, stays as written.
TEST (SfzStandardFlexEnvelopeControllersTest, FormsBecomeTheStagesTheirPointsPlayAs)
{
    struct Case
    {
        const char* name;
        const char* sfz;
        const char* expected;
    };
    const Case cases[]{
        { "times of a pitch envelope's points, the extended controllers too",
          "<region> sample=a.wav eg01_pitch=1200 eg01_time0=0.1 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.3 "
          "eg01_level2=0.4 eg01_sustain=2 eg01_time3=0.5 eg01_level3=0 eg01_time0_oncc1=0.5 eg01_time1_oncc133=1 "
          "eg01_time2_oncc7=2 eg01_time3_oncc131=0.25\n",
          "<region> sample=a.wav eg01_pitch=1200 eg01_time0=0.1 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.3 "
          "eg01_level2=0.4 eg01_sustain=2 eg01_time3=0.5 eg01_level3=0 pitcheg_delay_oncc1=0.5 "
          "pitcheg_attack_oncc133=1 pitcheg_decay_oncc7=2 pitcheg_release_oncc131=0.25\n" },
        { "the held level in percent of the peak, the envelope on its group",
          "<group> eg02_amplitude=100 eg02_time1=0.1 eg02_level1=0.5 eg02_time2=0.2 eg02_level2=0.25 "
          "eg02_sustain=2\n<region> sample=a.wav eg02_level2_oncc1=0.1 eg02_time2_oncc1=0.2\n",
          "<group> eg02_amplitude=100 eg02_time1=0.1 eg02_level1=0.5 eg02_time2=0.2 eg02_level2=0.25 "
          "eg02_sustain=2\n<region> sample=a.wav ampeg_sustain_oncc1=20 ampeg_decay_oncc1=0.2\n" },
        { "the hold has its stage; a second fall has none of its own, nor the peak's level or a level off the held point",
          "<region> sample=a.wav eg01_pitch=100 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.1 eg01_level2=1 "
          "eg01_time3=0.1 eg01_level3=0.5 eg01_time4=0.1 eg01_level4=0.2 eg01_sustain=4 eg01_time2_oncc1=1 "
          "eg01_time4_oncc1=1 eg01_level4_oncc1=0.1 eg01_level1_oncc1=0.1\n",
          "<region> sample=a.wav eg01_pitch=100 eg01_time1=0.1 eg01_level1=1 eg01_time2=0.1 eg01_level2=1 "
          "eg01_time3=0.1 eg01_level3=0.5 eg01_time4=0.1 eg01_level4=0.2 eg01_sustain=4 eg01_time4_oncc1=1 "
          "eg01_level4_oncc1=0.1 eg01_level1_oncc1=0.1 pitcheg_hold_oncc1=1\n" },
        { "the depths of pitch and volume envelopes, times their peaks",
          "<region> sample=a.wav eg01_pitch=100 eg01_time1=0.1 eg01_level1=0.5 eg01_pitch_oncc1=300 "
          "eg02_volume=-6 eg02_time1=0.1 eg02_level1=1 eg02_volume_oncc133=-12 eg02_time1_oncc1=1\n",
          "<region> sample=a.wav eg01_pitch=100 eg01_time1=0.1 eg01_level1=0.5 eg02_volume=-6 eg02_time1=0.1 "
          "eg02_level1=1 eg02_time1_oncc1=1 pitcheg_depth_oncc1=150 brevont_volume_envelope_depth_oncc133=-12\n" },
        { "a cutoff envelope's depth, a point's time and its held level, and an SFZ v1 depth in its place",
          "<region> sample=a.wav eg03_cutoff=1200 eg03_time1=0.1 eg03_level1=1 eg03_time2=0.2 eg03_level2=0.5 "
          "eg03_sustain=2 eg03_cutoff_oncc1=600 eg03_time1_oncc2=0.4 eg03_level2_oncc7=0.25\n"
          "<region> sample=b.wav fileg_depth=300 eg01_cutoff=1200 eg01_time1=0.1 eg01_level1=1 eg01_time1_oncc1=1\n",
          "<region> sample=a.wav eg03_cutoff=1200 eg03_time1=0.1 eg03_level1=1 eg03_time2=0.2 eg03_level2=0.5 "
          "eg03_sustain=2 fileg_depth_oncc1=600 fileg_attack_oncc2=0.4 fileg_sustain_oncc7=25\n"
          "<region> sample=b.wav fileg_depth=300 eg01_cutoff=1200 eg01_time1=0.1 eg01_level1=1 eg01_time1_oncc1=1\n" },
        { "the file's own stage form stays, and so does the flex one",
          "<region> sample=a.wav eg01_pitch=100 eg01_time1=0.1 eg01_level1=1 eg01_time1_oncc1=1 "
          "pitcheg_attack_oncc1=2\n",
          "<region> sample=a.wav eg01_pitch=100 eg01_time1=0.1 eg01_level1=1 eg01_time1_oncc1=1 "
          "pitcheg_attack_oncc1=2\n" },
        { "an SFZ v1 envelope in its place: the flex envelope does not play, nor its controllers",
          "<global> pitcheg_depth=200\n<region> sample=a.wav eg01_pitch=100 eg01_time1=0.1 eg01_level1=1 "
          "eg01_time1_oncc1=1\n<group> ampeg_attack=0.2\n<region> sample=b.wav eg01_amplitude=100 eg01_time1=0.1 "
          "eg01_level1=1 eg01_time1_oncc1=1\n",
          "<global> pitcheg_depth=200\n<region> sample=a.wav eg01_pitch=100 eg01_time1=0.1 eg01_level1=1 "
          "eg01_time1_oncc1=1\n<group> ampeg_attack=0.2\n<region> sample=b.wav eg01_amplitude=100 eg01_time1=0.1 "
          "eg01_level1=1 eg01_time1_oncc1=1\n" },
        { "an envelope aimed nowhere, or of a form that does not play, keeps its forms",
          "<region> sample=a.wav eg01_time1=0.1 eg01_level1=1 eg01_time1_oncc1=1\n<region> sample=b.wav "
          "eg02_pitch=100 eg02_level0=0.5 eg02_time1=0.1 eg02_level1=1 eg02_time1_oncc1=1\n",
          "<region> sample=a.wav eg01_time1=0.1 eg01_level1=1 eg01_time1_oncc1=1\n<region> sample=b.wav "
          "eg02_pitch=100 eg02_level0=0.5 eg02_time1=0.1 eg02_level1=1 eg02_time1_oncc1=1\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto document = test::parseSfzText (c.sfz);
        SfzStandardFlexEnvelopeControllers::apply (document);
        EXPECT_EQ (test::print (document), test::printed (c.expected));
    }
}
} // namespace
} // namespace velmora::sfz

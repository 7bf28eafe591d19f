// A file of another player that uses every opcode of the regions' controller routes, keyswitches,
// crossfades, voice limits and start variations, saved by this program and reopened, plays the same.
#include "tests/plugin/render/RegionPlayRenderFixture.h"

namespace velmora::plugin::test
{
namespace
{
const juce::String everyOpcode = R"(<curve> curve_index=9 v000=0 v040=0.7 v127=1
<curve> curve_index=4 v000=1 v127=0
<global> volume_oncc20=-3 ampeg_release_oncc21=0.2
<group> amplitude_oncc7=100 amplitude_curvecc7=9 amplitude_smoothcc7=20 pan_oncc10=40 pan_curvecc10=1
 sw_lokey=24 sw_hikey=30 sw_default=24 xf_velcurve=power xf_keycurve=gain
<region> sample=dc.wav pitch_keycenter=60 loop_mode=loop_continuous loop_start=0 loop_end=63 lokey=36 hikey=90
 sw_last=24 sw_label=Sustain width_oncc30=-50 position_oncc30=20
 gain_oncc20=2 tune_oncc1=50 tune_smoothcc1=5 pitch_oncc2=-30 cutoff_oncc74=1200 cutoff_curvecc74=4
 fil_type=lpf_2p cutoff=800 resonance=2 resonance_oncc71=6 cutoff2_oncc75=600 resonance2_oncc76=3
 fil2_type=hpf_2p cutoff2=40
 amp_veltrack=50 amp_veltrack_oncc99=30 ampeg_attack_oncc22=0.05 ampeg_decay_oncc22=0.1 ampeg_sustain=60
 ampeg_sustain_oncc103=30 ampeg_hold_oncc22=0.01 ampeg_delay_oncc23=0.01 ampeg_start_oncc23=10
 ampeg_attackcc24=0.02 fileg_attack_oncc22=0.1 fileg_decay_oncc22=0.2 fileg_sustain_oncc22=20
 fileg_release_oncc22=0.1 fileg_hold_oncc22=0.01 fileg_delay_oncc22=0.01 fileg_depth=1200
 pitcheg_attack_oncc22=0.1 pitcheg_decay_oncc22=0.1 pitcheg_sustain_oncc22=10 pitcheg_release_oncc22=0.1
 pitcheg_hold_oncc22=0.01 pitcheg_delay_oncc22=0.01 pitcheg_depth=100
 offset_oncc25=100 delay_oncc26=0.01 delay=0.005 delay_random=0.01 offset_random=50 amp_random=2
 pitch_random=10 width=80 position=-20 xfin_lovel=10 xfin_hivel=40 xfout_lovel=100 xfout_hivel=120
 xfin_lokey=36 xfin_hikey=48 xfout_lokey=80 xfout_hikey=90 note_polyphony=2 polyphony=3 group=2 off_by=3
 off_mode=time off_time=0.05 off_shape=2
<region> sample=tone.wav pitch_keycenter=60 loop_mode=loop_continuous loop_start=0 loop_end=47 lokey=36 hikey=90
 sw_last=25 sw_label=Staccato volume_cc20=-6 amplitude_cc7=80 group=3 off_mode=normal
<region> sample=click.wav trigger=release rt_decay=6 lokey=36 hikey=90 sw_last=24
)";

class RegionPlaySaveRenderTest : public RegionPlayRenderTest
{
};

TEST_F (RegionPlaySaveRenderTest, EveryOpcodeSavedAndReopenedRendersTheSame)
{
    const Score score{ { 0, cc (7, 90) },         { 0, cc (10, 30) },         { 0, cc (20, 100) },
                       { 0, cc (22, 64) },        { 0, cc (103, 127) },       { 0, cc (74, 50) },
                       { 0, cc (30, 100) },       { 100, noteOn (24) },       { 200, noteOff (24) },
                       { 4800, noteOn (60, 90) }, { 7000, cc (1, 120) },      { 9000, cc (7, 20) },
                       { 9600, noteOn (62, 30) }, { 14400, noteOn (60, 70) }, { 20000, noteOff (60) },
                       { 24000, noteOn (25) },    { 24100, noteOff (25) },    { 26000, noteOn (64, 110) },
                       { 30000, cc (74, 127) },   { 36000, noteOff (62) },    { 40000, noteOff (64) } };

    juce::String saved;
    const auto original = render (writeSfz ("every.sfz", everyOpcode), score, 60000, &saved);
    ASSERT_TRUE (saved.startsWith ("// Velmora: Tone")) << saved;
    EXPECT_TRUE (saved.contains ("<curve>")) << saved;

    const auto reopened = render (folder.writeText ("saved-every.sfz", saved), score, 60000);
    ASSERT_EQ (reopened.left.size(), original.left.size());
    EXPECT_GT (original.peak(), 0.01);
    EXPECT_LT (original.largestDifference (reopened), 1.0e-6) << saved;
}
} // namespace
} // namespace velmora::plugin::test

#include "sfz/opcodes/RuntimeSettingsBlockReader.h"

#include "tests/support/SfzGroupText.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace velmora::engine
{
namespace
{
// A group block with the opcodes of one line of SFZ text, as a file gives it.
sfz::SfzBlock groupBlockFromText (const juce::String& opcodes)
{
    return test::parseFirstBlock ("<group> " + opcodes);
}
using Settings = GroupRuntimeSettings;

// One block of text applied to a record; the expected record is the starting one with the row's
// changes, so every field the row does not name must come through untouched.
struct Case
{
    const char* name;
    const char* text;
    std::function<void (Settings&)> change;
    std::function<void (Settings&)> start = [] (Settings&) {};
};

const std::vector<Case> cases{
    { "an empty block resets only the selected filter", "", [] (Settings& s) { s.selectedFilterIndex = 0; },
      [] (Settings& s)
      {
          s.selectedFilterIndex = 1;
          s.volumeDb = -3.0;
          s.lfos[2].frequency = 1.5f;
      } },
    { "key then lokey", "key=60 lokey=48",
      [] (Settings& s)
      {
          s.keyLow = 48;
          s.keyHigh = 60;
      } },
    { "key names", "lokey=c3 hikey=F#5",
      [] (Settings& s)
      {
          s.keyLow = 48;
          s.keyHigh = 78;
      } },
    { "velocity range clamped", "lovel=0 hivel=200",
      [] (Settings& s)
      {
          s.velocityLow = 1;
          s.velocityHigh = 127;
      },
      [] (Settings& s)
      {
          s.velocityLow = 20;
          s.velocityHigh = 100;
      } },
    { "one-shot loop mode after the trigger", "trigger=attack loop_mode=one_shot",
      [] (Settings& s) { s.trigger = 4; } },
    { "one-shot loop mode alone", "loop_mode=OneShot", [] (Settings& s) { s.trigger = 4; } },
    // A release, first or legato trigger the block names stays; the loop mode only makes it play out.
    { "release one-shot keeps its trigger", "trigger=release loop_mode=one_shot", [] (Settings& s) { s.trigger = 1; } },
    { "first one-shot keeps its trigger", "loop_mode=one_shot trigger=first", [] (Settings& s) { s.trigger = 2; } },
    { "legato one-shot keeps its trigger", "trigger=legato loop_mode=oneshot", [] (Settings& s) { s.trigger = 3; } },
    { "unknown trigger word", "trigger=release_key", [] (Settings& s) { s.trigger = 0; },
      [] (Settings& s) { s.trigger = 2; } },
    { "trigger words", "trigger=Legato", [] (Settings& s) { s.trigger = 3; } },
    { "oneshot alias", "trigger=oneshot", [] (Settings& s) { s.trigger = 4; } },
    { "looping loop mode changes nothing", "loop_mode=loop_continuous", [] (Settings&) {} },
    { "primary controller condition", "locc64=90 hicc64=10",
      [] (Settings& s)
      {
          s.ccTriggerController = 64;
          s.ccTriggerLow = 10;
          s.ccTriggerHigh = 90;
      } },
    { "crossfade over the trigger controller", "xfin_locc11=0 xfin_hicc11=127 xf_cccurve=gain",
      [] (Settings& s)
      {
          s.ccTriggerController = 11;
          s.ccTriggerLow = 64;
          s.ccCrossfade.curve = CcCrossfadeCurve::gain;
          s.ccCrossfade.hasFadeIn = true;
          s.ccCrossfade.fadeInLow = 0;
          s.ccCrossfade.fadeInHigh = 127;
      } },
    { "volume unclamped, pan clamped", "volume=12 pan=150",
      [] (Settings& s)
      {
          s.volumeDb = 12.0;
          s.pan = 100.0;
      } },
    { "transpose alone", "transpose=2", [] (Settings& s) { s.tuneCents = 200.0; },
      [] (Settings& s) { s.tuneCents = 33.0; } },
    { "tune alone", "tune=-30", [] (Settings& s) { s.tuneCents = -30.0; }, [] (Settings& s) { s.tuneCents = 33.0; } },
    { "transpose and tune", "transpose=2 tune=-30", [] (Settings& s) { s.tuneCents = 170.0; } },
    { "fractional transpose", "transpose=1.5", [] (Settings& s) { s.tuneCents = 150.0; } },
    { "an overflowing tuning keeps the old one", "transpose=1e308", [] (Settings&) {},
      [] (Settings& s) { s.tuneCents = 33.0; } },
    { "pitch keytrack rounded", "pitch_keytrack=150.5", [] (Settings& s) { s.pitchKeytrackCentsPerKey = 151; } },
    { "pitch keytrack below 0", "pitch_keytrack=-20", [] (Settings& s) { s.pitchKeytrackCentsPerKey = 0; } },
    { "pitch keytrack above 200", "pitch_keytrack=1000", [] (Settings& s) { s.pitchKeytrackCentsPerKey = 200; } },
    { "sustain switch off-word", "sustain_sw=No", [] (Settings& s) { s.sustainPedalEnabled = false; } },
    { "sustain switch other word", "sustain_sw=maybe", [] (Settings&) {},
      [] (Settings& s) { s.sustainPedalEnabled = false; } },
    { "sends clamped", "effect2=250 effect3=-5 effect4=12.5",
      [] (Settings& s)
      {
          s.sends[1] = 1.0f;
          s.sends[2] = 0.0f;
          s.sends[3] = 0.125f;
      },
      [] (Settings& s) { s.sends[2] = 0.5f; } },
    { "bend range in cents", "bend_up=-200 bend_down=1300",
      [] (Settings& s)
      {
          s.bendUp = 2.0;
          s.bendDown = 12.0;
      },
      [] (Settings& s) { s.bendUp = 5.0; } },
    { "bend range that is no integer", "bend_up=200.5", [] (Settings&) {}, [] (Settings& s) { s.bendUp = 5.0; } },
    { "lowest integer bend", "bend_down=-2147483648", [] (Settings& s) { s.bendDown = 12.0; } },
    { "portamento values",
      "brevont_portamento_time=600 brevont_portamento_reference=Manual "
      "brevont_portamento_reference_ms=70000 brevont_portamento_velocity=note "
      "brevont_portamento_curve=-150 brevont_portamento_limit=24",
      [] (Settings& s)
      {
          s.portamentoMs = 500.0;
          s.portamentoReferenceManual = true;
          s.portamentoReferenceMs = 60000.0;
          s.portamentoVelocityMode = 2;
          s.portamentoCurve = -100.0f;
          s.portamentoLimit = 127;
      } },
    { "portamento time in single precision", "brevont_portamento_time=0.1",
      [] (Settings& s) { s.portamentoMs = static_cast<double> (0.1f); } },
    { "portamento words otherwise",
      "brevont_portamento_reference=auto brevont_portamento_velocity=newest "
      "brevont_portamento_limit=0",
      [] (Settings& s)
      {
          s.portamentoReferenceManual = false;
          s.portamentoVelocityMode = 0;
          s.portamentoLimit = 1;
      },
      [] (Settings& s)
      {
          s.portamentoReferenceManual = true;
          s.portamentoVelocityMode = 1;
      } },
    { "type word in the mode opcode", "brevont_portamento_mode=rpi", [] (Settings& s) { s.portamentoType = 1; } },
    { "type word in the mode opcode beside a type", "brevont_portamento_type=rtr brevont_portamento_mode=repitch",
      [] (Settings& s) { s.portamentoType = 0; }, [] (Settings& s) { s.portamentoType = 1; } },
    { "mode word", "brevont_portamento_mode=Scaled brevont_portamento_type=repitch",
      [] (Settings& s)
      {
          s.portamentoMode = 1;
          s.portamentoType = 1;
      } },
    { "self-mask on without off mode", "note_selfmask=on", [] (Settings& s) { s.repeat = 1; } },
    { "self-mask on with a normal off mode", "note_selfmask=yes off_mode=Normal", [] (Settings& s) { s.repeat = 2; } },
    { "self-mask on with a fast off mode", "note_selfmask=1 off_mode=fast", [] (Settings& s) { s.repeat = 1; } },
    { "self-mask off", "note_selfmask=false off_mode=normal", [] (Settings& s) { s.repeat = 0; },
      [] (Settings& s) { s.repeat = 2; } },
    { "self-mask other word", "note_selfmask=maybe off_mode=normal", [] (Settings&) {},
      [] (Settings& s) { s.repeat = 1; } },
    { "polyphony clamped", "polyphony=500", [] (Settings& s) { s.polyphony = 128; } },
    { "off_by after group", "group=3 off_by=5", [] (Settings& s) { s.exclusiveGroup = 5; } },
    { "group clamped", "group=3000", [] (Settings& s) { s.exclusiveGroup = 1024; } },
    { "cutoff as a position on the range switches the filter on", "cutoff=0.5",
      [] (Settings& s)
      {
          s.filters[0].cutoff = 10010.0;
          s.filters[0].type = 1;
      } },
    { "cutoff position 1 is the top and leaves the filter off", "cutoff=1",
      [] (Settings& s) { s.filters[0].cutoff = 20000.0; }, [] (Settings& s) { s.filters[0].cutoff = 800.0; } },
    { "cutoff clamped to the range", "cutoff=1.5 cutoff2=30000",
      [] (Settings& s)
      {
          s.filters[0].cutoff = 20.0;
          s.filters[0].type = 1;
      } },
    { "a cutoff that is not finite is the top", "cutoff=nan", [] (Settings& s) { s.filters[0].cutoff = 20000.0; },
      [] (Settings& s) { s.filters[0].cutoff = 800.0; } },
    { "filter type aliases", "fil_type=bp_4p fil2_type=LPF_1P",
      [] (Settings& s)
      {
          s.filters[0].type = 6;
          s.filters[1].type = 1;
      } },
    { "unknown filter type with a cutoff becomes a low-pass", "fil_type=apf_1p cutoff=800",
      [] (Settings& s)
      {
          s.filters[0].type = 1;
          s.filters[0].cutoff = 800.0;
      },
      [] (Settings& s) { s.filters[0].type = 4; } },
    { "resonance clamped", "resonance2=55",
      [] (Settings& s)
      {
          s.selectedFilterIndex = 1;
          s.filters[1].resonance = 40.0;
          s.filters[1].type = 1;
      } },
    { "a filter the caller left off but set up is switched on", "", [] (Settings& s) { s.filters[1].type = 1; },
      [] (Settings& s) { s.filters[1].depth = 1200.0; } },
    { "the first filter opcode names the selected filter", "cutoff2=500 fil_type=lpf_2p",
      [] (Settings& s)
      {
          s.selectedFilterIndex = 1;
          s.filters[0].type = 1;
          s.filters[1].cutoff = 500.0;
          s.filters[1].type = 1;
      } },
    { "an envelope without its target opcode has depth 0", "eg04_points=6 eg04_time1=0.5",
      [] (Settings& s)
      {
          s.pitchEnvelope.attack = 0.5;
          s.pitchEnvelope.attackShape = 0.0;
          s.pitchEnvelope.decay1Shape = 0.0;
          s.pitchEnvelope.decay2Shape = 0.0;
          s.pitchEnvelope.releaseShape = 0.0;
          s.pitchEnvelopeDepthCents = 0.0;
      },
      [] (Settings& s) { s.pitchEnvelopeDepthCents = 250.0; } },
    { "a filter envelope with a depth switches its filter on", "eg03_cutoff2=-2400 eg03_points=6 eg03_level3=0.5",
      [] (Settings& s)
      {
          s.selectedFilterIndex = 1;
          s.filters[1].depth = -2400.0;
          s.filters[1].type = 1;
          s.filterEnvelopes[1].sustain1 = 0.5;
          s.filterEnvelopes[1].decay1Shape = 0.0;
          s.filterEnvelopes[1].decay2Shape = 0.0;
          s.filterEnvelopes[1].releaseShape = 0.0;
      } },
    { "LFO waves", "lfo01_wave=12 lfo02_wave=-1 lfo03_wave=3 lfo04_wave=0 lfo05_wave=20",
      [] (Settings& s)
      {
          s.lfos[0].waveform = 8;
          s.lfos[1].waveform = 8;
          s.lfos[2].waveform = 2;
          s.lfos[3].waveform = 4;
          s.lfos[4].waveform = 0;
      } },
    { "more LFO waves", "lfo01_wave=1.5 lfo02_wave=5 lfo03_wave=7 lfo04_wave=-3 lfo05_wave=9",
      [] (Settings& s)
      {
          s.lfos[0].waveform = 5;
          s.lfos[1].waveform = 7;
          s.lfos[2].waveform = 1;
          s.lfos[3].waveform = 4;
          s.lfos[4].waveform = 0;
      } },
    { "LFO rate and times clamped", "lfo01_freq=0 lfo02_freq=50 lfo03_delay=-1 lfo04_fade=2.5 lfo05_delay=1e300",
      [] (Settings& s)
      {
          s.lfos[0].frequency = 0.01f;
          s.lfos[1].frequency = 20.0f;
          s.lfos[2].delay = 0.0f;
          s.lfos[3].attack = 2.5f;
          s.lfos[4].delay = std::numeric_limits<float>::max();
      },
      [] (Settings& s) { s.lfos[2].delay = 3.0f; } },
    { "a unipolar LFO without polarity opcodes stays unipolar", "", [] (Settings&) {},
      [] (Settings& s) { s.lfos[0].bipolar = false; } },
    { "a unipolar LFO with offset 0 becomes bipolar", "lfo01_offset=0", [] (Settings& s) { s.lfos[0].bipolar = true; },
      [] (Settings& s) { s.lfos[0].bipolar = false; } },
    { "scale and offset 0.5 make a bipolar LFO unipolar", "lfo03_scale=0.5 lfo03_offset=0.5",
      [] (Settings& s) { s.lfos[2].bipolar = false; } },
    { "LFO trigger words", "brevont_lfo02_trigger=Free brevont_lfo05_trigger=note",
      [] (Settings& s)
      {
          s.lfos[1].freeRunning = true;
          s.lfos[4].freeRunning = false;
      },
      [] (Settings& s) { s.lfos[4].freeRunning = true; } },
    { "portamento-time routes from controllers and LFOs",
      "brevont_portamento_time_oncc64=50 brevont_portamento_time_oncc7=-25 brevont_portamento_time_lfo04=250",
      [] (Settings& s)
      {
          s.pitchMatrix.routes[0] = { 7, ModulationDestination::portamentoTime, 1.0 };
          s.pitchMatrix.routes[1] = { 107, ModulationDestination::portamentoTime, -0.25 };
          s.pitchMatrix.routes[2] = { 14, ModulationDestination::portamentoTime, 0.5 };
      } },
    { "portamento-time velocity depth clamped", "brevont_portamento_time_veltrack=-250",
      [] (Settings& s) { s.portamentoVelocityTimeDepth = -1.0; } },
    { "values that do not parse leave their fields", "lovel=abc lokey=zz volume= polyphony=1.5 group=x",
      [] (Settings&) {} },
    { "infinite numbers leave their fields", "volume=inf pan=-inf effect1=nan lfo01_freq=1e999", [] (Settings&) {} },
};

TEST (RuntimeSettingsBlockReader, AppliesEachOpcodeOverTheCallersValues)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Settings start;
        c.start (start);

        auto expected = start;
        c.change (expected);

        auto actual = start;
        RuntimeSettingsBlockReader::applyGroupBlockSettings (groupBlockFromText (c.text), actual);
        EXPECT_TRUE (actual == expected);
    }
}

TEST (RuntimeSettingsBlockReader, ReadsModulationAfterTheLevelsItIsRelativeTo)
{
    // The LFO 1 amount is relative to the volume and the cutoff amount to the cutoff that the same block
    // sets, although the modulation opcodes come first.
    Settings settings;
    RuntimeSettingsBlockReader::applyGroupBlockSettings (
        groupBlockFromText ("lfo01_volume=3 cutoff_cc1=1200 volume=-6 cutoff=1000 fil_type=lpf_2p"), settings);

    EXPECT_EQ (settings.ampMatrix.routes[0].source, 2);
    EXPECT_NEAR (settings.ampMatrix.routes[0].depth, 0.25, 1.0e-9);
    EXPECT_EQ (settings.filterMatrices[0].routes[0].source, 6);
    EXPECT_NEAR (settings.filterMatrices[0].routes[0].depth, 0.23138, 1.0e-5);
}

TEST (RuntimeSettingsBlockReader, NeverTouchesTransposeOverridesOrMixedFlags)
{
    Settings settings;
    settings.transpose = 7;
    settings.ampEnvelopeMixed = true;

    RuntimeSettingsBlockReader::applyGroupBlockSettings (
        groupBlockFromText ("transpose=3 eg01_points=6 eg01_amplitude=100 eg02_points=6"), settings);

    EXPECT_EQ (settings.transpose, 7);
    EXPECT_FALSE (settings.ampEnvelopeOverride);
    EXPECT_FALSE (settings.filterEnvelopeOverride);
    EXPECT_TRUE (settings.ampEnvelopeMixed);
    EXPECT_FALSE (settings.filterEnvelopeMixed);
}
} // namespace
} // namespace velmora::engine

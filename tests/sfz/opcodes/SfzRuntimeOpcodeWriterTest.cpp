/*
 * Checks which opcodes the runtime writer puts into a group block for a given settings record, and
 * in what order and number format. Complete default records are compared as text, while the
 * variation table changes a few fields of a default record and looks only at the opcodes it names.
 * Further tests write several times into the same block, where opcodes left by an earlier write
 * must be updated or removed rather than doubled. The last ones cover the order of the two filters
 * and the separate clearing call.
 */
#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"

#include "sfz/settings/ModeDefaults.h"
#include "tests/support/SfzBlockFixture.h"
#include "tests/support/SfzGroupText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace velmora::sfz
{
namespace
{
using Writer = SfzRuntimeOpcodeWriter;
using Destination = ModulationDestination;
using test::makeBlock;

// The destination is a plain number cast to the enum, so the tables can give it directly. Source 1
// stands for no source: route (1, 43, 0.5) does not make portamento active, while route (2, 43,
// 0.5) does. Envelope stage destinations are judged differently, since route (1, 35, 0.0) has
// neither source nor depth and still brings in both filter envelopes.
ModulationRoute route (int source, int destination, double depth)
{
    return { source, static_cast<Destination> (destination), depth };
}

// The block is taken by value, so the caller's block stays as it was and a const block can be
// passed in.
juce::String writtenGroup (const GroupRuntimeSettings& settings, SfzBlock block = {})
{
    Writer::writeGroupRuntimeOpcodes (block, settings);
    // The rendered text closes with an empty line, which is why the expected strings have one
    // before their end; removing it there would fail the comparison.
    return test::groupText (block);
}

// Trigger, ranges, volume, pan, tuning, polyphony and the sustain switch are written even at
// neutral values. Others, such as off_mode and the portamento type, mode, curve and limit, are
// left out, so the exact text also fixes which opcodes are optional.
TEST (SfzRuntimeOpcodeWriter, DefaultRecordIntoAnEmptyBlock)
{
    // No CC condition (controller -1), no exclusive group, filter, envelope, key tracking or send.
    EXPECT_EQ (writtenGroup (GroupRuntimeSettings{}), R"(<group>
trigger=attack
lokey=0
hikey=127
lovel=1
hivel=127
volume=0
pan=0
transpose=0
tune=0
brevont_portamento_reference=auto
brevont_portamento_reference_ms=0
brevont_portamento_velocity=latest
brevont_portamento_time=0
note_selfmask=off
polyphony=32
sustain_sw=on

)");
}

TEST (SfzRuntimeOpcodeWriter, ToneDefaultsAsAGroupBlock)
{
    // Velocity 0.495 on volume is 49.5 %; velocity on the filter envelope depth is 12000 - 3600 cents;
    // wheel and aftertouch on LFO 3's depth are 0.0466667 of an octave each, with "lfo03_pitch" at 0.
    const auto tone = hardcoded_defaults::makeForMode (InstrumentPlaybackMode::tone).group;
    // Both filter envelopes appear although only the first filter has a type, because they are
    // written as a pair; the second one has depth 0. The pitch envelope is neutral and leaves no
    // eg04 opcodes. The wheel depth follows from 0.0466667 * 1200 = 56 cents.
    EXPECT_EQ (writtenGroup (tone), R"(<group>
trigger=attack
lokey=0
hikey=127
lovel=1
hivel=127
volume=-6
pan=0
transpose=0
tune=0
brevont_portamento_reference=auto
brevont_portamento_reference_ms=0
brevont_portamento_velocity=latest
brevont_portamento_time=0
note_selfmask=off
polyphony=32
fil_type=lpf_2p
cutoff=350
resonance=0
eg02_cutoff=3600
eg02_points=6
eg02_sustain=4
eg02_time0=0
eg02_level0=0
eg02_time1=0
eg02_level1=1
eg02_time2=0
eg02_level2=1
eg02_time3=7.293571
eg02_level3=1
eg02_time4=0
eg02_level4=1
eg02_time5=0.076717
eg02_level5=0
eg02_shape1=0
eg02_shape3=-5
eg02_shape4=-5
eg02_shape5=-5
eg03_cutoff2=0
eg03_points=6
eg03_sustain=4
eg03_time0=0
eg03_level0=0
eg03_time1=0
eg03_level1=1
eg03_time2=0
eg03_level2=1
eg03_time3=7.293573
eg03_level3=1
eg03_time4=0
eg03_level4=1
eg03_time5=0.076717
eg03_level5=0
eg03_shape1=0
eg03_shape3=-5
eg03_shape4=-5
eg03_shape5=-5
eg01_amplitude=100
eg01_points=6
eg01_sustain=4
eg01_time0=0
eg01_level0=0
eg01_time1=0
eg01_level1=1
eg01_time2=0
eg01_level2=1
eg01_time3=12.535986
eg01_level3=1
eg01_time4=0
eg01_level4=1
eg01_time5=0.076717
eg01_level5=0
eg01_shape1=0
eg01_shape3=-5
eg01_shape4=-5
eg01_shape5=-5
lfo03_freq=5
lfo03_delay=0
lfo03_fade=0
lfo03_wave=1
lfo03_scale=1
lfo03_offset=0
amp_veltrack=49.5
eg02_cutoff_oncc131=8400
lfo03_pitch=0
lfo03_pitch_oncc1=56
lfo03_pitch_oncc129=56
sustain_sw=on

)");
}

TEST (SfzRuntimeOpcodeWriter, DrumDefaultsAsAGroupBlock)
{
    // One-shot, no LFO in use, send 1 at 0.199999988 written as 20 %.
    const auto drum = hardcoded_defaults::makeForMode (InstrumentPlaybackMode::drums).group;
    // The rounding in the number format turns 19.9999988 into 20. The other three sends leave no
    // opcode, and the send comes after the sustain switch when the block starts out empty.
    EXPECT_EQ (writtenGroup (drum), R"(<group>
trigger=one_shot
lokey=0
hikey=127
lovel=1
hivel=127
volume=0
pan=0
transpose=0
tune=0
brevont_portamento_reference=auto
brevont_portamento_reference_ms=0
brevont_portamento_velocity=latest
brevont_portamento_time=0
note_selfmask=off
polyphony=32
fil_type=lpf_2p
cutoff=500
resonance=0
eg02_cutoff=3600
eg02_points=6
eg02_sustain=4
eg02_time0=0
eg02_level0=0
eg02_time1=0
eg02_level1=1
eg02_time2=0
eg02_level2=1
eg02_time3=1.031671
eg02_level3=1
eg02_time4=0
eg02_level4=1
eg02_time5=0.049976
eg02_level5=0
eg02_shape1=0
eg02_shape3=-5
eg02_shape4=-5
eg02_shape5=-5
eg03_cutoff2=0
eg03_points=6
eg03_sustain=4
eg03_time0=0
eg03_level0=0
eg03_time1=0
eg03_level1=1
eg03_time2=0
eg03_level2=1
eg03_time3=0
eg03_level3=1
eg03_time4=0
eg03_level4=1
eg03_time5=0
eg03_level5=0
eg03_shape1=0
eg03_shape3=-5
eg03_shape4=-5
eg03_shape5=-5
eg01_amplitude=100
eg01_points=6
eg01_sustain=4
eg01_time0=0
eg01_level0=0
eg01_time1=0
eg01_level1=1
eg01_time2=0
eg01_level2=1
eg01_time3=1
eg01_level3=1
eg01_time4=0
eg01_level4=1
eg01_time5=0.05
eg01_level5=0
eg01_shape1=0
eg01_shape3=-5
eg01_shape4=-5
eg01_shape5=-5
amp_veltrack=100
eg02_cutoff_oncc131=8400
sustain_sw=on
effect1=20

)");
}

// Everything the writer owns switched on, with values that exercise its clamps.
GroupRuntimeSettings busySettings()
{
    GroupRuntimeSettings s;
    // Trigger 3 is written as legato; 1 is release and 4 is one_shot. A number outside the known
    // ones, such as 9, falls back to attack.
    s.trigger = 3;
    s.keyLow = 36;
    s.keyHigh = 60;
    s.ccTriggerController = 64;
    s.ccTriggerLow = 64;
    s.ccTriggerHigh = 127;
    // Cents are split toward zero and the rest keeps the sign: -250 gives transpose -2 and tune
    // -50, and 1234.5 gives 12 and 34.5. Transpose stops at 127 and tune takes what is left over,
    // so 20000 cents become 127 and 20000 - 12700 = 7300.
    s.tuneCents = -250.0;
    // Repeat 2 turns note_selfmask on with off_mode normal, and 1 does the same with fast. At 0
    // the mask is off and off_mode is removed, while 3 leaves both opcodes as the block had them.
    s.repeat = 2;
    // The same number goes into group and off_by, so notes of the group cut each other off.
    // Numbers above 1024 are held there, and -1 removes both opcodes.
    s.exclusiveGroup = 7;
    // A time above 0 makes portamento active, as does a route with a source to destination 43 or a
    // velocity depth on the time. Type, mode, curve and limit are written in that state and
    // removed from the block otherwise.
    s.portamentoMs = 120.0;
    s.portamentoType = 1;
    // Index 1 puts the second filter's opcodes ahead of the first one's.
    s.selectedFilterIndex = 1;
    // The values start with type, cutoff and resonance. Type 3 is written as hpf_2p, and type 0
    // would remove the filter's opcodes from the block.
    s.filters[0] = { 3, 800.0, 6.0, 1200.0 };
    // A depth on either filter brings in both filter envelopes, even if the filter has no type:
    // 0.001 on the second filter alone gives eg02_cutoff=0 and eg03_cutoff2=0.001.
    s.filters[1] = { 2, 5000.0, 0.0, -600.0 };
    // The attack alone is enough to have the pitch envelope written, even at depth 0. A delay
    // alone is not, since an envelope that waits and then does nothing counts as neutral and its
    // eg04 opcodes are cleared. A sustain one representable step above 1 is still neutral; 1 -
    // 1e-12 is not, and neither is an infinite hold.
    s.pitchEnvelope.attack = 0.25;
    s.pitchEnvelopeDepthCents = 300.0;
    s.lfos[0].freeRunning = true;
    s.ampMatrix.routes[0] = route (2, 1, 0.5);
    s.ampMatrix.routes[1] = route (6, 3, -0.25);
    s.filterMatrices[0].routes[0] = route (3, 11, 0.5);
    s.filterMatrices[1].routes[0] = route (5, 16, 0.0);
    s.pitchMatrix.routes[0] = route (13, 43, 0.5);
    // 100 cents per key is the neutral value, which removes pitch_keytrack; 50 is written, and 250
    // would be held at 200.
    s.pitchKeytrackCentsPerKey = 50;
    s.sustainPedalEnabled = false;
    // Sends are written as percentages, here effect1=25, effect3=100 and effect4=50. The second
    // one is 0 and gets no opcode.
    s.sends = { 0.25f, 0.0f, 1.0f, 0.5f };
    return s;
}

// Setting an opcode keeps its place while the envelopes, the filters and the modulation opcodes are
// removed and appended again, so a second write can order a block differently from the first (the
// sustain switch and the sends move ahead of the envelopes); it never changes what the block says,
// and from the second write on the text stays as it is.
TEST (SfzRuntimeOpcodeWriter, WritingTwiceGivesTheSameOpcodesAndThenTheSameText)
{
    // The records run from hardly any optional opcodes to nearly every optional section, so both
    // the removing and the appending paths are repeated.
    const std::pair<const char*, GroupRuntimeSettings> cases[] = {
        { "default", GroupRuntimeSettings{} },
        { "tone", hardcoded_defaults::makeForMode (InstrumentPlaybackMode::tone).group },
        { "drum", hardcoded_defaults::makeForMode (InstrumentPlaybackMode::drums).group },
        { "busy", busySettings() },
    };

    for (const auto& [name, settings] : cases)
    {
        SCOPED_TRACE (name);
        SfzBlock block;
        Writer::writeGroupRuntimeOpcodes (block, settings);
        const auto once = test::opcodeValues (block);
        // The collected values hold one entry per name, so a name written twice would make the
        // block longer than the collection.
        EXPECT_EQ (once.size(), block.opcodes.size()) << "a name written twice";

        Writer::writeGroupRuntimeOpcodes (block, settings);
        // Only names and values are compared after the second write, because the order may still
        // change at this point. The size check beside it catches a doubled name that the
        // collection would hide.
        EXPECT_EQ (test::opcodeValues (block), once);
        EXPECT_EQ (block.opcodes.size(), once.size());

        // The reference text is taken after the second write, once the order has settled; taken
        // after the first, it could differ from the third.
        const auto twice = test::groupText (block);
        Writer::writeGroupRuntimeOpcodes (block, settings);
        EXPECT_EQ (test::groupText (block), twice);

        // Writing over the blocks of other records leaves what writing into an empty block leaves, apart
        // from the polarity opcodes of LFOs the earlier records used, which no clear list names.
        SfzBlock overwritten;
        // Two foreign records go in first so that their filters, envelopes, CC condition, sends
        // and modulation are there to be cleared. Without them a forgotten clear would not show.
        Writer::writeGroupRuntimeOpcodes (overwritten, busySettings());
        Writer::writeGroupRuntimeOpcodes (overwritten,
                                          hardcoded_defaults::makeForMode (InstrumentPlaybackMode::tone).group);
        Writer::writeGroupRuntimeOpcodes (overwritten, settings);

        auto left = test::opcodeValues (overwritten);
        // The loop header has no increment because erasing invalidates the current iterator; the
        // body moves on either with the iterator that erase returns or with std::next.
        for (auto entry = left.begin(); entry != left.end();)
        {
            const auto isPolarity = entry->first.startsWith ("lfo") &&
                                    (entry->first.endsWith ("_scale") || entry->first.endsWith ("_offset"));
            // Polarity opcodes are dropped only if the record under test does not write them
            // itself. After the tone record, lfo03_scale is still present when the drum record is
            // checked and is taken out here; for the tone case it stays and has to match. Another
            // leftover such as lfo03_freq would fail the comparison.
            entry = isPolarity && once.count (entry->first) == 0 ? left.erase (entry) : std::next (entry);
        }
        EXPECT_EQ (left, once);
    }
}

// Unlike the records above, this one has no filters, envelopes or modulation to remove and append
// again, so the order already holds from the first write.
TEST (SfzRuntimeOpcodeWriter, DefaultRecordWrittenTwiceGivesTheSameText)
{
    SfzBlock block;
    Writer::writeGroupRuntimeOpcodes (block, GroupRuntimeSettings{});
    const auto once = test::groupText (block);
    Writer::writeGroupRuntimeOpcodes (block, GroupRuntimeSettings{});
    EXPECT_EQ (test::groupText (block), once);
}

TEST (SfzRuntimeOpcodeWriter, KeepsOpcodesItDoesNotOwnInPlace)
{
    const auto block = test::parseFirstBlock (R"(<group>
sample=a.wav
lokey=5
seq_position=2
xfin_locc1=0
xfin_hicc1=64
hikey=9
bend_up=200
)");

    // lokey and hikey get their new values where they stand, between opcodes the writer does not
    // own. trigger and lovel were missing and are appended, and since bend_up is removed they
    // directly follow hikey. Only the start is compared, because the rest follows the default
    // record.
    const auto text = writtenGroup (GroupRuntimeSettings{}, block);
    EXPECT_TRUE (text.startsWith (R"(<group>
sample=a.wav
lokey=0
seq_position=2
xfin_locc1=0
xfin_hicc1=64
hikey=127
trigger=attack
lovel=1
)")) << text;
    EXPECT_FALSE (text.contains ("bend_up"));
}

// One row of the table: a change to a default record, the opcodes already in the block, and the
// opcodes to look at afterwards. Opcodes that are not listed are not checked, so a row states
// nothing about side effects elsewhere.
struct Variation
{
    const char* name;
    // A std::function holds both the plain lambdas of the table and the one from
    // withPortamentoLimit, which carries a captured value.
    std::function<void (GroupRuntimeSettings&)> prepare;
    test::OpcodeList before;
    std::vector<std::pair<const char*, const char*>> expected; // a null value: the opcode is absent
};

// The limit is written only while portamento is active.
std::function<void (GroupRuntimeSettings&)> withPortamentoLimit (int limit)
{
    // The limit is captured by value because the returned function runs after this call has ended.
    // Limits 1 to 23 are meant to pass unchanged, as 1 and 23 show; 0 is raised to 1, and 24 and
    // 60 are both written as 127.
    return [limit] (GroupRuntimeSettings& s)
    {
        s.portamentoMs = 10.0;
        s.portamentoLimit = limit;
    };
}

TEST (SfzRuntimeOpcodeWriter, SingleFieldVariations)
{
    // The first rows fix when a one-shot loop mode leaves the block: with trigger attack it is
    // removed, even when spelled " OneShot ", while one-shot, release and legato triggers keep it
    // as it was written. A different mode such as loop_continuous is left alone.
    const Variation cases[] = {
        { "a one-shot trigger keeps the one-shot loop mode its regions' own loop modes play against",
          [] (auto& s) { s.trigger = 4; },
          { { "loop_mode", "one_shot" } },
          { { "trigger", "one_shot" }, { "loop_mode", "one_shot" } } },
        { "the loop mode test ignores the trigger and letter case",
          [] (auto&) {},
          { { "loop_mode", " OneShot " } },
          { { "trigger", "attack" }, { "loop_mode", nullptr } } },
        { "a release trigger keeps the one-shot loop mode it plays out with",
          [] (auto& s) { s.trigger = 1; },
          { { "loop_mode", "one_shot" } },
          { { "trigger", "release" }, { "loop_mode", "one_shot" } } },
        { "so do first and legato",
          [] (auto& s) { s.trigger = 3; },
          { { "loop_mode", "oneshot" } },
          { { "trigger", "legato" }, { "loop_mode", "oneshot" } } },
        { "other loop modes stay",
          [] (auto& s) { s.trigger = 4; },
          { { "loop_mode", "loop_continuous" } },
          { { "loop_mode", "loop_continuous" } } },
        { "unknown trigger", [] (auto& s) { s.trigger = 9; }, {}, { { "trigger", "attack" } } },
        { "release trigger", [] (auto& s) { s.trigger = 1; }, {}, { { "trigger", "release" } } },

        { "key and velocity clamps",
          [] (auto& s)
          {
              // Keys are held to 0-127 but velocities to 1-127, as a MIDI note-on with velocity 0
              // means note off.
              s.keyLow = -5;
              s.keyHigh = 200;
              s.velocityLow = 0;
              s.velocityHigh = 300;
          },
          {},
          { { "lokey", "0" }, { "hikey", "127" }, { "lovel", "1" }, { "hivel", "127" } } },
        { "CC condition replaces the block's",
          [] (auto& s)
          {
              // The bounds arrive in reverse and are swapped, so 100 and 20 become locc64=20 and
              // hicc64=100. The old condition on controller 1 has to go too, although the new one
              // uses another number; otherwise the block would hold both conditions.
              s.ccTriggerController = 64;
              s.ccTriggerLow = 100;
              s.ccTriggerHigh = 20;
          },
          { { "locc1", "0" }, { "hicc1", "50" } },
          { { "locc64", "20" }, { "hicc64", "100" }, { "locc1", nullptr }, { "hicc1", nullptr } } },
        { "no CC condition removes the block's",
          [] (auto&) {},
          { { "locc1", "0" }, { "hicc1", "50" } },
          { { "locc1", nullptr }, { "hicc1", nullptr } } },

        { "volume and pan are not clamped",
          [] (auto& s)
          {
              // Volume is rounded to three decimals, 12.34567 to 12.346, and neither value is
              // limited, so a pan of -150 passes through.
              s.volumeDb = 12.34567;
              s.pan = -150.0;
          },
          {},
          { { "volume", "12.346" }, { "pan", "-150" } } },
        { "tuning 1234.5 cents",
          [] (auto& s) { s.tuneCents = 1234.5; },
          {},
          { { "transpose", "12" }, { "tune", "34.5" } } },
        { "tuning -250 cents",
          [] (auto& s) { s.tuneCents = -250.0; },
          {},
          { { "transpose", "-2" }, { "tune", "-50" } } },
        { "tuning just below 0",
          [] (auto& s) { s.tuneCents = -0.00001; },
          {},
          { { "transpose", "0" }, { "tune", "0" } } },
        { "tuning beyond 127 semitones",
          [] (auto& s) { s.tuneCents = 20000.0; },
          {},
          { { "transpose", "127" }, { "tune", "7300" } } },
        { "pitch-bend range leaves the group block",
          [] (auto&) {},
          { { "bend_up", "200" }, { "bend_down", "200" } },
          { { "bend_up", nullptr }, { "bend_down", nullptr } } },

        { "portamento reference and velocity",
          [] (auto& s)
          {
              // The reference time is held at 60000 ms and rounded to one decimal, so 1500.04
              // becomes 1500. Velocity mode 2 is written as note, and an unknown mode falls back
              // to latest.
              s.portamentoReferenceManual = true;
              s.portamentoReferenceMs = 70000.0;
              s.portamentoVelocityMode = 2;
          },
          {},
          { { "brevont_portamento_reference", "manual" },
            { "brevont_portamento_reference_ms", "60000" },
            { "brevont_portamento_velocity", "note" } } },
        { "reference time with one decimal",
          [] (auto& s) { s.portamentoReferenceMs = 1500.04; },
          {},
          { { "brevont_portamento_reference_ms", "1500" } } },
        { "unknown velocity mode",
          [] (auto& s) { s.portamentoVelocityMode = 7; },
          {},
          { { "brevont_portamento_velocity", "latest" } } },
        { "inactive portamento removes its details",
          [] (auto&) {},
          { { "brevont_portamento_type", "rpi" },
            { "brevont_portamento_mode", "scaled" },
            { "brevont_portamento_curve", "10" },
            { "brevont_portamento_limit", "5" } },
          { { "brevont_portamento_time", "0" },
            { "brevont_portamento_type", nullptr },
            { "brevont_portamento_mode", nullptr },
            { "brevont_portamento_curve", nullptr },
            { "brevont_portamento_limit", nullptr } } },
        { "active portamento with clamps",
          [] (auto& s)
          {
              // The time is held at 500 and the curve at -100. Type 1 is rpi and mode 1 is scaled,
              // where the defaults give rtr and fixed. The limit is not set here, so the record's
              // default is what comes out as 127.
              s.portamentoMs = 600.0;
              s.portamentoType = 1;
              s.portamentoMode = 1;
              s.portamentoCurve = -150.0f;
          },
          {},
          { { "brevont_portamento_time", "500" },
            { "brevont_portamento_type", "rpi" },
            { "brevont_portamento_mode", "scaled" },
            { "brevont_portamento_curve", "-100" },
            { "brevont_portamento_limit", "127" } } },
        { "portamento time in single precision",
          [] (auto& s) { s.portamentoMs = 0.1; },
          {},
          { { "brevont_portamento_time", "0.1" }, { "brevont_portamento_type", "rtr" } } },
        { "limit 0", withPortamentoLimit (0), {}, { { "brevont_portamento_limit", "1" } } },
        { "limit 1", withPortamentoLimit (1), {}, { { "brevont_portamento_limit", "1" } } },
        { "limit 23", withPortamentoLimit (23), {}, { { "brevont_portamento_limit", "23" } } },
        { "limit 24", withPortamentoLimit (24), {}, { { "brevont_portamento_limit", "127" } } },
        { "limit 60", withPortamentoLimit (60), {}, { { "brevont_portamento_limit", "127" } } },
        { "a portamento-time route makes portamento active",
          [] (auto& s) { s.pitchMatrix.routes[0] = route (2, 43, 0.5); },
          {},
          { { "brevont_portamento_time", "0" },
            { "brevont_portamento_type", "rtr" },
            { "brevont_portamento_mode", "fixed" },
            { "brevont_portamento_curve", "0" },
            { "brevont_portamento_limit", "127" } } },
        { "a route without a source does not",
          [] (auto& s) { s.pitchMatrix.routes[0] = route (1, 43, 0.5); },
          {},
          { { "brevont_portamento_type", nullptr } } },
        { "velocity on the glide time makes portamento active",
          [] (auto& s) { s.portamentoVelocityTimeDepth = -0.5; },
          {},
          { { "brevont_portamento_type", "rtr" }, { "brevont_portamento_time_veltrack", "-50" } } },

        { "repeat 0",
          [] (auto&) {},
          { { "off_mode", "fast" } },
          { { "note_selfmask", "off" }, { "off_mode", nullptr } } },
        { "repeat 1", [] (auto& s) { s.repeat = 1; }, {}, { { "note_selfmask", "on" }, { "off_mode", "fast" } } },
        { "repeat 2", [] (auto& s) { s.repeat = 2; }, {}, { { "note_selfmask", "on" }, { "off_mode", "normal" } } },
        { "repeat 3 leaves both",
          [] (auto& s) { s.repeat = 3; },
          { { "note_selfmask", "maybe" }, { "off_mode", "normal" } },
          { { "note_selfmask", "maybe" }, { "off_mode", "normal" } } },

        { "polyphony clamps", [] (auto& s) { s.polyphony = 500; }, {}, { { "polyphony", "128" } } },
        { "exclusive group 5000",
          [] (auto& s) { s.exclusiveGroup = 5000; },
          {},
          { { "group", "1024" }, { "off_by", "1024" } } },
        { "exclusive group -1",
          [] (auto& s) { s.exclusiveGroup = -1; },
          { { "group", "3" }, { "off_by", "3" } },
          { { "group", nullptr }, { "off_by", nullptr } } },

        { "filter type 6", [] (auto& s) { s.filters[0].type = 6; }, {}, { { "fil_type", "bpf_4p" } } },
        { "filter type 9", [] (auto& s) { s.filters[1].type = 9; }, {}, { { "fil2_type", "lpf_2p" } } },
        { "filter clamps",
          [] (auto& s) {
              // Cutoff 5 is raised to 20 and resonance 55 lowered to 40. An unknown type such as 9
              // does not count as no filter: it is written as lpf_2p.
              s.filters[0] = { 1, 5.0, 55.0, 0.0 };
          },
          {},
          { { "cutoff", "20" }, { "resonance", "40" } } },
        { "filter type 0 removes its opcodes",
          [] (auto&) {},
          { { "fil_type", "hpf_2p" }, { "cutoff", "100" }, { "resonance", "3" }, { "cutoff2", "300" } },
          { { "fil_type", nullptr }, { "cutoff", nullptr }, { "resonance", nullptr }, { "cutoff2", nullptr } } },

        { "a filter depth needs both filter envelopes",
          [] (auto& s) { s.filters[1].depth = 0.001; },
          {},
          { { "eg02_cutoff", "0" }, { "eg03_cutoff2", "0.001" }, { "eg01_points", nullptr } } },
        { "filter envelope depth clamps",
          [] (auto& s) { s.filters[0].depth = 20000.0; },
          {},
          { { "eg02_cutoff", "12000" } } },
        { "a filter envelope stage route needs them",
          [] (auto& s) { s.filterMatrices[1].routes[5] = route (1, 35, 0.0); },
          {},
          { { "eg02_points", "6" }, { "eg03_points", "6" } } },
        { "unneeded filter envelopes are cleared",
          [] (auto&) {},
          { { "eg02_time1", "0.5" }, { "eg03_cutoff2", "100" } },
          { { "eg02_time1", nullptr }, { "eg03_cutoff2", nullptr } } },
        { "an amplitude stage route needs the amplitude envelope",
          [] (auto& s) { s.ampMatrix.routes[0] = route (1, 34, 0.0); },
          {},
          { { "eg01_amplitude", "100" }, { "eg02_points", nullptr } } },
        { "an unneeded amplitude envelope is cleared",
          [] (auto&) {},
          { { "eg01_time1", "0.5" } },
          { { "eg01_time1", nullptr } } },
        { "a pitch envelope that only waits is cleared",
          [] (auto& s) { s.pitchEnvelope.delay = 0.5; },
          { { "eg04_time0", "0.5" } },
          { { "eg04_time0", nullptr }, { "eg04_points", nullptr } } },
        { "a pitch envelope attack is written",
          [] (auto& s) { s.pitchEnvelope.attack = 0.5; },
          {},
          { { "eg04_pitch", "0" }, { "eg04_time1", "0.5" } } },
        { "a pitch envelope depth is written",
          [] (auto& s) { s.pitchEnvelopeDepthCents = -13000.0; },
          {},
          { { "eg04_pitch", "-12000" } } },
        { "a pitch envelope sustain one step from neutral is neutral",
          [] (auto& s) { s.pitchEnvelope.sustain1 = std::nextafter (1.0, 2.0); },
          {},
          { { "eg04_points", nullptr } } },
        { "a pitch envelope sustain further off is not",
          [] (auto& s) { s.pitchEnvelope.sustain1 = 1.0 - 1.0e-12; },
          {},
          { { "eg04_points", "6" } } },
        { "a non-finite pitch envelope field is not neutral",
          [] (auto& s) { s.pitchEnvelope.hold = std::numeric_limits<double>::infinity(); },
          {},
          { { "eg04_points", "6" } } },
        { "a pitch envelope route needs it",
          [] (auto& s) { s.pitchMatrix.routes[2] = route (1, 37, 0.0); },
          {},
          { { "eg04_points", "6" } } },

        { "pitch key tracking",
          [] (auto& s) { s.pitchKeytrackCentsPerKey = 250; },
          {},
          { { "pitch_keytrack", "200" } } },
        { "pitch key tracking at 100",
          [] (auto&) {},
          { { "pitch_keytrack", "50" } },
          { { "pitch_keytrack", nullptr } } },
        { "sustain pedal off", [] (auto& s) { s.sustainPedalEnabled = false; }, {}, { { "sustain_sw", "off" } } },
        { "sends",
          [] (auto& s) {
              // The first send is too small to be written, and the block's old effect1 must go
              // with it, or the group would keep sending 50 %. 1.7 is held at 100 %, and 0.0625
              // keeps its decimals as 6.25.
              s.sends = { 0.00005f, 0.5f, 1.7f, 0.0625f };
          },
          { { "effect1", "50" } },
          { { "effect1", nullptr }, { "effect2", "50" }, { "effect3", "100" }, { "effect4", "6.25" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row starts from a new default record, so nothing set by one row reaches the next,
        // and a row's result depends only on its own changes and opcodes.
        GroupRuntimeSettings settings;
        c.prepare (settings);
        auto block = makeBlock (SfzHeaderType::group, c.before);
        Writer::writeGroupRuntimeOpcodes (block, settings);

        for (const auto& [name, value] : c.expected)
        {
            SCOPED_TRACE (name);
            // Presence is tested in both directions: a null value demands that the opcode is gone,
            // any other value that it is there.
            EXPECT_EQ (block.hasOpcode (name), value != nullptr);
            if (value != nullptr)
            {
                // The value is compared only when one is expected, since null is just the marker
                // for an absent opcode.
                EXPECT_EQ (block.getLastOpcodeValue (name), value);
            }
        }
    }
}

TEST (SfzRuntimeOpcodeWriter, SelectedFilterIsWrittenFirst)
{
    GroupRuntimeSettings settings;
    settings.filters[0] = { 1, 1000.0, 0.0, 0.0 };
    settings.filters[1] = { 3, 200.0, 3.5, 0.0 };
    settings.selectedFilterIndex = 1;

    // The block starts with the filter opcodes in the other order: both move.
    auto block = makeBlock (SfzHeaderType::group, { { "fil_type", "lpf_2p" }, { "fil2_type", "hpf_2p" } });
    Writer::writeGroupRuntimeOpcodes (block, settings);

    juce::StringArray filterOpcodes;
    // Names are collected in block order by prefix, so cutoff also matches cutoff2. Envelope
    // depths such as eg02_cutoff start differently and would not get in.
    for (const auto& opcode : block.opcodes)
        if (opcode.name.text().startsWith ("fil") || opcode.name.text().startsWith ("cutoff") || opcode.name.text().startsWith ("resonance"))
            filterOpcodes.add (opcode.name + "=" + opcode.value);

    EXPECT_EQ (filterOpcodes.joinIntoString (" "),
               "fil2_type=hpf_2p cutoff2=200 resonance2=3.5 fil_type=lpf_2p cutoff=1000 resonance=0");
}

// The call removes more than envelopes: type, cutoff and resonance of both filters go as well,
// along with the eg02 and eg03 opcodes and the controller modulation on them. The amplitude
// envelope, eg01, stays.
TEST (SfzRuntimeOpcodeWriter, ClearFilterEnvelopeOpcodesLeavesOtherOpcodes)
{
    // The entries to remove stand next to each other as well as between ones to keep, so skipping
    // an entry after a removal would show in the result. The three that remain must keep their
    // order.
    auto block = makeBlock (SfzHeaderType::region, { { "sample", "a.wav" },
                                                     { "fil_type", "lpf_2p" },
                                                     { "cutoff", "100" },
                                                     { "eg02_time1", "0.5" },
                                                     { "eg03_cutoff2", "1200" },
                                                     { "eg02_cutoff_oncc1", "30" },
                                                     { "resonance2", "3" },
                                                     { "eg01_time1", "0.1" },
                                                     { "fil2_type", "hpf_2p" },
                                                     { "cutoff2", "300" },
                                                     { "resonance", "3" },
                                                     { "pitch_keycenter", "60" } });
    Writer::clearFilterEnvelopeOpcodes (block);
    EXPECT_EQ (test::describeOpcodes (block), "sample=a.wav\neg01_time1=0.1\npitch_keycenter=60\n");
}
} // namespace
} // namespace velmora::sfz

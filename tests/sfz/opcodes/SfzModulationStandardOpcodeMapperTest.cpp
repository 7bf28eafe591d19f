/*
 * Checks how the routes of a modulation matrix become standard SFZ opcodes. Each table row goes
 * through writeSection, which copies its routes into one section's matrix and has the mapper write
 * them to a block, whose text is then compared whole with the expected lines. Depths are
 * fractions: for volume, cutoff, LFO rates and envelope stages the written amount is that share of
 * the room left above or below the current setting, so the prepared settings decide the numbers. A
 * second test checks which envelope a filter slot binds to and which opcode name comes out of that
 * binding.
 */
#include "sfz/opcodes/SfzModulationStandardOpcodeMapper.h"

#include "tests/support/SfzGroupText.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace velmora::sfz
{
namespace
{
using Mapper = SfzModulationStandardOpcodeMapper;
using Destination = ModulationDestination;

// The section decides the matrix, the filter slot and the pitch flag together, so a new enumerator
// needs a branch in matrixOf and a look at the slot and flag in writeSection.
enum class Section
{
    amp,
    filter1,
    filter2,
    pitch
};

// Sources and destinations are given as raw numbers, which the case names explain: source 5 is
// velocity, 6 the wheel, 12 channel aftertouch, 13 pitch bend, and 100 + n controller n, as in 107
// for controller 7.
ModulationRoute route (int source, int destination, double depth)
{
    return { source, static_cast<Destination> (destination), depth };
}

// Returns a reference into the caller's settings, so that routes written through it are also seen
// by code that reads the whole settings object.
ModulationMatrix& matrixOf (GroupRuntimeSettings& settings, Section section)
{
    switch (section)
    {
        case Section::amp:
            return settings.ampMatrix;
        case Section::filter1:
            return settings.filterMatrices[0];
        case Section::filter2:
            return settings.filterMatrices[1];
        case Section::pitch:
            return settings.pitchMatrix;
    }
    // Reached only by a value outside the enumerators, since all four return from the switch.
    return settings.ampMatrix;
}

// The matrix is written with the arguments the modulation writer gives it for its section.
juce::String writeSection (GroupRuntimeSettings settings, Section section, const std::vector<ModulationRoute>& routes)
{
    // The settings came in by value, so the routes land in a private copy and the caller's object
    // stays as prepared.
    auto& matrix = matrixOf (settings, section);
    // The copy overwrites existing rows from the first one on and checks no bounds, so a case may
    // not hold more routes than the matrix has rows. The longest list here has six.
    std::copy (routes.begin(), routes.end(), matrix.routes.begin());

    // Only the two filter sections have a slot, 0 or 1. Amplitude and pitch pass -1, which still
    // binds a filter envelope stage to the first filter's envelope, as the amplitude matrix case
    // with eg02 shows.
    const auto filterSlot = section == Section::filter1 ? 0 : (section == Section::filter2 ? 1 : -1);
    SfzBlock block;
    Mapper::writeMatrix (block, matrix, settings, section == Section::pitch, filterSlot);
    return test::groupText (block);
}

// Adds the header and the blank line that closes a block, so an empty opcode string stands for a
// block to which the mapper wrote nothing.
juce::String group (const char* opcodeLines)
{
    return juce::String ("<group>\n") + opcodeLines + "\n";
}

// One row of the table: prepare changes default settings, then routes are written for the section
// and compared with expected.
struct Case
{
    const char* name;
    // Must hold a callable, because calling an empty std::function throws. Rows that need no
    // change pass noChange.
    std::function<void (GroupRuntimeSettings&)> prepare;
    Section section;
    std::vector<ModulationRoute> routes;
    // The opcode lines in the order the mapper writes them, each with its own line end, without
    // the group header.
    const char* expected;
};

// At 1000 Hz there are 5186.314 cents up to 20000 Hz and 6772.627 down to 20 Hz, so both signs of
// depth give a visible amount. The default cutoff leaves no room upwards: the full cutoff case
// writes 0.
void cutoffs1000 (GroupRuntimeSettings& s)
{
    s.filters[0].cutoff = 1000.0;
    s.filters[1].cutoff = 1000.0;
}

void noChange (GroupRuntimeSettings&) {}

TEST (SfzModulationStandardOpcodeMapper, WritesRoutesAsPhysicalAmounts)
{
    // Room differs by direction. At -6 dB a depth of 1.0 gives the 12 dB up to +6 dB, while -0.5
    // gives half of the 90 dB down to -96 dB, hence -45. Likewise an attack of 2 s at depth 0.5
    // gives (30 - 2) * 0.5 = 14, and an LFO rate of 5 Hz at -0.5 gives half of the 4.99 Hz down to
    // 0.01 Hz, hence -2.495.
    const Case cases[] = {
        // Velocity squares its depth on the cutoff: 1200 log2 (20000 / 1000) * 0.25, and downwards
        // 1200 log2 (1000 / 20) * -0.25.
        { "velocity on cutoff", cutoffs1000, Section::filter1, { route (5, 11, 0.5) }, R"(fil_veltrack=1296.578
)" },
        { "velocity on cutoff, negative",
          cutoffs1000,
          Section::filter1,
          { route (5, 11, -0.5) },
          R"(fil_veltrack=-1693.157
)" },
        { "velocity on volume is a percentage", noChange, Section::amp, { route (5, 1, 0.4) }, R"(amp_veltrack=40
)" },
        { "velocity on pitch, squared", noChange, Section::pitch, { route (5, 24, 0.5) }, R"(pitch_veltrack=300
)" },
        // 1.5625 is an exact binary half at three decimals: it rounds away from zero.
        { "rounding tie", noChange, Section::amp, { route (5, 1, 0.015625) }, R"(amp_veltrack=1.563
)" },

        { "wheel on volume",
          [] (auto& s) { s.volumeDb = -6.0; },
          Section::amp,
          { route (6, 1, 1.0) },
          R"(gain_cc1=12
)" },
        { "wheel on volume, negative",
          [] (auto& s) { s.volumeDb = -6.0; },
          Section::amp,
          { route (6, 1, -0.5) },
          R"(gain_cc1=-45
)" },
        { "pitch bend on volume",
          [] (auto& s) { s.volumeDb = -6.0; },
          Section::amp,
          { route (13, 1, 1.0) },
          R"(volume_oncc128=12
)" },
        { "controller 7 on pan", noChange, Section::amp, { route (107, 2, -0.25) }, R"(pan_cc7=-25
)" },
        { "pitch bend on pitch", noChange, Section::pitch, { route (13, 24, 0.5) }, R"(pitch_oncc128=600
)" },

        { "channel aftertouch on cutoff and resonance",
          cutoffs1000,
          Section::filter1,
          { route (12, 11, 0.5), route (12, 12, 0.5) },
          R"(cutoff_chanaft=2593.157
resonance_oncc129=20
)" },
        { "channel aftertouch on cutoff 2",
          cutoffs1000,
          Section::filter2,
          { route (12, 14, 0.5) },
          R"(cutoff2_chanaft=2593.157
)" },

        { "keytrack at full cutoff",
          [] (auto& s) { s.keytracks[0].root = 60; },
          Section::filter1,
          { route (9, 11, 1.0) },
          R"(fil_keytrack=0
fil_keycenter=60
)" },
        { "keytrack amount per key above the root",
          [] (auto& s)
          {
              // Half of the 5186.314 cents is 2593.157. Spread over the 127 - 60 = 67 keys above
              // the root, that is 38.704 cents per key.
              cutoffs1000 (s);
              s.keytracks[0].root = 60;
          },
          Section::filter1,
          { route (9, 11, 0.5) },
          R"(fil_keytrack=38.704
fil_keycenter=60
)" },
        { "keytrack with root 127 divides by 1",
          [] (auto& s)
          {
              cutoffs1000 (s);
              // No keys lie above 127, so the key count is held at 1 and the whole 2593.157 cents
              // go to one key instead of a division by zero.
              s.keytracks[0].root = 127;
          },
          Section::filter1,
          { route (9, 11, 0.5) },
          R"(fil_keytrack=2593.157
fil_keycenter=127
)" },

        { "LFO 2 on cutoff", cutoffs1000, Section::filter1, { route (3, 11, 0.5) }, R"(lfo02_cutoff=2593.157
)" },
        { "LFO 2 on cutoff with its depth on the wheel",
          cutoffs1000,
          Section::filter1,
          { route (3, 11, 0.5), route (6, 22, 0.5) },
          R"(lfo02_cutoff=0
lfo02_cutoff_oncc1=1296.578
)" },
        // Without an LFO 2 route the standard opcode holds the full range; the own opcode the depth.
        { "wheel on LFO 2 depth alone",
          cutoffs1000,
          Section::filter1,
          { route (6, 22, 0.5) },
          R"(lfo02_cutoff_oncc1=2593.157
brevont_lfo02_cutoff_depth_oncc1=50
)" },
        { "wheel on LFO 2 depth alone, filter 2",
          cutoffs1000,
          Section::filter2,
          { route (6, 22, 0.5) },
          R"(lfo02_cutoff2_oncc1=2593.157
brevont_lfo02_cutoff2_depth_oncc1=50
)" },

        { "LFO 1 on volume, summed",
          noChange,
          Section::amp,
          { route (2, 1, 0.25), route (2, 1, 0.25) },
          R"(lfo01_volume=3
)" },
        { "LFO 1 on volume with its depth on the wheel",
          noChange,
          Section::amp,
          { route (2, 1, 0.5), route (6, 9, 0.5) },
          R"(lfo01_volume=0
lfo01_volume_oncc1=1.5
)" },
        { "LFO 3 on pitch", noChange, Section::pitch, { route (4, 24, 0.25) }, R"(lfo03_pitch=300
)" },
        // The standard LFO 3 pitch opcode has to stand beside its controller opcodes, at 0.
        { "wheel on LFO 3 depth alone", noChange, Section::pitch, { route (6, 25, 0.5) }, R"(lfo03_pitch=0
lfo03_pitch_oncc1=600
)" },

        { "LFO 4 on pan with a controller below the threshold",
          noChange,
          Section::amp,
          { route (7, 2, 0.5), route (6, 39, 0.00005) },
          R"(lfo04_pan=50
)" },
        { "LFO 4 on pan with its depth on the wheel",
          noChange,
          Section::amp,
          { route (7, 2, 0.5), route (6, 39, 0.5) },
          R"(lfo04_pan=0
lfo04_pan_oncc1=25
)" },
        { "LFO 4 on LFO 1 rate", noChange, Section::amp, { route (7, 10, 0.5) }, R"(lfo04_freq_lfo01=7.5
)" },
        { "LFO 5 on LFO 2 depth", noChange, Section::amp, { route (8, 22, -0.3) }, R"(lfo05_depth_lfo02=-30
)" },
        { "wheel on LFO 2 rate", noChange, Section::filter1, { route (6, 23, -0.5) }, R"(lfo02_freq_oncc1=-2.495
)" },

        // Envelope depth routes are written at any depth; other destinations are not.
        { "wheel on filter envelope depth at 0",
          noChange,
          Section::filter1,
          { route (6, 13, 0.0) },
          R"(eg02_cutoff_oncc1=0
)" },
        { "wheel on cutoff at 0", noChange, Section::filter1, { route (6, 11, 0.0) }, "" },
        { "filter envelope stage in the filter 2 matrix",
          [] (auto& s) { s.filterEnvelopes[1].attack = 2.0; },
          Section::filter2,
          { route (6, 17, 0.5) },
          R"(eg03_time1_oncc1=14
)" },
        { "filter envelope stage in the amplitude matrix",
          [] (auto& s) { s.filterEnvelopes[0].attack = 2.0; },
          Section::amp,
          { route (6, 17, 0.5) },
          R"(eg02_time1_oncc1=14
)" },
        { "velocity on the amplitude attack, squared",
          [] (auto& s) { s.ampEnvelope.attack = 2.0; },
          Section::amp,
          { route (5, 3, -0.5) },
          R"(eg01_time1_oncc131=-0.5
)" },
        { "wheel on the pitch envelope sustain 2",
          [] (auto& s) { s.pitchEnvelope.sustain2 = 0.5; },
          Section::pitch,
          { route (6, 38, -0.5) },
          R"(eg04_level4_oncc1=-0.25
)" },

        { "routes without an opcode form",
          noChange,
          Section::amp,
          { route (2, 3, 0.5), route (5, 2, 0.5), route (6, 8, 0.5), route (1, 1, 0.5), route (6, 1, 0.0001),
            route (9, 24, 0.5) },
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built anew for each row, so that one row's prepare cannot leak into the next.
        GroupRuntimeSettings settings;
        c.prepare (settings);
        EXPECT_EQ (writeSection (settings, c.section, c.routes), group (c.expected));
    }
}

// Envelope stage destinations are shared by both filters, so the slot has to choose the envelope.
// The two decays differ so that the base value reveals which envelope was taken.
TEST (SfzModulationStandardOpcodeMapper, FilterEnvelopeStagesBindToTheMatrixFilter)
{
    GroupRuntimeSettings settings;
    settings.filterEnvelopes[0].decay1 = 1.0;
    settings.filterEnvelopes[1].decay1 = 2.0;

    // Slots out of range are clamped: -1 acts as slot 0 and gives envelope 2, and 4 acts as slot 1
    // and gives envelope 3.
    const std::pair<int, int> slotsToEnvelopes[] = { { -1, 2 }, { 0, 2 }, { 1, 3 }, { 4, 3 } };
    for (const auto& [slot, envelope] : slotsToEnvelopes)
    {
        SCOPED_TRACE (slot);
        const auto binding = Mapper::flexBindingForDestination (Destination::filterEnvelopeDecay1, settings, slot);
        // Has to stop the test on failure, because the lines below dereference the optional.
        ASSERT_TRUE (binding.has_value());
        EXPECT_EQ (binding->envelopeNumber, envelope);
        EXPECT_EQ (binding->baseValue, envelope == 2 ? 1.0 : 2.0);
        // The first decay is written as time3 of the envelope, and the controller number passed in
        // becomes the oncc suffix.
        EXPECT_EQ (Mapper::flexModulationOpcode (*binding, 1), "eg0" + juce::String (envelope) + "_time3_oncc1");
    }

    // A cutoff is no envelope stage or depth, so it has no binding even with a valid slot.
    EXPECT_FALSE (Mapper::flexBindingForDestination (Destination::filter1Cutoff, settings, 0).has_value());
    // The depth destination names its own filter, so slot 1 does not move it: it stays on envelope
    // 2, unlike the decay above.
    EXPECT_EQ (Mapper::flexModulationOpcode (
                   *Mapper::flexBindingForDestination (Destination::filter1EnvelopeDepth, settings, 1), 131),
               "eg02_cutoff_oncc131");
}
} // namespace
} // namespace velmora::sfz

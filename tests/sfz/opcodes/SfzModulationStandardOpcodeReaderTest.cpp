/*
 * Checks the way back from SFZ opcodes to modulation routes. A line of opcodes is parsed into a
 * group block, readMatrix adds what it finds to a copy of the given settings, and the rows in use
 * of the four matrices are listed and compared in order. The starting settings matter twice: they
 * set the room that turns a physical amount into a depth, and rows already in use stay where they
 * are. Further tests cover keytrack roots, a full matrix and LFO depths that exist only as
 * controller opcodes.
 */
#include "sfz/opcodes/SfzModulationStandardOpcodeMapper.h"

#include "tests/support/SfzGroupText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora::sfz
{
namespace
{
// A group block with the opcodes of one line of SFZ text, as a file gives it.
sfz::SfzBlock groupBlockFromText (const juce::String& opcodes)
{
    // The header is put in front here, so the texts in the tables hold opcodes alone, separated by
    // spaces.
    return test::parseFirstBlock ("<group> " + opcodes);
}

// A flat form of one matrix row that carries the name of its matrix, so that one list can show a
// route landing in the wrong matrix.
struct Route
{
    const char* matrix; // "amp", "f1", "f2" or "pitch"
    int source;
    int destination;
    double depth;
};

// The rows in use of the four matrices, in row order.
std::vector<Route> routesOf (const GroupRuntimeSettings& settings)
{
    std::vector<Route> routes;
    const auto add = [&routes] (const char* name, const ModulationMatrix& matrix)
    {
        // A row counts as used by its source and destination, not by its depth. Routes with depth
        // 0 therefore show up, which the case of an envelope depth kept at 0 relies on.
        for (const auto& route : matrix.routes)
            if (route.source != modulation_source::none && route.destination != ModulationDestination::none)
                routes.push_back ({ name, route.source, static_cast<int> (route.destination), route.depth });
    };

    // Expected lists have to follow this order of matrices, and within a matrix the order of rows.
    add ("amp", settings.ampMatrix);
    add ("f1", settings.filterMatrices[0]);
    add ("f2", settings.filterMatrices[1]);
    add ("pitch", settings.pitchMatrix);
    return routes;
}

// Compares position by position, so a right set of routes in the wrong rows fails. The tolerance
// covers amounts rounded to three decimals, such as 1296.578 cents, which do not give back exactly
// 0.5.
void expectRoutes (const GroupRuntimeSettings& settings, const std::vector<Route>& expected, double tolerance = 1.0e-4)
{
    const auto actual = routesOf (settings);
    // Stops here on a difference in length, because the loop indexes both lists by the expected
    // size.
    ASSERT_EQ (actual.size(), expected.size());

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("route " + std::to_string (i));
        // The names are C strings, so their text has to be compared and not their pointers.
        EXPECT_STREQ (actual[i].matrix, expected[i].matrix);
        EXPECT_EQ (actual[i].source, expected[i].source);
        EXPECT_EQ (actual[i].destination, expected[i].destination);
        EXPECT_NEAR (actual[i].depth, expected[i].depth, tolerance);
    }
}

// Works on a copy and returns it, so one prepared settings object can serve a whole table without
// routes piling up from case to case.
GroupRuntimeSettings readInto (GroupRuntimeSettings settings, const juce::String& text)
{
    SfzModulationStandardOpcodeMapper::readMatrix (groupBlockFromText (text), settings);
    return settings;
}

GroupRuntimeSettings withCutoff (double cutoffHz)
{
    GroupRuntimeSettings settings;
    settings.filters[0].cutoff = cutoffHz;
    settings.filters[1].cutoff = cutoffHz;
    return settings;
}

TEST (SfzModulationStandardOpcodeMapper, ReadMatrixWorkedExample)
{
    // Velocity on volume is read as a plain percentage, so 80 gives 0.8 without the square root
    // that velocity on cutoff or pitch goes through.
    const auto settings = readInto (withCutoff (1000.0), "amp_veltrack=80 lfo01_volume=3 cutoff_cc1=1200");

    // 3 dB of the 6 dB above 0 dB; 1200 cents of the 5186 between 1000 Hz and 20000 Hz.
    expectRoutes (settings, { { "amp", 5, 1, 0.8 }, { "amp", 2, 1, 0.5 }, { "f1", 6, 11, 0.23138 } });
}

// One block each, in the forms SFZ files from other programs use, read into neutral settings whose
// cutoffs stand at 1000 Hz (the LFO rates at 5 Hz, so an LFO rate has 15 Hz of room upwards).
struct OneBlockCase
{
    const char* name;
    const char* text;
    std::vector<Route> routes;
};

// Expected rows follow the order in which the mapper reads, not the text: resonance2_cc11 stands
// before cutoff2_cc7, yet the cutoff row comes first. Key tracking is given per key and multiplied
// by the keys above the root, at least 1: 0.01 dB over 127 keys is 1.27 dB of the 6 dB room.
// Curved velocity amounts are undone by a square root: 300 of 1200 cents is 0.25, which gives 0.5.
const std::vector<OneBlockCase> oneBlockCases{
    { "velocity to volume at 0 adds nothing", "amp_veltrack=0", {} },
    { "velocity to volume above 100 % is clamped", "amp_veltrack=150", { { "amp", 5, 1, 1.0 } } },
    { "key tracking over one key above root 127", "amp_keycenter=127 amp_keytrack=1", { { "amp", 9, 1, 1.0 / 6.0 } } },
    { "key tracking over 127 keys above root 0", "amp_keycenter=0 amp_keytrack=0.01", { { "amp", 9, 1, 1.27 / 6.0 } } },
    { "pan key tracking uses keytrack 1", "pan_keycenter=27 pan_keytrack=0.5", { { "amp", 9, 2, 0.5 } } },
    { "filter key tracking uses keytrack 2 from the second filter's centre",
      "fil2_keycenter=117 fil_keytrack=10",
      { { "f1", 10, 11, 100.0 / 5186.314 } } },
    { "velocity on a cutoff is curved", "fil_veltrack=1296.578", { { "f1", 5, 11, 0.5 } } },
    { "velocity on the second cutoff downwards", "fil2_veltrack=-1693.157", { { "f2", 5, 14, -0.5 } } },
    { "velocity on pitch is curved", "pitch_veltrack=300", { { "pitch", 5, 24, 0.5 } } },
    { "LFO 1 on pan", "lfo01_pan=-25", { { "amp", 2, 2, -0.25 } } },
    { "LFO 2 on the cutoffs and resonances",
      "lfo02_cutoff=2593.157 lfo02_cutoff2=-1693.157 lfo02_resonance=10 lfo02_resonance2=40",
      { { "f1", 3, 11, 0.5 }, { "f1", 3, 12, 0.25 }, { "f2", 3, 14, -0.25 }, { "f2", 3, 15, 1.0 } } },
    { "LFO 3 on pitch is a share of an octave", "lfo03_pitch=600", { { "pitch", 4, 24, 0.5 } } },
    { "channel aftertouch on the cutoffs",
      "cutoff_chanaft=2593.157 cutoff2_chanaft=2593.157",
      { { "f1", 12, 11, 0.5 }, { "f2", 12, 14, 0.5 } } },
    { "LFO 4 and LFO 5 targets",
      "lfo04_resonance=20 lfo05_cutoff2=2593.157 lfo04_pitch=-300 lfo05_volume=3",
      { { "amp", 8, 1, 0.5 }, { "f1", 7, 12, 0.5 }, { "f2", 8, 14, 0.5 }, { "pitch", 7, 24, -0.25 } } },
    { "LFO 1 and LFO 3 have no other targets", "lfo01_cutoff=1200 lfo03_volume=3", {} },
    { "one LFO on another's rate and depth",
      "lfo02_freq_lfo01=7.5 lfo03_depth_lfo04=50 lfo01_depth_lfo02=-20",
      { { "amp", 3, 10, 0.5 }, { "amp", 4, 39, 0.5 }, { "f1", 2, 22, -0.2 } } },
    { "modulation wheel on volume, pitch bend on volume",
      "gain_cc1=3 volume_oncc128=-48",
      { { "amp", 6, 1, 0.5 }, { "amp", 13, 1, -0.5 } } },
    { "controller numbers below 128 use the _cc names", "pan_oncc64=50", {} },
    { "sustain pedal on pan", "pan_cc64=50", { { "amp", 14, 2, 0.5 } } },
    { "channel aftertouch on pan", "pan_oncc129=50", { { "amp", 12, 2, 0.5 } } },
    { "controllers on resonance and the second cutoff",
      "resonance2_cc11=20 cutoff2_cc7=-1693.157",
      { { "f2", 107, 14, -0.25 }, { "f2", 111, 15, 0.5 } } },
    { "controllers on pitch and the LFO 3 depth",
      "pitch_oncc1=600 lfo03_pitch_oncc2=120",
      { { "pitch", 6, 24, 0.5 }, { "pitch", 102, 25, 0.1 } } },
    { "controllers on the LFO rates",
      "lfo01_freq_oncc1=7.5 lfo03_freq_oncc1=-2.495 lfo05_freq_oncc130=15",
      { { "amp", 6, 10, 0.5 }, { "amp", 15, 42, 1.0 }, { "pitch", 6, 26, -0.5 } } },
    { "a controller on the amplitude attack", "eg01_time1_oncc1=0.5", { { "amp", 6, 3, 0.5 / 29.9 } } },
    { "velocity on the filter 2 release is curved", "eg03_time5_oncc131=5.625", { { "f2", 5, 21, 0.5 } } },
    { "an envelope depth route at 0 is kept", "eg02_cutoff_oncc1=0", { { "f1", 6, 13, 0.0 } } },
    { "velocity on the pitch envelope depth", "eg04_pitch_oncc131=3000", { { "pitch", 5, 27, 0.5 } } },
    { "other velocity opcodes are not read", "cutoff_oncc131=1200 gain_oncc131=3", {} },
    { "a value that is no number reads as 0", "amp_veltrack=abc", {} },
    { "an infinite value is no value", "amp_veltrack=inf lfo03_pitch=nan", {} },
};

TEST (SfzModulationStandardOpcodeMapper, ReadMatrixReadsEachStandardForm)
{
    GroupRuntimeSettings settings = withCutoff (1000.0);
    // Leaves 30 - 0.1 = 29.9 s of room, so a controller amount of 0.5 s reads as 0.5 / 29.9.
    settings.ampEnvelope.attack = 0.1;
    // Leaves 22.5 s of room. The velocity amount of 5.625 s is a quarter of it, and the square
    // root makes that a depth of 0.5.
    settings.filterEnvelopes[1].release = 7.5;

    for (const auto& c : oneBlockCases)
    {
        SCOPED_TRACE (c.name);
        expectRoutes (readInto (settings, c.text), c.routes);
    }
}

TEST (SfzModulationStandardOpcodeMapper, ReadMatrixSendsTheLfo2RateControllerToTheSelectedFilter)
{
    auto settings = withCutoff (1000.0);
    // Only the wheel route follows this selection. Both amounts are 7.5 of the 15 Hz of room, so
    // the two depths are equal and only the matrix tells the routes apart.
    settings.selectedFilterIndex = 1;

    // LFO 1 modulating LFO 2's rate stays in filter 1's matrix whichever filter is selected.
    expectRoutes (readInto (settings, "lfo02_freq_oncc1=7.5 lfo01_freq_lfo02=7.5"),
                  { { "f1", 2, 23, 0.5 }, { "f2", 6, 23, 0.5 } });
}

// Each case starts from default settings, whose three roots are 64, so a 64 in the table means
// that the opcode left that root alone.
TEST (SfzModulationStandardOpcodeMapper, ReadMatrixSetsTheKeytrackRoots)
{
    struct Case
    {
        const char* text;
        // In order: the root shared by volume and pan, the filters' root, and the pitch root.
        std::array<int, 3> roots;
    };

    // Where two opcodes set one root, the first kind wins: amp_keycenter over pan_keycenter and
    // fil_keycenter over fil2_keycenter. Numbers are clamped to 0 to 127, so 200 becomes 127 and
    // -4 becomes 0. Note names are read too, c4 as 60, and a name that cannot be read changes
    // nothing.
    const Case cases[]{
        { "", { 64, 64, 64 } },
        { "amp_keycenter=c4 pan_keycenter=40", { 60, 64, 64 } },
        { "pan_keycenter=40", { 40, 64, 64 } },
        { "amp_keycenter=nowhere", { 64, 64, 64 } },
        { "fil_keycenter=200 fil2_keycenter=10", { 64, 127, 64 } },
        { "fil2_keycenter=-4", { 64, 0, 64 } },
        // The sample-root opcode of other programs' group blocks sets keytrack 3's root.
        { "pitch_keycenter=48", { 64, 64, 48 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto settings = readInto ({}, c.text);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (settings.keytracks[(size_t) i].root, c.roots[(size_t) i]);
    }
}

TEST (SfzModulationStandardOpcodeMapper, ReadMatrixKeepsRowsInUseAndDropsTheSeventhRoute)
{
    GroupRuntimeSettings settings;
    // Row 1 is taken while row 0 is free, so the test shows that new routes fill the gap before it
    // and then go on after it.
    settings.ampMatrix.routes[1] = { 6, ModulationDestination::pan, 0.25 };

    // Six amp candidates for five free rows, in reading order: the last one read is dropped.
    const auto read = readInto (settings, "pan_cc2=50 gain_cc2=3 lfo01_pan=50 lfo01_volume=3 amp_keytrack=0.01 "
                                          "amp_veltrack=50");

    // The velocity route fills row 0, the old wheel route keeps row 1, and the rest take rows 2 to
    // 5. The pan route of controller 2 is the one left out. The keytrack amount is 0.01 dB over
    // the 127 - 64 = 63 keys above the default root, hence 0.63 of 6 dB.
    expectRoutes (read, { { "amp", 5, 1, 0.5 },
                          { "amp", 6, 2, 0.25 },
                          { "amp", 9, 1, 0.63 / 6.0 },
                          { "amp", 2, 1, 0.5 },
                          { "amp", 2, 2, 0.5 },
                          { "amp", 102, 1, 0.5 } });
}

// A depth controller is written as the LFO amount it reaches at full travel. Reading splits that
// back into a route from the LFO, whose depth is the peak amount, and one route per controller
// with its signed share of the peak.
TEST (SfzModulationStandardOpcodeMapper, ReadMatrixRebuildsLfoDepthControllers)
{
    // In the first case -6 has the larger magnitude and becomes the peak. Downwards there are 96
    // dB of room, so the LFO route gets -6 / 96 = -0.0625, and controller 1 gets 3 / -6 = -0.5.
    // With LFO 5 the shares come out once per controller, not once per target: 600 and 300 cents
    // give 1.0 and 0.5, while pitch and rate each get their own LFO route.
    const OneBlockCase cases[]{
        { "the LFO 1 peak and each controller's share of it",
          "lfo01_volume_oncc1=3 lfo01_volume_oncc2=-6",
          { { "amp", 2, 1, -0.0625 }, { "amp", 6, 9, -0.5 }, { "amp", 102, 9, 1.0 } } },
        { "equal magnitudes keep the first controller as the peak",
          "lfo01_volume_oncc7=4 lfo01_volume_oncc11=-4",
          { { "amp", 2, 1, 4.0 / 6.0 }, { "amp", 107, 9, 1.0 }, { "amp", 111, 9, -1.0 } } },
        { "the own LFO 2 form at 0 stops the standard form of its filter only",
          "brevont_lfo02_cutoff_depth_oncc1=0 lfo02_cutoff_oncc1=2593.157 lfo02_cutoff2_oncc1=2593.157",
          { { "f2", 3, 14, 0.5 }, { "f2", 6, 22, 1.0 } } },
        { "the own LFO 2 form of filter 2 under channel aftertouch",
          "brevont_lfo02_cutoff2_depth_oncc129=50",
          { { "f2", 12, 22, 0.5 } } },
        { "controller 0 never carries an LFO 4 depth", "lfo04_volume_oncc0=6", {} },
        { "a static LFO 4 amount takes its target out of the search",
          "lfo04_volume=2 lfo04_volume_oncc1=6 lfo04_pan_oncc1=50",
          { { "amp", 7, 1, 2.0 / 6.0 }, { "amp", 7, 1, 1.0 }, { "amp", 7, 2, 0.5 }, { "amp", 6, 39, 1.0 } } },
        { "LFO 5 depth by two controllers, with a pitch and a rate target",
          "lfo05_pitch_oncc1=600 lfo05_pitch_oncc2=300 lfo05_freq_lfo02_oncc1=7.5",
          { { "amp", 6, 41, 1.0 }, { "amp", 102, 41, 0.5 }, { "f1", 8, 23, 0.5 }, { "pitch", 8, 24, 0.5 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cutoffs have to stand at 1000 Hz here, because 2593.157 cents is a depth of 0.5 only
        // from there.
        expectRoutes (readInto (withCutoff (1000.0), c.text), c.routes);
    }
}

// A block without opcodes must neither clear rows nor put roots back to their default. The route
// and the root of 12 are set first so that either would show.
TEST (SfzModulationStandardOpcodeMapper, ReadMatrixLeavesAnEmptyBlockAlone)
{
    GroupRuntimeSettings settings;
    settings.pitchMatrix.routes[0] = { 6, ModulationDestination::lfo3Depth, 0.5 };
    settings.keytracks[1].root = 12;

    // Compares the whole settings object, so a change outside the matrices would fail as well.
    EXPECT_EQ (readInto (settings, ""), settings);
}
} // namespace
} // namespace velmora::sfz

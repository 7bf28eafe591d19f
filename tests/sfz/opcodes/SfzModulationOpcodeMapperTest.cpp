/*
 * Exercises the translation between a group's modulation settings and SFZ opcodes, mostly by
 * writing settings into a block and comparing the resulting text. Writing clears earlier
 * modulation opcodes and appends those the settings need, so some tests look at what survives and
 * in which order. Others read a portamento-time opcode into a matrix row, list the controllers
 * named in opcodes, and collect names by prefix. Routes use bare numbers: source 100 plus n is
 * controller n, and destination 43 is portamento time.
 */
#include "sfz/opcodes/SfzModulationOpcodeMapper.h"

#include "tests/support/SfzBlockFixture.h"
#include "tests/support/SfzGroupText.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace velmora::sfz
{
namespace
{
using Mapper = SfzModulationOpcodeMapper;
using Destination = ModulationDestination;
using test::describeOpcodes;
using test::makeBlock;

ModulationRoute route (int source, int destination, double depth)
{
    return { source, static_cast<Destination> (destination), depth };
}

// The block is taken by value, so the caller's copy stays as it was and can be compared or reused.
juce::String written (const GroupRuntimeSettings& settings, SfzBlock block = {})
{
    Mapper::writeToBlock (block, settings);
    return describeOpcodes (block);
}

// Something in every part of the mapping: all five LFOs, all four matrices, portamento-time routes.
GroupRuntimeSettings richSettings()
{
    GroupRuntimeSettings s;
    s.filters[0].cutoff = 1000.0;
    s.lfos[1].freeRunning = true;
    s.lfos[3].bipolar = false;
    s.ampMatrix.routes[0] = route (2, 1, 0.5);
    s.ampMatrix.routes[1] = route (6, 9, 0.5);
    s.ampMatrix.routes[2] = route (5, 3, 0.5);
    s.filterMatrices[0].routes[0] = route (3, 11, 0.5);
    s.filterMatrices[0].routes[1] = route (107, 22, 0.25);
    s.filterMatrices[1].routes[0] = route (7, 14, -0.5);
    s.filterMatrices[1].routes[1] = route (101, 39, 0.5);
    s.pitchMatrix.routes[0] = route (4, 24, 0.1);
    s.pitchMatrix.routes[1] = route (8, 43, 0.2);
    s.pitchMatrix.routes[2] = route (14, 43, -0.4);
    s.pitchMatrix.routes[3] = route (9, 11, 0.5);
    s.portamentoVelocityTimeDepth = 0.3;
    return s;
}

TEST (SfzModulationOpcodeMapper, WritingTwiceGivesTheSameOpcodes)
{
    const auto settings = richSettings();

    SfzBlock block = makeBlock (SfzHeaderType::group, { { "sample", "a.wav" } });
    Mapper::writeToBlock (block, settings);
    // The map holds one entry per name, so equal counts of entries and opcodes prove that no name
    // was written twice.
    const auto once = test::opcodeValues (block);
    EXPECT_EQ (once.size(), block.opcodes.size()) << "a name written twice";
    EXPECT_EQ (once.at ("brevont_portamento_time_lfo05"), "20");

    // The polarity opcodes are on no clear list and keep their place, while the LFO's other opcodes are
    // removed and appended again: the second write moves them ahead once, and from then on the text
    // stays as it is.
    Mapper::writeToBlock (block, settings);
    EXPECT_EQ (test::opcodeValues (block), once);
    EXPECT_EQ (block.opcodes.size(), once.size());
    EXPECT_EQ (block.opcodes[2].name, "lfo01_scale");

    // Comparing values would miss a change of order, so the text is compared here. The reference
    // is taken after the second write, since that write still moves the polarity opcodes forward.
    const auto twice = test::groupText (block);
    Mapper::writeToBlock (block, settings);
    EXPECT_EQ (test::groupText (block), twice);
}

TEST (SfzModulationOpcodeMapper, ClearsEarlierModulationOpcodesAndKeepsTheRest)
{
    // An imported group: canonical controller opcodes go, non-canonical spellings and opcodes of other
    // families stay; LFO polarity is on no clear list.
    const auto block = test::parseFirstBlock (R"(<group>
sample=a.wav
cutoff_cc7=100
cutoff_cc007=100
cutoff_cc131=100
eg02_cutoff_oncc1=300
eg02_cutoff=1200
amplfo_depth=2
fil_veltrack=1200
lfo02_freq_lfo01_oncc7=1
lfo03_depth_lfo03=10
lfo04_scale=0.5
brevont_lfo03_trigger=free
BREVONT_PORTAMENTO_TIME_ONCC1=20
brevont_portamento_time=100
volume_oncc130=3
lfo05_pan_oncc64=5
xfin_locc1=0
)");
    // All 17 lines must parse first, or an opcode lost by the parser would pass for one that was
    // cleared.
    ASSERT_EQ (block.opcodes.size(), 17u);

    // Default settings add nothing, so the text is exactly what clearing left, 7 opcodes of 17.
    // cutoff_cc007 stays for its leading zeros and cutoff_cc131 because it lies beyond the highest
    // number, 130. The uppercase portamento opcode goes, so names match regardless of case, while
    // brevont_portamento_time without a source suffix stays.
    EXPECT_EQ (written (GroupRuntimeSettings{}, block), R"(sample=a.wav
cutoff_cc007=100
cutoff_cc131=100
eg02_cutoff=1200
lfo04_scale=0.5
brevont_portamento_time=100
xfin_locc1=0
)");
}

TEST (SfzModulationOpcodeMapper, LfoParametersFollowTheRoutesThatUseThem)
{
    struct Case
    {
        const char* name;
        std::function<void (GroupRuntimeSettings&)> prepare;
        const char* expected;
    };

    // A destination can make an LFO used just as a source can: 9 brings in LFO 1, 26 LFO 3 and 42
    // LFO 5, here with depth 0. A used LFO gets all six parameters even at their defaults, whereas
    // the free-running flag alone writes just the trigger.
    const Case cases[] = {
        // The "used" test ignores the depth: a route being set up keeps its LFO.
        { "an empty LFO 1 depth route", [] (auto& s) { s.ampMatrix.routes[0] = route (1, 9, 0.0); },
          R"(lfo01_freq=5
lfo01_delay=0
lfo01_fade=0
lfo01_wave=1
lfo01_scale=1
lfo01_offset=0
)" },
        { "free-running LFO 2 without a route", [] (auto& s) { s.lfos[1].freeRunning = true; },
          R"(brevont_lfo02_trigger=free
)" },
        { "LFO 1 as source in the pitch matrix does not count",
          [] (auto& s) { s.pitchMatrix.routes[0] = route (2, 0, 0.0); }, "" },
        { "LFO 5 in any matrix, with float parameters",
          [] (auto& s)
          {
              s.pitchMatrix.routes[0] = route (1, 42, 0.0);
              // The last three numbers are frequency, delay and fade. They print as plain decimals
              // without float noise: 0.1f gives 0.1, 0.000001f needs no exponent, and 0.0000004f
              // falls to 0. Without the bipolar flag, scale and offset are both 0.5, which maps
              // -1..1 to 0..1.
              s.lfos[4] = { 8, false, false, 0.1f, 0.000001f, 0.0000004f };
          },
          R"(lfo05_freq=0.1
lfo05_delay=0.000001
lfo05_fade=0
lfo05_wave=12
lfo05_scale=0.5
lfo05_offset=0.5
)" },
        { "LFO 3 by its rate destination",
          [] (auto& s)
          {
              // Row 5 is the last one of the matrix, so the search for routes that use an LFO has
              // to reach the end.
              s.pitchMatrix.routes[5] = route (1, 26, 0.0);
              s.lfos[2].waveform = 3;
          },
          R"(lfo03_freq=5
lfo03_delay=0
lfo03_fade=0
lfo03_wave=1
lfo03_scale=1
lfo03_offset=0
)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GroupRuntimeSettings settings;
        c.prepare (settings);
        EXPECT_EQ (written (settings), c.expected);
    }
}

TEST (SfzModulationOpcodeMapper, WaveNumbers)
{
    // Several inputs meet at 1: waveforms 0 and 3 and the out-of-range values -1 and 9. The wave
    // number alone therefore does not identify the waveform.
    const std::pair<int, const char*> waves[] = { { 0, "1" },  { 1, "6" }, { 2, "3" }, { 3, "1" },
                                                  { 4, "0" },  { 5, "2" }, { 6, "4" }, { 7, "5" },
                                                  { 8, "12" }, { 9, "1" }, { -1, "1" } };
    for (const auto& [waveform, expected] : waves)
    {
        SfzBlock block;
        LfoSettings lfo;
        lfo.waveform = waveform;
        // The LFO index counts from 0 while opcode names count from 1, so index 3 writes
        // lfo04_wave.
        Mapper::writeStandardLfoWave (block, 3, lfo);
        EXPECT_EQ (block.getLastOpcodeValue ("lfo04_wave"), expected) << waveform;
    }
}

TEST (SfzModulationOpcodeMapper, PortamentoTimeRoutes)
{
    struct Case
    {
        const char* name;
        std::vector<ModulationRoute> pitchRoutes;
        double velocityTimeDepth;
        const char* expected;
    };

    // Depths are limited to -1..1 and written as percentages, so 0.25 gives 25 and -1.5 gives
    // -100. Some sources have fixed controller numbers: 6 is written as 1, 12 as 129, 13 as 128,
    // 14 as 64 and 15 as 130. A velocity depth in the settings wins over a source 5 route, giving
    // 60 rather than 30.
    const Case cases[] = {
        { "sustain pedal", { route (14, 43, 0.5) }, 0.0, "brevont_portamento_time_oncc64=50\n" },
        { "controller 0, clamped", { route (100, 43, -1.5) }, 0.0, "brevont_portamento_time_oncc0=-100\n" },
        { "controller 127", { route (227, 43, 0.25) }, 0.0, "brevont_portamento_time_oncc127=25\n" },
        { "LFOs",
          { route (2, 43, 0.1), route (8, 43, 0.2) },
          0.0,
          "brevont_portamento_time_lfo01=10\nbrevont_portamento_time_lfo05=20\n" },
        { "wheel, aftertouch, bend and polyphonic aftertouch",
          { route (6, 43, 0.1), route (12, 43, 0.2), route (13, 43, 0.3), route (15, 43, 0.4) },
          0.0,
          "brevont_portamento_time_oncc1=10\nbrevont_portamento_time_oncc129=20\n"
          "brevont_portamento_time_oncc128=30\nbrevont_portamento_time_oncc130=40\n" },
        { "keytrack has no opcode", { route (9, 43, 0.5) }, 0.0, "" },
        { "below the threshold", { route (6, 43, 0.0001) }, 0.0, "" },
        { "the same source twice: the later row wins",
          { route (6, 43, 0.1), route (6, 43, 0.7) },
          0.0,
          "brevont_portamento_time_oncc1=70\n" },
        { "velocity route", { route (5, 43, 0.3) }, 0.0, "brevont_portamento_time_veltrack=30\n" },
        { "velocity depth replaces the velocity route",
          { route (5, 43, 0.3) },
          0.6,
          "brevont_portamento_time_veltrack=60\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GroupRuntimeSettings settings;
        // The routes fill the first rows and the others keep their defaults. std::copy does no
        // bounds check, so a case may list at most six routes.
        std::copy (c.pitchRoutes.begin(), c.pitchRoutes.end(), settings.pitchMatrix.routes.begin());
        settings.portamentoVelocityTimeDepth = c.velocityTimeDepth;

        // LFO routes make their LFO used; only the portamento-time opcodes matter here.
        SfzBlock block;
        Mapper::writeToBlock (block, settings);
        juce::String portamento;
        for (const auto& opcode : block.opcodes)
            if (opcode.name.text().startsWith ("brevont_portamento_time_"))
                portamento << opcode.name << "=" << opcode.value << "\n";

        EXPECT_EQ (portamento, c.expected);
    }

    // Destination 43 counts in the pitch matrix only: the same route in the amplifier matrix and
    // the first filter matrix must write nothing.
    GroupRuntimeSettings outsidePitch;
    outsidePitch.ampMatrix.routes[0] = route (6, 43, 0.5);
    outsidePitch.filterMatrices[0].routes[0] = route (6, 43, 0.5);
    EXPECT_EQ (written (outsidePitch), "");
}

TEST (SfzModulationOpcodeMapper, ReadPortamentoTimeOpcodeFillsTheFirstFreeRow)
{
    struct Case
    {
        const char* name;
        const char* value; // null: the opcode is absent
        int occupiedRows;
        int expectedRow; // -1: nothing added
        double expectedDepth;
    };

    // The value is a percentage: -40 becomes -0.4, and 250 becomes 2.5, limited to 1. 0.005 gives
    // 0.00005, too small to use up a row. A full matrix is left as it is instead of losing a
    // route.
    const Case cases[] = {
        { "clamped to 1", "250", 0, 0, 1.0 },
        { "after occupied rows", "-40", 2, 2, -0.4 },
        { "below the threshold", "0.005", 0, -1, 0.0 },
        { "all rows occupied", "50", 6, -1, 0.0 },
        { "not finite", "inf", 0, -1, 0.0 },
        { "empty value", "", 0, -1, 0.0 },
        { "absent", nullptr, 0, -1, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto block = c.value != nullptr
                         ? makeBlock (SfzHeaderType::group, { { "brevont_portamento_time_oncc7", c.value } })
                         : SfzBlock{};

        ModulationMatrix matrix;
        for (int row = 0; row < c.occupiedRows; ++row)
            matrix.routes[(size_t) row] = route (6, 24, 0.5);

        // A route with only a source or only a destination is free.
        if (c.occupiedRows < 6)
            matrix.routes[(size_t) c.occupiedRows] = route (1, 24, 0.5);

        // The copy is taken once the half-filled row is in place: that row must survive where
        // nothing is added and be replaced where a route is. Comparing the whole matrix also
        // catches a write to another row.
        auto expected = matrix;
        if (c.expectedRow >= 0)
            expected.routes[(size_t) c.expectedRow] = route (107, 43, c.expectedDepth);

        Mapper::readPortamentoTimeOpcode (block, "brevont_portamento_time_oncc7", matrix, 107);
        EXPECT_EQ (matrix, expected);
    }
}

TEST (SfzModulationOpcodeMapper, ControllerIndexListsEachNumberOnce)
{
    struct Case
    {
        const char* name;
        test::OpcodeList opcodes;
        std::vector<int> expected;
    };

    // Unlike the clearing of opcodes, this listing accepts leading zeros, so gain_cc7 and
    // cutoff_cc007 count as one controller 7. Once a name has an oncc marker, a bad number after
    // it does not lead back to an earlier cc marker. The twenty-digit number would not fit even a
    // 64-bit integer.
    const Case cases[] = {
        { "oncc forms", { { "cutoff_oncc1", "1" }, { "pitch_oncc1", "1" }, { "volume_oncc130", "1" } }, { 1, 130 } },
        { "cc forms, leading zeros allowed", { { "gain_cc7", "1" }, { "cutoff_cc007", "1" } }, { 7 } },
        { "envelope and portamento forms",
          { { "eg01_time1_oncc1", "1" }, { "brevont_portamento_time_oncc64", "1" } },
          { 1, 64 } },
        { "ascending", { { "pan_cc100", "1" }, { "pan_cc0", "1" }, { "pan_cc9", "1" } }, { 0, 9, 100 } },
        { "the last marker counts", { { "a_cc5_cc3", "1" } }, { 3 } },
        { "an oncc marker hides the cc marker", { { "a_cc5_oncc3x", "1" } }, {} },
        { "nothing after the marker or not digits",
          { { "cutoff_oncc", "1" }, { "cutoff_onccx", "1" }, { "cutoff_oncc1a", "1" }, { "lfo01_freq", "1" } },
          {} },
        { "out of range, any length", { { "cutoff_oncc131", "1" }, { "cutoff_oncc99999999999999999999", "1" } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const SfzModulationControllerIndex index (makeBlock (SfzHeaderType::group, c.opcodes));
        // Only the first count entries of controllers are meaningful, so the comparison stops
        // there.
        const std::vector<int> listed (index.controllers.begin(), index.controllers.begin() + (long) index.count);
        EXPECT_EQ (listed, c.expected);
    }
}

TEST (SfzModulationOpcodeMapper, CollectOpcodeRangeTakesCanonicalNumbersOnly)
{
    // Rejected are cc07 for its leading zero, cc131 and cc1234 as too large, cutoff_cc for having
    // no number and cutoff2_cc7 for its different prefix. 0 and 130 are the accepted limits.
    const auto block = makeBlock (SfzHeaderType::group, { { "cutoff_cc7", "1" },
                                                          { "cutoff_cc0", "1" },
                                                          { "cutoff_cc07", "1" },
                                                          { "cutoff_cc130", "1" },
                                                          { "cutoff_cc131", "1" },
                                                          { "cutoff_cc1234", "1" },
                                                          { "cutoff_cc", "1" },
                                                          { "cutoff2_cc7", "1" },
                                                          { "cutoff_cc7", "2" } });

    // Starting with a name that the block holds twice shows that existing entries are not added
    // again. The uppercase prefix still matches, and collected names keep the block's spelling and
    // order.
    juce::StringArray names{ "cutoff_cc7" };
    Mapper::collectOpcodeRange (block, "CUTOFF_CC", names);
    EXPECT_EQ (names, juce::StringArray ({ "cutoff_cc7", "cutoff_cc0", "cutoff_cc130" }));
}
} // namespace
} // namespace velmora::sfz

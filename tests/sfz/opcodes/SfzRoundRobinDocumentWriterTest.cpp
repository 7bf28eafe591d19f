/*
 * Checks the rewriting of an SFZ document so that its groups, labels and round robin opcodes match
 * an instrument structure. Golden cases parse a text, run canonicalise with a structure and a
 * force flag, and compare the return value and the printed document. Regions are named by their
 * ordinal among the region blocks, from 0, and source groups by their number among the group
 * blocks, from 1, with 0 for no source. The later tests take the parts alone: line numbers, the
 * opcodes of a single lane, number formatting, and block ordinals once a region without a sample
 * is present.
 */
#include "sfz/opcodes/SfzRoundRobinDocumentWriter.h"

#include "sfz/document/SfzWriter.h"
#include "tests/support/InstrumentStructureBuilders.h"
#include "tests/support/SfzBlockFixture.h"
#include "tests/support/SfzDocumentChecks.h"
#include "tests/support/SfzTextFixture.h"
#include "tests/support/TestCaseName.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::sfz
{
namespace
{
using test::linkedToneGroup;
using test::randomLane;
using test::sequentialLane;
using test::toneGroup;

// The printed form puts a blank line after each block, so expected texts contain blank lines that
// the inputs lack.
juce::String print (const SfzDocument& document)
{
    return SfzWriter().writeToString (document, {});
}

// Leaves the playback mode at its default; only drums sets it.
InstrumentStructure tone (std::vector<ToneGroupStructure> groups)
{
    InstrumentStructure structure;
    structure.toneGroups = std::move (groups);
    return structure;
}

InstrumentStructure drums (std::vector<DrumNoteStructure> notes)
{
    InstrumentStructure structure;
    structure.mode = InstrumentPlaybackMode::drums;
    structure.drumNotes = std::move (notes);
    return structure;
}

// The source index is the number of the group block the layer came from, counted from 1. The
// layer's own lanes matter for whether a rewrite starts, while the positions written can come from
// the note's lanes.
DrumLayerStructure layer (const juce::String& name, int sourceIndex, std::initializer_list<std::uint32_t> regions,
                          std::vector<RoundRobinLane> lanes = {})
{
    DrumLayerStructure result;
    result.name = name;
    result.sourceIndex = sourceIndex;
    result.regions = test::regionRefs (regions);
    result.lanes = std::move (lanes);
    return result;
}

// Regions given here belong to the note directly; those of a layer are held in the layer. A case
// without layers gets its regions through this argument.
DrumNoteStructure drumNote (int note, std::vector<DrumLayerStructure> layers,
                            std::initializer_list<std::uint32_t> regions = {}, std::vector<RoundRobinLane> lanes = {})
{
    DrumNoteStructure result;
    result.note = note;
    result.layers = std::move (layers);
    result.regions = test::regionRefs (regions);
    result.lanes = std::move (lanes);
    return result;
}

// One golden case. A false result always comes with a null expected text here, which states that a
// failed rewrite leaves the document untouched.
struct GoldenCase
{
    const char* name;
    const char* input;
    InstrumentStructure structure;
    // Asks for a rewrite even when the structure has no lanes. Without it such a document is left
    // alone, stale labels included.
    bool force;
    bool result;
    const char* expected; // null: the document must come out exactly as it went in
};

// Builds the table at the time the tests are registered. Cases that have to adjust a group first
// do so in a scope of their own, so the name group can be reused.
std::vector<GoldenCase> getCases()
{
    std::vector<GoldenCase> cases;

    // The return value is true although nothing was done: having nothing to rewrite counts as
    // success. The stale group_label and seq_length have to survive.
    cases.push_back ({ "no lanes and not forced leaves the document alone",
                       R"(<group>
seq_length=4
<region>
sample=a.wav
group_label=stale
)",
                       tone ({ toneGroup ("Keys", 1, { 0 }) }), false, true, nullptr });

    // Layout opcodes go from group and regions alike, while volume and the control header stay.
    // The regions come out in the order of the structure, { 1, 0 }, so b.wav is written before
    // a.wav.
    cases.push_back ({ "forced without lanes strips the layout opcodes",
                       R"(<control>
default_path=samples/
<group>
group_label=Old
brevont_rr_group=abc
seq_length=2
lorand=0.5
volume=-3
<region>
sample=a.wav
seq_position=2
group_label=x
<region>
sample=b.wav
hirand=0.5
)",
                       tone ({ toneGroup ("Piano", 1, { 1, 0 }) }), true, true,
                       R"(<control>
default_path=samples/

<group>
group_label=Piano
volume=-3

<region>
sample=b.wav

<region>
sample=a.wav

)" });

    {
        // The region outside the lane still has to take part in the rotation: it gets position 1
        // and the length 3 of the lane beside it, while the lane keeps its own position 2.
        auto group = toneGroup ("Keys", 1, { 0 }, { sequentialLane (2, 3, { 1 }) });
        cases.push_back ({ "sequential lane beside an unlaned region; sequential replaces random",
                           R"(<group>
group_label=Keys
<region>
sample=a.wav
<region>
sample=b.wav
lorand=0.2
hirand=0.7
pitch_keycenter=60
)",
                           tone ({ group }), false, true,
                           R"(<group>
group_label=Keys

<region>
sample=a.wav
seq_length=3
seq_position=1

<region>
sample=b.wav
pitch_keycenter=60
seq_length=3
seq_position=2

)" });
    }

    {
        // One unlaned region stands beside two lanes of length 0, and all three regions come out
        // with length 3. The position of 0 is raised to 1, so two regions share position 1, which
        // is allowed.
        auto group = toneGroup ("Keys", 1, { 0 }, { sequentialLane (0, 0, { 1 }), sequentialLane (3, 0, { 2 }) });
        cases.push_back ({ "a lane of length 0 takes the lane count, a position of 0 is written as 1",
                           R"(<group>
<region>
sample=a.wav
<region>
sample=b.wav
<region>
sample=c.wav
)",
                           tone ({ group }), false, true,
                           R"(<group>
group_label=Keys

<region>
sample=a.wav
seq_length=3
seq_position=1

<region>
sample=b.wav
seq_length=3
seq_position=1

<region>
sample=c.wav
seq_length=3
seq_position=3

)" });
    }

    // For a linked group the sequence opcodes and the family id go on the group header and the
    // region gets none. This is how several groups can take turns as wholes.
    cases.push_back ({ "a linked lane of length 0 writes length 1 on the group",
                       R"(<group>
<region>
sample=a.wav
)",
                       tone ({ linkedToneGroup ("Solo", 1, sequentialLane (0, 0, { 0 }), "fam") }), false, true,
                       R"(<group>
group_label=Solo
brevont_rr_group=fam
seq_length=1
seq_position=1

<region>
sample=a.wav

)" });

    {
        // The range from -0.2 to 1.5 becomes 0 to 1, and a third is cut to 0.333333. The old
        // seq_length and seq_position of b.wav have to go, as a region keeps one kind of round
        // robin only.
        auto group = toneGroup (
            "Rand", 1, {},
            { randomLane (-0.2, 1.5, { 0 }), randomLane (0.25, 0.5, { 1 }), randomLane (1.0 / 3.0, 2.0 / 3.0, { 2 }) });
        cases.push_back ({ "random lanes are clamped and written with six decimals; random replaces sequential",
                           R"(<group>
group_label=Rand
<region>
sample=a.wav
<region>
sample=b.wav
seq_length=4
seq_position=2
<region>
sample=c.wav
)",
                           tone ({ group }), false, true,
                           R"(<group>
group_label=Rand

<region>
sample=a.wav
lorand=0
hirand=1

<region>
sample=b.wav
lorand=0.25
hirand=0.5

<region>
sample=c.wav
lorand=0.333333
hirand=0.666667

)" });
    }

    {
        // The lanes hold regions { 0, 2 } from source group 1 and { 1 } from source group 2, but
        // the output keeps the order a, b, c. The first header is therefore written twice. Blocks
        // from the group's own source take its new name, while the block from source 2 keeps the
        // label Hard.
        auto group = toneGroup (
            "Velocity", 1, {}, { sequentialLane (1, 2, { 0, 2 }, 1, "Soft"), sequentialLane (2, 2, { 1 }, 2, "Hard") });
        cases.push_back ({ "regions alternating between source groups give one group block per run",
                           R"(<group>
group_label=Soft
<region>
sample=a.wav
<group>
group_label=Hard
<region>
sample=b.wav
<region>
sample=c.wav
)",
                           tone ({ group }), false, true,
                           R"(<group>
group_label=Velocity

<region>
sample=a.wav
seq_length=2
seq_position=1

<group>
group_label=Hard

<region>
sample=b.wav
seq_length=2
seq_position=2

<group>
group_label=Velocity

<region>
sample=c.wav
seq_length=2
seq_position=1

)" });
    }

    // Each member carries its own range on its header, and both share the id fam. The seq_length
    // on the first group and the lorand on its region are removed, since either would compete with
    // the group's random range.
    cases.push_back ({ "a linked family puts its random lanes on the group blocks",
                       R"(<group>
group_label=Pad A
seq_length=2
<region>
sample=a.wav
lorand=0.1
<group>
group_label=Pad B
<region>
sample=b.wav
)",
                       tone ({ linkedToneGroup ("Pad A", 1, randomLane (0.0, 0.5, { 0 }), "fam"),
                               linkedToneGroup ("Pad B", 2, randomLane (0.5, 1.0, { 1 }), "fam") }),
                       false, true,
                       R"(<group>
group_label=Pad A
brevont_rr_group=fam
lorand=0
hirand=0.5

<region>
sample=a.wav

<group>
group_label=Pad B
brevont_rr_group=fam
lorand=0.5
hirand=1

<region>
sample=b.wav

)" });

    // One group header can hold only one range. With two lanes the ranges go on the regions
    // instead and the family opcode is removed from the header. The second source block has no
    // region left and disappears.
    cases.push_back (
        { "a linked group with two lanes is written unlinked",
          R"(<group>
group_label=Pad
brevont_rr_group=fam
<region>
sample=a.wav
<group>
group_label=Unused
<region>
sample=b.wav
)",
          tone ({ toneGroup ("Pad", 1, {}, { randomLane (0.0, 0.5, { 0 }), randomLane (0.5, 1.0, { 1 }) }, "fam") }),
          false, true,
          R"(<group>
group_label=Pad

<region>
sample=a.wav
lorand=0
hirand=0.5

<region>
sample=b.wav
lorand=0.5
hirand=1

)" });

    {
        // Linking never leaves unlaned regions beside a linked lane; a structure from elsewhere that does
        // is written unlinked, so that its regions are kept.
        auto group = linkedToneGroup ("Solo", 1, sequentialLane (1, 2, { 0 }), "fam");
        // Region 1 is outside the linked lane. Written unlinked, both regions end up with length 2
        // and position 1, and the family opcode is dropped from the header.
        group.regions = test::regionRefs ({ 1 });
        cases.push_back ({ "a linked lane beside unlaned regions keeps every region",
                           R"(<group>
brevont_rr_group=fam
<region>
sample=a.wav
<region>
sample=b.wav
)",
                           tone ({ group }), false, true,
                           R"(<group>
group_label=Solo

<region>
sample=a.wav
seq_length=2
seq_position=1

<region>
sample=b.wav
seq_length=2
seq_position=1

)" });
    }

    // The input has no group block, so one is made and labelled from the note number. Unlike a
    // forced tone group without lanes, the lone region still gets a sequence of length 1.
    cases.push_back ({ "a drum note without layers is labelled with its note",
                       R"(<region>
sample=kick.wav
key=36
)",
                       drums ({ drumNote (36, {}, { 0 }) }), true, true,
                       R"(<group>
group_label=Note 36

<region>
sample=kick.wav
key=36
seq_length=1
seq_position=1

)" });

    // The positions come from the note's lanes, so the layer's lane with position 5 of 5 leaves no
    // trace. Region 2 is in no note lane and falls back to position 1 with the length 2 of the
    // others. The old seq_length=9 goes, but brevont_rr_group stays, which a tone group without a
    // link would lose.
    cases.push_back (
        { "drum layers take their lane from the note's lanes and keep the family opcode",
          R"(<global>
<group>
group_label=Snare Top
brevont_rr_group=keep
seq_length=9
<region>
sample=s1.wav
<region>
sample=s2.wav
<group>
group_label=Snare Bottom
<region>
sample=b1.wav
)",
          drums (
              { drumNote (38, { layer ("Top", 1, {}, { sequentialLane (5, 5, { 1, 0 }) }), layer ("Bottom", 2, { 2 }) },
                          {}, { sequentialLane (1, 2, { 0 }), sequentialLane (2, 2, { 1 }) }) }),
          false, true,
          R"(<global>

<group>
group_label=Top
brevont_rr_group=keep

<region>
sample=s1.wav
seq_length=2
seq_position=1

<region>
sample=s2.wav
seq_length=2
seq_position=2

<group>
group_label=Bottom

<region>
sample=b1.wav
seq_length=2
seq_position=1

)" });

    // Only lanes held by a layer start a rewrite of drums without force. This note has a lane of
    // its own and no layers, so the document stays as it is and the result is still true.
    cases.push_back ({ "drum note lanes alone do not start a rewrite",
                       R"(<group>
<region>
sample=s1.wav
)",
                       drums ({ drumNote (38, {}, {}, { sequentialLane (1, 2, { 0 }) }) }), false, true, nullptr });

    // Regions are written straight after their group header, so the master header between them has
    // no place that would keep its meaning. The call fails instead of moving it.
    cases.push_back ({ "a header between a group and its regions fails",
                       R"(<control>
<global>
<group>
group_label=G
<master>
<region>
sample=a.wav
)",
                       tone ({ toneGroup ("G", 1, { 0 }) }), true, false, nullptr });

    // The structure asks for B before A. Writing B first brings out the global header in front of
    // it, and A, which stood before that header, could then only follow it. The order cannot be
    // kept, so the call fails.
    cases.push_back ({ "a group placed before headers already written fails",
                       R"(<group>
group_label=A
<region>
sample=a.wav
<global>
volume=-1
<group>
group_label=B
<region>
sample=b.wav
)",
                       tone ({ toneGroup ("B", 2, { 1 }), toneGroup ("A", 1, { 0 }) }), true, false, nullptr });

    // Source index 0 means there is no block to reuse. The new header has to go between the global
    // header and the first region, and the curve header after the regions keeps its place at the
    // end.
    cases.push_back ({ "a new group for leading regions goes after the headers before them",
                       R"(<control>
default_path=x/
<global>
volume=-6
<region>
sample=a.wav
<region>
sample=b.wav
<curve>
v000=0
)",
                       tone ({ toneGroup ("Lead", 0, { 0, 1 }) }), true, true,
                       R"(<control>
default_path=x/

<global>
volume=-6

<group>
group_label=Lead

<region>
sample=a.wav

<region>
sample=b.wav

<curve>
v000=0

)" });

    // No group claims the region, so it goes together with its group block. A forced call with an
    // empty structure therefore removes every region.
    cases.push_back ({ "forced with no groups keeps only the other headers",
                       R"(<global>
volume=1
<group>
<region>
sample=a.wav
)",
                       tone ({}), true, true,
                       R"(<global>
volume=1

)" });

    {
        // Without a source index the block is looked up by label, and the first match wins:
        // volume=-1 is kept, not -2. Region 1 moves under that block, and the second one is left
        // without regions and is dropped.
        auto group = toneGroup ("", 0, { 0, 1 });
        // The group has no name of its own, so this label is also what gets written, in its own
        // spelling: pads replaces Pads.
        group.sourceLabel = "pads";
        cases.push_back ({ "a label matches the first group block whatever its letter case",
                           R"(<group>
group_label=Pads
volume=-1
<region>
sample=a.wav
<group>
group_label=Pads
volume=-2
<region>
sample=b.wav
)",
                           tone ({ group }), true, true,
                           R"(<group>
group_label=pads
volume=-1

<region>
sample=a.wav

<region>
sample=b.wav

)" });
    }

    {
        // The two regions find their headers in different ways: the laned one by the source index
        // 1 of its lane, the unlaned one by a search for a block without a label. That block keeps
        // volume=-4 and receives the group's name.
        auto group = toneGroup ("Mixed", 0, { 1 }, { sequentialLane (2, 2, { 0 }, 1, "Other") });
        group.sourceLabel = "";
        cases.push_back ({ "unlaned regions of a group without source find the first unlabelled block",
                           R"(<group>
group_label=Other
<region>
sample=a.wav
<group>
volume=-4
<region>
sample=b.wav
)",
                           tone ({ group }), false, true,
                           R"(<group>
group_label=Other

<region>
sample=a.wav
seq_length=2
seq_position=2

<group>
volume=-4
group_label=Mixed

<region>
sample=b.wav
seq_length=2
seq_position=1

)" });
    }

    // The first place gets a copy, the last the block itself: both must hold the whole region.
    cases.push_back ({ "a region referenced twice is written whole twice",
                       R"(<group>
<region>
sample=a.wav
pan=10
<region>
sample=b.wav
)",
                       tone ({ toneGroup ("G", 1, { 0, 1, 0 }) }), true, true,
                       R"(<group>
group_label=G

<region>
sample=a.wav
pan=10

<region>
sample=b.wav

<region>
sample=a.wav
pan=10

)" });

    // Reference 5 has no block behind it in a document with one region. It is passed over without
    // failing the call, and the valid reference is still written.
    cases.push_back ({ "region references past the document are skipped",
                       R"(<group>
<region>
sample=a.wav
)",
                       tone ({ toneGroup ("G", 1, { 0, 5 }) }), true, true,
                       R"(<group>
group_label=G

<region>
sample=a.wav

)" });

    return cases;
}

// Names the case instead of dumping its bytes in test listings and failures.
void PrintTo (const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

class SfzRoundRobinDocumentWriterGoldenTest : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P (SfzRoundRobinDocumentWriterGoldenTest, RewritesDocument)
{
    const auto& c = GetParam();
    auto document = test::parseSfzText (c.input);
    // Taken from the parsed document and not from the input text, because printing adds blank
    // lines. It is the yardstick for cases without an expected text.
    const auto before = print (document);

    // Works on the document in place, so the next two checks look at the result of this call.
    EXPECT_EQ (SfzRoundRobinDocumentWriter::canonicalise (document, c.structure, c.force), c.result);
    EXPECT_EQ (print (document), c.expected != nullptr ? juce::String (c.expected) : before);
    // An empty answer means that the lookup data of the blocks still agrees with their opcodes.
    // The printed text alone would not show a mismatch.
    EXPECT_EQ (test::findIndexInvariantBreak (document), "");
}

// googletest wants unique names made of letters, digits and underscores, so the case texts are
// converted. Two cases must not have texts that convert to the same name.
INSTANTIATE_TEST_SUITE_P (SfzRoundRobinDocumentWriter, SfzRoundRobinDocumentWriterGoldenTest,
                          ::testing::ValuesIn (getCases()),
                          [] (const ::testing::TestParamInfo<GoldenCase>& testParam)
                          { return test::makeTestCaseName (testParam.param.name); });

// A document without blocks is accepted even when forced and with a lane in the structure. No
// group header may be made up for it.
TEST (SfzRoundRobinDocumentWriter, EmptyDocumentIsAlreadyCanonical)
{
    SfzDocument document;
    EXPECT_TRUE (SfzRoundRobinDocumentWriter::canonicalise (
        document, tone ({ toneGroup ("G", 1, {}, { sequentialLane (1, 2, { 0 }) }) }), true));
    EXPECT_TRUE (document.blocks.empty());
}

// Blocks taken from the document keep the line they were parsed from, so they can still be traced
// to the source. A header made by the rewrite has no such line and gets 0.
TEST (SfzRoundRobinDocumentWriter, KeepsLineNumbersAndGivesNewGroupsLineZero)
{
    auto document = test::parseSfzText ("<global>\n<region>\nsample=a.wav\n");
    ASSERT_TRUE (SfzRoundRobinDocumentWriter::canonicalise (document, tone ({ toneGroup ("New", 0, { 0 }) }), true));

    // Has to stop the test, because the lines below index three blocks.
    ASSERT_EQ (document.blocks.size(), 3u);
    EXPECT_EQ (document.blocks[0].lineNumber, 1);
    EXPECT_EQ (document.blocks[1].type, SfzHeaderType::group);
    EXPECT_EQ (document.blocks[1].lineNumber, 0);
    EXPECT_EQ (document.blocks[2].lineNumber, 2);
    EXPECT_EQ (document.blocks[2].opcodes[0].lineNumber, 3);
}

// Calls the opcode step alone on a region that starts with opcodes of both kinds, so each case
// shows what is removed as well as what is added.
TEST (SfzRoundRobinDocumentWriter, WriteRoundRobinOpcodesReplacesTheOtherKind)
{
    struct Case
    {
        const char* name;
        RoundRobinLane lane;
        // Used only when the lane has no length of its own: the first case passes 9 but writes the
        // lane's 4, the second has length 0 and writes 5.
        int fallbackLength;
        const char* expected;
    };

    auto unknownKind = sequentialLane (2, 2, {});
    // A value that is neither of the two kinds. The block must then keep all its opcodes, so
    // nothing may be removed before the kind is known.
    unknownKind.kind = static_cast<RoundRobinKind> (0);

    // Length and position are raised to at least 1, but a position past the length is not pulled
    // back, so 7 of 3 stays. Random bounds are clamped one by one and not put in order: 0.125 to
    // 0.0078125 is written as given. NaN becomes 0 and infinity becomes 1.
    const Case cases[]{
        { "sequential removes the random range", sequentialLane (2, 4, {}), 9, "seq_length=4\nseq_position=2\n" },
        { "sequential length from the fallback", sequentialLane (3, 0, {}), 5, "seq_length=5\nseq_position=3\n" },
        { "sequential fallback below 1", sequentialLane (-2, 0, {}), 0, "seq_length=1\nseq_position=1\n" },
        { "a position past the length stays", sequentialLane (7, 3, {}), 0, "seq_length=3\nseq_position=7\n" },
        { "random removes the sequence", randomLane (0.125, 0.0078125, {}), 0, "lorand=0.125\nhirand=0.007812\n" },
        { "random with NaN writes 0",
          randomLane (std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), {}), 0,
          "lorand=0\nhirand=1\n" },
        { "any other kind writes nothing", unknownKind, 3, "lorand=0.1\nseq_length=8\nhirand=0.9\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto document = test::parseSfzText ("<region>\nlorand=0.1\nseq_length=8\nhirand=0.9\n");
        // A reference into the document, so the invariant check further down sees the edited
        // block.
        auto& block = document.blocks.front();
        SfzRoundRobinDocumentWriter::writeRoundRobinOpcodes (block, c.lane, c.fallbackLength);

        EXPECT_EQ (test::describeOpcodes (block), juce::String (c.expected));
        EXPECT_EQ (test::findIndexInvariantBreak (document), "");
    }
}

// The result has no trailing zeros, no exponent and no minus sign on zero, so equal values give
// equal text.
TEST (SfzRoundRobinDocumentWriter, FormatDoubleRoundsAndStrips)
{
    struct Case
    {
        double value;
        int decimals;
        const char* expected;
    };

    // A small negative such as -0.0000001 rounds to zero at six decimals and must lose its sign.
    // Ties differ from the modulation mapper, which rounds 1.5625 up to 1.563: here 2.5 gives 2
    // and 3.5 gives 4.
    const Case cases[]{
        { 0.5, 6, "0.5" },
        { 1.0, 6, "1" },
        { 0.0, 6, "0" },
        { 0.1234567, 6, "0.123457" },
        { 2400.0, 6, "2400" },
        { -0.0, 6, "0" },
        { -0.0000001, 6, "0" },
        { -1.25, 6, "-1.25" },
        // Exact binary ties go to the even digit, as JUCE's number formatting rounds.
        { 0.0078125, 6, "0.007812" },
        { 0.0234375, 6, "0.023438" },
        { 2.5, 0, "2" },
        { 3.5, 0, "4" },
        { 0.125, 2, "0.12" },
        // No exponent and no cut-off for large values.
        { 1e22, 6, "10000000000000000000000" },
        { 123456.5, 0, "123456" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value, 10) + " with " + juce::String (c.decimals));
        EXPECT_EQ (SfzRoundRobinDocumentWriter::formatDouble (c.value, c.decimals), juce::String (c.expected));
    }
}

// Block ordinals and row indices drift apart after the region without a sample. If one were used
// for the other, b1 or c1 would be moved to the wrong group or lane.
TEST (SfzRoundRobinDocumentWriter, SampleLessRegionMovesNoRegionIntoAnotherGroupOrLane)
{
    // Region blocks: 0 a1, 1 without a sample, 2 a2, 3 b1, 4 c1. The compiler gives rows only to the four
    // with a sample; the structure names regions by their block ordinal, which each row records.
    auto document = test::parseSfzText (R"(<group>
group_label=G1
<region>
sample=a1.wav
<region>
lokey=1
<region>
sample=a2.wav
<group>
group_label=G2
<region>
sample=b1.wav
<group>
group_label=G3
<region>
sample=c1.wav
)");

    InstrumentStructure structure;
    // These are block ordinals, so 1 is left out and b1 and c1 are 3 and 4.
    structure.toneGroups = { toneGroup ("G1", 1, { 0, 2 }), toneGroup ("G2", 2, { 3 }), toneGroup ("G3", 3, { 4 }) };
    for (int block : { 0, 2, 3, 4 })
    {
        RegionEditState row;
        // Read before the row is added, so it is the row's own index. For c1 the row index is 3
        // while the block ordinal is 4.
        row.regionIndex = static_cast<int> (structure.regions.size());
        row.regionBlockIndex = block;
        structure.regions.push_back (row);
    }

    // The numbers pick G2 and G3 by source index. Linking gives each a lane and both a common link
    // id.
    ASSERT_TRUE (structure.linkToneGroups ({ 2, 3 }, RoundRobinKind::sequential));
    // The first argument is a block ordinal: 4 is c1, and there is no row 4. Moving c1 to position
    // 1 pushes b1 to position 2.
    ASSERT_TRUE (structure.setLinkedToneRoundRobinPosition (4, 1)); // c1 first, b1 second

    EXPECT_EQ (structure.regions[1].roundRobinPosition, 1); // a2 is in no lane
    EXPECT_EQ (structure.regions[2].roundRobinPosition, 2); // b1
    EXPECT_EQ (structure.regions[3].roundRobinPosition, 1); // c1

    // Needs no force, because the linked groups have lanes. The block without a sample is in no
    // group of the structure and is missing from the output.
    ASSERT_TRUE (SfzRoundRobinDocumentWriter::canonicalise (document, structure, false));
    // The id is made when the groups are linked, so the expected text has to take it from the
    // structure.
    const auto linkId = structure.toneGroups[1].linkId;
    EXPECT_EQ (print (document), R"(<group>
group_label=G1

<region>
sample=a1.wav

<region>
sample=a2.wav

<group>
group_label=G2
brevont_rr_group=)" + linkId + R"(
seq_length=2
seq_position=2

<region>
sample=b1.wav

<group>
group_label=G3
brevont_rr_group=)" + linkId + R"(
seq_length=2
seq_position=1

<region>
sample=c1.wav

)");
}
} // namespace
} // namespace velmora::sfz

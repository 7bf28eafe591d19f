/*
 * Runs short SFZ texts through the parser and SamplerInstrumentBuilder and checks what comes out
 * in tone mode, which yields tone groups, and in drum mode, which yields drum notes. The
 * table-driven cases compare a text dump of the structure, while the later tests look at single
 * fields, warnings and references. Two numberings meet here: a region reference names a region
 * block of the document, whereas a row indexes the compiled regions, and the two drift apart once
 * a block has no sample. findRegionRow turns the first into the second, and allReferences gathers
 * the references to be turned. The compiler's own result often serves as the yardstick for what
 * the builder must leave alone.
 */
#include "engine/instrument/SamplerInstrumentBuilder.h"

#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzWriter.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"
#include "sfz/opcodes/SfzRoundRobinDocumentWriter.h"
#include "tests/support/InstrumentStructureDump.h"
#include "tests/support/TestCaseName.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora::engine
{
namespace
{
// The snippets below are written one line each; the parser starts a header only at the start of a line.
sfz::SfzDocument parse (const juce::String& text)
{
    // Puts each header after the first at the start of its own line. The replacement hits every
    // space followed by an opening angle bracket, so a snippet can't carry that pair inside a
    // value. EXPECT is used since gtest's fatal ASSERT macros don't compile in a function that
    // returns a value; after a parse error the caller still gets whatever document there is.
    auto result = sfz::SfzParser().parseText (text.replace (" <", "\n<"), juce::File());
    EXPECT_TRUE (result.error.isEmpty()) << result.error;
    // A member of a local variable isn't moved implicitly on return, so without std::move the
    // document would be copied.
    return std::move (result.document);
}

// Shortcut for tests that don't care about warnings: it passes no prior warnings and sets the last
// flag, which lets the round-robin notes into the warning text. Tests about warnings or about the
// document itself call the builder directly.
sfz::SfzCompiler::Result build (const juce::String& text, InstrumentPlaybackMode mode)
{
    return SamplerInstrumentBuilder().build (parse (text), mode, {}, true);
}

// One SFZ text with the dumps expected from it in both modes. The dumps are compared as whole
// strings, so spacing, order of entries and the missing newline at the end all count.
struct Case
{
    // Becomes the gtest name of the case, so two rows must not share it.
    const char* name;
    // Region blocks are numbered from 0 over the whole text, also across groups and including
    // blocks without a sample; the numbers after the colons in both dumps are these block numbers.
    const char* sfz;
    // Numbers on a group line are regions outside any lane; regions in a cycle stand on lane lines
    // instead. "seq 2/3" is position 2 of length 3, and a length of 0 appears where the text gives
    // no seq_length. "#1" counts group headers from 1, with #0 for regions that precede the first
    // header.
    const char* tone; // describeStructure in tone mode
    // A note line holds the plain regions and those at sequence position 1; later positions and
    // random slices go to the note's lane lines. Every region also appears in a layer, so one
    // region can be listed twice, as block 1 is in the RR1 RR2 RR3 case: once in layer RR2, once
    // in lane RR2.
    const char* drum; // and in drum mode
};

// Has no set-up of its own; it exists to give TEST_P a suite name and a parameter type.
class SamplerInstrumentBuilderCases : public ::testing::TestWithParam<Case>
{
};

// Parses the text anew for each build and for the compiler, so no run can be affected by changes
// another made to a document.
TEST_P (SamplerInstrumentBuilderCases, BuildsTheStructureOfEachMode)
{
    const auto& c = GetParam();

    const auto tone = build (c.sfz, InstrumentPlaybackMode::tone);
    EXPECT_EQ (tone.structure.mode, InstrumentPlaybackMode::tone);
    EXPECT_TRUE (tone.structure.drumNotes.empty());
    // For linked groups the builder renumbers the lanes. In the "hits" case, positions 3, 1 and 2
    // become 3/3, 1/3 and 2/3, and each lane gets its slice of the range: position 3 spans 2/3 to
    // 3/3, printed as 0.667-1. Hit D also holds a plain region, so it drops out and the family has
    // length 3, not 4. Groups stay in file order even though the lanes are ranked.
    EXPECT_EQ (test::describeStructure (tone.structure), juce::String (c.tone));

    // Drum mode keeps the cycle values of the text: the linked Hit C that tone mode shows as 3/3
    // is 3/0 here, because no seq_length was written.
    const auto drums = build (c.sfz, InstrumentPlaybackMode::drums);
    EXPECT_EQ (drums.structure.mode, InstrumentPlaybackMode::drums);
    EXPECT_TRUE (drums.structure.toneGroups.empty());
    // The note comes from the root limited to the key range. With keys 40 to 44, a root of 60
    // gives note 44, 20 gives 40 and 42 stays 42; keys 130 to 140 end up on 127, and the reversed
    // range 44 to 40 counts as 40 to 44. Notes are listed in the order their first region appears,
    // not by pitch, so 44 precedes 40.
    EXPECT_EQ (test::describeStructure (drums.structure), juce::String (c.drum));

    // Both modes keep the compiler's rows.
    const auto compiled = sfz::SfzCompiler().compile (parse (c.sfz));
    // Rows are compared whole in drum mode alone, because linked lanes in tone mode write their
    // position into the rows. The microtuning test covers tone mode with that field set aside.
    EXPECT_EQ (drums.structure.regions, compiled.structure.regions);
    EXPECT_EQ (drums.regions, compiled.regions) << "drum mode writes no round-robin fields";
}

// The joining cases come in near pairs that mark the border of a rule. RR1, RR2 and RR3 form one
// tone group, but Snare A, B and C with the same positions stay apart; RR1 and RR2 with lengths 4
// and 3 don't join; random slices labelled Round Robin 1 and 2 join, while two slices both
// labelled RR1 don't. When changing a rule, check both sides of its pair. A default-looking label
// such as Note 36 is replaced by Layer 1 on note 36 but kept on note 38.
const Case cases[] = {
    { "groups RR1 RR2 RR3 form one tone group",
      "<group> group_label=RR1 seq_length=3 seq_position=1 <region> sample=a.wav key=36 "
      "<group> group_label=RR2 seq_length=3 seq_position=2 <region> sample=b.wav key=36 "
      "<group> group_label=RR3 seq_length=3 seq_position=3 <region> sample=c.wav key=36",
      "group RR1 (label RR1, #1, names __velmora_group_1):\n"
      "  lane RR1 (seq 1/3 0-1, label RR1, group 1): 0\n"
      "  lane RR2 (seq 2/3 0-1, label RR2, group 2): 1\n"
      "  lane RR3 (seq 3/3 0-1, label RR3, group 3): 2",
      "note 36 (root 36, keys 36-36, vel 1-127): 0\n"
      "  layer RR1 (key __velmora_group_1::rr::RR1, group __velmora_group_1, #1 [1]): 0\n"
      "  layer RR2 (key __velmora_group_2::rr::RR2, group __velmora_group_2, #2 [2]): 1\n"
      "  layer RR3 (key __velmora_group_3::rr::RR3, group __velmora_group_3, #3 [3]): 2\n"
      "  lane RR2 (seq 2/3 0-1, label RR2, group 0): 1\n"
      "  lane RR3 (seq 3/3 0-1, label RR3, group 0): 2" },
    { "groups Snare A B C stay three tone groups",
      "<group> group_label=Snare A seq_length=3 seq_position=1 <region> sample=a.wav key=38 "
      "<group> group_label=Snare B seq_length=3 seq_position=2 <region> sample=b.wav key=38 "
      "<group> group_label=Snare C seq_length=3 seq_position=3 <region> sample=c.wav key=38",
      "group Snare A (label Snare A, #1, names __velmora_group_1):\n"
      "  lane RR1 (seq 1/3 0-1, label Snare A, group 1): 0\n"
      "group Snare B (label Snare B, #2, names __velmora_group_2):\n"
      "  lane RR2 (seq 2/3 0-1, label Snare B, group 2): 1\n"
      "group Snare C (label Snare C, #3, names __velmora_group_3):\n"
      "  lane RR3 (seq 3/3 0-1, label Snare C, group 3): 2",
      "note 38 (root 38, keys 38-38, vel 1-127): 0\n"
      "  layer Snare A (key __velmora_group_1::rr::RR1, group __velmora_group_1, #1 [1]): 0\n"
      "  layer Snare B (key __velmora_group_2::rr::RR2, group __velmora_group_2, #2 [2]): 1\n"
      "  layer Snare C (key __velmora_group_3::rr::RR3, group __velmora_group_3, #3 [3]): 2\n"
      "  lane RR2 (seq 2/3 0-1, label Snare B, group 0): 1\n"
      "  lane RR3 (seq 3/3 0-1, label Snare C, group 0): 2" },
    { "a plain group opens a sequence that RR2 joins",
      "<group> group_label=Kick <region> sample=a.wav key=36 "
      "<group> group_label=RR2 seq_position=2 <region> sample=b.wav key=36",
      "group Kick (label Kick, #1, names __velmora_group_1): 0\n"
      "  lane RR2 (seq 2/0 0-1, label RR2, group 2): 1",
      "note 36 (root 36, keys 36-36, vel 1-127): 0\n"
      "  layer Kick (key __velmora_group_1, group __velmora_group_1, #1 [1]): 0\n"
      "  layer RR2 (key __velmora_group_2::rr::RR2, group __velmora_group_2, #2 [2]): 1\n"
      "  lane RR2 (seq 2/0 0-1, label RR2, group 0): 1" },
    { "lengths 4 and 3 close the family",
      "<group> group_label=RR1 seq_length=4 seq_position=1 <region> sample=a.wav key=40 "
      "<group> group_label=RR2 seq_length=3 seq_position=2 <region> sample=b.wav key=40",
      "group RR1 (label RR1, #1, names __velmora_group_1):\n"
      "  lane RR1 (seq 1/4 0-1, label RR1, group 1): 0\n"
      "group RR2 (label RR2, #2, names __velmora_group_2):\n"
      "  lane RR2 (seq 2/3 0-1, label RR2, group 2): 1",
      "note 40 (root 40, keys 40-40, vel 1-127): 0\n"
      "  layer RR1 (key __velmora_group_1::rr::RR1, group __velmora_group_1, #1 [1]): 0\n"
      "  layer RR2 (key __velmora_group_2::rr::RR2, group __velmora_group_2, #2 [2]): 1\n"
      "  lane RR2 (seq 2/3 0-1, label RR2, group 0): 1" },
    { "random slices Round Robin 1 and 2 join",
      "<group> group_label=Round Robin 1 lorand=0 hirand=0.5 <region> sample=a.wav key=42 "
      "<group> group_label=Round Robin 2 lorand=0.5 hirand=1 <region> sample=b.wav key=42",
      "group Round Robin 1 (label Round Robin 1, #1, names __velmora_group_1):\n"
      "  lane Round Robin 1 (rand 1/0 0-0.5, label Round Robin 1, group 1): 0\n"
      "  lane Round Robin 2 (rand 2/0 0.5-1, label Round Robin 2, group 2): 1",
      "note 42 (root 42, keys 42-42, vel 1-127):\n"
      "  layer Round Robin 1 (key __velmora_group_1::rr::RR 0-0.5, group __velmora_group_1, #1 [1]): 0\n"
      "  layer Round Robin 2 (key __velmora_group_2::rr::RR 0.5-1, group __velmora_group_2, #2 [2]): 1\n"
      "  lane Round Robin 1 (rand 0/0 0-0.5, label Round Robin 1, group 0): 0\n"
      "  lane Round Robin 2 (rand 0/0 0.5-1, label Round Robin 2, group 0): 1" },
    { "random slices RR1 twice do not join",
      "<group> group_label=RR1 lorand=0 hirand=0.5 <region> sample=a.wav key=44 "
      "<group> group_label=RR1 lorand=0.5 hirand=1 <region> sample=b.wav key=44",
      "group RR1 (label RR1, #1, names __velmora_group_1):\n"
      "  lane RR1 (rand 1/0 0-0.5, label RR1, group 1): 0\n"
      "group RR1 (label RR1, #2, names __velmora_group_2):\n"
      "  lane RR1 (rand 1/0 0.5-1, label RR1, group 2): 1",
      "note 44 (root 44, keys 44-44, vel 1-127):\n"
      "  layer RR1 (key __velmora_group_1::rr::RR 0-0.5, group __velmora_group_1, #1 [1]): 0\n"
      "  layer RR1 (key __velmora_group_2::rr::RR 0.5-1, group __velmora_group_2, #2 [2]): 1\n"
      "  lane RR1 (rand 0/0 0-0.5, label RR1, group 0): 0 1" },
    { "family and copy pairs form tone groups",
      "<group> group_label=Pad brevont_rr_family=pad brevont_rr_copy=1 seq_length=2 seq_position=1 "
      "<region> sample=a.wav key=50 "
      "<group> group_label=Pad B brevont_rr_family=pad brevont_rr_copy=1 seq_length=2 seq_position=2 "
      "<region> sample=b.wav key=50 "
      "<group> group_label=Pad C brevont_rr_family=pad brevont_rr_copy=2 seq_position=1 <region> sample=c.wav key=50",
      "group Pad (label Pad, #1, names __velmora_group_1):\n"
      "  lane RR1 (seq 1/2 0-1, label Pad, group 1): 0\n"
      "  lane RR2 (seq 2/2 0-1, label Pad B, group 2): 1\n"
      "group Pad C (label Pad C, #3, names __velmora_group_3):\n"
      "  lane RR1 (seq 1/0 0-1, label Pad C, group 3): 2",
      "note 50 (root 50, keys 50-50, vel 1-127): 0 2\n"
      "  layer Pad (key __velmora_group_1::rr::RR1, group __velmora_group_1, #1 [1]): 0\n"
      "  layer Pad B (key __velmora_group_2::rr::RR2, group __velmora_group_2, #2 [2]): 1\n"
      "  layer Pad C (key __velmora_group_3::rr::RR1, group __velmora_group_3, #3 [3]): 2\n"
      "  lane RR2 (seq 2/2 0-1, label Pad B, group 0): 1" },
    { "three linked groups are renumbered in thirds and a fourth with a plain region loses its link",
      "<group> group_label=Hit C brevont_rr_group=hits seq_position=3 <region> sample=c.wav key=60 "
      "<group> group_label=Hit A brevont_rr_group=hits seq_position=1 <region> sample=a.wav key=60 "
      "<group> group_label=Hit B brevont_rr_group=hits seq_position=2 <region> sample=b.wav key=60 "
      "<group> group_label=Hit D brevont_rr_group=hits seq_position=4 <region> sample=d.wav key=60 "
      "<region> sample=e.wav key=60 seq_position=0",
      "group Hit C (label Hit C, #1, names __velmora_group_1, link hits):\n"
      "  lane RR3 (seq 3/3 0.667-1, label Hit C, group 1): 0\n"
      "group Hit A (label Hit A, #2, names __velmora_group_2, link hits):\n"
      "  lane RR1 (seq 1/3 0-0.333, label Hit A, group 2): 1\n"
      "group Hit B (label Hit B, #3, names __velmora_group_3, link hits):\n"
      "  lane RR2 (seq 2/3 0.333-0.667, label Hit B, group 3): 2\n"
      "group Hit D (label Hit D, #4, names __velmora_group_4): 4\n"
      "  lane RR4 (seq 4/0 0-1, label Hit D, group 4): 3",
      "note 60 (root 60, keys 60-60, vel 1-127): 1 4\n"
      "  layer Hit C (key __velmora_group_1::rr::RR3, group __velmora_group_1, #1 [1]): 0\n"
      "  layer Hit A (key __velmora_group_2::rr::RR1, group __velmora_group_2, #2 [2]): 1\n"
      "  layer Hit B (key __velmora_group_3::rr::RR2, group __velmora_group_3, #3 [3]): 2\n"
      "  layer Hit D (key __velmora_group_4::rr::RR4, group __velmora_group_4, #4 [4]): 3\n"
      "  layer Hit D (key __velmora_group_4, group __velmora_group_4, #4 [4]): 4\n"
      "  lane RR3 (seq 3/0 0-1, label Hit C, group 0): 0\n"
      "  lane RR2 (seq 2/0 0-1, label Hit B, group 0): 2\n"
      "  lane RR4 (seq 4/0 0-1, label Hit D, group 0): 3" },
    { "random linked groups are sorted by their lower bound",
      "<group> group_label=Up brevont_rr_group=x lorand=0.5 hirand=1 <region> sample=a.wav key=61 "
      "<group> group_label=Down brevont_rr_group=x lorand=0 hirand=0.5 <region> sample=b.wav key=61",
      "group Up (label Up, #1, names __velmora_group_1, link x):\n"
      "  lane RR2 (rand 2/2 0.5-1, label Up, group 1): 0\n"
      "group Down (label Down, #2, names __velmora_group_2, link x):\n"
      "  lane RR1 (rand 1/2 0-0.5, label Down, group 2): 1",
      "note 61 (root 61, keys 61-61, vel 1-127):\n"
      "  layer Up (key __velmora_group_1::rr::RR 0.5-1, group __velmora_group_1, #1 [1]): 0\n"
      "  layer Down (key __velmora_group_2::rr::RR 0-0.5, group __velmora_group_2, #2 [2]): 1\n"
      "  lane RR1 (rand 0/0 0.5-1, label Up, group 0): 0 1" },
    { "drum note choice from key range and root",
      "<group> group_label=Toms <region> sample=a.wav lokey=40 hikey=44 pitch_keycenter=60 "
      "<region> sample=b.wav lokey=40 hikey=44 pitch_keycenter=20 "
      "<region> sample=c.wav lokey=40 hikey=44 pitch_keycenter=42 "
      "<region> sample=d.wav lokey=36 hikey=36 pitch_keycenter=50 "
      "<region> sample=e.wav lokey=130 hikey=140 "
      "<region> sample=f.wav lokey=44 hikey=40 pitch_keycenter=0",
      "group Toms (label Toms, #1, names __velmora_group_1): 0 1 2 3 4 5",
      "note 44 (root 44, keys 40-44, vel 1-127): 0\n"
      "  layer Toms (key __velmora_group_1, group __velmora_group_1, #1 [1]): 0\n"
      "note 40 (root 40, keys 40-44, vel 1-127): 1 5\n"
      "  layer Toms (key __velmora_group_1, group __velmora_group_1, #1 [1]): 1 5\n"
      "note 42 (root 42, keys 40-44, vel 1-127): 2\n"
      "  layer Toms (key __velmora_group_1, group __velmora_group_1, #1 [1]): 2\n"
      "note 36 (root 36, keys 36-36, vel 1-127): 3\n"
      "  layer Toms (key __velmora_group_1, group __velmora_group_1, #1 [1]): 3\n"
      "note 127 (root 127, keys 127-127, vel 1-127): 4\n"
      "  layer Toms (key __velmora_group_1, group __velmora_group_1, #1 [1]): 4" },
    { "a label that is the note's default name is hidden on that note only",
      "<group> group_label=Note 36 <region> sample=a.wav key=36 <region> sample=b.wav key=38 "
      "<group> group_label=note_36 <region> sample=c.wav key=36",
      "group Note 36 (label Note 36, #1, names __velmora_group_1): 0 1\n"
      "group note_36 (label note_36, #2, names __velmora_group_2): 2",
      "note 36 (root 36, keys 36-36, vel 1-127): 0 2\n"
      "  layer Layer 1 (key __velmora_group_1, group __velmora_group_1, #1 [1]): 0\n"
      "  layer Layer 2 (key __velmora_group_2, group __velmora_group_2, #2 [2]): 2\n"
      "note 38 (root 38, keys 38-38, vel 1-127): 1\n"
      "  layer Note 36 (key __velmora_group_1, group __velmora_group_1, #1 [1]): 1" },
    { "drum velocities stay 1 to 127",
      "<group> <region> sample=a.wav key=36 lovel=20 hivel=100 <region> sample=b.wav key=36 lovel=0 hivel=10",
      "group Group 1 (label Group 1, #1, names __velmora_group_1): 0 1",
      "note 36 (root 36, keys 36-36, vel 1-127): 0 1\n"
      "  layer Layer 1 (key __velmora_group_1, group __velmora_group_1, #1 [1]): 0 1" },
    { "a two-step sequence on one note gives two layers",
      "<group> group_label=Snare seq_length=2 <region> sample=a.wav key=38 seq_position=1 "
      "<region> sample=b.wav key=38 seq_position=2",
      "group Snare (label Snare, #1, names __velmora_group_1):\n"
      "  lane RR1 (seq 1/2 0-1, label Snare, group 1): 0\n"
      "  lane RR2 (seq 2/2 0-1, label Snare, group 1): 1",
      "note 38 (root 38, keys 38-38, vel 1-127): 0\n"
      "  layer Snare (key __velmora_group_1::rr::RR1, group __velmora_group_1, #1 [1]): 0\n"
      "  layer Snare (key __velmora_group_1::rr::RR2, group __velmora_group_1, #1 [1]): 1\n"
      "  lane RR2 (seq 2/2 0-1, label Snare, group 0): 1" },
    { "a sample-less region block keeps its place in the numbering",
      "<group> group_label=Kick seq_length=2 <region> sample=a.wav key=36 seq_position=1 "
      "<region> key=36 seq_position=2 <region> sample=c.wav key=36 seq_position=2",
      "group Kick (label Kick, #1, names __velmora_group_1):\n"
      "  lane RR1 (seq 1/2 0-1, label Kick, group 1): 0\n"
      "  lane RR2 (seq 2/2 0-1, label Kick, group 1): 2",
      "note 36 (root 36, keys 36-36, vel 1-127): 0\n"
      "  layer Kick (key __velmora_group_1::rr::RR1, group __velmora_group_1, #1 [1]): 0\n"
      "  layer Kick (key __velmora_group_1::rr::RR2, group __velmora_group_1, #1 [1]): 2\n"
      "  lane RR2 (seq 2/2 0-1, label Kick, group 0): 2" },
    { "regions before any group header", "<region> sample=a.wav key=36", "group Group 1 (label , #0): 0",
      "note 36 (root 36, keys 36-36, vel 1-127): 0\n"
      "  layer Layer 1 (key __velmora_group_0, group __velmora_group_0, #0 []): 0" },
    { "an empty group label names the group Group 1", "<group> <group> group_label= <region> sample=a.wav key=36",
      "group Group 1 (label , #2, names __velmora_group_2): 0",
      "note 36 (root 36, keys 36-36, vel 1-127): 0\n"
      "  layer Layer 1 (key __velmora_group_2, group __velmora_group_2, #2 [2]): 0" },
    { "no regions", "<control> default_path=x/ <global> volume=-3 <group> group_label=Empty", "", "" },
};

// gtest accepts only letters, digits and underscores in parameter names and demands that they be
// unique, so the readable case names, with their spaces and apostrophes, go through
// makeTestCaseName.
INSTANTIATE_TEST_SUITE_P (Table, SamplerInstrumentBuilderCases, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });

// Tone mode copies the lane of a linked group onto the playback regions and gives the whole family
// one round-robin key built from the link name, so its groups advance as one cycle. Regions of an
// unlinked group with lanes use the group's runtime name as their key.
TEST (SamplerInstrumentBuilder, LinkedFamiliesCountUnderTheLinkAndTakeTheirLanes)
{
    const auto result = build ("<group> group_label=Hit B brevont_rr_group=hits seq_position=2 <region> sample=b.wav "
                               "<group> group_label=Hit A brevont_rr_group=hits seq_position=1 <region> sample=a.wav "
                               "<group> group_label=Pad seq_length=2 <region> sample=p1.wav seq_position=1 "
                               "<region> sample=p2.wav seq_position=2 "
                               "<group> group_label=Plain <region> sample=c.wav",
                               InstrumentPlaybackMode::tone);
    // Must be fatal: the loop below runs to the number of regions and would read past the five
    // expected entries if there were more.
    ASSERT_EQ (result.regions.size(), 5u);

    // Listed in the order of the text, not of the cycle. Hit B comes first but has position 2 of
    // 2, so its slice is (2 - 1) / 2 = 0.5 up to 2 / 2 = 1.0.
    const struct
    {
        const char* key;
        bool sequential;
        int position, length;
        double low, high;
        // Position in the structure's row for the same region; it has to agree with the position
        // on the playback region.
        int rowPosition;
    } expected[] = {
        { "brevont_rr_hits", true, 2, 2, 0.5, 1.0, 2 },   // Hit B, sorted second in the family
        { "brevont_rr_hits", true, 1, 2, 0.0, 0.5, 1 },   // Hit A
        { "__velmora_group_3", true, 1, 2, 0.0, 1.0, 1 }, // an unlinked group keeps its compiled cycle
        { "__velmora_group_3", true, 2, 2, 0.0, 1.0, 2 },
        { "", false, 0, 0, 0.0, 1.0, 0 }, // a group without lanes gets no key
    };

    // Relies on result.regions and result.structure.regions running in parallel, one row for each
    // playback region.
    for (std::size_t i = 0; i < result.regions.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& region = result.regions[i];
        EXPECT_EQ (region.roundRobinKey, expected[i].key);
        EXPECT_EQ (region.sequentialRoundRobin, expected[i].sequential);
        // Linked sequential lanes carry a narrowed range such as 0.5 to 1.0, yet the region must
        // not count as random because of it.
        EXPECT_FALSE (region.randomRoundRobin);
        EXPECT_EQ (region.seqPosition, expected[i].position);
        EXPECT_EQ (region.seqLength, expected[i].length);
        EXPECT_DOUBLE_EQ (region.randomLow, expected[i].low);
        EXPECT_DOUBLE_EQ (region.randomHigh, expected[i].high);
        EXPECT_EQ (result.structure.regions[i].roundRobinPosition, expected[i].rowPosition);
    }
}

// The slices written in the text decide the order alone, and the family is then divided evenly.
// Lower bounds 0, 0.9 and 0.95 rank first, second and third, giving 0 to 1/3, 1/3 to 2/3 and 2/3
// to 1, although the second and third slices overlap in the text.
TEST (SamplerInstrumentBuilder, ARandomFamilyTakesRandomLanes)
{
    const auto result = build ("<group> brevont_rr_group=x lorand=0 hirand=0.9 <region> sample=a.wav "
                               "<group> brevont_rr_group=x lorand=0.9 hirand=1 <region> sample=b.wav "
                               "<group> brevont_rr_group=x lorand=0.95 hirand=1 <region> sample=c.wav",
                               InstrumentPlaybackMode::tone);
    ASSERT_EQ (result.regions.size(), 3u);
    // The groups are already written in rising order of lorand, which is why the region index
    // doubles as the rank in the family.
    for (int i = 0; i < 3; ++i)
    {
        const auto& region = result.regions[static_cast<std::size_t> (i)];
        EXPECT_TRUE (region.randomRoundRobin);
        EXPECT_FALSE (region.sequentialRoundRobin);
        // Dividing by 3.0 keeps the fraction that integer division would drop. Thirds have no
        // exact binary form, so the comparison allows for the last bits.
        EXPECT_DOUBLE_EQ (region.randomLow, i / 3.0);
        EXPECT_DOUBLE_EQ (region.randomHigh, (i + 1) / 3.0);
        EXPECT_EQ (region.roundRobinKey, "brevont_rr_x");
    }
}

// Regions before the first group header have no runtime group name to count under, so the key
// falls back to the display name Group 1. Both regions need the same key, or they would not take
// turns in one cycle.
TEST (SamplerInstrumentBuilder, AToneGroupWithoutRuntimeNamesCountsUnderItsName)
{
    const auto result = build ("<region> sample=a.wav seq_length=2 seq_position=1 <region> sample=b.wav seq_position=2",
                               InstrumentPlaybackMode::tone);
    // Fatal, since the next check indexes the first tone group.
    ASSERT_EQ (result.structure.toneGroups.size(), 1u);
    EXPECT_TRUE (result.structure.toneGroups[0].runtimeGroupNames.isEmpty());
    ASSERT_EQ (result.regions.size(), 2u);
    EXPECT_EQ (result.regions[0].roundRobinKey, "Group 1");
    EXPECT_EQ (result.regions[1].roundRobinKey, "Group 1");
}

// The warning text is a plain joining of three sources in a fixed order, the same in both modes.
TEST (SamplerInstrumentBuilder, WarningsArePriorThenCompilerThenNotes)
{
    // One text sets off both messages: the first region has no sample, which the compiler reports,
    // and the second mixes seq_position with lorand, which leads to the round-robin note.
    const juce::String sfz ("<group> <region> seq_position=1 <region> sample=a.wav seq_position=2 lorand=0.5");
    const juce::String prior ("Importer said this.\n");
    const juce::String compiler ("Some regions were skipped because they do not define a sample.\n");
    const juce::String mixed ("Imported mixed seq_position and lorand/hirand RR; Velmora uses sequential lanes as "
                              "the primary RR identity.\n");

    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        // With the last flag false only the round-robin note goes away; prior and compiler
        // warnings are kept.
        EXPECT_EQ (SamplerInstrumentBuilder().build (parse (sfz), mode, prior, false).warnings, prior + compiler);
        // The note already ends in a newline and the builder's text has one more after it, so the
        // expected string closes with an empty line.
        EXPECT_EQ (SamplerInstrumentBuilder().build (parse (sfz), mode, prior, true).warnings,
                   prior + compiler + mixed + "\n");
    }
}

// Builds from linked groups on purpose, as they are the case in which tone mode changes a row.
TEST (SamplerInstrumentBuilder, TheMicrotuningAndRowsAreTheCompilers)
{
    const juce::String sfz ("<global> brevont_scale_cents=10,0,0,0,0,0,0,0,0,0,0,-20 brevont_scale_key=62 "
                            "<group> group_label=A brevont_rr_group=l seq_position=1 <region> sample=a.wav key=60 "
                            "<group> group_label=B brevont_rr_group=l seq_position=2 <region> sample=b.wav key=61");
    const auto compiled = sfz::SfzCompiler().compile (parse (sfz));
    // Without an active scale both sides could hold equal defaults, and the comparison below would
    // prove nothing.
    ASSERT_TRUE (compiled.structure.microtuning.active);

    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        const auto result = build (sfz, mode);
        EXPECT_EQ (result.structure.microtuning, compiled.structure.microtuning);
        // Fatal, because the loop uses one index for both lists.
        ASSERT_EQ (result.structure.regions.size(), compiled.structure.regions.size());
        for (std::size_t i = 0; i < result.structure.regions.size(); ++i)
        {
            // A copy, so that the one field allowed to differ can be evened out and all the others
            // still go through the row's own equality.
            auto row = result.structure.regions[i];
            row.roundRobinPosition = compiled.structure.regions[i].roundRobinPosition; // linked lanes set it
            EXPECT_EQ (row, compiled.structure.regions[i]);
        }
    }
}

// Collects every reference held by groups, lanes, notes and layers, unsorted and with repeats. For
// a two-step snare on one note the drum structure yields 0, 1, 0, 1: the note, its lane, then its
// two layers. Callers drop the repeats themselves. A new place that holds references must be added
// here, or the tests below won't check it.
std::vector<RegionRef> allReferences (const InstrumentStructure& structure)
{
    std::vector<RegionRef> refs;
    const auto add = [&refs] (const std::vector<RegionRef>& list)
    { refs.insert (refs.end(), list.begin(), list.end()); };
    for (const auto& group : structure.toneGroups)
    {
        add (group.regions);
        for (const auto& lane : group.lanes)
            add (lane.regions);
    }
    for (const auto& note : structure.drumNotes)
    {
        add (note.regions);
        for (const auto& lane : note.lanes)
            add (lane.regions);
        for (const auto& layer : note.layers)
            add (layer.regions);
    }
    return refs;
}

// Block 1 names no sample, so from block 2 on a row index is one less than the block it describes: a
// reference read as a row lands on the wrong region or past the last one.
const juce::String samplelessBetween ("<group> group_label=Kick seq_length=2 volume=-6\n"
                                      "<region> sample=kick1.wav key=36 seq_position=1\n"
                                      "<region> key=37 seq_position=2\n"
                                      "<region> sample=kick2.wav key=36 seq_position=2\n"
                                      "<group> group_label=Snare volume=-12\n"
                                      "<region> sample=snare.wav key=38\n");

// The text has blocks 0 to 3 but only three rows: block 0 is row 0, block 2 is row 1 and block 3
// is row 2. If reference 2 were taken for a row it would name snare.wav instead of kick2.wav, and
// reference 3 would lie past the end.
TEST (SamplerInstrumentBuilder, ReferencesNameRegionBlocksAcrossASamplelessBlock)
{
    for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
    {
        const auto document = parse (samplelessBetween);
        const auto result = SamplerInstrumentBuilder().build (document, mode, {}, false);
        ASSERT_EQ (result.regions.size(), 3u);

        juce::StringArray samplesByRef;
        for (const auto& ref : allReferences (result.structure))
        {
            // The result must be checked before use, as it is cast to an unsigned index just
            // below, where a negative row would become a huge one.
            const auto row = result.structure.findRegionRow (ref);
            ASSERT_GE (row, 0) << "reference " << static_cast<int> (ref.regionIndex) << " has no row";
            samplesByRef.add (juce::String (static_cast<int> (ref.regionIndex)) + "=" +
                              result.regions[static_cast<std::size_t> (row)].samplePath);
        }
        // Repeats are expected, since drum regions sit in layers as well as on notes or lanes.
        // Sorting then makes the text independent of the order of collection; it compares as text,
        // which is enough for one-digit block numbers.
        samplesByRef.removeDuplicates (false);
        samplesByRef.sort (false);
        EXPECT_EQ (samplesByRef.joinIntoString (" "), "0=kick1.wav 2=kick2.wav 3=snare.wav");

        // The round-robin writer reads the same references as region blocks.
        auto canonical = document;
        // Changes a copy, so the parsed document stays as it was. Compiling that copy again shows
        // on which regions the writer really put the cycle values.
        ASSERT_TRUE (sfz::SfzRoundRobinDocumentWriter::canonicalise (canonical, result.structure, true));
        const auto recompiled = sfz::SfzCompiler().compile (canonical);
        juce::StringArray cycles;
        for (const auto& region : recompiled.regions)
            cycles.add (region.samplePath + ":" + region.groupLabel + ":" + juce::String (region.seqPosition));
        // A drum layout writes every layer with a cycle, a plain one of length 1.
        const auto snare = mode == InstrumentPlaybackMode::drums ? "snare.wav:Snare:1" : "snare.wav:Snare:0";
        EXPECT_EQ (cycles.joinIntoString (" "), juce::String ("kick1.wav:Kick:1 kick2.wav:Kick:2 ") + snare)
            << sfz::SfzWriter().writeToString (canonical, {});
    }
}

// Follows a reference through a settings reader: note 36 has to lead to the Kick group with -6 dB
// and note 38 to Snare with -12 dB. Snare's region is block 3 but row 2, so a reader that mixed up
// the numberings would miss it.
TEST (SamplerInstrumentBuilder, SettingsReadersFindTheGroupsOfTheStructuresRegions)
{
    const auto document = parse (samplelessBetween);
    const auto result = SamplerInstrumentBuilder().build (document, InstrumentPlaybackMode::drums, {}, false);

    // Holds one group id per compiled region in row order, so it must be indexed by row and not by
    // block number.
    juce::StringArray groupIds;
    for (const auto& region : result.regions)
        groupIds.add (region.groupId);
    const InstrumentGroupView view{ result.structure, groupIds };

    const RuntimeSettingsReader reader;
    EXPECT_EQ (reader.readNoteSettings (document, view, 36, InstrumentPlaybackMode::drums, false).volumeDb, -6.0);
    EXPECT_EQ (reader.readNoteSettings (document, view, 38, InstrumentPlaybackMode::drums, false).volumeDb, -12.0);
}

// Applies the general rules to real files instead of exact dumps: no error, the requested mode,
// and no region left out of the structure.
TEST (SamplerInstrumentBuilder, EverySharedTestFileBuildsInBothModesAndReachesEveryRegion)
{
    const auto folder = test::sharedTestDataFolder().getChildFile ("sfz");
    // Marks the test as skipped and returns, so a checkout without the shared data doesn't fail.
    if (! folder.isDirectory())
        GTEST_SKIP() << "shared test data folder with sfz/ not found";

    const auto files = folder.findChildFiles (juce::File::findFiles, true, "*.sfz");
    // A folder without SFZ files would otherwise pass, since the loop would have nothing to check.
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFullPathName());
        const auto parsed = sfz::SfzParser().parseFile (file);
        // Ends the whole test at the first file that can't be parsed; the files after it are then
        // not tried.
        ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;

        for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
        {
            const auto result = SamplerInstrumentBuilder().build (parsed.document, mode, parsed.warnings, true);
            EXPECT_TRUE (result.errorMessage.isEmpty());
            EXPECT_EQ (result.structure.mode, mode);

            // Stores rows rather than references, and a set, so repeats count once. With
            // references 0, 2 and 3 it holds rows 0, 1 and 2, and its size of 3 equals the number
            // of regions; a region that no reference names would leave it smaller.
            std::set<int> reached;
            for (const auto& ref : allReferences (result.structure))
            {
                const auto row = result.structure.findRegionRow (ref);
                EXPECT_GE (row, 0) << "reference " << static_cast<int> (ref.regionIndex) << " has no row";
                reached.insert (row);
            }
            EXPECT_EQ (reached.size(), result.regions.size());
        }
    }
}
} // namespace
} // namespace velmora::engine

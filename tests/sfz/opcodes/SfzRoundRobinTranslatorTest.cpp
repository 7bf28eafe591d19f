/*
 * Checks how SFZ round-robin opcodes on headers and regions become one result entry per region
 * block. Snippets go through the parser and a fresh translator, and the table-driven cases flatten
 * the whole result into text, so that one string comparison covers the kind, position, range, lane
 * and labels together. The later tests look at single captions and at the folding of a header's
 * opcodes into the inherited state, which has to happen before the regions below that header are
 * read.
 */
#include "sfz/opcodes/SfzRoundRobinTranslator.h"

#include "sfz/structure/RoundRobinLaneLabel.h"
#include "tests/support/SfzTextFixture.h"
#include "tests/support/TestCaseName.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
// The snippets are written one line each; the parser starts a header only at the start of a line.
SfzDocument parseLines (const juce::String& text)
{
    // The space is swallowed along with the break, so a label in front of the next header ends
    // without it. The first header needs no break because it already opens the text, and a " <"
    // inside a value would be split as well.
    return test::parseSfzText (text.replace (" <", "\n<"));
}

// One line per region block: "kind position/length low-high [inherited] lane=... group=... label=...".
juce::String describe (const SfzRoundRobinTranslator::Result& result)
{
    juce::StringArray lines;
    for (const auto& entry : result.regions)
    {
        juce::String line (juce::String (entry.regionIndex) + ": ");
        // An entry without round robin shows neither range nor lane, so a case expecting "none"
        // makes no statement about those fields.
        if (! entry.hasRoundRobin)
            line << "none";
        else
            line << "kind " << entry.kind << " " << entry.position << "/" << entry.length << " "
                 << RoundRobinLaneLabel::formatNormalised (entry.randomLow) << "-"
                 << RoundRobinLaneLabel::formatNormalised (entry.randomHigh)
                 << (entry.inheritedFromGroup ? " inherited" : "") << " lane=" << entry.laneLabel
                 << " label=" << entry.label;
        // The group label is printed for entries without round robin too; a region before any
        // group shows it empty, as in "0: none group=".
        line << " group=" << entry.groupLabel;
        lines.add (line);
    }
    // The mixed flag belongs to the whole result, so it gets a closing line of its own without a
    // region index.
    if (result.mixesSequenceAndRandom)
        lines.add ("mixed");
    return lines.joinIntoString ("\n");
}

// The expected text is compared as a whole, with line breaks between entries but none after the
// last one.
struct Case
{
    const char* name;
    const char* sfz;
    const char* expected;
};

class SfzRoundRobinTranslatorCases : public ::testing::TestWithParam<Case>
{
};

TEST_P (SfzRoundRobinTranslatorCases, ReadsEachRegionBlock)
{
    const auto& c = GetParam();
    EXPECT_EQ (describe (SfzRoundRobinTranslator().translate (parseLines (c.sfz))), juce::String (c.expected));
}

// A sequence position names the lane, inherited or not: position 2 gives RR2. A region's own
// random range is spelled out instead, so lorand=0.5 alone runs up to the default 1 and gives "RR
// 0.5-1". An inherited range takes RR1, unless the group label itself is a step such as "RR 2";
// "RR 0" does not count as one. Bounds are held to 0-1, so -1 and 7 become 0 and 1, while nan and
// abc both read as 0.
const Case cases[] = {
    { "sequence positions on the regions",
      "<group> seq_length=3 <region> sample=a.wav seq_position=1 <region> sample=b.wav seq_position=2 "
      "<region> sample=c.wav seq_position=3",
      "0: kind 1 1/3 0-1 lane=RR1 label=Group 1 group=Group 1\n"
      "1: kind 1 2/3 0-1 lane=RR2 label=Group 1 group=Group 1\n"
      "2: kind 1 3/3 0-1 lane=RR3 label=Group 1 group=Group 1" },
    { "sequence positions on four groups",
      "<group> group_label=Kick seq_length=4 seq_position=1 <region> sample=a.wav "
      "<group> group_label=Kick RR2 seq_length=4 seq_position=2 <region> sample=b.wav "
      "<group> group_label=Kick rr_3 seq_length=4 seq_position=3 <region> sample=c.wav "
      "<group> group_label=Kick 4 seq_length=4 seq_position=4 <region> sample=d.wav",
      "0: kind 1 1/4 0-1 inherited lane=RR1 label=Kick group=Kick\n"
      "1: kind 1 2/4 0-1 inherited lane=RR2 label=Kick group=Kick RR2\n"
      "2: kind 1 3/4 0-1 inherited lane=RR3 label=Kick rr_3 group=Kick rr_3\n"
      "3: kind 1 4/4 0-1 inherited lane=RR4 label=Kick 4 group=Kick 4" },
    { "group random range named as a step keeps its label as the lane",
      "<group> group_label= RR 2  lorand=0.25 hirand=0.5 <region> sample=a.wav",
      "0: kind 2 0/0 0.25-0.5 inherited lane=RR 2 label=RR 2 group=RR 2" },
    { "group random range with another label shares lane RR1",
      "<group> group_label=Snare lorand=0.25 hirand=0.5 <region> sample=a.wav "
      "<group> group_label=RR 0 lorand=0.5 hirand=1 <region> sample=b.wav",
      "0: kind 2 0/0 0.25-0.5 inherited lane=RR1 label=Snare group=Snare\n"
      "1: kind 2 0/0 0.5-1 inherited lane=RR1 label=RR 0 group=RR 0" },
    { "region random slice of its own", "<group> group_label=Hat <region> sample=a.wav lorand=0.5",
      "0: kind 2 0/0 0.5-1 lane=RR 0.5-1 label=Hat group=Hat" },
    { "an empty random opcode still makes the region random",
      "<group> <region> sample=a.wav hirand=", "0: kind 2 0/0 0-1 lane=RR 0-1 label=Group 1 group=Group 1" },
    { "sequence and random in one region is sequential and mixed",
      "<group> <region> sample=a.wav seq_position=2 lorand=0",
      "0: kind 1 2/0 0-1 lane=RR2 label=Group 1 group=Group 1\nmixed" },
    { "bounds clamp and negative positions mean none",
      "<group> <region> sample=a.wav lorand=-1 hirand=7 <region> sample=b.wav seq_position=-3 seq_length=-2 "
      "<region> sample=c.wav lorand=nan hirand=abc",
      "0: kind 2 0/0 0-1 lane=RR 0-1 label=Group 1 group=Group 1\n"
      "1: none group=Group 1\n"
      "2: kind 2 0/0 0-0 lane=RR 0-0 label=Group 1 group=Group 1" },
    { "regions before any group ignore the global header",
      "<global> seq_position=2 seq_length=2 group_label=Global <region> sample=a.wav "
      "<group> <region> sample=b.wav",
      "0: none group=\n"
      "1: kind 1 2/2 0-1 lane=RR2 label=Global group=Global" },
    { "a global random range reaches no group that declares nothing",
      "<global> lorand=0 hirand=0.5 <group> <region> sample=a.wav <group> lorand=0.5 hirand=1 <region> sample=b.wav",
      "0: none group=Group 1\n"
      "1: kind 2 0/0 0.5-1 inherited lane=RR1 label=Group 2 group=Group 2" },
    { "unlabelled groups count every group header",
      "<group> group_label=A <region> sample=a.wav <group> group_label=B <group> <region> sample=b.wav",
      "0: none group=A\n1: none group=Group 3" },
    { "the last of a repeated opcode counts, among names that start alike",
      "<group> seq_length=2 <region> sample=a.wav seq_position=1 lokey=1 seq_position=2 seq_length=3 "
      "hikey=9 lorand_x=0.5 seq_lengthy=7 <region> sample=b.wav hirand=0.5 hirand=0.75 lovel=1",
      "0: kind 1 2/3 0-1 lane=RR2 label=Group 1 group=Group 1\n"
      "1: kind 2 0/2 0-0.75 lane=RR 0-0.75 label=Group 1 group=Group 1" },
    { "region blocks without a sample still get their entry",
      "<group> seq_length=2 <region> seq_position=1 <region> sample=b.wav seq_position=2",
      "0: kind 1 1/2 0-1 lane=RR1 label=Group 1 group=Group 1\n"
      "1: kind 1 2/2 0-1 lane=RR2 label=Group 1 group=Group 1" },
};

// GoogleTest accepts only unique names made of letters, digits and underscores here, so the spaced
// case names have to be converted first.
INSTANTIATE_TEST_SUITE_P (Table, SfzRoundRobinTranslatorCases, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });

// The suffix goes only if its number equals the sequence position and some text remains in front
// of it. "Snare RR2" at position 2 becomes "Snare", but at position 3 it stays; "RR2" would leave
// nothing, and the bare number in "Snare 2" is not a step.
TEST (SfzRoundRobinTranslator, CaptionDropsTheStepSuffixOfAnInheritedLabel)
{
    const struct
    {
        const char* label;
        int position;
        const char* caption;
    } cases[] = {
        { "Snare RR2", 2, "Snare" },     { "Snare Round Robin 3", 3, "Snare" },
        { "Snare - rr 2", 2, "Snare" },  { "Snare_roundrobin1", 1, "Snare" },
        { "Snare RR2", 3, "Snare RR2" }, { "RR2", 2, "RR2" },
        { "Snare 2", 2, "Snare 2" },     { "Snare", 1, "Snare" },
    };

    for (const auto& c : cases)
    {
        const auto text = "<group> group_label=" + juce::String (c.label) +
                          " seq_position=" + juce::String (c.position) + " <region> sample=a.wav";
        const auto result = SfzRoundRobinTranslator().translate (parseLines (text));
        // The assertion leaves the test before regions[0] could be read from an empty result; the
        // remaining rows are then not tried.
        ASSERT_EQ (result.regions.size(), 1u);
        EXPECT_EQ (result.regions[0].label, c.caption) << c.label;
    }
}

// With no group header above them, the regions have neither a label nor a "Group 1" number to
// show. The caption then comes from the cycle: length 3 gives "x3", an absent length drops that
// part, and a random range has its own wording.
TEST (SfzRoundRobinTranslator, CaptionWithoutAGroupLabelNamesTheCycle)
{
    const auto result = SfzRoundRobinTranslator().translate (
        parseLines ("<region> sample=a.wav seq_position=1 seq_length=3 <region> sample=b.wav seq_position=1 "
                    "<region> sample=c.wav lorand=0.5"));
    ASSERT_EQ (result.regions.size(), 3u);
    EXPECT_EQ (result.regions[0].label, "Round Robin x3");
    EXPECT_EQ (result.regions[1].label, "Round Robin");
    EXPECT_EQ (result.regions[2].label, "Random Round Robin");
}

TEST (SfzRoundRobinTranslator, InheritedOpcodesFoldIntoTheState)
{
    SfzRoundRobinTranslator::InheritedState state;
    const auto document = parseLines ("<group> group_label=  Pads  seq_length=4 seq_position=0 hirand=0.75");

    // The last argument, not the block's own header type, decides whether the opcodes count as a
    // group's declaration; the same group block is therefore folded in twice, first with false.
    SfzRoundRobinTranslator::applyInheritedOpcodes (state, document.blocks[0], false);
    EXPECT_EQ (state.groupLabel, "Pads");
    EXPECT_EQ (state.sequenceLength, 4);
    EXPECT_EQ (state.sequencePosition, 0);
    // Position 0 is stored but means no position, so the flag stays off. The random range is on
    // although only hirand was given, with the low end left at 0.
    EXPECT_FALSE (state.hasSequencePosition);
    EXPECT_TRUE (state.hasRandomRange);
    EXPECT_EQ (state.randomLow, 0.0);
    EXPECT_EQ (state.randomHigh, 0.75);
    EXPECT_FALSE (state.declaresRoundRobin) << "only a group header declares round robin";

    SfzRoundRobinTranslator::applyInheritedOpcodes (state, document.blocks[0], true);
    EXPECT_TRUE (state.declaresRoundRobin);
}
} // namespace
} // namespace velmora::sfz

#include "sfz/opcodes/DisagreeingGroupSplitter.h"

#include "tests/support/SfzTextFixture.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
using test::parseSfzText;
using test::printed;

struct Split
{
    juce::String text;
    juce::StringArray warnings;
};

Split splitText (const juce::String& sfz, bool onlyEnvelopeGenerators = false)
{
    auto document = parseSfzText (sfz);
    Split result;
    DisagreeingGroupSplitter::split (document, onlyEnvelopeGenerators, result.warnings);
    result.text = test::print (document);
    return result;
}

TEST (DisagreeingGroupSplitterTest, GroupsSplitIntoTheRegionsThatAgree)
{
    struct Case
    {
        const char* name;
        const char* sfz;
        const char* expected; // the document after the split
        const char* warning;  // empty when nothing is split
        bool onlyEnvelopeGenerators = false;
    };

    const Case cases[]{
        { "three releases, three groups in file order, labelled after the group",
          "<group> seq_length=2 volume=-3\n<region> sample=a.wav ampeg_release=0.1\n<region> sample=b.wav "
          "ampeg_release=0.5\n<region> sample=c.wav ampeg_release=0.10\n<region> sample=d.wav ampeg_release=1\n",
          "<group> seq_length=2 volume=-3\n<region> sample=a.wav ampeg_release=0.1\n<region> sample=c.wav "
          "ampeg_release=0.10\n<group> seq_length=2 volume=-3 group_label=Group 1 2\n<region> sample=b.wav "
          "ampeg_release=0.5\n<group> seq_length=2 volume=-3 group_label=Group 1 3\n<region> sample=d.wav "
          "ampeg_release=1\n",
          "Regions of Group 1 set different ampeg_release values; split into 3 groups." },
        { "a region without the opcode takes the group's value, and the region's own label follows its part",
          "<group> group_label=Pads ampeg_release=1\n<region> sample=a.wav group_label=Pads\n<region> "
          "sample=b.wav group_label=Pads ampeg_release=1\n<region> sample=c.wav group_label=Pads "
          "ampeg_release=0.2 cutoff=500\n",
          "<group> group_label=Pads ampeg_release=1\n<region> sample=a.wav group_label=Pads\n<region> "
          "sample=b.wav group_label=Pads ampeg_release=1\n<group> group_label=Pads 2 ampeg_release=1\n<region> "
          "sample=c.wav group_label=Pads 2 ampeg_release=0.2 cutoff=500\n",
          "Regions of Pads set different ampeg_release and cutoff values; split into 2 groups." },
        { "a label already taken is passed over",
          "<group> group_label=Pads\n<region> sample=a.wav cutoff=500\n<region> sample=b.wav cutoff=900\n"
          "<group> group_label=Pads 2\n<region> sample=c.wav\n",
          "<group> group_label=Pads\n<region> sample=a.wav cutoff=500\n<group> group_label=Pads 3\n<region> "
          "sample=b.wav cutoff=900\n<group> group_label=Pads 2\n<region> sample=c.wav\n",
          "Regions of Pads set different cutoff values; split into 2 groups." },
        { "a sequence given by the regions keeps its length in every part",
          "<group>\n<region> sample=a.wav seq_position=1 ampeg_decay=1\n<region> sample=b.wav seq_position=2 "
          "ampeg_decay=2\n",
          "<group> seq_length=2\n<region> sample=a.wav seq_position=1 ampeg_decay=1\n<group> seq_length=2 "
          "group_label=Group 1 2\n<region> sample=b.wav seq_position=2 ampeg_decay=2\n",
          "Regions of Group 1 set different ampeg_decay values; split into 2 groups." },
        { "a setting the group block gives is the group's",
          "<group> cutoff=300\n<region> sample=a.wav cutoff=500\n<region> sample=b.wav cutoff=900\n",
          "<group> cutoff=300\n<region> sample=a.wav cutoff=500\n<region> sample=b.wav cutoff=900\n", "" },
        { "a region's SFZ v1 stage wins over the group's own numbered envelope",
          "<group> eg01_points=6\n<region> sample=a.wav ampeg_release=1\n<region> sample=b.wav\n",
          "<group> eg01_points=6\n<region> sample=a.wav ampeg_release=1\n<group> eg01_points=6 group_label=Group 1 "
          "2\n<region> sample=b.wav\n",
          "Regions of Group 1 set different ampeg_release values; split into 2 groups." },
        { "the group's own numbered envelope wins over its regions' numbered ones",
          "<group> eg01_points=6\n<region> sample=a.wav eg01_time5=1\n<region> sample=b.wav eg01_time5=2\n",
          "<group> eg01_points=6\n<region> sample=a.wav eg01_time5=1\n<region> sample=b.wav eg01_time5=2\n", "" },
        { "per-region opcodes and regions without a sample have no say",
          "<group>\n<region> sample=a.wav volume=-6 lokey=1\n<region> sample= cutoff=100\n<region> sample=b.wav "
          "volume=0 lokey=5\n",
          "<group>\n<region> sample=a.wav volume=-6 lokey=1\n<region> sample= cutoff=100\n<region> sample=b.wav "
          "volume=0 lokey=5\n",
          "" },
        { "random turns are drawn per group: left alone",
          "<group>\n<region> sample=a.wav lorand=0 hirand=0.5 cutoff=100\n<region> sample=b.wav lorand=0.5 "
          "hirand=1 cutoff=200\n",
          "<group>\n<region> sample=a.wav lorand=0 hirand=0.5 cutoff=100\n<region> sample=b.wav lorand=0.5 "
          "hirand=1 cutoff=200\n",
          "" },
        { "a range replaced in a group drawing random turns: parts sharing the group's label, no other split",
          "<group> locc1=0 hicc1=63\n<region> sample=a.wav lorand=0 hirand=0.5 locc1=64 hicc1=127 cutoff=100\n"
          "<region> sample=b.wav lorand=0.5 hirand=1 cutoff=200\n",
          "<group> group_label=Group 1 locc1=64 hicc1=127\n<region> sample=a.wav lorand=0 hirand=0.5 locc1=64 "
          "hicc1=127 cutoff=100\n<group> locc1=0 hicc1=63 group_label=Group 1\n<region> sample=b.wav lorand=0.5 "
          "hirand=1 cutoff=200\n",
          "Regions of Group 1 set different locc1 and hicc1 values; split into 2 groups." },
        { "a control header between the regions: left alone",
          "<group>\n<region> sample=a.wav cutoff=100\n<control> default_path=x/\n<region> sample=b.wav cutoff=200\n",
          "<group>\n<region> sample=a.wav cutoff=100\n<control> default_path=x/\n<region> sample=b.wav cutoff=200\n",
          "" },
        { "another header between the regions goes before them",
          "<group> locc1=0 hicc1=63\n<region> sample=a.wav\n<curve> curve_index=7\n<region> sample=b.wav locc1=64\n",
          "<group> locc1=0 hicc1=63\n<curve> curve_index=7\n<region> sample=a.wav\n<group> group_label=Group 1 2 "
          "locc1=64 hicc1=127\n<region> sample=b.wav locc1=64\n",
          "Regions of Group 1 set different locc1 and hicc1 values; split into 2 groups." },
        { "a group ends at a master: the regions after it are not its own",
          "<group> locc1=0 hicc1=63\n<region> sample=a.wav\n<master>\n<region> sample=b.wav locc1=64 hicc1=127\n",
          "<group> locc1=0 hicc1=63\n<region> sample=a.wav\n<master>\n<region> sample=b.wav locc1=64 hicc1=127\n",
          "" },
        { "this program's files keep a group with another header whole",
          "<group>\n<region> sample=a.wav ampeg_attack=0.2\n<curve> curve_index=7\n<region> sample=b.wav\n",
          "<group>\n<region> sample=a.wav ampeg_attack=0.2\n<curve> curve_index=7\n<region> sample=b.wav\n", "",
          true },
        { "a region's range on the group's condition controller takes a group of its own",
          "<group> locc2=5 locc1=0 hicc1=63\n<region> sample=a.wav locc1=64 hicc1=127\n<region> sample=b.wav\n",
          "<group> locc2=5 locc1=64 hicc1=127\n<region> sample=a.wav locc1=64 hicc1=127\n<group> locc2=5 locc1=0 "
          "hicc1=63 group_label=Group 1 2\n<region> sample=b.wav\n",
          "Regions of Group 1 set different locc1 and hicc1 values; split into 2 groups." },
        { "regions that all replace it give the group their range",
          "<master> locc1=0 hicc1=63\n<group>\n<region> sample=a.wav hicc1=127 locc1=64\n",
          "<master> locc1=0 hicc1=63\n<group> locc1=64 hicc1=127\n<region> sample=a.wav hicc1=127 locc1=64\n", "" },
        { "a region restating the group's range stays",
          "<group> locc1=0 hicc1=63\n<region> sample=a.wav hicc1=63\n<region> sample=b.wav locc7=3\n",
          "<group> locc1=0 hicc1=63\n<region> sample=a.wav hicc1=63\n<region> sample=b.wav locc7=3\n", "" },
        { "this program's files split on the SFZ v1 envelope opcodes alone",
          "<group>\n<region> sample=a.wav cutoff=100 ampeg_attack=0.2\n<region> sample=b.wav cutoff=200\n",
          "<group>\n<region> sample=a.wav cutoff=100 ampeg_attack=0.2\n<group> group_label=Group 1 2\n<region> "
          "sample=b.wav cutoff=200\n",
          "Regions of Group 1 set different ampeg_attack values; split into 2 groups.", true },
        { "this program's files keep a region's condition under its group's",
          "<group> locc1=0 hicc1=63\n<region> sample=a.wav locc1=64 hicc1=127\n",
          "<group> locc1=0 hicc1=63\n<region> sample=a.wav locc1=64 hicc1=127\n", "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto split = splitText (c.sfz, c.onlyEnvelopeGenerators);
        EXPECT_EQ (split.text, printed (c.expected));
        EXPECT_EQ (split.warnings.joinIntoString ("\n"), c.warning);
    }
}

// The position in a "Group N" name is the group's before the split: a later unlabelled group is named
// by its own.
TEST (DisagreeingGroupSplitterTest, EachSplitGroupIsNamedByItsOwnPosition)
{
    const auto split = splitText ("<group>\n<region> sample=a.wav cutoff=1\n<region> sample=b.wav cutoff=2\n"
                                  "<group>\n<region> sample=c.wav cutoff=3\n<region> sample=d.wav cutoff=4\n");
    EXPECT_EQ (split.warnings.joinIntoString ("\n"),
               "Regions of Group 1 set different cutoff values; split into 2 groups.\n"
               "Regions of Group 2 set different cutoff values; split into 2 groups.");
    EXPECT_TRUE (split.text.contains ("group_label=Group 2 2")) << split.text;
}
} // namespace
} // namespace velmora::sfz

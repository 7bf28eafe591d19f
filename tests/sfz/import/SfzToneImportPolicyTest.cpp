#include "sfz/import/SfzToneImportPolicy.h"

#include "tests/support/InstrumentStructureDump.h"
#include "tests/support/SfzTextFixture.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
// The snippets are written one line each; the parser starts a header only at the start of a line.
SfzDocument parseLines (const juce::String& text)
{
    return test::parseSfzText (text.replace (" <", "\n<"));
}

TEST (SfzToneImportPolicy, NotesNameTheSimplifiedConstructsExactly)
{
    const struct
    {
        const char* sfz;
        const char* notes;
    } cases[] = {
        { "<group> <region> sample=a.wav seq_position=1", "" },
        { "<group> <region> sample=a.wav seq_position=2 lorand=0.5",
          "Imported mixed seq_position and lorand/hirand RR; Velmora uses sequential lanes as the primary RR "
          "identity.\n" },
        { "<group> locc1=0 hicc1=63 <region> sample=a.wav locc7=10 hicc7=20",
          "Some regions use multiple simultaneous CC conditions; the SFZ data is preserved and plays, while "
          "the editor shows one CC condition per region.\n" },
        { "<group> locc1=0 hicc1=63 <region> sample=a.wav locc7=10 hicc7=20 seq_position=1 hirand=0.5",
          "Imported mixed seq_position and lorand/hirand RR; Velmora uses sequential lanes as the primary RR "
          "identity.\nSome regions use multiple simultaneous CC conditions; the SFZ data is preserved and plays, "
          "while the editor shows one CC condition per region.\n" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SfzToneImportPolicy().createPlan (parseLines (c.sfz)).notes, juce::String (c.notes)) << c.sfz;
}

TEST (SfzToneImportPolicy, PlanIsAToneStructureWithoutRows)
{
    const auto plan = SfzToneImportPolicy().createPlan (
        parseLines ("<global> sample=g.wav brevont_scale_cents=10,0,0,0,0,0,0,0,0,0,0,0\n"
                    "<region> key=60\n<region> sample=b.wav key=62"));

    EXPECT_EQ (plan.structure.mode, InstrumentPlaybackMode::tone);
    EXPECT_TRUE (plan.structure.regions.empty());
    EXPECT_TRUE (plan.structure.drumNotes.empty());
    EXPECT_EQ (plan.structure.microtuning, MicrotuningScale());
    // Before any group header: one tone group of index 0 without runtime names, the sample of the global
    // header counting for both regions.
    EXPECT_EQ (test::describeStructure (plan.structure), "group Group 1 (label , #0): 0 1");
}

TEST (SfzToneImportPolicy, SamplelessBlocksAreLeftOutWithoutShiftingTheOthers)
{
    // The second block names no sample; the fourth switches the group's sample off with an empty value,
    // as the compiler reads it.
    const auto plan = SfzToneImportPolicy().createPlan (
        parseLines ("<group> seq_length=2 <region> sample=a.wav seq_position=1 <region> seq_position=2 "
                    "<group> sample=g.wav <region> <region> sample= <region> key=40"));

    EXPECT_EQ (test::describeStructure (plan.structure),
               "group Group 1 (label Group 1, #1, names __velmora_group_1):\n"
               "  lane RR1 (seq 1/2 0-1, label Group 1, group 1): 0\n"
               "group Group 2 (label Group 2, #2, names __velmora_group_2): 2 4");
}
} // namespace
} // namespace velmora::sfz

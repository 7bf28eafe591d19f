#include "engine/sampler/SfzLoadFixups.h"

#include "tests/support/SfzTextFixture.h"
#include "tests/support/TestCaseName.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
struct MarkerCase
{
    const char* name;
    const char* text;
    bool usesModeDefaults;
    std::optional<InstrumentPlaybackMode> mode;
};

class SfzLoadMarkerScan : public ::testing::TestWithParam<MarkerCase>
{
};

TEST_P (SfzLoadMarkerScan, DecidesFromTheLeadingCommentLines)
{
    const auto& c = GetParam();
    const test::TempFolder temp;
    const auto file = temp.writeText ("instrument.sfz", c.text);

    EXPECT_EQ (sfz_load_fixups::usesModeDefaults (file, {}), c.usesModeDefaults);
    EXPECT_EQ (sfz_load_fixups::markedPlaybackMode (file), c.mode);
}

const MarkerCase markerCases[] = {
    { "marker on line 3", "// one\n// two\n// Velmora: Drums\n<region> sample=a.wav\n", false, InstrumentPlaybackMode::drums },
    { "marker on line 9", "//1\n//2\n//3\n//4\n//5\n//6\n//7\n//8\n// Velmora: Drums\n", true, {} },
    { "header on line 1", "<region> sample=a.wav\n// Velmora: Tone\n", true, {} },
    { "blank line then marker", "\n// Velmora: Tone\n<group>\n", false, InstrumentPlaybackMode::tone },
    { "semicolon comment with the tone marker in lower case", "; velmora: tone\n<group>\n", false, InstrumentPlaybackMode::tone },
    { "marker on line 8 with windows line ends",
      "//1\r\n//2\r\n//3\r\n//4\r\n//5\r\n//6\r\n//7\r\n// Velmora: Tone\r\n", false,
      InstrumentPlaybackMode::tone },
    { "comments only", "// just a comment\n", true, {} },
    { "marker after the comment block ended", "// other tool\nsample=a.wav\n// Velmora: Tone\n", true, {} },
};

INSTANTIATE_TEST_SUITE_P (Table, SfzLoadMarkerScan, ::testing::ValuesIn (markerCases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });

TEST (SfzLoadFixups, TextAndMissingFilesDecideWithoutTheMarker)
{
    const test::TempFolder temp;
    const auto file = temp.writeText ("plain.sfz", "<region> sample=a.wav\n");

    EXPECT_FALSE (sfz_load_fixups::usesModeDefaults (file, "<region> sample=a.wav"))
        << "a document given as text never scans the file";
    EXPECT_TRUE (sfz_load_fixups::usesModeDefaults (temp.getFolder().getChildFile ("missing.sfz"), {}));
    EXPECT_TRUE (sfz_load_fixups::usesModeDefaults (temp.getFolder(), {})) << "a folder is no file";
    EXPECT_FALSE (sfz_load_fixups::markedPlaybackMode (temp.getFolder().getChildFile ("missing.sfz")).has_value());
}

TEST (SfzLoadFixups, AGroupIsInsertedBeforeALeadingRegionWithItsLineNumber)
{
    auto document = test::parseSfzText ("<control> default_path=x/\n<global> volume=-3\n\n<region> sample=a.wav\n"
                                        "<group> volume=1\n<region> sample=b.wav\n");
    sfz_load_fixups::insertGroupBeforeLeadingRegion (document);

    ASSERT_EQ (document.blocks.size(), 6u);
    EXPECT_EQ (document.blocks[2].type, sfz::SfzHeaderType::group);
    EXPECT_TRUE (document.blocks[2].opcodes.empty());
    EXPECT_EQ (document.blocks[2].lineNumber, 4);
    EXPECT_EQ (document.blocks[3].type, sfz::SfzHeaderType::region);
    EXPECT_EQ (document.blocks[3].lineNumber, 4);

    const auto grouped = test::parseSfzText ("<group>\n<region> sample=a.wav\n<region> sample=b.wav\n");
    auto unchanged = grouped;
    sfz_load_fixups::insertGroupBeforeLeadingRegion (unchanged);
    EXPECT_EQ (test::print (unchanged), test::print (grouped));

    sfz::SfzDocument empty;
    sfz_load_fixups::insertGroupBeforeLeadingRegion (empty);
    EXPECT_TRUE (empty.blocks.empty());
}

TEST (SfzLoadFixups, JoinedWarningsKeepWholeLines)
{
    juce::String warnings;
    sfz_load_fixups::appendWarningLines (warnings, {});
    EXPECT_EQ (warnings, "");

    sfz_load_fixups::appendWarningLines (warnings, "Line 3: unknown opcode.\n");
    sfz_load_fixups::appendWarningLines (warnings,
                                         "Some samples could not be loaded and were skipped.\nSamples not found.");
    sfz_load_fixups::appendWarningLines (warnings, "last");

    EXPECT_EQ (warnings, "Line 3: unknown opcode.\nSome samples could not be loaded and were skipped.\n"
                         "Samples not found.\nlast\n");
}
} // namespace
} // namespace velmora::engine

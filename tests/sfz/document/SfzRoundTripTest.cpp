#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzWriter.h"
#include "tests/support/SfzDocumentChecks.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
// Real instruments written for another player: parse, write, parse again must give the same blocks,
// types, header words, opcode names and values (only line numbers change).
TEST (SfzRoundTrip, SharedInstrumentsSurviveWriting)
{
    const auto data = test::sharedTestDataFolder();
    if (data == juce::File() || test::sharedFolder ("testdata/sfz") == juce::File())
        GTEST_SKIP() << "shared test data (testdata/sfz) is not present";

    const auto files = data.getChildFile ("sfz").findChildFiles (juce::File::findFiles, true, "*.sfz",
                                                                 juce::File::FollowSymlinks::noCycles);
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getRelativePathFrom (data).toStdString());

        const auto first = SfzParser().parseFile (file);
        ASSERT_EQ (first.error, "");
        EXPECT_EQ (first.document.sourceFile, file);
        EXPECT_FALSE (first.document.blocks.empty());
        EXPECT_EQ (test::findIndexInvariantBreak (first.document), "");

        const auto text = SfzWriter().writeToString (first.document, "Velmora round trip");
        const auto second = SfzParser().parseText (text, file);

        EXPECT_EQ (second.error, "");
        EXPECT_EQ (second.warnings, "");
        EXPECT_EQ (test::describeBlocks (second.document, false), test::describeBlocks (first.document, false));
        EXPECT_EQ (SfzWriter().writeToString (second.document, "Velmora round trip"), text);
    }
}
} // namespace
} // namespace velmora::sfz

#include "sfz/document/SfzDocument.h"
#include "tests/support/SfzDocumentChecks.h"

#include <gtest/gtest.h>

namespace velmora::sfz
{
namespace
{
// Small blocks are scanned and large ones hashed; both must find every name at its last occurrence
// through adds, repeats, sets and removals.
TEST (SfzOpcodeIndex, FindsLastOccurrencesInSmallAndLargeBlocks)
{
    for (const int numNames : { 3, 16, 17, 40, 300 })
    {
        SCOPED_TRACE (numNames);
        SfzBlock block;

        for (int i = 0; i < numNames; ++i)
            block.addOpcode ("name" + juce::String (i), juce::String (i), 1);

        // Every third name again, so its entry must move to the later position.
        for (int i = 0; i < numNames; i += 3)
            block.addOpcode ("NAME" + juce::String (i), "again" + juce::String (i), 2);

        juce::StringArray removed;
        for (int i = 1; i < numNames; i += 4)
            removed.add ("name" + juce::String (i));

        block.removeOpcodes (removed);
        block.setOpcode ("added", "x");
        SfzDocument document;
        document.blocks.push_back (block);
        EXPECT_EQ (test::findIndexInvariantBreak (document), "");

        for (int i = 0; i < numNames; ++i)
        {
            const auto name = "name" + juce::String (i);
            const auto expected = i % 4 == 1 ? juce::String() : (i % 3 == 0 ? "again" : "") + juce::String (i);
            EXPECT_EQ (block.getLastOpcodeValue (name), expected) << name;
            EXPECT_EQ (block.getLastOpcodeValue (name.toRawUTF8()), expected) << name;
        }

        EXPECT_EQ (block.getLastOpcodeValue ("added"), "x");
        EXPECT_FALSE (block.hasOpcode ("name" + juce::String (numNames)));

        const auto copy = block;
        EXPECT_TRUE (copy.lastIndexByName == block.lastIndexByName);
    }
}
} // namespace
} // namespace velmora::sfz

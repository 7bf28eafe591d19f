#include "sfz/document/SfzDocument.h"
#include "sfz/document/SfzParser.h"
#include "tests/support/SfzDocumentChecks.h"

#include <gtest/gtest.h>

#include <memory>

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
// A parse's blocks share one table of names, and edits add names of a block's own beside them; both kinds
// must survive copies, removals and the death of the document they were parsed into.
TEST (SfzOpcodeIndex, ParsedBlocksKeepTheirNamesThroughEditsAndCopies)
{
    for (const int numNames : { 4, 16, 17, 40 })
    {
        SCOPED_TRACE (numNames);
        juce::String text;
        for (int block = 0; block < 2; ++block)
        {
            text << "<region>";
            for (int i = 0; i < numNames; ++i)
                text << " name" << i << "=" << block << "_" << i;

            // Another spelling of a name already in the block is the same name.
            text << " NAME0=" << block << "_again\n";
        }

        auto parsed = std::make_unique<SfzDocument> (SfzParser().parseText (text, {}).document);
        ASSERT_EQ (parsed->blocks.size(), 2u);
        EXPECT_EQ (test::findIndexInvariantBreak (*parsed), "");
        EXPECT_EQ (parsed->blocks[0].lastIndexByName.size(), static_cast<std::size_t> (numNames));

        auto& block = parsed->blocks[1];
        EXPECT_EQ (block.getLastOpcodeValue ("name0"), "1_again");
        block.setOpcode ("added", "a");
        block.setOpcode ("other", "o");
        block.setOpcode ("name1", "changed");
        block.removeOpcodes ({ "added", "name2" });
        block.setOpcode ("added", "again");
        EXPECT_EQ (test::findIndexInvariantBreak (*parsed), "");

        const auto copy = *parsed;
        parsed->blocks[1].setOpcode ("other", "changed in the first");
        parsed.reset();

        EXPECT_EQ (test::findIndexInvariantBreak (copy), "");
        const auto& kept = copy.blocks[1];
        EXPECT_EQ (kept.getLastOpcodeValue ("other"), "o");
        EXPECT_EQ (kept.getLastOpcodeValue ("added"), "again");
        EXPECT_EQ (kept.getLastOpcodeValue ("name1"), "changed");
        EXPECT_FALSE (kept.hasOpcode ("name2"));
        EXPECT_EQ (kept.getLastOpcodeValue ("Name" + juce::String (numNames - 1)), "1_" + juce::String (numNames - 1));
        EXPECT_EQ (copy.blocks[0].getLastOpcodeValue ("name0"), "0_again");
        EXPECT_FALSE (copy.blocks[0].lastIndexByName == kept.lastIndexByName);
    }
}
} // namespace
} // namespace velmora::sfz

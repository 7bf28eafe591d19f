#include "sfz/document/SfzDocument.h"
#include "tests/support/SfzDocumentChecks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace velmora::sfz
{
namespace
{
using test::describeBlocks;
using test::findIndexInvariantBreak;

/** A region whose header stands on line 7, holding lokey=10, hikey=20, lokey=30 from lines 1 to 3. */
SfzDocument makeRepeatedNameDocument()
{
    SfzDocument document;
    auto& block = document.addBlock (SfzHeaderType::region, 7);
    block.addOpcode ("lokey", "10", 1);
    block.addOpcode ("hikey", "20", 2);
    block.addOpcode ("lokey", "30", 3);
    return document;
}

struct EditCase
{
    const char* name;
    std::function<void (SfzBlock&)> edit;
    const char* expected; // describeBlocks of the document afterwards
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo (const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

const EditCase editCases[] = {
    { "SetReplacesLastOccurrenceOnly", [] (SfzBlock& b) { b.setOpcode ("lokey", "40"); },
      "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=40@3" },
    { "SetNormalisesNameAndValue", [] (SfzBlock& b) { b.setOpcode ("  LoKey ", "  40 "); },
      "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=40@3" },
    { "SetOfAbsentNameAppendsWithBlockLine", [] (SfzBlock& b) { b.setOpcode ("volume", "-6"); },
      "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=30@3 | volume=-6@7" },
    { "AddAppendsAgainAndBecomesLast", [] (SfzBlock& b) { b.addOpcode ("LOKEY", "50", 9); },
      "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=30@3 | lokey=50@9" },
    { "AddKeepsBlanksInsideTheValue", [] (SfzBlock& b) { b.addOpcode (" Sample ", "  Piano C4.wav ", 11); },
      "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=30@3 | sample=Piano C4.wav@11" },
    { "AddOfEmptyValueIsKept", [] (SfzBlock& b) { b.addOpcode ("pan", "  ", 4); },
      "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=30@3 | pan=@4" },
    { "BlankNameIsIgnoredEverywhere",
      [] (SfzBlock& b)
      {
          b.addOpcode ("   ", "1", 5);
          b.setOpcode ("", "2");
          b.removeOpcode (" ");
          b.removeOpcodes ({ "", "  " });
      },
      "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=30@3" },
    { "RemoveDropsEveryOccurrence", [] (SfzBlock& b) { b.removeOpcode ("LOKEY"); }, "<region>@7 | hikey=20@2" },
    { "RemoveOfAbsentNameChangesNothing", [] (SfzBlock& b) { b.removeOpcode ("volume"); },
      "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=30@3" },
    { "RemoveListCollapsesRepeatsAndCase",
      [] (SfzBlock& b) {
          b.removeOpcodes ({ "lokey", " LOKEY", "lokey" });
      },
      "<region>@7 | hikey=20@2" },
    { "RemoveListOfAbsentNamesChangesNothing",
      [] (SfzBlock& b) {
          b.removeOpcodes ({ "volume", "pan" });
      },
      "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=30@3" },
    { "RemoveListOfPlainNamesSkipsAbsentOnes",
      [] (SfzBlock& b) {
          b.removeOpcodes ({ "volume", "hikey" });
      },
      "<region>@7 | lokey=10@1 | lokey=30@3" },
    { "RemoveListMixingPlainAndCasedNames",
      [] (SfzBlock& b) {
          b.removeOpcodes ({ "hikey", "LOKEY" });
      },
      "<region>@7" },
    { "SetOfNormalisedNameReplacesLastOrAppends",
      [] (SfzBlock& b)
      {
          const juce::String lokey ("lokey"), pan ("pan");
          b.setNormalisedOpcode (lokey, " 41 ");
          b.setNormalisedOpcode (pan, "5");
          b.setNormalisedOpcode (pan, "6");
      },
      "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=41@3 | pan=6@7" },
    { "SetAndRemoveOfAStringNameAsOfALiteral",
      [] (SfzBlock& b)
      {
          b.setOpcode (juce::String ("hikey"), "21");
          b.removeOpcode (juce::String ("lokey"));
      },
      "<region>@7 | hikey=21@2" },
    { "RemoveListCanEmptyTheBlock",
      [] (SfzBlock& b) {
          b.removeOpcodes ({ "hikey", "lokey" });
      },
      "<region>@7" },
    // After compaction the index must point at the moved opcodes: the set lands on old position 2.
    { "SetAfterRemoveFindsMovedLastOccurrence",
      [] (SfzBlock& b)
      {
          b.removeOpcode ("hikey");
          b.setOpcode ("lokey", "99");
      },
      "<region>@7 | lokey=10@1 | lokey=99@3" },
    { "AddAfterRemoveOfSameNameStartsFresh",
      [] (SfzBlock& b)
      {
          b.removeOpcode ("lokey");
          b.addOpcode ("lokey", "5", 8);
          b.setOpcode ("hikey", "6");
      },
      "<region>@7 | hikey=6@2 | lokey=5@8" },
    // Once every name is held once, removals find their names through the index alone.
    { "RemoveFromDistinctNamesKeepsOrderAndMovesTheIndex",
      [] (SfzBlock& b)
      {
          b.removeOpcode ("lokey");
          b.addOpcode ("pan", "1", 4);
          b.addOpcode ("volume", "2", 5);
          b.addOpcode ("tune", "3", 6);
          b.removeOpcodes ({ "volume", "hikey", "volume", "absent" });
          b.setOpcode ("tune", "4");
          b.removeOpcode (juce::String ("PAN"));
          b.setOpcode ("pan", "5");
      },
      "<region>@7 | tune=4@6 | pan=5@7" },
    { "RemoveIfDropsEveryOccurrenceAndKeepsTheIndex",
      [] (SfzBlock& b)
      {
          b.removeOpcodesIf ([] (std::string_view name) { return name == "hikey"; });
          b.setOpcode ("lokey", "99");
      },
      "<region>@7 | lokey=10@1 | lokey=99@3" },
    { "RemoveIfOfEveryNameEmptiesTheBlock",
      [] (SfzBlock& b)
      {
          b.removeOpcodesIf ([] (std::string_view) { return true; });
          b.setOpcode ("lokey", "1");
      },
      "<region>@7 | lokey=1@7" },
};

class SfzBlockEdit : public ::testing::TestWithParam<EditCase>
{
};

TEST_P (SfzBlockEdit, GivesExpectedOpcodesAndKeepsIndex)
{
    auto document = makeRepeatedNameDocument();
    GetParam().edit (document.blocks.front());

    EXPECT_EQ (describeBlocks (document), GetParam().expected);
    EXPECT_EQ (findIndexInvariantBreak (document), "");
}

INSTANTIATE_TEST_SUITE_P (SfzBlock, SfzBlockEdit, ::testing::ValuesIn (editCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SfzBlock, ReadsLastOccurrenceInAnyLetterCase)
{
    auto document = makeRepeatedNameDocument();
    auto& block = document.blocks.front();
    block.addOpcode ("pan", "", 4);

    struct Case
    {
        const char* name;
        bool isPresent;
        const char* value;
    };

    for (const auto& c :
         { Case{ "lokey", true, "30" }, Case{ " LOKEY ", true, "30" }, Case{ "HiKey", true, "20" },
           Case{ "pan", true, "" }, Case{ "volume", false, "" }, Case{ "", false, "" }, Case{ "   ", false, "" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (block.hasOpcode (c.name), c.isPresent);
        EXPECT_EQ (block.getLastOpcodeValue (c.name), c.value);
        EXPECT_EQ (block.findLastOpcode (c.name) != nullptr, c.isPresent);
    }

    EXPECT_EQ (findIndexInvariantBreak (document), "");
}

TEST (SfzBlock, CopyIsIndependent)
{
    auto document = makeRepeatedNameDocument();
    auto copy = document.blocks.front();
    copy.setOpcode ("lokey", "1");
    copy.removeOpcode ("hikey");

    EXPECT_EQ (document.blocks.front().getLastOpcodeValue ("lokey"), "30");
    EXPECT_TRUE (document.blocks.front().hasOpcode ("hikey"));
    EXPECT_EQ (findIndexInvariantBreak (document), "");

    document.blocks.push_back (copy);
    EXPECT_EQ (describeBlocks (document), "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=30@3\n"
                                          "<region>@7 | lokey=10@1 | lokey=1@3");
    EXPECT_EQ (findIndexInvariantBreak (document), "");
}

TEST (SfzDocument, InsertBlockClampsPosition)
{
    struct Case
    {
        const char* name;
        std::size_t index;
        const char* expected;
    };

    for (const auto& c : { Case{ "Front", 0, "<group>@9\n<control>@1\n<global>@2\n<region>@3" },
                           Case{ "Middle", 2, "<control>@1\n<global>@2\n<group>@9\n<region>@3" },
                           Case{ "AtEnd", 3, "<control>@1\n<global>@2\n<region>@3\n<group>@9" },
                           Case{ "PastEnd", 100, "<control>@1\n<global>@2\n<region>@3\n<group>@9" } })
    {
        SCOPED_TRACE (c.name);
        SfzDocument document;
        document.addBlock (SfzHeaderType::control, 1);
        document.addBlock (SfzHeaderType::global, 2);
        document.addBlock (SfzHeaderType::region, 3);

        auto& inserted = document.insertBlock (c.index, SfzHeaderType::group, 9);
        inserted.addOpcode ("x", "1", 9);
        inserted.removeOpcode ("x");

        EXPECT_EQ (describeBlocks (document), c.expected);
        EXPECT_EQ (findIndexInvariantBreak (document), "");
    }
}

TEST (SfzDocument, ReplaceBlocksKeepsSourceFile)
{
    auto document = makeRepeatedNameDocument();
    document.sourceFile = juce::File ("/lib/inst/piano.sfz");

    std::vector<SfzBlock> blocks (2);
    blocks[0].type = SfzHeaderType::global;
    blocks[1].type = SfzHeaderType::group;
    blocks[1].addOpcode ("volume", "-3", 4);
    document.replaceBlocks (std::move (blocks));

    EXPECT_EQ (document.sourceFile, juce::File ("/lib/inst/piano.sfz"));
    EXPECT_EQ (describeBlocks (document), "<global>@0\n<group>@0 | volume=-3@4");
    EXPECT_EQ (findIndexInvariantBreak (document), "");
}

TEST (SfzDocument, MoveLeavesSourceWithoutBlocks)
{
    auto source = makeRepeatedNameDocument();
    source.sourceFile = juce::File ("/lib/a.sfz");

    SfzDocument target;
    target.addBlock (SfzHeaderType::control, 1);
    target = std::move (source);

    EXPECT_TRUE (source.blocks.empty()); // NOLINT(bugprone-use-after-move): the moved-from state is the contract
    EXPECT_EQ (target.sourceFile, juce::File ("/lib/a.sfz"));
    EXPECT_EQ (describeBlocks (target), "<region>@7 | lokey=10@1 | hikey=20@2 | lokey=30@3");

    SfzDocument constructed (std::move (target));
    EXPECT_TRUE (target.blocks.empty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ (constructed.blocks.size(), 1u);
    EXPECT_EQ (findIndexInvariantBreak (constructed), "");
}

// The contract says only the member functions keep the index; the checker above must see the rest.
TEST (SfzBlock, DirectEditsOfOpcodesBreakTheIndex)
{
    struct Case
    {
        const char* name;
        std::function<void (SfzBlock&)> edit;
        const char* expectedBreak;
    };

    const Case cases[] = {
        { "PushBack",
          [] (SfzBlock& b) {
              b.opcodes.push_back ({ "pan", "1", 4 });
          },
          "no index entry" },
        { "Swap", [] (SfzBlock& b) { std::swap (b.opcodes[1], b.opcodes[2]); }, "before a later occurrence" },
        { "Erase", [] (SfzBlock& b) { b.opcodes.erase (b.opcodes.begin() + 1); }, "not present" },
        { "Rename", [] (SfzBlock& b) { b.opcodes[1].name = "HiKey"; }, "not normalised" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto document = makeRepeatedNameDocument();
        c.edit (document.blocks.front());
        EXPECT_TRUE (findIndexInvariantBreak (document).contains (c.expectedBreak))
            << findIndexInvariantBreak (document);
    }
}
} // namespace
} // namespace velmora::sfz

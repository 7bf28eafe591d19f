#include "sfz/document/SfzDocument.h"
#include "sfz/document/SfzParser.h"
#include "tests/support/SfzDocumentChecks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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

// Writers set registered names, found by number; an editor may set the same names by text, and a parsed
// block holds them in its pool. Each route must find the entry any other made, on either side of the
// scan lengths (by text, by number, hashed) and with more names than the index's presence bits.
TEST (SfzOpcodeIndex, RegisteredNamesMeetTheSameNamesByText)
{
    for (const int numNames : { 5, 16, 17, 40, 64, 65, 100, 300 })
    {
        SCOPED_TRACE (numNames);
        const auto nameOf = [] (int i) { return "written" + juce::String (i); };
        std::vector<SfzOpcodeIndex::RegisteredName> registered;
        for (int i = 0; i < numNames; ++i)
            registered.emplace_back (nameOf (i));

        SfzDocument document;
        auto& block = document.addBlock (SfzHeaderType::region, 3);
        for (int i = 0; i < numNames; ++i)
        {
            // Every fourth name is first set by text, so the registered set below must find it.
            if (i % 4 == 3)
                block.setOpcode (nameOf (i).toUpperCase(), "text" + juce::String (i));
            block.setRegisteredOpcode (registered[(std::size_t) i], juce::String (i));
        }

        for (int i = 0; i < numNames; i += 5)
            block.setOpcode (nameOf (i), "by text " + juce::String (i));
        for (int i = 1; i < numNames; i += 5)
            block.setOpcode (nameOf (i).toRawUTF8(), "by code " + juce::String (i));

        block.removeOpcodes ({ "written2", "written12" });
        block.setRegisteredOpcode (registered[2], "back");

        const auto expected = [] (int i)
        {
            if (i == 2)
                return juce::String ("back");
            if (i == 12)
                return juce::String();
            if (i % 5 == 0)
                return "by text " + juce::String (i);
            if (i % 5 == 1)
                return "by code " + juce::String (i);
            return juce::String (i);
        };

        const auto check = [&] (const SfzBlock& b, std::size_t others)
        {
            EXPECT_EQ (b.opcodes.size(), static_cast<std::size_t> (numNames > 12 ? numNames - 1 : numNames) + others);
            for (int i = 0; i < numNames; ++i)
            {
                const auto name = nameOf (i);
                const auto found = b.lastIndexByName.findRegistered (registered[(std::size_t) i].id());
                EXPECT_EQ (found != b.lastIndexByName.end() ? b.opcodes[found->second].value.text() : juce::String(),
                           expected (i))
                    << name;
                EXPECT_EQ (b.getLastOpcodeValue (name), expected (i)) << name;
                EXPECT_EQ (b.getLastOpcodeValue (name.toRawUTF8()), expected (i)) << name;
            }
        };

        EXPECT_EQ (test::findIndexInvariantBreak (document), "");
        check (block, 0);
        EXPECT_EQ (block.opcodes.back().name, "written2");
        EXPECT_EQ (block.opcodes.back().lineNumber, 3);

        // A name of the block's own joins the registered ones; copies keep both.
        block.setOpcode ("own name", "own");
        const auto copy = block;
        EXPECT_TRUE (copy.lastIndexByName == block.lastIndexByName);
        EXPECT_EQ (copy.getLastOpcodeValue ("own name"), "own");
        block.removeOpcode ("own name");
        check (copy, 1);
        check (block, 0);
        EXPECT_EQ (test::findIndexInvariantBreak (document), "");

        // A parsed block names them from its pool.
        juce::String text ("<region>");
        for (int i = 0; i < numNames; ++i)
            text << " " << nameOf (i) << "=parsed";
        auto parsed = SfzParser().parseText (text, {}).document;
        auto& fromText = parsed.blocks.front();
        for (int i = 0; i < numNames; ++i)
            fromText.setRegisteredOpcode (registered[(std::size_t) i], "set " + juce::String (i));

        EXPECT_EQ (fromText.opcodes.size(), static_cast<std::size_t> (numNames));
        EXPECT_EQ (fromText.getLastOpcodeValue (nameOf (numNames - 1)), "set " + juce::String (numNames - 1));
        EXPECT_EQ (test::findIndexInvariantBreak (parsed), "");

        // A block of registered names alone answers absent names from its presence bits; names removed
        // and set again, in the block and in a copy, are found once each.
        SfzDocument writtenDocument;
        auto& written = writtenDocument.addBlock (SfzHeaderType::region, 0);
        for (int i = 0; i < numNames; ++i)
            written.appendRegisteredOpcode (registered[(std::size_t) i], juce::String (i));
        for (int i = 0; i < numNames; i += 3)
            written.removeOpcode (nameOf (i).toRawUTF8());
        auto writtenCopy = written;
        for (int i = 0; i < numNames; i += 6)
        {
            written.setRegisteredOpcode (registered[(std::size_t) i], "again");
            writtenCopy.setOpcode (nameOf (i).toRawUTF8(), "again");
        }

        for (const auto* b : { &written, &writtenCopy })
        {
            EXPECT_EQ (b->opcodes.size(), static_cast<std::size_t> (numNames - (numNames + 2) / 3 + (numNames + 5) / 6));
            for (int i = 0; i < numNames; ++i)
                EXPECT_EQ (b->getLastOpcodeValue (nameOf (i).toRawUTF8()),
                           i % 6 == 0 ? juce::String ("again") : (i % 3 == 0 ? juce::String() : juce::String (i)))
                    << nameOf (i);
        }
        writtenDocument.blocks.push_back (writtenCopy);
        EXPECT_EQ (test::findIndexInvariantBreak (writtenDocument), "");
    }
}

// A removal that keeps its answers per registered name removes what the plain removal removes, from
// blocks of registered names and from any other block, and judges each registered name once.
// Appending registered names in one step must leave the block as appending them one by one does, from
// every form of index: empty, scanned by text, scanned by number, hashed, parsed, and across the lengths
// where a scan turns into a slot table.
TEST (SfzOpcodeIndex, RegisteredNamesAppendedAtOnceAsOneByOne)
{
    std::vector<SfzOpcodeIndex::RegisteredName> appended, before;
    for (int i = 0; i < 19; ++i)
        appended.emplace_back ("appended" + juce::String (i));
    for (int i = 0; i < 70; ++i)
        before.emplace_back ("before" + juce::String (i));
    const SfzOpcodeText value (juce::String (" spaced value ")), plain (juce::String ("1"));

    struct Case
    {
        const char* name;
        std::function<SfzBlock()> make;
    };

    const auto registeredBlock = [&before] (int count)
    {
        SfzBlock block;
        for (int i = 0; i < count; ++i)
            block.setRegisteredOpcode (before[(std::size_t) i], juce::String (i));
        return block;
    };
    const auto parsedBlock = [] (int count)
    {
        juce::String text ("<region>");
        for (int i = 0; i < count; ++i)
            text << " parsed" << i << "=" << i;
        return SfzParser().parseText (text, {}).document.blocks.front();
    };

    const Case cases[] = {
        { "empty", [] { return SfzBlock(); } },
        { "own names",
          []
          {
              SfzBlock block;
              for (int i = 0; i < 10; ++i)
                  block.setOpcode ("own" + juce::String (i), "x");
              return block;
          } },
        { "registered, scanned", [&] { return registeredBlock (10); } },
        { "registered, by number", [&] { return registeredBlock (30); } },
        { "registered, past the scan", [&] { return registeredBlock (50); } },
        { "registered, hashed", [&] { return registeredBlock (70); } },
        { "parsed, scanned", [&] { return parsedBlock (5); } },
        { "parsed, hashed", [&] { return parsedBlock (20); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto atOnce = c.make();
        auto oneByOne = c.make();

        std::vector<SfzBlock::RegisteredValue> values;
        for (std::size_t i = 0; i < appended.size(); ++i)
        {
            values.push_back ({ &appended[i], i % 5 == 0 ? &value : &plain });
            oneByOne.appendRegisteredOpcode (appended[i], *values.back().value);
        }
        atOnce.appendRegisteredOpcodes (values.data(), values.size());

        SfzDocument document;
        document.blocks = { atOnce };
        EXPECT_EQ (test::findIndexInvariantBreak (document), "");
        EXPECT_TRUE (atOnce.lastIndexByName == oneByOne.lastIndexByName);
        EXPECT_EQ (atOnce.lastIndexByName.scansByNumber(), oneByOne.lastIndexByName.scansByNumber());
        ASSERT_EQ (atOnce.opcodes.size(), oneByOne.opcodes.size());
        for (std::size_t i = 0; i < atOnce.opcodes.size(); ++i)
        {
            EXPECT_EQ (atOnce.opcodes[i].name, oneByOne.opcodes[i].name);
            EXPECT_EQ (atOnce.opcodes[i].value, oneByOne.opcodes[i].value);
            EXPECT_EQ (atOnce.opcodes[i].lineNumber, oneByOne.opcodes[i].lineNumber);
        }

        for (std::size_t i = 0; i < appended.size(); ++i)
        {
            const auto expected = i % 5 == 0 ? juce::String ("spaced value") : plain.text();
            EXPECT_EQ (atOnce.getLastOpcodeValue (appended[i].text()), expected);
            const auto found = atOnce.lastIndexByName.findRegistered (appended[i].id());
            ASSERT_NE (found, atOnce.lastIndexByName.end());
            EXPECT_EQ (atOnce.opcodes[found->second].value, expected);
        }

        // The block goes on as any other: a name set again by text, names removed by text and by a
        // question whose answers are kept per registered name, one of its own added.
        atOnce.setOpcode ("appended3", "again");
        atOnce.removeOpcode ("appended7");
        SfzBlock::RegisteredNameAnswers answers;
        atOnce.removeOpcodesIf (
            [] (std::string_view name)
            { return name == "appended5" || name == "own3" || name == "parsed2" || name == "before1"; },
            answers);
        for (const auto* gone : { "appended5", "own3", "parsed2", "before1" })
            EXPECT_FALSE (atOnce.hasOpcode (gone)) << gone;
        atOnce.setOpcode ("late", "x");
        document.blocks = { atOnce };
        EXPECT_EQ (test::findIndexInvariantBreak (document), "");
        EXPECT_EQ (atOnce.getLastOpcodeValue ("appended3"), "again");
        EXPECT_FALSE (atOnce.hasOpcode ("appended7"));
        EXPECT_EQ (atOnce.getLastOpcodeValue ("appended18"), plain);
    }
}

TEST (SfzOpcodeIndex, RemovalsWithKeptAnswersRemoveWhatPlainRemovalsDo)
{
    std::vector<SfzOpcodeIndex::RegisteredName> names;
    for (int i = 0; i < 40; ++i)
        names.emplace_back ("answered" + juce::String (i));

    const auto isDoomed = [] (std::string_view name) { return name.back() == '3' || name.back() == '7'; };
    const auto makeBlock = [&] (int numNames, bool withOwnName)
    {
        SfzBlock block;
        for (int i = 0; i < numNames; ++i)
            block.appendRegisteredOpcode (names[(std::size_t) i], juce::String (i));
        if (withOwnName)
            block.setOpcode ("own7", "x");
        // A name again by text: the block holds it twice, and both go or stay together.
        block.addOpcode ("answered3", "again", 0);
        return block;
    };

    SfzBlock::RegisteredNameAnswers answers;
    int asked = 0;
    const auto countingDoomed = [&] (std::string_view name)
    {
        ++asked;
        return isDoomed (name);
    };

    for (const auto& [numNames, withOwnName] : std::initializer_list<std::pair<int, bool>>{
             { 40, false }, { 40, false }, { 10, false }, { 40, true }, { 30, false } })
    {
        SCOPED_TRACE (juce::String (numNames) + (withOwnName ? " with an own name" : ""));
        auto plain = makeBlock (numNames, withOwnName);
        auto answered = makeBlock (numNames, withOwnName);
        plain.removeOpcodesIf (isDoomed);
        answered.removeOpcodesIf (countingDoomed, answers);

        ASSERT_EQ (answered.opcodes.size(), plain.opcodes.size());
        for (std::size_t i = 0; i < plain.opcodes.size(); ++i)
            EXPECT_EQ (answered.opcodes[i].name + "=" + answered.opcodes[i].value,
                       plain.opcodes[i].name + "=" + plain.opcodes[i].value);
        EXPECT_TRUE (answered.lastIndexByName == plain.lastIndexByName);
        EXPECT_FALSE (answered.hasOpcode ("answered3"));
    }

    // A block of registered names that loses nothing is judged from the answers alone: the first asks
    // every registered name once (its own 40 among them), the next asks none.
    SfzBlock::RegisteredNameAnswers fresh;
    int judged = 0;
    juce::String doomedName = "answered99";
    const auto dooms = [&judged, &doomedName] (std::string_view name)
    {
        ++judged;
        return name == utf8BytesOf (doomedName);
    };
    for (const bool first : { true, false })
    {
        auto block = makeBlock (40, false);
        judged = 0;
        block.removeOpcodesIf (dooms, fresh);
        if (first)
            EXPECT_GE (judged, 40);
        else
            EXPECT_EQ (judged, 0);
        EXPECT_EQ (block.opcodes.size(), 41u);
    }

    // A name registered after the answers were made is asked when a block is next judged, and goes.
    doomedName = "answered_after_the_answers";
    const SfzOpcodeIndex::RegisteredName late (doomedName);
    auto block = makeBlock (40, false);
    block.appendRegisteredOpcode (late, "1");
    block.removeOpcodesIf (dooms, fresh);
    EXPECT_FALSE (block.hasOpcode (doomedName));
    EXPECT_EQ (block.opcodes.size(), 41u);
}

// Names given as C strings are remembered by address; a buffer that later holds another name must be
// read as that name, in blocks searched by text and in blocks of registered names searched by number.
TEST (SfzOpcodeIndex, AReusedNameBufferIsReadAsItsNewText)
{
    for (const int numFillers : { 0, 20 })
    {
        SCOPED_TRACE (numFillers);
        SfzBlock block;
        for (int i = 0; i < numFillers; ++i)
            block.setOpcode (("filler" + juce::String (i)).toRawUTF8(), juce::String (i));

        char buffer[32] = "reused_first";
        block.setOpcode (buffer, "1");
        std::strcpy (buffer, "reused_other");
        block.setOpcode (buffer, "2");
        ASSERT_NE (block.findLastOpcode (buffer), nullptr);
        EXPECT_EQ (block.findLastOpcode (buffer)->value, "2");

        std::strcpy (buffer, "reused_first");
        ASSERT_NE (block.findLastOpcode (buffer), nullptr);
        EXPECT_EQ (block.findLastOpcode (buffer)->value, "1");
        block.setOpcode (buffer, "3");

        // Same length, another text: nothing to remove.
        std::strcpy (buffer, "reused_third");
        block.removeOpcode (buffer);
        EXPECT_EQ (block.findLastOpcode (buffer), nullptr);

        std::strcpy (buffer, "reused_other");
        block.removeOpcode (buffer);

        EXPECT_EQ (block.opcodes.size(), static_cast<std::size_t> (numFillers + 1));
        EXPECT_EQ (block.getLastOpcodeValue ("reused_first"), "3");
        EXPECT_EQ (block.getLastOpcodeValue ("reused_other"), "");
        EXPECT_EQ (block.opcodes.back().name, "reused_first");
    }
}
} // namespace
} // namespace velmora::sfz

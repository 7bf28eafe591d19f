#include "sfz/document/SfzDocument.h"
#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzOpcodeText.h"
#include "sfz/document/SfzWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace velmora::sfz
{
namespace
{
const juce::String& lastingWord()
{
    static const auto* word = new juce::String ("lasting_word");
    return *word;
}

SfzOpcodeText ownText (const char* text)
{
    // Built at run time, so the text is a string of its own and not a literal's shared storage.
    return SfzOpcodeText (juce::String (text) + juce::String());
}

// Every way a text is copied, moved or assigned, from and onto both kinds: the result reads as the source
// did, is of the source's kind, and the source of a copy is untouched. A text released twice or never
// (a lasting one taken for a string of its own, or the reverse) fails here under AddressSanitizer.
TEST (SfzOpcodeText, CopiesMovesAndAssignmentsKeepTheTextAndItsKind)
{
    struct Case
    {
        const char* name;
        std::function<SfzOpcodeText (const SfzOpcodeText& source)> make;
        bool movesFromSource;
    };

    const Case cases[] = {
        { "copy", [] (const SfzOpcodeText& s) { return SfzOpcodeText (s); }, false },
        { "move", [] (const SfzOpcodeText& s) { auto from = s; return SfzOpcodeText (std::move (from)); }, true },
        { "copy onto own", [] (const SfzOpcodeText& s) { auto t = ownText ("before"); t = s; return t; }, false },
        { "copy onto lasting",
          [] (const SfzOpcodeText& s) { auto t = SfzOpcodeText::lasting (lastingWord()); t = s; return t; }, false },
        { "move onto own",
          [] (const SfzOpcodeText& s) { auto from = s; auto t = ownText ("before"); t = std::move (from); return t; },
          true },
        { "move onto lasting",
          [] (const SfzOpcodeText& s)
          {
              auto from = s;
              auto t = SfzOpcodeText::lasting (lastingWord());
              t = std::move (from);
              return t;
          },
          true },
        { "self copy",
          [] (const SfzOpcodeText& s)
          {
              auto t = s;
              auto& alias = t;
              t = alias;
              return t;
          },
          false },
    };

    for (const auto sourceIsLasting : { false, true })
    {
        const auto source = sourceIsLasting ? SfzOpcodeText::lasting (lastingWord()) : ownText ("own_word");
        const auto expected = source.text();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (sourceIsLasting ? " of a lasting text" : " of an own text"));
            const auto made = c.make (source);
            EXPECT_EQ (made.text(), expected);
            EXPECT_EQ (made.isLasting(), sourceIsLasting);
            EXPECT_EQ (source.text(), expected);
            if (sourceIsLasting)
            {
                EXPECT_EQ (&made.text(), &lastingWord());
            }
        }
    }

    // A juce::String assigned onto a lasting text becomes a text of its own.
    auto text = SfzOpcodeText::lasting (lastingWord());
    text = juce::String ("replaced");
    EXPECT_FALSE (text.isLasting());
    EXPECT_EQ (text, "replaced");
    EXPECT_EQ (lastingWord(), "lasting_word");
}

TEST (SfzOpcodeText, ComparesByTextWhateverItsKind)
{
    const auto lasting = SfzOpcodeText::lasting (lastingWord());
    const auto own = ownText ("lasting_word");
    const auto other = ownText ("other");

    EXPECT_TRUE (lasting == own);
    EXPECT_TRUE (own == lasting);
    EXPECT_FALSE (lasting == other);
    EXPECT_TRUE (lasting != other);
    EXPECT_TRUE (lasting == "lasting_word");
    EXPECT_TRUE ("lasting_word" == lasting);
    EXPECT_TRUE (juce::String ("lasting_word") == own);
    EXPECT_TRUE (own != juce::String ("lasting"));
    EXPECT_EQ ("x=" + lasting, "x=lasting_word");
    EXPECT_EQ (lasting.text().length(), 12);
    EXPECT_TRUE (SfzOpcodeText().isEmpty());
    EXPECT_FALSE (SfzOpcodeText().isLasting());
}

// The pool hands out one text per spelling for the whole process, so blocks that share a value share
// its storage; different spellings never share.
TEST (SfzOpcodeText, KeptTextsAreOneLastingTextPerSpelling)
{
    const auto first = SfzOpcodeText::kept ("kept_text_test_0.25");
    const auto again = SfzOpcodeText::kept (std::string_view ("kept_text_test_0.25 and more").substr (0, 19));
    const auto other = SfzOpcodeText::kept ("kept_text_test_0.5");

    ASSERT_TRUE (first.isLasting());
    EXPECT_EQ (first, "kept_text_test_0.25");
    EXPECT_EQ (&first.text(), &again.text());
    EXPECT_NE (&first.text(), &other.text());
    EXPECT_EQ (other, "kept_text_test_0.5");
}

// The texts the writers set on most opcodes (small integers, the number texts they format, the words
// written in the code, registered names) are lasting, in the blocks and in copies of the blocks; a value
// of the caller's own stays its own, and is trimmed as before.
TEST (SfzOpcodeText, BlocksHoldTheWritersTextsUncounted)
{
    EXPECT_TRUE (integerText (127).isLasting());
    EXPECT_FALSE (integerText (5000).isLasting());
    EXPECT_EQ (integerText (5000), "5000");
    EXPECT_TRUE (formatFixedTrimmed (0.125, 6).isLasting());
    EXPECT_EQ (formatFixedTrimmed (-2.5, 3), "-2.5");

    static const SfzOpcodeIndex::RegisteredName lokey ("lokey");
    SfzBlock block;
    block.setRegisteredOpcode (lokey, integerText (36));
    block.setOpcode ("trigger", "release");
    block.setOpcode ("tune", formatFixedTrimmed (-12.5, 3));
    block.setOpcode ("region_label", juce::String ("  Kick  "));

    const auto copy = block;
    const SfzBlock* held[] = { &block, &copy };
    for (const auto* each : held)
    {
        ASSERT_EQ (each->opcodes.size(), 4u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE (each->opcodes[(std::size_t) i].name.isLasting()) << i;
            EXPECT_TRUE (each->opcodes[(std::size_t) i].value.isLasting()) << i;
        }
        EXPECT_FALSE (each->opcodes[3].value.isLasting());
        EXPECT_EQ (each->getLastOpcodeValue ("region_label"), "Kick");
        EXPECT_EQ (each->getLastOpcodeValue ("lokey"), "36");
    }

    // Replacing a lasting value with one of the caller's own and back.
    block.setRegisteredOpcode (lokey, juce::String ("40"));
    EXPECT_FALSE (block.findLastOpcode (lokey)->value.isLasting());
    block.setRegisteredOpcode (lokey, integerText (41));
    EXPECT_TRUE (block.findLastOpcode (lokey)->value.isLasting());

    SfzDocument document;
    document.blocks.push_back (block);
    EXPECT_EQ (SfzWriter().writeToString (document, {}),
               "<unknown>\nlokey=41\ntrigger=release\ntune=-12.5\nregion_label=Kick\n\n");
}
} // namespace
} // namespace velmora::sfz

/*
 * Checks both directions of the scale codec: opcodes in the first global block become a
 * MicrotuningScale, and a scale becomes opcodes in that block. Reading cases start from a default
 * scale and apply just the expected differences, so an unexpected change to another field fails as
 * well. Writing cases compare the entire document as text, which covers opcode order and untouched
 * blocks. A round trip on one document then ties the two directions together.
 */
#include "sfz/opcodes/SfzMicrotuningOpcodeCodec.h"

#include "tests/support/SfzBlockFixture.h"
#include "tests/support/SfzDocumentChecks.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::sfz
{
namespace
{
using Codec = SfzMicrotuningOpcodeCodec;
using test::describeOpcodes;
using test::makeBlock;
using test::makeDocument;

SfzBlock global (test::OpcodeList opcodes)
{
    return makeBlock (SfzHeaderType::global, opcodes);
}

SfzBlock region (test::OpcodeList opcodes)
{
    return makeBlock (SfzHeaderType::region, opcodes);
}

// Commas go between tokens only, so repeated ("0", 128) has 127 of them and no trailing one that
// would start an extra empty token.
juce::String repeated (const juce::String& token, int count)
{
    juce::StringArray tokens;
    for (int i = 0; i < count; ++i)
        tokens.add (token);
    return tokens.joinIntoString (",");
}

struct ReadCase
{
    const char* name;
    SfzDocument document;
    std::function<void (MicrotuningScale&)> expectedChange; // applied to the default scale
};

TEST (SfzMicrotuningOpcodeCodec, ReadFillsTheScaleFromTheFirstGlobalBlock)
{
    // The raw UTF-8 pointer used in the cases below points into this string, so it has to stay
    // alive and unchanged while they are built.
    const auto noteCents128 = repeated ("0", 128);
    const auto nothing = [] (MicrotuningScale&) {};

    // A scale becomes active through a non-zero offset, not through the presence of an opcode: the
    // cases with cents "0" expect at most the key to change. A key alone is ignored. Beside cents,
    // C5 reads as 72, 200 is limited to 127 and H2 leaves the default key.
    const ReadCase cases[] = {
        { "two pitch classes", makeDocument ({ global ({ { "brevont_scale_cents", "10,20" } }) }),
          [] (MicrotuningScale& s)
          {
              s.cents[0] = 10.0;
              s.cents[1] = 20.0;
              s.active = true;
          } },
        { "pitch classes are clamped", makeDocument ({ global ({ { "brevont_scale_cents", "150,-150" } }) }),
          [] (MicrotuningScale& s)
          {
              s.cents[0] = 100.0;
              s.cents[1] = -100.0;
              s.active = true;
          } },
        { "a thirteenth value is ignored",
          makeDocument ({ global ({ { "brevont_scale_cents", "1,2,3,4,5,6,7,8,9,10,11,12,13" } }) }),
          [] (MicrotuningScale& s)
          {
              for (int i = 0; i < 12; ++i)
                  s.cents[(std::size_t) i] = i + 1;
              s.active = true;
          } },
        { "a token that is not a number reads as 0", makeDocument ({ global ({ { "brevont_scale_cents", "x,5" } }) }),
          [] (MicrotuningScale& s)
          {
              s.cents[1] = 5.0;
              s.active = true;
          } },
        { "quoted tokens, blanks and empty tokens",
          makeDocument ({ global ({ { "brevont_scale_cents", "\"1,5\", 2 ,,'-3'" } }) }),
          [] (MicrotuningScale& s)
          {
              s.cents[0] = 1.0; // the quoted "1,5" is one token, read up to its comma
              s.cents[1] = 2.0;
              // The empty token between the two commas holds index 2 at 0, which puts the
              // single-quoted -3 at index 3.
              s.cents[3] = -3.0;
              s.active = true;
          } },
        { "a key alone is not read", makeDocument ({ global ({ { "brevont_scale_key", "67" } }) }), nothing },
        { "a key as a note name",
          makeDocument ({ global ({ { "brevont_scale_cents", "0" }, { "brevont_scale_key", "C5" } }) }),
          [] (MicrotuningScale& s) { s.key = 72; } },
        { "a key beyond the range",
          makeDocument ({ global ({ { "brevont_scale_cents", "0" }, { "brevont_scale_key", "200" } }) }),
          [] (MicrotuningScale& s) { s.key = 127; } },
        { "a key that is no note",
          makeDocument ({ global ({ { "brevont_scale_cents", "0" }, { "brevont_scale_key", "H2" } }) }), nothing },
        { "zero note cents enable the table without activating it",
          makeDocument ({ global ({ { "brevont_scale_note_cents", noteCents128.toRawUTF8() } }) }),
          [] (MicrotuningScale& s) { s.noteCentsEnabled = true; } },
        { "an empty note cents value enables the table",
          makeDocument ({ global ({ { "brevont_scale_note_cents", "" } }) }),
          [] (MicrotuningScale& s) { s.noteCentsEnabled = true; } },
        { "note cents are not clamped", makeDocument ({ global ({ { "brevont_scale_note_cents", "0,250,-1300" } }) }),
          [] (MicrotuningScale& s)
          {
              s.noteCents[1] = 250.0;
              s.noteCents[2] = -1300.0;
              s.noteCentsEnabled = true;
              s.active = true;
          } },
        { "only the first global block counts",
          makeDocument ({ region ({ { "brevont_scale_cents", "10" } }), global ({ { "volume", "0" } }),
                          global ({ { "brevont_scale_cents", "10" } }),
                          makeBlock (SfzHeaderType::group, { { "brevont_scale_cents", "10" } }) }),
          nothing },
        { "no global block", makeDocument ({ region ({ { "brevont_scale_cents", "10" } }) }), nothing },
        { "the last occurrence counts",
          makeDocument ({ global ({ { "brevont_scale_cents", "10" }, { "brevont_scale_cents", "0,0,7" } }) }),
          [] (MicrotuningScale& s)
          {
              // The later opcode replaces the earlier list as a whole; merging the two would have
              // left 10 in entry 0.
              s.cents[2] = 7.0;
              s.active = true;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MicrotuningScale expected;
        c.expectedChange (expected);
        EXPECT_EQ (Codec::read (c.document), expected);
    }
}

TEST (SfzMicrotuningOpcodeCodec, NonFiniteTokensReadAsZero)
{
    // An infinite or NaN offset would reach the voices' pitch; it reads as an untuned entry instead.
    const auto document = makeDocument ({ global (
        { { "brevont_scale_cents", "inf,nan,-inf,4" }, { "brevont_scale_note_cents", "1e999,nan,-inf,'inf',6" } }) });

    // Each non-finite token reads as 0 but keeps its place: three stand before the 4, which lands
    // in entry 3, and four before the 6, which lands in entry 4. 1e999 is one of them because it
    // exceeds the range of a double.
    MicrotuningScale expected;
    expected.cents[3] = 4.0;
    expected.noteCents[4] = 6.0;
    expected.noteCentsEnabled = true;
    expected.active = true;

    const auto scale = Codec::read (document);
    EXPECT_EQ (scale, expected);
    for (const auto cents : scale.noteCents)
        EXPECT_TRUE (std::isfinite (cents));
}

struct WriteCase
{
    const char* name;
    SfzDocument document;
    MicrotuningScale scale;
    juce::String expected; // every block's opcodes, each block after a "[type line n]" line
};

// Block types print as their integer values, so in the expected texts 2 is global and 4 is region.
// The bracketed line appears even for a block with no opcodes, which makes an added or lost empty
// block visible.
juce::String describeDocument (const SfzDocument& document)
{
    juce::String text;
    for (const auto& block : document.blocks)
        text << "[" << (int) block.type << " line " << block.lineNumber << "]\n" << describeOpcodes (block);
    return text;
}

TEST (SfzMicrotuningOpcodeCodec, WriteSetsOrRemovesTheOpcodesOfTheFirstGlobalBlock)
{
    // Exact binary ties (0.0625) round away from zero; pitch classes are clamped to 100 cents.
    MicrotuningScale tuned;
    // The entries show the formatting rules: 12.3456 becomes 12.346, 250 becomes 100.000, 99.9999
    // rounds up to 100.000 and the two ties become -0.063 and 0.063. active keeps its default
    // here, so write has to judge the scale by its offsets.
    tuned.cents = { 0.0, -12.5, 12.3456, 250.0, -0.0625, 0.0625, 0, 0, 0, 0, 0, 99.9999 };
    tuned.key = 67;
    const juce::String tunedCents =
        "brevont_scale_cents=0.000,-12.500,12.346,100.000,-0.063,0.063,0.000,0.000,0.000,0.000,0.000,100.000\n";

    // The two non-zero notes sit at the ends of the table, with 126 zeros between them in the
    // expected text. The key of -4 is written as 0.
    MicrotuningScale perNote;
    perNote.noteCentsEnabled = true;
    perNote.noteCents[0] = -1300.25;
    perNote.noteCents[127] = 0.0625;
    perNote.key = -4;

    MicrotuningScale keyOnly;
    keyOnly.key = 67;

    // An opcode already present keeps its position and takes the new value, while a new one is
    // appended. In the first case the key therefore stays ahead of volume, the cents go to the
    // end, and the note cents vanish because tuned has no per-note table. In a block without these
    // opcodes the order is cents, note cents, key.
    const WriteCase cases[] = {
        { "an active scale replaces the opcodes in place",
          makeDocument (
              { global ({ { "brevont_scale_key", "60" }, { "volume", "-6" }, { "brevont_scale_note_cents", "1" } }),
                global ({}) }),
          tuned, "[2 line 0]\nbrevont_scale_key=67\nvolume=-6\n" + tunedCents + "[2 line 0]\n" },
        { "a global block is inserted before region-only documents",
          makeDocument ({ region ({ { "sample", "a.wav" } }) }), tuned,
          "[2 line 0]\n" + tunedCents + "brevont_scale_key=67\n[4 line 0]\nsample=a.wav\n" },
        { "note cents are written unclamped", makeDocument ({ global ({}) }), perNote,
          "[2 line 0]\nbrevont_scale_cents=" + repeated ("0.000", 12) + "\nbrevont_scale_note_cents=-1300.250," +
              repeated ("0.000", 126) + ",0.063\nbrevont_scale_key=0\n" },
        { "an inactive scale removes all three opcodes, the key too",
          makeDocument ({ global ({ { "brevont_scale_cents", "5" },
                                    { "brevont_scale_note_cents", "5" },
                                    { "brevont_scale_key", "67" },
                                    { "brevont_scale_cents", "6" },
                                    { "volume", "-6" } }) }),
          keyOnly, "[2 line 0]\nvolume=-6\n" },
        { "an inactive scale inserts no block", makeDocument ({ region ({ { "brevont_scale_cents", "5" } }) }),
          MicrotuningScale{}, "[4 line 0]\nbrevont_scale_cents=5\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // write changes the document it is given, so each case works on a copy. It returns true
        // even where nothing changes, as in the region-only case with an inactive scale.
        auto document = c.document;
        EXPECT_TRUE (Codec::write (document, c.scale));
        EXPECT_EQ (describeDocument (document), c.expected);
        EXPECT_EQ (test::findIndexInvariantBreak (document), "");
    }

    // A document without blocks is refused even for a tuned scale: the result is false and no
    // global block is added.
    SfzDocument empty;
    EXPECT_FALSE (Codec::write (empty, tuned));
    EXPECT_TRUE (empty.blocks.empty());
}

TEST (SfzMicrotuningOpcodeCodec, WrittenScaleReadsBack)
{
    MicrotuningScale written;
    // The values stay within 100 cents either way, so clamping cannot disturb the comparison.
    // Rounding to three decimals moves a value by at most 0.0005, the tolerance used below;
    // -0.0004 may thus come back as 0.
    written.cents = { 0.0, -12.5, 33.3333, -100.0, 100.0, 7.0625, 0.001, -0.0004, 50.0, 1.5, -2.25, 99.9994 };
    for (int note = 0; note < 128; ++note)
        written.noteCents[(std::size_t) note] = (note - 64) * 17.125 + 0.0001 * note;
    written.noteCentsEnabled = true;
    written.key = 62;
    written.degreeCents = { 100.0, 200.0 }; // no opcode carries the degrees

    auto document = makeDocument ({ region ({ { "sample", "a.wav" } }) });
    ASSERT_TRUE (Codec::write (document, written));
    const auto read = Codec::read (document);

    for (std::size_t i = 0; i < written.cents.size(); ++i)
        EXPECT_NEAR (read.cents[i], written.cents[i], 0.0005) << i;
    for (std::size_t i = 0; i < written.noteCents.size(); ++i)
        EXPECT_NEAR (read.noteCents[i], written.noteCents[i], 0.0005) << i;
    EXPECT_EQ (read.key, written.key);
    EXPECT_TRUE (read.noteCentsEnabled);
    EXPECT_TRUE (read.active);
    EXPECT_TRUE (read.degreeCents.empty());

    // Without per-note cents the old table goes and stays gone.
    written.noteCentsEnabled = false;
    // This write goes into the document that already holds the table, so it checks that an old
    // opcode is removed, not merely that none is added.
    ASSERT_TRUE (Codec::write (document, written));
    EXPECT_FALSE (document.blocks.front().hasOpcode ("brevont_scale_note_cents"));
    EXPECT_FALSE (Codec::read (document).noteCentsEnabled);
}
} // namespace
} // namespace velmora::sfz

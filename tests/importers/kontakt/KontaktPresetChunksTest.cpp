/*
 * Checks readChunks, which turns nested chunks into a tree of PresetChunk, and readPath, which
 * turns typed segments into one path string, against bytes built by hand. Fixture helpers assemble
 * the input, a ByteCursor walks it, and table rows pair each input with the expected success and
 * result. Refusals matter as much as accepted input, so the tables sit on both sides of the limits
 * for nesting, element count and segment count. A separate test fixes the order in which
 * findChunks lists its matches from a finished tree.
 */
#include "importers/kontakt/KontaktPresetChunks.h"

#include "tests/importers/kontakt/KontaktFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::kontakt::preset_chunks
{
namespace
{
using namespace kontakt::test;

// Gives readChunks a cursor over exactly these bytes, so anything left behind the last chunk
// counts against the read: the stray-byte row expects false.
bool readAll (const Bytes& bytes, std::vector<PresetChunk>& chunks)
{
    ByteCursor cursor (bytes.data(), bytes.size());
    return readChunks (cursor, chunks);
}

juce::String dataText (const PresetChunk& chunk)
{
    return chunk.data.toString();
}

TEST (KontaktPresetChunks, ReadsStructuresArraysAndRawChunks)
{
    // Version 7 differs from the 0 that a flag-0 structure reports, so the id-51 row can tell that
    // an element's own version was read.
    const auto element = [] (const char* text) { return structure (7, textBytes (text)); };

    // The top chunk stands at depth 0, so maxNestingDepth wrappers are the deepest tree accepted.
    Bytes deepest = presetChunk (3, structure (1, textBytes ("leaf")));
    for (int i = 0; i < maxNestingDepth; ++i)
        deepest = presetChunk (3, structure (1, {}, deepest));
    // One more wrapper puts the leaf at depth maxNestingDepth + 1, the first depth that must be
    // refused.
    const auto tooDeep = presetChunk (3, structure (1, {}, deepest));

    struct Case
    {
        const char* name;
        Bytes bytes;
        bool succeeds;
        std::function<void (const std::vector<PresetChunk>&)> check;
    };

    // Rows with a null check test only whether the read succeeds. The oversized count is one above
    // the 200000 accepted below the table, and the body-size row ends in a header that claims 10
    // bytes with none behind it.
    const Case cases[] = {
        { "flag-0 structure takes the whole body", presetChunk (3, flatStructure (textBytes ("all of it"))), true,
          [] (const std::vector<PresetChunk>& t)
          {
              ASSERT_EQ (t.size(), 1u);
              EXPECT_EQ (t[0].id, 3);
              EXPECT_EQ (t[0].version, 0);
              EXPECT_EQ (dataText (t[0]), "all of it");
              EXPECT_TRUE (t[0].children.empty());
          } },
        { "structure with private block and children",
          presetChunk (40, structure (153, textBytes ("pub"), presetChunk (9, textBytes ("raw")) + presetChunk (10, {}),
                                      textBytes ("secret"))),
          true,
          [] (const std::vector<PresetChunk>& t)
          {
              // The private block must leave no trace in the tree: "secret" appears neither in the
              // data nor as a third child.
              ASSERT_EQ (t.size(), 1u);
              EXPECT_EQ (t[0].version, 153);
              EXPECT_EQ (dataText (t[0]), "pub");
              ASSERT_EQ (t[0].children.size(), 2u);
              EXPECT_EQ (dataText (t[0].children[0]), "raw");
              EXPECT_EQ (t[0].children[1].data.getSize(), 0u);
          } },
        { "id-51 array elements get id 4", presetChunk (51, array ({ element ("a"), element ("b") })), true,
          [] (const std::vector<PresetChunk>& t)
          {
              ASSERT_EQ (t[0].children.size(), 2u);
              EXPECT_EQ (t[0].children[0].id, 4);
              EXPECT_EQ (dataText (t[0].children[1]), "b");
              EXPECT_EQ (t[0].children[1].version, 7);
          } },
        { "id-52 element id is the low 16 bits",
          presetChunk (52, array ({ withElementId (0x00010002, element ("z")) })), true,
          [] (const std::vector<PresetChunk>& t)
          {
              // The stored id 0x00010002 has 1 in its high half and 2 in its low half; only the 2
              // may reach the child.
              ASSERT_EQ (t[0].children.size(), 1u);
              EXPECT_EQ (t[0].children[0].id, 2);
          } },
        { "200001 elements", presetChunk (51, array ({}, 200001)), false, nullptr },
        { "a flag-0 element swallows the rest, so the next one fails",
          presetChunk (51, array ({ flatStructure (textBytes ("rest")), element ("b") })), false, nullptr },
        { "one stray byte after the last chunk", presetChunk (9, {}) + Bytes{ 1 }, false, nullptr },
        { "body size past the data", presetChunk (9, textBytes ("abc")) + ByteBuilder().u16le (9).u32le (10).bytes,
          false, nullptr },
        { "nesting at the limit", deepest, true, nullptr },
        { "nesting past the limit", tooDeep, false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<PresetChunk> tree;
        EXPECT_EQ (readAll (c.bytes, tree), c.succeeds);
        // Calling an empty std::function throws std::bad_function_call, so rows without a check
        // have to be skipped here.
        if (c.check)
            c.check (tree);
    }

    // 200000 real elements are accepted: a count at the limit is not itself a defect.
    std::vector<Bytes> many (200000, structure (1, {}));
    std::vector<PresetChunk> tree;
    // Must be fatal, since the next line indexes tree[0].
    ASSERT_TRUE (readAll (presetChunk (51, array (many)), tree));
    EXPECT_EQ (tree[0].children.size(), 200000u);
}

// Matches come in depth-first order, a chunk before its own descendants and those before its next
// sibling. A match does not end the descent, or "inner" would be lost.
TEST (KontaktPresetChunks, FindsOuterChunksBeforeInnerOnes)
{
    const auto bytes =
        presetChunk (40, structure (1, textBytes ("outer"), presetChunk (40, structure (1, textBytes ("inner"))))) +
        presetChunk (40, structure (1, textBytes ("sibling")));
    std::vector<PresetChunk> tree;
    ASSERT_TRUE (readAll (bytes, tree));

    std::vector<const PresetChunk*> found;
    // The results are pointers to nodes of tree, so tree has to outlive found and stay unchanged
    // while they are used.
    findChunks (tree, 40, found);
    ASSERT_EQ (found.size(), 3u);
    EXPECT_EQ (dataText (*found[0]), "outer");
    EXPECT_EQ (dataText (*found[1]), "inner");
    EXPECT_EQ (dataText (*found[2]), "sibling");
}

TEST (KontaktPresetChunks, ReadsStoredPaths)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool succeeds;
        // Null where the text is not compared: in refused rows, and in the 128-segment row, which
        // only shows that the limit itself is accepted.
        const char* path;
    };

    // Text segments hold a 32-bit count of 16-bit units, then the units. In the zero-unit row the
    // count is 3 and the units are a, 0, b: the text stops at "a", yet "b" must still be consumed,
    // or the next segment would not start at its type byte and "ac" could not come out.
    const Case cases[] = {
        { "volume, folder, file", path ({ segment (1, "Disk"), segment (2, "Kit"), segment (4, "a.wav") }), true,
          "Disk:/Kit/a.wav" },
        { "climbing", path ({ bareSegment (3), bareSegment (3), segment (2, "Kit"), segment (4, "a.wav") }), true,
          "../../Kit/a.wav" },
        { "drive letter", path ({ Bytes{ 0, 0x43, 0 }, segment (8, "x.wav") }), true, "C:/x.wav" },
        { "blank drive", path ({ Bytes{ 0, ' ', ' ' }, segment (9, "x") }), true, "/x" },
        { "empty volume", path ({ segment (1, ""), segment (4, "x") }), true, "/x" },
        { "type 6 adds nothing", path ({ bareSegment (6), segment (4, "x") }), true, "x" },
        { "a zero unit ends the text",
          path ({ Bytes{ 4 } + ByteBuilder().u32le (3).u16le ('a').u16le (0).u16le ('b').bytes, segment (4, "c") }),
          true, "ac" },
        { "no segments", path ({}), true, "" },
        { "type 5", path ({ bareSegment (5) }), false, nullptr },
        { "type 7", path ({ bareSegment (7) }), false, nullptr },
        { "type 10", path ({ segment (10, "x") }), false, nullptr },
        { "text past the end", path ({ Bytes{ 4 } + ByteBuilder().u32le (5).u16le ('a').bytes }), false, nullptr },
        { "129 segments", path (std::vector<Bytes> (129, bareSegment (6))), false, nullptr },
        { "128 segments", path (std::vector<Bytes> (128, bareSegment (3))), true, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ByteCursor cursor (c.bytes.data(), c.bytes.size());
        juce::String text;
        EXPECT_EQ (readPath (cursor, text), c.succeeds);
        if (c.succeeds && c.path != nullptr)
        {
            EXPECT_EQ (text, c.path);
            // A path must end exactly where its last segment ends, so that a caller can go on
            // reading from the same cursor.
            EXPECT_EQ (cursor.remaining(), 0u);
        }
    }
}
} // namespace
} // namespace velmora::kontakt::preset_chunks

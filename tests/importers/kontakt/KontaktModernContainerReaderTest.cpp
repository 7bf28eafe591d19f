/*
 * Checks the container reader from two sides: whole files go through the item and chunk walk, and
 * raw instruction streams go straight to the FastLZ decoder. Both tests run a table of cases built
 * with the fixture helpers, where a bad input is usually a valid one with a single field changed
 * or cut. The scoped trace names the failing case, as the checks share one loop. The decoder's
 * long distances and output limit are checked after its table.
 */
#include "importers/kontakt/KontaktModernContainerReader.h"

#include "tests/importers/kontakt/KontaktFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::kontakt
{
namespace
{
using namespace test;

const Bytes preset = textBytes ("PRESET-DATA");

bool walk (const Bytes& file, juce::MemoryBlock& presetData)
{
    return KontaktModernContainerReader::readPresetData (file.data(), file.size(), presetData);
}

Bytes withChildren (std::size_t count)
{
    // None of these items carries a data chunk, so a successful walk leaves the preset data empty.
    return item (emptyChunk(), std::vector<Bytes> (count, item (emptyChunk())));
}

/** An item of the given size field whose body is otherwise a valid item. */
Bytes resized (Bytes bytes, std::uint32_t size)
{
    // Items and chunks both open with a little-endian 32-bit size, so this overwrite serves
    // either. The input needs at least four bytes, and its real length doesn't change.
    for (int i = 0; i < 4; ++i)
        bytes[(std::size_t) i] = (std::uint8_t) (size >> (8 * i));
    return bytes;
}

Bytes compressedPreset (const Bytes& packed, std::uint32_t unpackedSize)
{
    // The stated size is kept apart from the packed bytes so that the two can disagree.
    return item (compressedItemChunk (packed, unpackedSize));
}

TEST (KontaktModernContainerReader, WalksItemsAndChunks)
{
    const auto inner = item (dataChunk (preset));
    const auto packed = literalsOnly (inner);
    auto badMagic = item (dataChunk (preset));
    // An item has its size at 0, the value 1 at 8, the magic at 12 and its chunk at 40. Within the
    // chunk, the type is at 12 and another value 1 at 16, hence 40 + 16 below.
    badMagic[12] = 'x';
    auto badOne = item (dataChunk (preset));
    badOne[8] = 2;
    auto badChunkOne = item (dataChunk (preset));
    badChunkOne[40 + 16] = 0;

    Bytes nestedTooDeep = item (dataChunk (preset));
    // The innermost item counts too, so this makes one level more than maxNestingDepth.
    for (int i = 0; i < KontaktModernContainerReader::maxNestingDepth; ++i)
        nestedTooDeep = item (plainItemChunk (nestedTooDeep));

    struct Case
    {
        const char* name;
        Bytes file;
        bool succeeds;
        // Compared only when the walk succeeds; an empty string then means that no preset data was
        // found.
        const char* presetData;
    };

    // The limits are tested from both sides: 4096 children pass and 4097 fail, and the unpacked
    // size must match exactly, as one byte either way fails. An empty data chunk doesn't count as
    // the first one found. Finding data doesn't end the checks either: a broken child after a good
    // data chunk still fails the whole file.
    const Case cases[] = {
        { "a data chunk", item (dataChunk (preset)), true, "PRESET-DATA" },
        { "fewer than 8 bytes", Bytes (7, 0), false, "" },
        { "item size 7", resized (item (dataChunk (preset)), 7), false, "" },
        { "item larger than the file", resized (item (dataChunk (preset)), 4000), false, "" },
        { "bad magic", badMagic, false, "" },
        { "value at 8 is not 1", badOne, false, "" },
        { "a 40-byte item", ByteBuilder().u32le (40).u32le (0).u32le (1).text ("hsin").zeros (24).bytes, false, "" },
        { "chunk value at 16 is not 1", badChunkOne, false, "" },
        { "4096 children", withChildren (4096), true, "" },
        { "4097 children", withChildren (4097), false, "" },
        { "chunk size 19", item (resized (chunk (1), 19) + Bytes{ 0 }), false, "" },
        { "type-1 chunk of 20 bytes", item (chunk (1)), true, "" },
        { "plain item in a compressed chunk", item (plainItemChunk (inner)), true, "PRESET-DATA" },
        { "FastLZ item", compressedPreset (packed, (std::uint32_t) inner.size()), true, "PRESET-DATA" },
        { "FastLZ one byte short of its size", compressedPreset (packed, (std::uint32_t) inner.size() + 1), false, "" },
        { "FastLZ one byte past its size", compressedPreset (packed, (std::uint32_t) inner.size() - 1), false, "" },
        { "unpacked size 0", compressedPreset (packed, 0), false, "" },
        { "packed bytes past the chunk",
          item (chunk (115, emptyChunk(), Bytes{ 1, 0, 0, 0, 1, 100, 0, 0, 0, 200, 0, 0, 0 })), false, "" },
        { "stated size over the cap", compressedPreset (packed, KontaktModernContainerReader::maxUnpackedBytes + 1),
          false, "" },
        { "first non-empty data chunk wins",
          item (emptyChunk(), { item (dataChunk ({})), item (dataChunk (textBytes ("FIRST"))),
                                item (dataChunk (textBytes ("SECOND"))) }),
          true, "FIRST" },
        { "a later defect fails the walk", item (dataChunk (preset), { item (emptyChunk()), Bytes (20, 0) }), false,
          "" },
        { "nesting past the limit", nestedTooDeep, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock presetData;
        EXPECT_EQ (walk (c.file, presetData), c.succeeds);
        if (c.succeeds)
            EXPECT_EQ (presetData.toString(), c.presetData);
    }
}

TEST (KontaktModernContainerReader, DecodesFastLzLevelsOneAndTwo)
{
    const auto text = textBytes ("abcdefgh");

    struct Case
    {
        const char* name;
        Bytes input;
        bool succeeds;
        // Null checks only that decoding succeeds, which spares writing out the 302 bytes of the
        // long level-2 match.
        const char* output;
    };

    // These two stay empty, since each case appends to a copy. The first literal run of a copy
    // therefore still writes the level bits.
    FastLz one;
    FastLz two;
    two.level = 2;

    // An overlapping copy reads bytes it has just written: "ab" with length 7 and distance 2 gives
    // "ababababa". In the failing inputs, 0x05 asks for six literals where two follow, 0xe0 lacks
    // its length byte, 0x20 lacks its distance byte, and 0x3f 0xff needs two further distance
    // bytes but gets one.
    const Case cases[] = {
        { "literals and a short match", FastLz (one).literal (text).match (4, 8).bytes, true, "abcdefghabcd" },
        { "overlapping run", FastLz (one).literal (textBytes ("ab")).match (7, 2).bytes, true, "ababababa" },
        { "long match, level 1", FastLz (one).literal (textBytes ("x")).match (20, 1).bytes, true,
          "xxxxxxxxxxxxxxxxxxxxx" },
        { "long match, level 2", FastLz (two).literal (textBytes ("yz")).match (300, 2).bytes, true, nullptr },
        { "empty input", {}, false, "" },
        { "level bits 010", Bytes{ 0x40, 'a' }, false, "" },
        { "literal run past the end", Bytes{ 0x05, 'a', 'b' }, false, "" },
        { "length byte past the end", FastLz (one).literal (text).bytes + Bytes{ 0xe0 }, false, "" },
        { "distance byte past the end", FastLz (one).literal (text).bytes + Bytes{ 0x20 }, false, "" },
        { "reference before the start", FastLz (one).literal (text).match (3, 9).bytes, false, "" },
        { "level-2 long distance past the end", FastLz (two).literal (text).bytes + Bytes{ 0x3f, 0xff, 0x00 }, false,
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock output;
        // The limit of 1 << 20 is far above every output here, so it can't be what makes a case
        // fail.
        EXPECT_EQ (KontaktModernContainerReader::decompressFastLz (c.input.data(), c.input.size(), output, 1 << 20),
                   c.succeeds);
        if (c.succeeds && c.output != nullptr)
            EXPECT_EQ (output.toString(), c.output);
    }

    // A level-2 long distance reaches past 8191 bytes back.
    Bytes far (9000);
    // Neighbouring bytes differ, so a distance wrong by one would copy visibly wrong data.
    for (std::size_t i = 0; i < far.size(); ++i)
        far[i] = (std::uint8_t) (i * 7);
    // The distance is stored as 8999, split into the 8191 that marks the long form and a remainder
    // of 808 in two more bytes. The match copies the first five bytes of the output.
    const auto farInput = FastLz (two).literal (far).match (5, 9000).bytes;
    juce::MemoryBlock decoded;
    ASSERT_TRUE (KontaktModernContainerReader::decompressFastLz (farInput.data(), farInput.size(), decoded, 1 << 20));
    ASSERT_EQ (decoded.getSize(), 9005u);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (decoded.getData()) + 9000, far.data(), 5), 0);

    // Decoding stops once the output would pass the limit.
    const auto run = FastLz (one).literal (textBytes ("a")).match (264, 1).bytes;
    // One literal and a match of 264 make 265 bytes: a limit equal to the output passes, and one
    // less fails.
    EXPECT_TRUE (KontaktModernContainerReader::decompressFastLz (run.data(), run.size(), decoded, 265));
    EXPECT_FALSE (KontaktModernContainerReader::decompressFastLz (run.data(), run.size(), decoded, 264));
}
} // namespace
} // namespace velmora::kontakt

#include "importers/common/ByteReader.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using velmora::importers::ByteReader;

TEST (ByteReader, ReadsBothByteOrdersAndSignedValues)
{
    const std::uint8_t bytes[] = { 0x80, 0x00, 0x7F, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF };
    const ByteReader reader (bytes, sizeof (bytes));

    EXPECT_EQ (reader.u16le (0), 0x0080);
    EXPECT_EQ (reader.u16be (0), 0x8000);
    EXPECT_EQ (reader.s16be (0), -32768);
    EXPECT_EQ (reader.s16be (2), 32767);
    EXPECT_EQ (reader.s8 (4), -2);
    EXPECT_EQ (reader.u32le (4), 0xFFFFFFFEu);
    EXPECT_EQ (reader.s32le (4), -2);
    EXPECT_EQ (reader.u32be (0), 0x80007FFFu);
}

TEST (ByteReader, ReadsThatRunPastTheEndGiveNothing)
{
    const std::uint8_t bytes[] = { 1, 2, 3, 4, 5 };
    const ByteReader reader (bytes, sizeof (bytes));

    EXPECT_TRUE (reader.u32le (1).has_value());
    EXPECT_FALSE (reader.u32le (2).has_value());
    EXPECT_FALSE (reader.u8 (5).has_value());
    // Offsets near the 64-bit limit must not wrap round into the view.
    EXPECT_FALSE (reader.u16le (~std::uint64_t{}).has_value());
    EXPECT_FALSE (reader.contains (1, ~std::uint64_t{}));
    EXPECT_TRUE (reader.contains (5, 0));

    EXPECT_EQ (reader.slice (3, 100).size(), 2u);
    EXPECT_EQ (reader.slice (3, 100).u8 (1), 5);
    EXPECT_EQ (reader.slice (6, 1).size(), 0u);
}

TEST (ByteReader, TextsStopAtTheFirstZeroAndKeepHighBytesAsLatin1)
{
    const std::uint8_t bytes[] = { 'A', 0xE9, 'b', 0, 'x', 'y', 'z' };
    const ByteReader reader (bytes, sizeof (bytes));

    EXPECT_EQ (reader.latin1 (0, 7), juce::String (juce::CharPointer_UTF8 ("A\xc3\xa9"
                                                                           "b")));
    EXPECT_EQ (reader.latin1 (4, 20), "xyz"); // cut at the view's end, no terminator needed
    EXPECT_EQ (reader.latin1 (9, 4), "");
}

TEST (ByteReader, FileNameTextsAreUtf8WhenValidElseLatin1)
{
    const std::uint8_t utf8[] = { 'C', 'a', 'f', 0xC3, 0xA9, '.', 'w', 'a', 'v', 0, 'x' };
    const std::uint8_t latin1[] = { 'C', 'a', 'f', 0xE9, '.', 'w', 'a', 'v' };
    const std::uint8_t cut[] = { 'a', 0xC3 }; // a sequence cut by the field's end

    const auto expected = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9.wav"));
    EXPECT_EQ (ByteReader (utf8, sizeof (utf8)).utf8OrLatin1 (0, sizeof (utf8)), expected);
    EXPECT_EQ (ByteReader (latin1, sizeof (latin1)).utf8OrLatin1 (0, sizeof (latin1)), expected);
    EXPECT_EQ (ByteReader (cut, sizeof (cut)).utf8OrLatin1 (0, 2), juce::String (juce::CharPointer_UTF8 ("a\xc3\x83")));
}
} // namespace

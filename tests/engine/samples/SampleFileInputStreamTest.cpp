#include "engine/samples/SampleFileInputStream.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmora::engine
{
namespace
{
std::vector<unsigned char> patternBytes (int count)
{
    std::vector<unsigned char> bytes ((size_t) count);
    for (int i = 0; i < count; ++i)
        bytes[(size_t) i] = (unsigned char) ((i * 7 + i / 251) & 0xff);
    return bytes;
}

juce::File writeBytes (const test::TempFolder& folder, const char* name, const std::vector<unsigned char>& bytes)
{
    const auto file = folder.getFolder().getChildFile (name);
    EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    return file;
}

// A mapping gives the file's own bytes from any start (mid-page included) and never a byte past the
// length the file was known to have, nor past its end now: a file cut short after it was looked at
// would otherwise fault when the decode touches the missing pages.
TEST (SampleFileInputStream, MapsTheFilesBytesAndNothingPastItsEnd)
{
    test::TempFolder folder;
    constexpr int size = 10000;
    const auto bytes = patternBytes (size);
    const auto file = writeBytes (folder, "data.bin", bytes);

    struct Case
    {
        juce::int64 start;
        juce::int64 count;
        bool mapped;
    };

    const Case cases[] = { { 0, size, true },      { 44, size - 44, true }, { 4097, 100, true }, { size - 1, 1, true },
                           { size - 1, 2, false }, { -1, 5, false },        { 0, 0, false },     { size, 1, false } };

    SampleFileInputStream stream (file, size);
    ASSERT_FALSE (stream.failedToOpen());

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("at " + std::to_string (c.start) + ", " + std::to_string (c.count) + " bytes");
        const auto mapping = stream.mapRange (c.start, c.count);
        ASSERT_EQ (mapping.data() != nullptr, c.mapped);

        if (c.mapped)
            EXPECT_EQ (std::memcmp (mapping.data(), bytes.data() + c.start, (size_t) c.count), 0);
    }

    // Cut short in place behind the stream's back: only what the file still holds maps.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 5000), 0);
    EXPECT_EQ (stream.mapRange (0, size).data(), nullptr);
    EXPECT_EQ (stream.mapRange (4000, 1001).data(), nullptr);
    const auto head = stream.mapRange (100, 4900);
    ASSERT_NE (head.data(), nullptr);
    EXPECT_EQ (std::memcmp (head.data(), bytes.data() + 100, 4900), 0);
}

TEST (SampleFileInputStream, AMissingFileReadsAndMapsNothing)
{
    test::TempFolder folder;
    SampleFileInputStream stream (folder.getFolder().getChildFile ("absent.wav"), 100);
    EXPECT_TRUE (stream.failedToOpen());

    char buffer[16];
    EXPECT_EQ (stream.read (buffer, 16), 0);
    EXPECT_EQ (stream.mapRange (0, 10).data(), nullptr);
}
} // namespace
} // namespace velmora::engine

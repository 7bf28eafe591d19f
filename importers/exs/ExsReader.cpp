/*
 * Reads an EXS instrument by walking its chunks, each a fixed header followed by a body of stated
 * size. The read method only loads the file; readBytes does the work, taking the byte order from
 * the first header and using it for the whole file. It checks each body's size before readZone or
 * readSample sees it, because those two read fixed offsets. Any error, even after good chunks,
 * leaves the zones and samples empty.
 */
#include "importers/exs/ExsReader.h"

#include "importers/common/ByteReader.h"
#include "library/RegularFile.h"

namespace velmora::exs
{
namespace
{
using importers::ByteReader;

constexpr std::uint64_t headerSize = 84;
// The last zone field read is the four-byte sample index at offset 92, which ends at 96.
constexpr std::uint64_t zoneBodySize = 96;
// Covers the path field: 256 bytes from offset 80 end at 336, where the optional file name begins.
constexpr std::uint64_t sampleBodySize = 336;
constexpr std::uint64_t sampleBodyWithFileName = 676;

enum ChunkType : std::uint8_t
{
    instrumentChunk = 0,
    zoneChunk = 1,
    sampleChunk = 3
};

// The body must hold at least zoneBodySize bytes: the lambdas dereference each read without
// testing it.
Zone readZone (const ByteReader& body, bool bigEndian, const juce::String& name)
{
    const auto byte = [&body] (std::uint64_t at) { return (int) *body.u8 (at); };
    const auto signedByte = [&body] (std::uint64_t at) { return (int) *body.s8 (at); };
    const auto number = [&body, bigEndian] (std::uint64_t at)
    { return bigEndian ? *body.s32be (at) : *body.s32le (at); };

    Zone zone;
    zone.name = name;
    const auto flags = byte (0);
    zone.oneShot = (flags & 1) != 0;
    // This bit is inverted: set means that the zone does not follow the keyboard.
    zone.pitchTracking = (flags & 2) == 0;
    zone.reverse = (flags & 4) != 0;
    // The byte can hold up to 255, so keys and velocities are capped at 127.
    zone.rootKey = juce::jmin (byte (1), 127);
    zone.fineTune = signedByte (2);
    zone.pan = signedByte (3);
    zone.volume = signedByte (4);
    zone.lowKey = juce::jmin (byte (6), 127);
    zone.highKey = juce::jmin (byte (7), 127);
    zone.lowVelocity = juce::jmin (byte (9), 127);
    zone.highVelocity = juce::jmin (byte (10), 127);
    zone.sampleStart = number (12);
    zone.sampleEnd = number (16);
    zone.loopStart = number (20);
    zone.loopEnd = number (24);
    zone.loopEnabled = (byte (33) & 1) != 0;
    // Stored unchecked; the importer tests it against the sample list before use.
    zone.sampleIndex = number (92);
    return zone;
}

Sample readSample (const ByteReader& body, const juce::String& name)
{
    // Paths and names are macOS file names: UTF-8, with Latin-1 as the fallback for older files.
    Sample sample;
    sample.name = name;
    sample.path = body.utf8OrLatin1 (80, 256).trim();
    if (body.size() >= sampleBodyWithFileName)
        sample.fileName = body.utf8OrLatin1 (336, 256).trim();
    // Covers both a body too short for the field and a field that is blank.
    if (sample.fileName.isEmpty())
        sample.fileName = name;
    return sample;
}
} // namespace

Reader::Result Reader::read (const juce::File& file) const
{
    juce::MemoryBlock bytes;
    if (! library::RegularFile::read (file, bytes))
    {
        Result result;
        result.instrumentName = file.getFileNameWithoutExtension();
        result.error = "Could not read EXS instrument.";
        return result;
    }
    return readBytes (bytes.getData(), bytes.getSize(), file.getFileNameWithoutExtension());
}

Reader::Result Reader::readBytes (const void* data, std::size_t size, const juce::String& fileStem) const
{
    Result result;
    result.instrumentName = fileStem;
    const ByteReader file (data, size);

    // Also makes sure that byte 16, read next, exists.
    if (file.size() < headerSize)
    {
        result.error = "Could not read EXS instrument.";
        return result;
    }

    // Big-endian files spell the magic "SOBT" or "SOBJ", little-endian ones reversed, so its first
    // letter tells them apart.
    const bool bigEndian = *file.u8 (16) == 'S';
    std::uint64_t chunkStart = 0;

    // Ends when less than a full header is left; a shorter tail is ignored without an error. Each
    // pass advances by at least 84 bytes, even for an empty body, so the loop terminates.
    while (file.contains (chunkStart, headerSize))
    {
        const auto magic = file.latin1 (chunkStart + 16, 4).trim();
        if (magic != "TBOS" && magic != "JBOS" && magic != "SOBT" && magic != "SOBJ")
        {
            result.error = "Invalid EXS chunk header.";
            break;
        }

        // Little-endian files keep the size in bytes 4-5 with the top bit of byte 5 used otherwise;
        // big-endian files in bytes 6-7.
        const std::uint64_t bodySize = bigEndian
                                           ? *file.u16be (chunkStart + 6)
                                           : *file.u8 (chunkStart + 4) + 256u * (*file.u8 (chunkStart + 5) & 0x7fu);
        if (! file.contains (chunkStart + headerSize, bodySize))
        {
            result.error = "EXS file ends inside a chunk.";
            break;
        }

        const auto type = *file.u8 (chunkStart + 3);
        const auto name = file.utf8OrLatin1 (chunkStart + 20, 64).trim();
        const auto body = file.slice (chunkStart + headerSize, bodySize);

        // A later named instrument chunk replaces an earlier name; a blank one keeps what is
        // there, at first the file stem. Zone and sample chunks with too short a body are passed
        // over.
        if (type == instrumentChunk && name.isNotEmpty())
            result.instrumentName = name;
        else if (type == zoneChunk && bodySize >= zoneBodySize)
            result.zones.push_back (readZone (body, bigEndian, name));
        else if (type == sampleChunk && bodySize >= sampleBodySize)
            result.samples.push_back (readSample (body, name));

        chunkStart += headerSize + bodySize;
    }

    // Only looked at when the walk went through, so a chunk error isn't replaced by a vaguer one.
    if (result.error.isEmpty() && result.zones.empty())
        result.error = "EXS instrument does not contain importable zones.";
    else if (result.error.isEmpty() && result.samples.empty())
        result.error = "EXS instrument does not contain sample references.";

    // Chunks read before the fault are discarded, so callers never get part of an instrument; the
    // name stays.
    if (result.error.isNotEmpty())
    {
        result.zones.clear();
        result.samples.clear();
    }
    return result;
}
} // namespace velmora::exs

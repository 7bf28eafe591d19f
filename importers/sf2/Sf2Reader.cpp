#include "importers/sf2/Sf2Reader.h"

#include "importers/common/ByteReader.h"
#include "library/RegularFile.h"

#include <array>
#include <cstdint>
#include <limits>

namespace velmora::sf2
{
namespace
{
using importers::ByteReader;

struct ChunkHeader
{
    juce::String id; // empty when the header could not be read whole
    std::uint32_t size = 0;
    std::int64_t dataStart = 0;

    // Where the next chunk begins: a chunk of odd size is followed by one pad byte.
    std::int64_t next() const noexcept { return dataStart + (std::int64_t) size + (std::int64_t) (size & 1u); }
};

juce::String readFourCc (juce::InputStream& stream)
{
    std::uint8_t bytes[4]{};
    if (stream.read (bytes, 4) != 4)
        return {};
    return importers::latin1Text (bytes, 4);
}

ChunkHeader readChunkHeader (juce::InputStream& stream)
{
    std::uint8_t bytes[8]{};
    ChunkHeader header;
    if (stream.read (bytes, 8) != 8)
        return header;
    const ByteReader reader (bytes, sizeof (bytes));
    header.id = importers::latin1Text (bytes, 4);
    header.size = *reader.u32le (4);
    header.dataStart = stream.getPosition();
    return header;
}

// The name fields are 20 bytes of Latin-1, cut at the first zero byte; the full 20 characters count
// when there is none.
juce::String readFixedString (const ByteReader& record, std::uint64_t offset)
{
    return record.latin1 (offset, 20).trim();
}

struct TableSpec
{
    const char* id;
    std::uint32_t recordSize;
    const char* error;
};

constexpr TableSpec tables[] = {
    { "phdr", 38, "SF2 preset header table is malformed." },
    { "pbag", 4, "SF2 preset bag table is malformed." },
    { "pgen", 4, "SF2 preset generator table is malformed." },
    { "inst", 22, "SF2 instrument table is malformed." },
    { "ibag", 4, "SF2 instrument bag table is malformed." },
    { "igen", 4, "SF2 instrument generator table is malformed." },
    { "shdr", 46, "SF2 sample header table is malformed." },
};

void appendBags (std::vector<Bag>& table, const ByteReader& bytes)
{
    table.reserve (table.size() + bytes.size() / 4);
    for (std::uint64_t at = 0; at + 4 <= bytes.size(); at += 4)
        table.push_back ({ *bytes.u16le (at), *bytes.u16le (at + 2) });
}

void appendGenerators (std::vector<GeneratorValue>& table, const ByteReader& bytes)
{
    table.reserve (table.size() + bytes.size() / 4);
    for (std::uint64_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        const auto raw = *bytes.u16le (at + 2);
        table.push_back ({ *bytes.u16le (at), static_cast<std::int16_t> (raw), raw });
    }
}

constexpr std::uint32_t modulatorRecordSize = 10;

void appendModulators (std::vector<ModulatorValue>& table, const ByteReader& bytes)
{
    table.reserve (table.size() + bytes.size() / modulatorRecordSize);
    for (std::uint64_t at = 0; at + modulatorRecordSize <= bytes.size(); at += modulatorRecordSize)
        table.push_back ({ *bytes.u16le (at), *bytes.u16le (at + 2), static_cast<std::int16_t> (*bytes.u16le (at + 4)),
                           *bytes.u16le (at + 6), *bytes.u16le (at + 8) });
}

void appendRecords (File& file, int tableIndex, const ByteReader& bytes)
{
    const auto recordSize = tables[tableIndex].recordSize;
    const auto count = bytes.size() / recordSize;

    switch (tableIndex)
    {
        case 0:
            for (std::size_t i = 0; i < count; ++i)
            {
                const auto r = bytes.slice (i * recordSize, recordSize);
                file.presetHeaders.push_back ({ readFixedString (r, 0), *r.u16le (20), *r.u16le (22), *r.u16le (24) });
            }
            break;
        case 1:
            appendBags (file.presetBags, bytes);
            break;
        case 2:
            appendGenerators (file.presetGenerators, bytes);
            break;
        case 3:
            for (std::size_t i = 0; i < count; ++i)
            {
                const auto r = bytes.slice (i * recordSize, recordSize);
                file.instrumentHeaders.push_back ({ readFixedString (r, 0), *r.u16le (20) });
            }
            break;
        case 4:
            appendBags (file.instrumentBags, bytes);
            break;
        case 5:
            appendGenerators (file.instrumentGenerators, bytes);
            break;
        default:
            for (std::size_t i = 0; i < count; ++i)
            {
                const auto r = bytes.slice (i * recordSize, recordSize);
                SampleHeader h;
                h.name = readFixedString (r, 0);
                h.start = *r.u32le (20);
                h.end = *r.u32le (24);
                h.loopStart = *r.u32le (28);
                h.loopEnd = *r.u32le (32);
                h.sampleRate = *r.u32le (36);
                h.recordedKey = *r.u8 (40);
                h.pitchCorrection = *r.s8 (41);
                h.sampleLink = *r.u16le (42);
                h.sampleType = *r.u16le (44);
                file.sampleHeaders.push_back (h);
            }
            break;
    }
}

/** The smallest file that holds what every SoundFont must: the RIFF header, the INFO list with its
    version, the sdta list, and the pdta list with its nine chunks and each table's minimum records (two
    preset, instrument and sample headers with their terminals, one bag, modulator and generator each). */
constexpr std::int64_t minSoundFontBytes = 12 + (12 + 12) + 12 + 12 + 9 * 8 + 2 * 38 + 4 + 10 + 4 + 2 * 22 + 4 + 10 + 4 + 2 * 46;

/** "3,145,728" */
juce::String withThousands (std::int64_t number)
{
    auto digits = juce::String (number);
    for (auto i = digits.length() - 3; i > 0; i -= 3)
        digits = digits.substring (0, i) + "," + digits.substring (i);
    return digits;
}

/** One read of the file: the walk's state and its first error. */
class Walk
{
public:
    Walk (juce::InputStream& s, Reader::Contents c, Reader::Result& r)
        : stream (s), contents (c), loadSamples (c == Reader::Contents::everything), result (r),
          totalLength (juce::jmax<std::int64_t> (0, s.getTotalLength()))
    {
    }

    // Records of each table seen, kept or skipped: what the completeness checks count.
    std::array<std::uint64_t, std::size (tables)> recordCounts{};

    void run()
    {
        if (totalLength < minSoundFontBytes)
        {
            result.error = "The file is " + withThousands (totalLength) + (totalLength == 1 ? " byte" : " bytes")
                           + " long, too short to be a SoundFont. Download or copy it again.";
            return;
        }

        const auto riff = readChunkHeader (stream);
        if (riff.id != "RIFF" || readFourCc (stream) != "sfbk")
        {
            result.error = "File is not a SoundFont 2 RIFF/sfbk file.";
            return;
        }

        // The RIFF header states the file's length: a file that ends before it was cut short in a copy
        // or a download, and says so rather than which of its parts went missing.
        if (const auto stated = riff.dataStart + (std::int64_t) riff.size; stated > totalLength)
        {
            result.error = "The SoundFont file ends after " + withThousands (totalLength) + " of its "
                           + withThousands (stated) + " bytes: it is cut short. Download or copy it again.";
            return;
        }

        // Sizes come from the file: every end is also bounded by the bytes that really exist, so a
        // header that claims more ends the walk instead of sending it round past the end.
        const auto riffEnd = juce::jmin (riff.dataStart + (std::int64_t) riff.size, totalLength);

        walkChunks (riffEnd,
                    [this] (const ChunkHeader& chunk)
                    {
                        if (chunk.id == "LIST")
                            readList (chunk);
                    });
    }

private:
    template <typename Visit>
    void walkChunks (std::int64_t end, Visit&& visit)
    {
        while (result.error.isEmpty() && stream.getPosition() + 8 <= end)
        {
            const auto chunk = readChunkHeader (stream);
            if (chunk.id.isEmpty())
                return;

            visit (chunk);

            if (chunk.next() > totalLength || ! stream.setPosition (chunk.next()))
                return;
        }
    }

    void readList (const ChunkHeader& list)
    {
        if (list.size < 4)
            return;
        const auto type = readFourCc (stream);
        const auto listEnd = juce::jmin (list.dataStart + (std::int64_t) list.size, totalLength);

        if (type == "INFO")
            walkChunks (listEnd, [this] (const ChunkHeader& c) { readInfoChunk (c); });
        else if (type == "sdta")
            walkChunks (listEnd, [this] (const ChunkHeader& c) { readSampleChunk (c); });
        else if (type == "pdta")
            walkChunks (listEnd, [this] (const ChunkHeader& c) { readTableChunk (c); });
    }

    void readInfoChunk (const ChunkHeader& chunk)
    {
        if (chunk.id != "ifil")
            return;

        std::uint8_t bytes[4]{};
        if (chunk.size < 4 || stream.read (bytes, 4) != 4)
        {
            result.error = "SF2 INFO version chunk is malformed.";
            return;
        }
        const ByteReader reader (bytes, 4);
        result.file.versionMajor = *reader.u16le (0);
        result.file.versionMinor = *reader.u16le (2);
    }

    void readSampleChunk (const ChunkHeader& chunk)
    {
        if (! loadSamples || chunk.id != "smpl")
            return;

        if ((chunk.size & 1u) != 0)
        {
            result.error = "SF2 sample data chunk has an invalid size.";
            return;
        }

        auto& pool = result.file.sampleData;
        // The declared size is only believed once the file is seen to hold that many bytes.
        if (chunk.dataStart + (std::int64_t) chunk.size > totalLength)
        {
            result.error = "SF2 sample data chunk could not be read.";
            return;
        }

        pool.assign (chunk.size / 2, 0);
        if (! readFully (pool.data(), chunk.size))
        {
            pool.clear();
            result.error = "SF2 sample data chunk could not be read.";
            return;
        }

        for (auto& value : pool)
            value = (std::int16_t) juce::ByteOrder::swapIfBigEndian ((std::uint16_t) value);
    }

    void readTableChunk (const ChunkHeader& chunk)
    {
        if (chunk.id == "pmod" || chunk.id == "imod")
        {
            readModulatorChunk (chunk);
            return;
        }

        for (int t = 0; t < (int) std::size (tables); ++t)
        {
            if (chunk.id != tables[t].id)
                continue;

            const auto recordSize = tables[t].recordSize;
            if (chunk.size < recordSize || chunk.size % recordSize != 0 ||
                chunk.dataStart + (std::int64_t) chunk.size > totalLength)
            {
                result.error = tables[t].error;
                return;
            }
            recordCounts[(std::size_t) t] += chunk.size / recordSize;

            // A listing needs only the preset headers; the walk steps over the other tables' bytes.
            if (contents == Reader::Contents::presetHeaders && t != 0)
                return;

            juce::MemoryBlock bytes;
            if (! readInto (bytes, chunk.size))
            {
                result.error = tables[t].error;
                return;
            }
            appendRecords (result.file, t, ByteReader (bytes));
            return;
        }
    }

    // The modulators only refine how zones play: a table that is not whole is left out (the format's
    // default modulators then apply), and the file still imports.
    void readModulatorChunk (const ChunkHeader& chunk)
    {
        if (contents == Reader::Contents::presetHeaders || chunk.size % modulatorRecordSize != 0 ||
            chunk.dataStart + (std::int64_t) chunk.size > totalLength)
            return;

        juce::MemoryBlock bytes;
        if (! readInto (bytes, chunk.size))
            return;

        appendModulators (chunk.id == "pmod" ? result.file.presetModulators : result.file.instrumentModulators,
                          ByteReader (bytes));
    }

    // One read per table: a table is checked to fit the file before it is allocated.
    bool readInto (juce::MemoryBlock& block, std::uint32_t numBytes)
    {
        block.setSize (numBytes);
        return readFully (block.getData(), numBytes);
    }

    // InputStream::read takes an int count; a pool can pass 2 GB.
    bool readFully (void* destination, std::uint32_t numBytes)
    {
        auto* out = static_cast<char*> (destination);
        while (numBytes > 0)
        {
            const auto piece = (int) juce::jmin<std::uint32_t> (numBytes, 1u << 30);
            if (stream.read (out, piece) != piece)
                return false;
            out += piece;
            numBytes -= (std::uint32_t) piece;
        }
        return true;
    }

    juce::InputStream& stream;
    const Reader::Contents contents;
    const bool loadSamples;
    Reader::Result& result;
    const std::int64_t totalLength;
};

// Counts in the order of tables: phdr, pbag, pgen, inst, ibag, igen, shdr.
juce::String completenessError (const File& file, bool loadSamples, const std::array<std::uint64_t, 7>& counts)
{
    if (loadSamples && file.sampleData.empty())
        return "SF2 file does not contain 16-bit sample data.";
    if (counts[0] < 2 || counts[1] == 0 || counts[2] == 0)
        return "SF2 preset tables are incomplete.";
    if (counts[3] < 2 || counts[4] == 0 || counts[5] == 0)
        return "SF2 instrument tables are incomplete.";
    if (counts[6] < 2)
        return "SF2 sample table is incomplete.";
    return {};
}
} // namespace

Reader::Result Reader::readInternal (const juce::File& file, bool loadSamples) const
{
    return read (file, loadSamples ? Contents::everything : Contents::tables);
}

Reader::Result Reader::readStream (juce::InputStream& stream, const juce::String& path, bool loadSamples) const
{
    return readStream (stream, path, loadSamples ? Contents::everything : Contents::tables);
}

Reader::Result Reader::read (const juce::File& file, Contents contents) const
{
    Result result;
    result.file.path = file.getFullPathName();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        result.error = "SF2 file does not exist.";
        return result;
    }

    const auto opened = library::RegularFile::openStream (file);
    if (opened == nullptr)
    {
        result.error = "Could not open SF2 file.";
        return result;
    }
    auto& stream = *opened;

    // Without the pool a read takes only chunk headers and the tables: buffered, it costs a few system
    // calls instead of one per header. An import reads the pool straight into its array.
    if (contents != Contents::everything)
    {
        juce::BufferedInputStream buffered (stream, 1 << 13);
        return readStream (buffered, file.getFullPathName(), contents);
    }
    return readStream (stream, file.getFullPathName(), contents);
}

Reader::Result Reader::readStream (juce::InputStream& stream, const juce::String& path, Contents contents) const
{
    Result result;
    result.file.path = path;

    Walk walk (stream, contents, result);
    walk.run();

    if (result.error.isEmpty())
        result.error = completenessError (result.file, contents == Contents::everything, walk.recordCounts);

    if (result.error.isEmpty() && result.file.versionMajor != 2)
        result.warnings = "Imported SF2 has a non-2.x version tag.\n";

    return result;
}
} // namespace velmora::sf2

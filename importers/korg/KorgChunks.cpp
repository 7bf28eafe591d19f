/*
 * Splits a flat run of chunks into copies that outlive the source bytes. The file overload loads
 * everything and hands it to the memory overload, which walks it from header to header; findChunk
 * then searches the resulting list linearly.
 */
#include "importers/korg/KorgChunks.h"

#include "importers/common/ByteReader.h"
#include "library/RegularFile.h"

namespace velmora::korg
{
bool readChunks (const juce::File& file, std::vector<Chunk>& chunks, juce::String& error)
{
    juce::MemoryBlock bytes;
    if (! library::RegularFile::read (file, bytes))
    {
        error = "Could not read " + file.getFileName();
        return false;
    }
    return readChunks (bytes.getData(), bytes.getSize(), file.getFileName(), chunks, error);
}

bool readChunks (const void* data, std::size_t size, const juce::String& fileName, std::vector<Chunk>& chunks,
                 juce::String& error)
{
    const importers::ByteReader file (data, size);
    std::uint64_t at = 0;
    chunks.clear();

    // Trailing bytes too few for a header are ignored.
    while (file.contains (at, 8))
    {
        const auto id = file.latin1 (at, 4).trim();
        const std::uint64_t chunkSize = *file.u32be (at + 4);
        // A size of 0 passes and yields an empty chunk. In a 20-byte file, a first chunk of size
        // 13 fails, since 8 + 13 is 21.
        if (! file.contains (at + 8, chunkSize))
        {
            chunks.clear();
            error = fileName + " contains a truncated Korg chunk.";
            return false;
        }
        chunks.push_back ({ id, juce::MemoryBlock (file.data() + at + 8, (size_t) chunkSize) });
        // No pad byte follows an odd size: a 5-byte chunk at 0 puts the next header at 13.
        at += 8 + chunkSize;
    }

    if (chunks.empty())
    {
        error = fileName + " contains no Korg chunks.";
        return false;
    }
    return true;
}

const Chunk* findChunk (const std::vector<Chunk>& chunks, const juce::String& id)
{
    for (const auto& chunk : chunks)
        if (chunk.id == id)
            return &chunk;
    return nullptr;
}
} // namespace velmora::korg

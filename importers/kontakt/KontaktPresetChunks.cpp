/*
 * Parses a byte stream into a tree of chunks, and provides the search and the path decoding used
 * on that tree's contents. A chunk's id decides how its body is read: as a structure with
 * children, as an array of structures, or as plain bytes. One budget is counted down across the
 * whole tree while the depth is passed along, so neither wide nor deep input can grow it without
 * bound. A defect in one chunk fails the entire parse.
 */
#include "importers/kontakt/KontaktPresetChunks.h"

namespace velmora::kontakt::preset_chunks
{
namespace
{
// An id missing from this list, and not one of the two array ids, has its body kept as raw bytes,
// which hides anything nested in it from findChunks.
bool isStructureId (std::uint16_t id)
{
    switch (id)
    {
        case 3:
        case 6:
        case 23:
        case 40:
        case 41:
        case 50:
        case 58:
        case 69:
        case 71:
        case 78:
            return true;
        default:
            return false;
    }
}

constexpr std::uint16_t arrayId = 51;
constexpr std::uint16_t arrayWithIdsId = 52;
constexpr std::uint16_t arrayElementId = 4;

bool appendRest (ByteCursor& cursor, juce::MemoryBlock& block, std::uint64_t count)
{
    if (count > cursor.remaining())
        return false;
    block.append (cursor.here(), (std::size_t) count);
    cursor.position += (std::size_t) count;
    return true;
}

bool takeFromBudget (std::size_t& chunkBudget)
{
    if (chunkBudget == 0)
        return false;
    --chunkBudget;
    return true;
}

bool readStructure (ByteCursor& cursor, PresetChunk& chunk, std::size_t& chunkBudget, int depth)
{
    std::uint8_t flag = 0;
    if (! cursor.u8 (flag))
        return false;

    // Flag 0 means no version, lengths or children: all that is left in the cursor is data.
    if (flag == 0)
        return appendRest (cursor, chunk.data, cursor.remaining());

    std::uint32_t privateLength = 0, publicLength = 0, childrenLength = 0;
    ByteCursor children;

    // Private bytes are skipped and public ones become the data. split leaves cursor just past the
    // children, where the next element of an array begins.
    if (! cursor.u16 (chunk.version) || ! cursor.u32 (privateLength) || ! cursor.skip (privateLength) ||
        ! cursor.u32 (publicLength) || ! appendRest (cursor, chunk.data, publicLength) ||
        ! cursor.u32 (childrenLength) || ! cursor.split (childrenLength, children))
        return false;

    // Each child takes at least 6 bytes, for its id and size, so the loop ends; a leftover of 1 to
    // 5 bytes fails the parse.
    while (children.remaining() > 0)
    {
        PresetChunk child;
        if (! readChunk (children, child, chunkBudget, depth + 1))
            return false;
        chunk.children.push_back (std::move (child));
    }

    return true;
}

bool readArray (ByteCursor& cursor, PresetChunk& chunk, bool hasElementIds, std::size_t& chunkBudget, int depth)
{
    std::uint32_t count = 0;
    if (! cursor.u32 (count) || count > maxArrayElements)
        return false;

    for (std::uint32_t i = 0; i < count; ++i)
    {
        PresetChunk element;
        element.id = arrayElementId;

        if (hasElementIds)
        {
            std::uint32_t field = 0;
            if (! cursor.u32 (field))
                return false;
            // Only the low 16 bits are kept: 0x00010002 gives id 2. For zones, readZones takes
            // this id as the group number.
            element.id = (std::uint16_t) (field & 0xffffu);
        }

        // Elements do not pass through readChunk, so they are charged to the budget here.
        if (! takeFromBudget (chunkBudget) || ! readStructure (cursor, element, chunkBudget, depth + 1))
            return false;

        chunk.children.push_back (std::move (element));
    }

    return true;
}
} // namespace

bool readChunk (ByteCursor& cursor, PresetChunk& chunk, std::size_t& chunkBudget, int depth)
{
    if (depth > maxNestingDepth || ! takeFromBudget (chunkBudget))
        return false;

    std::uint32_t bodySize = 0;
    ByteCursor body;

    // Cutting the body out first keeps a defect in it from reading into the next chunk, and passes
    // over any bytes its reader leaves.
    if (! cursor.u16 (chunk.id) || ! cursor.u32 (bodySize) || ! cursor.split (bodySize, body))
        return false;

    if (isStructureId (chunk.id))
        return readStructure (body, chunk, chunkBudget, depth);

    if (chunk.id == arrayId || chunk.id == arrayWithIdsId)
        return readArray (body, chunk, chunk.id == arrayWithIdsId, chunkBudget, depth);

    return appendRest (body, chunk.data, body.remaining());
}

bool readChunks (ByteCursor& cursor, std::vector<PresetChunk>& chunks)
{
    auto chunkBudget = maxChunksPerTree;

    while (cursor.remaining() > 0)
    {
        PresetChunk chunk;
        if (! readChunk (cursor, chunk, chunkBudget))
            return false;
        chunks.push_back (std::move (chunk));
    }

    return true;
}

// A match is listed before the matches nested inside it. The pointers hold only while the searched
// vectors stay unchanged.
void findChunks (const std::vector<PresetChunk>& chunks, std::uint16_t id, std::vector<const PresetChunk*>& found)
{
    for (const auto& chunk : chunks)
    {
        if (chunk.id == id)
            found.push_back (&chunk);

        findChunks (chunk.children, id, found);
    }
}

// Segments are appended, so path should come in empty. Example: type 0 with 'C' and a zero, type 2
// with "Kit" and type 4 with "a.wav" give "C:/Kit/a.wav".
bool readPath (ByteCursor& cursor, juce::String& path)
{
    std::uint32_t segmentCount = 0;
    if (! cursor.u32 (segmentCount) || segmentCount > maxPathSegments)
        return false;

    for (std::uint32_t i = 0; i < segmentCount; ++i)
    {
        std::uint8_t type = 0;
        if (! cursor.u8 (type))
            return false;

        if (type == 0)
        {
            std::uint8_t first = 0, second = 0;
            if (! cursor.u8 (first) || ! cursor.u8 (second))
                return false;

            juce::String drive;
            for (auto c : { first, second })
                if (c != 0)
                    drive += juce::String::charToString ((juce::juce_wchar) c);

            drive = drive.trim();
            path << (drive.isEmpty() ? "/" : drive + ":/");
            continue;
        }

        if (type == 3)
        {
            path << "../";
            continue;
        }

        if (type == 6)
            continue;

        // The type decides which bytes follow it, so after an unknown one the next segment could
        // not be located.
        if (type != 1 && type != 2 && type != 4 && type != 8 && type != 9)
            return false;

        std::uint32_t length = 0;
        juce::String text;
        if (! cursor.u32 (length) || ! readUtf16Text (cursor, length, text))
            return false;

        if (type == 1)
            path << (text.isEmpty() ? juce::String ("/") : text + ":/");
        else if (type == 2)
            path << text << "/";
        else
            path << text;
    }

    return true;
}
} // namespace velmora::kontakt::preset_chunks

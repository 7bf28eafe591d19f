/*
 * Unpacks nested, size-prefixed binary structures to find one block of preset bytes, decoding
 * FastLZ parts on the way. Items and chunks recurse into each other: an item holds a chunk and
 * then child items, a chunk other than the empty kind holds another chunk and then its payload,
 * and a compressed payload yields a further item. One Walk goes through the whole recursion,
 * carrying the caller's output block and the decode budget that all parts draw on. A false return
 * travels straight up and ends the walk.
 */
#include "importers/kontakt/KontaktModernContainerReader.h"

#include "importers/kontakt/KontaktByteCursor.h"

namespace velmora::kontakt
{
namespace
{
using Reader = KontaktModernContainerReader;

constexpr std::uint32_t compressedChunk = 115;
constexpr std::uint32_t dataChunk = 109;
constexpr std::uint32_t emptyChunk = 1;
constexpr std::uint32_t maxChildren = 4096;

// FastLZ level 2 adds this to a long distance given in two extra bytes.
constexpr std::size_t longDistanceBase = 8191;

struct Walk
{
    juce::MemoryBlock& presetData;
    std::uint64_t decodedBytesLeft = Reader::maxDecodedBytesPerFile;
};

bool readChunk (ByteCursor& cursor, Walk& walk, int depth);

/** Reads a 64-bit size that counts its own 8 bytes, gives a cursor over the rest and moves the outer
    cursor past the whole structure. */
bool splitSized (ByteCursor& cursor, ByteCursor& body)
{
    // A stated size of 40 leaves a 32-byte body. The size >= 8 test must come before size - 8,
    // which could otherwise wrap to a huge count.
    std::uint64_t size = 0;
    return cursor.u64 (size) && size >= 8 && cursor.split (size - 8, body);
}

bool readItem (ByteCursor& cursor, Walk& walk, int depth)
{
    if (depth > Reader::maxNestingDepth)
        return false;

    ByteCursor item;
    if (! splitSized (cursor, item))
        return false;

    std::uint32_t one = 0;
    if (! item.u32 (one) || one != 1 || item.remaining() < 28 || std::memcmp (item.here(), "hsin", 4) != 0)
        return false;

    item.skip (28); // the magic and 24 bytes this reader has no use for

    if (! readChunk (item, walk, depth + 1))
        return false;

    std::uint32_t childCount = 0;
    if (! item.skip (4) || ! item.u32 (childCount) || childCount > maxChildren)
        return false;

    // Each child follows 12 skipped bytes, and its own stated size brings item to the next child.
    // Bytes after the last child are ignored.
    for (std::uint32_t i = 0; i < childCount; ++i)
        if (! item.skip (12) || ! readItem (item, walk, depth + 1))
            return false;

    return true;
}

bool readCompressedPayload (ByteCursor& chunk, Walk& walk, int depth)
{
    std::uint32_t one = 0;
    std::uint8_t isCompressed = 0;

    if (chunk.remaining() <= 4 || ! chunk.u32 (one) || one != 1 || ! chunk.u8 (isCompressed))
        return false;

    if (isCompressed == 0)
        return readItem (chunk, walk, depth + 1);

    std::uint32_t unpackedSize = 0, packedSize = 0;
    ByteCursor packed;

    if (! chunk.u32 (unpackedSize) || ! chunk.u32 (packedSize) || ! chunk.split (packedSize, packed) ||
        unpackedSize == 0 || unpackedSize > Reader::maxUnpackedBytes || unpackedSize > walk.decodedBytesLeft)
        return false;

    // Charged before decoding and never given back, so nested parts share one allowance: after two
    // parts of 256 MiB, even a one-byte part is refused.
    walk.decodedBytesLeft -= unpackedSize;

    juce::MemoryBlock decoded;
    if (! Reader::decompressFastLz (packed.data, packed.size, decoded, unpackedSize) ||
        decoded.getSize() != unpackedSize)
        return false;

    // inner points into decoded, which must stay alive until readItem returns; readDataPayload
    // copies the bytes it keeps.
    ByteCursor inner (decoded.getData(), decoded.getSize());
    return readItem (inner, walk, depth + 1);
}

bool readDataPayload (ByteCursor& chunk, Walk& walk)
{
    // Once a payload has been taken, later data chunks succeed unread; readChunk has already moved
    // the outer cursor past them.
    if (walk.presetData.getSize() > 0)
        return true;

    std::uint32_t first = 0, second = 0, length = 0;
    ByteCursor data;

    if (chunk.remaining() < 20 || ! chunk.u32 (first) || ! chunk.skip (4) || ! chunk.u32 (second) ||
        ! chunk.u32 (length) || ! chunk.skip (4) || first != 1 || second != 1 || ! chunk.split (length, data))
        return false;

    if (length > 0)
        walk.presetData.replaceAll (data.data, data.size);

    return true;
}

bool readChunk (ByteCursor& cursor, Walk& walk, int depth)
{
    if (depth > Reader::maxNestingDepth)
        return false;

    ByteCursor chunk;
    if (! splitSized (cursor, chunk))
        return false;

    std::uint32_t type = 0, one = 0;
    if (chunk.remaining() < 12 || ! chunk.skip (4) || ! chunk.u32 (type) || ! chunk.u32 (one) || one != 1)
        return false;

    // This type has no chunk nested in it, so it is what ends a chain of nested chunks.
    if (type == emptyChunk)
        return true;

    // The nested chunk lies in front of this chunk's own payload, so it must be read first to
    // bring the cursor there. It also means that an inner payload is taken before an outer one.
    if (! readChunk (chunk, walk, depth + 1))
        return false;

    if (type == compressedChunk)
        return readCompressedPayload (chunk, walk, depth);

    if (type == dataChunk)
        return readDataPayload (chunk, walk);

    return true;
}

/** The decoder's output: grows to the next power of two that holds what is needed, never past the
    caller's limit. */
struct Output
{
    juce::MemoryBlock& block;
    std::size_t limit;
    std::size_t used = 0;

    bool makeRoom (std::size_t extra)
    {
        // used never exceeds limit, so this subtraction cannot wrap, whereas used + extra could.
        if (extra > limit - used)
            return false;

        const auto needed = used + extra;
        if (needed > block.getSize())
        {
            std::size_t capacity = 64;
            while (capacity < needed)
                capacity *= 2;
            // Growing keeps the bytes already written but may move the block, so pointers from
            // bytes() must be fetched after makeRoom.
            block.setSize (std::min (capacity, limit), false);
        }
        return true;
    }

    std::uint8_t* bytes() const { return static_cast<std::uint8_t*> (block.getData()); }
};
} // namespace

bool KontaktModernContainerReader::readPresetData (const void* data, std::size_t numBytes,
                                                   juce::MemoryBlock& presetData)
{
    ByteCursor cursor (data, numBytes);
    Walk walk{ presetData };
    return readItem (cursor, walk, 0);
}

bool KontaktModernContainerReader::decompressFastLz (const std::uint8_t* input, std::size_t numBytes,
                                                     juce::MemoryBlock& output, std::size_t maxOutputBytes)
{
    output.setSize (std::min<std::size_t> (64, maxOutputBytes), false);

    if (numBytes == 0)
        return false;

    // The top three bits of the first byte hold the level minus one. Its low five bits are the
    // first control, which is therefore always a literal run.
    const auto level = input[0] >> 5;
    if (level > 1)
        return false;

    Output out{ output, maxOutputBytes };
    std::size_t ip = 0;
    std::uint32_t control = input[ip++] & 31u;

    for (;;)
    {
        if (control < 32)
        {
            const std::size_t run = control + 1;
            if (run > numBytes - ip || ! out.makeRoom (run))
                return false;

            std::memcpy (out.bytes() + out.used, input + ip, run);
            ip += run;
            out.used += run;
        }
        else
        {
            // The top three bits give the length, the low five the high part of the distance.
            // Example: control 65 then byte 4 gives length (2 - 1) + 3 = 4 and distance 256 + 4 +
            // 1 = 261.
            std::size_t length = (control >> 5) - 1;
            std::size_t offset = (std::size_t) (control & 31u) << 8;

            if (length == 6)
            {
                if (level == 0)
                {
                    if (ip >= numBytes)
                        return false;
                    length += input[ip++];
                }
                else
                {
                    // Level 2 adds length bytes up to and including the first below 255: the bytes
                    // 255 and 10 add 265.
                    std::uint8_t code = 255;
                    while (code == 255)
                    {
                        if (ip >= numBytes)
                            return false;
                        code = input[ip++];
                        length += code;
                    }
                }
            }

            if (ip >= numBytes)
                return false;

            const auto code = input[ip++];
            std::size_t distance = offset + code + 1;

            // The largest short distance, 7936 + 255 + 1 = 8192, instead announces two more bytes,
            // high one first: 1 and 2 give 258 + 8191 + 1 = 8450.
            if (level == 1 && code == 255 && offset == (31u << 8))
            {
                if (numBytes - ip < 2)
                    return false;
                distance = ((std::size_t) input[ip] << 8) + input[ip + 1] + longDistanceBase + 1;
                ip += 2;
            }

            length += 3;

            if (distance > out.used || ! out.makeRoom (length))
                return false;

            // Copy in doubling steps: a run shorter than its distance is one plain copy, a repeating
            // pattern (distance below the length) reuses what was just written.
            auto* destination = out.bytes() + out.used;
            const auto* source = destination - distance;
            out.used += length;

            // source stays put while destination advances, so the gap widens: distance 2 and
            // length 7 copy 2, 4 and 1 bytes, and no memcpy overlaps itself.
            while (length > 0)
            {
                const auto step = std::min (length, (std::size_t) (destination - source));
                std::memcpy (destination, source, step);
                destination += step;
                length -= step;
            }
        }

        if (ip >= numBytes)
            break;

        control = input[ip++];
    }

    // Drops the spare capacity, so that readCompressedPayload can compare the block's size with
    // the stated one.
    output.setSize (out.used, false);
    return true;
}
} // namespace velmora::kontakt

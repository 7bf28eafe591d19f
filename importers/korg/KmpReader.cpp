/*
 * Decodes Korg multisamples into key regions and Korg samples into mono float audio with start and
 * loop points. The file and in-memory entry points differ in how the chunks are loaded and then
 * share one parser per format. Each parser checks that its two chunks are present and long enough
 * before it reads fields, because the reads after that are dereferenced without a test. A region
 * only names its sample file; the caller has to read that file separately.
 */
#include "importers/korg/KmpReader.h"

#include "importers/common/ByteReader.h"
#include "importers/korg/KorgChunks.h"

#include <limits>

namespace velmora::korg
{
namespace
{
using importers::ByteReader;

// Bytes of one region record: numeric fields come first, and the 12 bytes from offset 6 hold the
// file name, which ends the record at 18.
constexpr std::size_t recordSize = 18;

ByteReader viewOf (const Chunk& chunk)
{
    return ByteReader (chunk.data);
}

// The first name must match whole, the second only as a prefix, so "internal 12" counts as skipped
// too.
bool isSkippedSlot (const juce::String& name)
{
    return name.equalsIgnoreCase ("SKIPPEDSAMPL") || name.startsWithIgnoreCase ("INTERNAL");
}

KmpReader::KmpResult parseMultisample (const std::vector<Chunk>& chunks, const juce::String& fileName)
{
    KmpReader::KmpResult result;
    const auto* header = findChunk (chunks, "MSP1");
    const auto* list = findChunk (chunks, "RLP1");
    if (header == nullptr || header->data.getSize() < 18 || list == nullptr)
    {
        result.error = fileName + " is not a supported KMP multisample.";
        return result;
    }

    const auto msp = viewOf (*header);
    result.name = msp.latin1 (0, 16).trim();
    const auto count = (std::size_t) *msp.u8 (16);
    result.secondStartUsable = (*msp.u8 (17) & 1) == 0;

    // The count is a single byte, so the product stays small: 3 regions need 54 bytes. A longer
    // list is accepted and its extra bytes are not read.
    if (count == 0 || list->data.getSize() < count * recordSize)
    {
        result.error = fileName + " has an invalid KMP region list.";
        return result;
    }

    const auto rlp = viewOf (*list);
    int bottomKey = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto record = rlp.slice (i * recordSize, recordSize);
        const auto rootByte = *record.u8 (0);
        // A record stores only its top key; the bottom is one above the previous top. Stored tops
        // of 40, 60 and 50 give 0-40, 41-60 and 61-61, as a top below its own bottom is raised to
        // it.
        const auto topKey = juce::jmax (bottomKey, juce::jmin<int> (*record.u8 (1), 127));

        KmpRegion region;
        region.sampleFileName = record.latin1 (6, 12).trim();
        // The low seven bits are the root key and the top bit turns tracking off: 0xBC gives root
        // 60 without tracking.
        region.rootKey = rootByte & 0x7f;
        region.keyboardTracking = (rootByte & 0x80) == 0;
        region.bottomKey = bottomKey;
        region.topKey = topKey;
        region.tune = *record.s8 (2);
        region.level = *record.s8 (3);
        // A stored 64 is the centre, 0 becomes -64, and anything from 164 up becomes 100.
        region.panOffset = juce::jmin<int> (*record.u8 (4), 164) - 64;

        // A skipped slot still takes its keys; a region that would start above 127 cannot be played.
        bottomKey = topKey + 1;
        if (! isSkippedSlot (region.sampleFileName) && region.bottomKey <= 127)
            result.regions.push_back (region);
    }

    if (result.regions.empty())
        result.error = fileName + " does not reference importable KSF samples.";
    return result;
}

KmpReader::KsfResult parseSample (const std::vector<Chunk>& chunks, const juce::String& fileName)
{
    KmpReader::KsfResult result;
    const auto* parameters = findChunk (chunks, "SMP1");
    const auto* data = findChunk (chunks, "SMD1");
    // The last parameter field read is four bytes at offset 28, hence 32; the audio follows a
    // 12-byte header in its own chunk.
    if (parameters == nullptr || parameters->data.getSize() < 32 || data == nullptr || data->data.getSize() < 12)
    {
        result.error = fileName + " is not an uncompressed KSF sample.";
        return result;
    }

    const auto smd = viewOf (*data);
    const auto sampleRate = *smd.u32be (0);
    const auto attributes = *smd.u8 (4);
    const auto channels = *smd.u8 (6);
    const auto bits = *smd.u8 (7);
    const std::uint64_t frames = *smd.u32be (8);
    const auto bytesPerFrame = (std::uint64_t) bits / 8;

    const bool compressed = (attributes & 0x10) != 0;
    // The frame count is held in 64 bits so that the byte count cannot overflow, and is checked
    // against the chunk before any audio is allocated: 1000 frames of 16 bits need 2000 bytes
    // after the header. The int limit is there because the buffer takes its length as an int.
    if (compressed || channels != 1 || (bits != 8 && bits != 16) || frames < 2 ||
        frames > (std::uint64_t) std::numeric_limits<int>::max() || ! smd.contains (12, frames * bytesPerFrame) ||
        sampleRate == 0)
    {
        result.error = fileName + " uses an unsupported KSF audio encoding.";
        return result;
    }

    const auto smp = viewOf (*parameters);
    result.name = smp.latin1 (0, 16).trim();
    // The start is a signed 24-bit field.
    const auto start24 = ((std::uint32_t) *smp.u8 (17) << 16) | ((std::uint32_t) *smp.u8 (18) << 8) | *smp.u8 (19);
    // Moves the field's sign bit to the top of 32 bits, then shifts back so that it fills the
    // upper byte: 0xFFFFFE becomes -2, which the next line raises to 0.
    const auto start = (std::int32_t) (start24 << 8) >> 8;
    result.sampleStart = juce::jmax (0, start);
    result.secondStart = *smp.s32be (20);
    result.loopStart = *smp.s32be (24);
    result.loopEnd = *smp.s32be (28);
    result.secondStartUsable = (attributes & 0x20) == 0;
    // An empty or reversed loop counts as off whatever the attribute bit says.
    result.loopOn = result.loopEnd > result.loopStart && (attributes & 0x80) == 0;
    result.sampleRate = (double) sampleRate;

    result.audio.setSize (1, (int) frames);
    auto* out = result.audio.getWritePointer (0);
    // Dividing by the size of the negative range keeps samples within -1 to just under 1: a 16-bit
    // -32768 gives -1 and 16384 gives 0.5.
    for (std::uint64_t i = 0; i < frames; ++i)
        out[i] = bits == 8 ? (float) *smd.s8 (12 + i) / 128.0f : (float) *smd.s16be (12 + 2 * i) / 32768.0f;
    return result;
}
} // namespace

KmpReader::KmpResult KmpReader::readMultisample (const juce::File& file) const
{
    std::vector<Chunk> chunks;
    KmpResult result;
    // The read is given the result's own error string, so on failure the otherwise default result
    // goes back as it is.
    if (! readChunks (file, chunks, result.error))
        return result;
    return parseMultisample (chunks, file.getFileName());
}

KmpReader::KsfResult KmpReader::readSample (const juce::File& file) const
{
    std::vector<Chunk> chunks;
    KsfResult result;
    if (! readChunks (file, chunks, result.error))
        return result;
    return parseSample (chunks, file.getFileName());
}

KmpReader::KmpResult KmpReader::readMultisampleBytes (const void* data, std::size_t size,
                                                      const juce::String& fileName) const
{
    std::vector<Chunk> chunks;
    KmpResult result;
    if (! readChunks (data, size, fileName, chunks, result.error))
        return result;
    return parseMultisample (chunks, fileName);
}

KmpReader::KsfResult KmpReader::readSampleBytes (const void* data, std::size_t size, const juce::String& fileName) const
{
    // The chunks last only for this call; the result keeps its own decoded audio.
    std::vector<Chunk> chunks;
    KsfResult result;
    if (! readChunks (data, size, fileName, chunks, result.error))
        return result;
    return parseSample (chunks, fileName);
}
} // namespace velmora::korg

/*
 * Parses a YSFC container held in memory into named waveforms with their keybanks and audio
 * blocks. readBytes checks signature, version and header, then walks the chunks once and sorts
 * their items into keybank, audio and name lists. Only after the walk are the lists joined by
 * position, item n of each making waveform n. Container numbers are big-endian, while the numbers
 * inside keybank records are little-endian. A damaged container sets error, whereas a keybank that
 * cannot be taken ends the reading with a warning.
 */
#include "importers/yamaha/YamahaYsfcReader.h"

#include "importers/common/ByteReader.h"
#include "library/RegularFile.h"

namespace velmora::yamaha
{
namespace
{
using importers::ByteReader;

// All bits set marks an absent value: a second header length or a sample start then counts as 0,
// and a loop end as the sample end.
constexpr std::uint32_t none = 0xffffffffu;
constexpr std::uint64_t keybankSize = 64;

/** A cursor over a byte block; every read fails, leaving nothing read, when too few bytes remain. */
struct Input
{
    ByteReader bytes;
    std::uint64_t position = 0;

    bool readU32BE (std::uint32_t& value)
    {
        const auto v = bytes.u32be (position);
        if (! v.has_value())
            return false;
        value = *v;
        position += 4;
        return true;
    }

    bool readId (juce::String& id)
    {
        if (! bytes.contains (position, 4))
            return false;
        id = bytes.latin1 (position, 4);
        position += 4;
        return true;
    }

    // The subtraction is unsigned, so position must not pass the size or the result wraps to a
    // huge number. Callers therefore compare a length with it before they advance.
    std::uint64_t remaining() const { return bytes.size() - position; }
};

// Records start at byte 4 and are read until the block ends; the count in the first two bytes is
// only compared afterwards. On failure the records read so far stay in keybanks, and the caller
// drops the whole waveform.
bool readKeybanks (const ByteReader& block, std::vector<YamahaYsfcKeybank>& keybanks, juce::String& message)
{
    if (block.size() < 4)
    {
        message = "Yamaha waveform metadata is truncated.";
        return false;
    }

    for (std::uint64_t at = 4; at < block.size(); at += keybankSize)
    {
        // The checks run in this order so that a cut record is reported as cut, whatever it holds.
        if (! block.contains (at, 19))
        {
            message = "A Yamaha waveform keybank is truncated.";
            return false;
        }
        // Near the end of the block the record can be shorter than 64 bytes. The 19 bytes checked
        // above cover offsets 14 and 16, so those can be read before the full size is tested.
        const auto record = block.slice (at, keybankSize);
        const auto encoding = *record.u8 (14);
        if (encoding == 4)
        {
            message = "This Yamaha file uses WXC-compressed samples, which are not supported yet.";
            return false;
        }
        if (encoding != 0 && encoding != 5)
        {
            message = "This Yamaha file uses an unsupported sample encoding.";
            return false;
        }
        if (*record.u8 (16) != 0)
        {
            message = "This Yamaha library contains encrypted samples and cannot be imported.";
            return false;
        }
        if (record.size() < keybankSize)
        {
            message = "A Yamaha waveform keybank is truncated.";
            return false;
        }

        YamahaYsfcKeybank k;
        k.lowKey = *record.u8 (0);
        k.highKey = *record.u8 (1);
        k.lowVelocity = *record.u8 (2);
        k.highVelocity = *record.u8 (3);
        k.level = *record.u8 (4);
        k.pan = *record.u8 (5) & 0x7f;
        k.fixedPitch = *record.u8 (7);
        k.rootKey = *record.u8 (8);
        k.coarseTune = *record.u8 (9);
        k.fineTune = *record.u8 (10);
        k.channelCount = *record.u8 (11);
        k.loopMode = *record.u8 (15);
        // A stored rate of 2^31 or more turns negative here; the extractor refuses rates of 0 or
        // below.
        k.sampleRate = (int) *record.u32le (36);
        const auto start = *record.u32le (40);
        k.sampleStart = start == none ? 0 : (int) start;
        // The loop start is kept in sixteenths plus a fine part; the sum wraps at 32 bits as stored.
        k.loopStart = (int) (*record.u32le (44) * 16u + *record.u8 (18));
        // Has to be set before the loop end, which falls back on it.
        k.sampleEnd = (int) *record.u32le (60);
        const auto loopEnd = *record.u32le (48);
        k.loopEnd = loopEnd == none ? k.sampleEnd : (int) loopEnd;
        keybanks.push_back (k);
    }

    // A differing count is only a warning: with a count of 3 and two whole records, the two are
    // used.
    if (keybanks.size() != *block.u16le (0))
        message += "Yamaha waveform keybank count differs from its metadata.\n";
    return true;
}

bool readWaveData (const ByteReader& block, std::vector<juce::MemoryBlock>& blocks, juce::String& error)
{
    Input input{ block };
    std::uint32_t count = 0;
    if (! input.readU32BE (count))
    {
        error = "Yamaha waveform audio data is truncated.";
        return false;
    }
    // Each round uses up at least the 4 length bytes, so a count larger than the block can hold
    // ends in the truncation error.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint32_t length = 0;
        if (! input.readU32BE (length) || length > input.remaining())
        {
            blocks.clear();
            error = "Yamaha waveform audio data is truncated.";
            return false;
        }
        // MemoryBlock copies the bytes, so the audio outlives the file buffer that read holds.
        blocks.emplace_back (block.data() + input.position, (size_t) length);
        input.position += length;
    }
    return true;
}

juce::String entryName (const ByteReader& entry)
{
    // Two zero-terminated texts from offset 22: a display name, and a "category:name" form.
    const auto first = entry.latin1 (22, entry.size());
    // Latin-1 has one character per byte, so the length is also the byte count: a first text of 8
    // characters puts the second at 22 + 8 + 1 = 31.
    const auto secondAt = 22 + (std::uint64_t) first.length() + 1;
    const auto second = entry.latin1 (secondAt, entry.size());
    if (second.isNotEmpty())
        return second;
    // Without a colon this is empty, and readBytes then uses fileStem as the name.
    return first.fromFirstOccurrenceOf (":", false, false);
}
} // namespace

YamahaYsfcReader::Result YamahaYsfcReader::read (const juce::File& file) const
{
    juce::MemoryBlock bytes;
    if (! library::RegularFile::read (file, bytes))
    {
        Result result;
        result.error = "The Yamaha file could not be read.";
        return result;
    }
    return readBytes (bytes.getData(), bytes.getSize(), file.getFileNameWithoutExtension());
}

YamahaYsfcReader::Result YamahaYsfcReader::readBytes (const void* data, std::size_t size,
                                                      const juce::String& fileStem) const
{
    Result result;
    const ByteReader file (data, size);

    // The version takes bytes 16 to 31, so a file shorter than 32 bytes is refused even with the
    // right signature.
    if (file.size() < 16 || file.latin1 (0, 16).trim() != "YAMAHA-YSFC" || file.size() < 32)
    {
        result.error = "This is not a Yamaha YSFC file.";
        return result;
    }

    result.version = file.latin1 (16, 16);
    // The second dot is part of the test: a version beginning with "4.01" does not pass as 4.0.
    if (! result.version.startsWith ("4.0.") && ! result.version.startsWith ("5.0."))
    {
        result.error = "Only classic Montage X7U and MODX X8U files are supported. This file uses YSFC version " +
                       result.version + ".";
        return result;
    }

    if (file.size() < 64)
    {
        result.error = "The Yamaha YSFC header is truncated.";
        return result;
    }
    const std::uint64_t firstLength = *file.u32be (32);
    const std::uint64_t secondLength = *file.u32be (48);
    // The sum is made in 64 bits, so two large lengths cannot wrap and slip past the check below.
    // A first length of 32 and no second one put the chunks at 64 + 32 = 96.
    const std::uint64_t chunkArea = 64 + firstLength + (secondLength == none ? 0 : secondLength);
    if (chunkArea > file.size())
    {
        result.error = "The Yamaha YSFC header is truncated.";
        return result;
    }

    const juce::String incompleteMap = "The Yamaha file does not contain a complete embedded waveform map.";
    Input input{ file, chunkArea };
    if (input.remaining() < 12)
    {
        result.error = incompleteMap;
        return result;
    }

    std::vector<ByteReader> keybankItems, audioItems;
    juce::StringArray names;
    // A chunk head takes 12 bytes: id, length and item count. Fewer bytes than that at the end of
    // the file are ignored.
    while (input.remaining() >= 12)
    {
        juce::String chunkId;
        std::uint32_t chunkLength = 0, itemCount = 0;
        if (! input.readId (chunkId) || ! input.readU32BE (chunkLength) || ! input.readU32BE (itemCount))
        {
            result.error = "A Yamaha YSFC chunk is truncated.";
            return result;
        }

        // Each item takes at least its 8-byte head, so a huge count runs out of file, not of time.
        for (std::uint32_t i = 0; i < itemCount; ++i)
        {
            juce::String itemId;
            std::uint32_t itemLength = 0;
            if (! input.readId (itemId) || ! input.readU32BE (itemLength) || itemLength > input.remaining())
            {
                result.error = "A Yamaha YSFC item is truncated.";
                return result;
            }
            const auto item = file.slice (input.position, itemLength);
            // Items of other chunks are stepped over as well, since the next chunk head is found
            // only by passing every item before it.
            input.position += itemLength;

            if (chunkId == "DWFM" && itemId == "Data")
                keybankItems.push_back (item);
            else if (chunkId == "DWIM" && itemId == "Data")
                audioItems.push_back (item);
            else if (chunkId == "EWFM" && itemId == "Entr")
            {
                if (item.size() < 22)
                {
                    result.error = "A Yamaha waveform entry is truncated.";
                    return result;
                }
                names.add (entryName (item));
            }
        }
    }

    // Keybanks and audio are matched by order alone, so with unequal counts nothing tells which
    // belong together.
    if (keybankItems.empty() || keybankItems.size() != audioItems.size())
    {
        result.error = incompleteMap;
        return result;
    }

    for (std::size_t n = 0; n < keybankItems.size(); ++n)
    {
        YamahaYsfcWaveform waveform;
        waveform.name = (int) n < names.size() && names[(int) n].isNotEmpty() ? names[(int) n] : fileStem;

        juce::String keybankMessage;
        if (! readKeybanks (keybankItems[n], waveform.keybanks, keybankMessage))
        {
            // A waveform the program cannot take ends the reading; those before it are kept.
            result.warnings = keybankMessage;
            break;
        }
        result.warnings += keybankMessage;

        // Cut audio discards even the waveforms already read, unlike a refused keybank above,
        // which keeps them.
        if (! readWaveData (audioItems[n], waveform.audioBlocks, result.error))
        {
            result.waveforms.clear();
            return result;
        }
        result.waveforms.push_back (std::move (waveform));
    }
    return result;
}
} // namespace velmora::yamaha

/*
 * Turns raw FLAC bytes into checked facts without decoding audio. FlacStreamInfo::read takes the
 * stream-wide values from the first metadata block, and FlacFrameHeader::read needs them to judge
 * a candidate header and to turn a frame number into a sample position. A frame header is parsed
 * strictly in byte order, because its variable-length fields decide where the checksum lies. A
 * failed check gives nullopt, never a partly filled result.
 */
#include "engine/samples/FlacFrameHeader.h"

#include <cstring>

namespace velmora::engine
{
namespace
{
// Gathers bits most significant first, counting from the top bit of bytes[0], so a field may cross
// byte borders: firstBit 100 is the fifth bit from the top of byte 12. The caller keeps the range
// inside the buffer and numBits within 64.
juce::uint64 bitsAt (const unsigned char* bytes, int firstBit, int numBits) noexcept
{
    juce::uint64 value = 0;
    for (int bit = firstBit; bit < firstBit + numBits; ++bit)
        value = (value << 1) | ((unsigned) (bytes[bit / 8] >> (7 - bit % 8)) & 1u);
    return value;
}
} // namespace

std::optional<FlacStreamInfo> FlacStreamInfo::read (juce::InputStream& stream, juce::int64 start)
{
    unsigned char bytes[headerBytes];

    if (! stream.setPosition (start) || stream.read (bytes, (int) headerBytes) != (int) headerBytes ||
        std::memcmp (bytes, "fLaC", 4) != 0 || (bytes[4] & 0x7f) != 0 || bitsAt (bytes + 5, 0, 24) != 34)
        return std::nullopt;

    const auto* info = bytes + 8;
    FlacStreamInfo parsed;
    parsed.minBlockFrames = (int) bitsAt (info, 0, 16);
    parsed.maxBlockFrames = (int) bitsAt (info, 16, 16);
    parsed.maxFrameBytes = (juce::int64) bitsAt (info, 56, 24);
    parsed.sampleRate = (int) bitsAt (info, 80, 20);
    // Stored as one less than the count, like the bit depth below: 1 means stereo.
    parsed.numChannels = (int) bitsAt (info, 100, 3) + 1;
    parsed.bitsPerSample = (int) bitsAt (info, 103, 5) + 1;
    parsed.totalFrames = (juce::int64) bitsAt (info, 108, 36);
    return parsed;
}

std::optional<FlacFrameHeader> FlacFrameHeader::read (const unsigned char* bytes, size_t size,
                                                      const FlacStreamInfo& info)
{
    // The sync code, a zero reserved bit and the blocking strategy; at most 16 bytes of header.
    if (size < 6 || bytes[0] != 0xff || (bytes[1] & 0xfe) != 0xf8 || (bytes[3] & 1) != 0)
        return std::nullopt;

    const auto isVariable = (bytes[1] & 1) != 0;
    const auto blockCode = bytes[2] >> 4, rateCode = bytes[2] & 15;
    const auto channelCode = bytes[3] >> 4, sizeCode = (bytes[3] >> 1) & 7;
    static constexpr int bitsOfSizeCode[] = { 0, 8, 12, 0, 16, 20, 24, 32 };
    static constexpr int rateOfCode[] = { 0,     88200, 176400, 192000, 8000,  16000,
                                          22050, 24000, 32000,  44100,  48000, 96000 };

    if (blockCode == 0 || rateCode == 0 || rateCode == 15 || channelCode > 10 || bitsOfSizeCode[sizeCode] == 0)
        return std::nullopt;

    // The frame's or its first sample's number, coded as UTF-8 codes its characters (up to 36 bits).
    size_t at = 4;
    const auto lead = bytes[at++];
    auto extraBytes = 0;
    juce::uint64 number = lead;

    if (lead >= 0x80)
    {
        // Each set bit after the top one announces a continuation byte: 0xC2 0x80 has one, starts
        // from 2 and gives 2 * 64 + 0 = 128.
        while (extraBytes < 7 && (lead & (0x40 >> extraBytes)) != 0)
            ++extraBytes;

        if (extraBytes == 0 || extraBytes > (isVariable ? 6 : 5))
            return std::nullopt;

        number = lead & (0x3fu >> extraBytes);

        for (int i = 0; i < extraBytes; ++i)
        {
            if (at >= size || (bytes[at] & 0xc0) != 0x80)
                return std::nullopt;
            number = (number << 6) | (bytes[at++] & 0x3fu);
        }
    }

    FlacFrameHeader header;
    // Big-endian. Running out of bytes ends it early, which the size check before the checksum
    // then rejects.
    const auto takeBytes = [&] (int count) -> int
    {
        auto value = 0;
        for (int i = 0; i < count && at < size; ++i)
            value = (value << 8) | bytes[at++];
        return value;
    };

    // Block size bytes precede rate bytes, so this must run before the rate is read. Code 12 gives
    // 256 << 4 = 4096 frames.
    if (blockCode == 1)
        header.numFrames = 192;
    else if (blockCode <= 5)
        header.numFrames = 576 << (blockCode - 2);
    else if (blockCode <= 7)
        header.numFrames = takeBytes (blockCode - 5) + 1;
    else
        header.numFrames = 256 << (blockCode - 8);

    if (rateCode <= 11)
        header.sampleRate = rateOfCode[rateCode];
    else
        header.sampleRate = takeBytes (rateCode == 12 ? 1 : 2) * (rateCode == 12 ? 1000 : rateCode == 13 ? 1 : 10);

    if (at >= size) // the checksum byte follows the header
        return std::nullopt;

    std::uint8_t crc = 0;
    for (size_t i = 0; i < at; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (std::uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }

    // Tells a real header from audio bytes that happen to look like one.
    if (crc != bytes[at])
        return std::nullopt;

    // Codes 8 to 10 are stereo forms that store a side channel.
    header.numChannels = channelCode < 8 ? channelCode + 1 : 2;
    header.bitsPerSample = bitsOfSizeCode[sizeCode];

    // A fixed blocking strategy numbers frames, whose first samples only a stream of one block size
    // tells.
    if (! isVariable && info.minBlockFrames != info.maxBlockFrames)
        return std::nullopt;

    // With blocks of 4096 frames, frame number 10 starts at 40960.
    header.firstFrame = isVariable ? (juce::int64) number : (juce::int64) number * info.minBlockFrames;

    // Smaller frames pass, since a stream's last one may be short.
    if (header.numChannels != info.numChannels || header.bitsPerSample != info.bitsPerSample ||
        header.sampleRate != info.sampleRate || header.numFrames > info.maxBlockFrames)
        return std::nullopt;

    return header;
}
} // namespace velmora::engine

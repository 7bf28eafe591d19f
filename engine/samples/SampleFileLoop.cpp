#include "engine/samples/SampleFileLoop.h"

#include "engine/samples/SampleReaderFactory.h"

#include <cstring>

namespace velmora::engine
{
namespace
{
/** A metadata value as an unsigned 32-bit number (what both chunks store); nothing when absent or
    not a plain decimal number. */
std::optional<std::int64_t> readNumber (const juce::StringPairArray& metadata, const juce::String& key)
{
    if (! metadata.containsKey (key))
        return std::nullopt;

    const auto text = metadata.getValue (key, {}).trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 10)
        return std::nullopt;

    return text.getLargeIntValue();
}

std::optional<SampleFileLoop> makeLoop (std::int64_t start, std::int64_t end)
{
    if (end <= start)
        return std::nullopt;

    return SampleFileLoop{ start, end };
}

/** The offset of the AIFF marker with the identifier. */
std::optional<std::int64_t> markerPosition (const juce::StringPairArray& metadata, std::int64_t identifier)
{
    const auto numCues = readNumber (metadata, "NumCuePoints").value_or (0);

    for (std::int64_t i = 0; i < numCues && i < 65536; ++i)
    {
        const auto prefix = "Cue" + juce::String (i);

        if (readNumber (metadata, prefix + "Identifier") == identifier)
            return readNumber (metadata, prefix + "Offset");
    }

    return std::nullopt;
}
} // namespace

std::optional<SampleFileLoop> SampleFileLoop::fromMetadata (const juce::StringPairArray& metadata)
{
    if (metadata.containsKey ("Loop0StartIdentifier"))
    {
        // AIFF: the sustain loop runs from its begin marker up to, not including, its end marker; type 0
        // means the instrument does not loop.
        if (readNumber (metadata, "Loop0Type").value_or (0) == 0)
            return std::nullopt;

        const auto startMarker = readNumber (metadata, "Loop0StartIdentifier");
        const auto endMarker = readNumber (metadata, "Loop0EndIdentifier");

        if (! startMarker || ! endMarker)
            return std::nullopt;

        const auto start = markerPosition (metadata, *startMarker);
        const auto end = markerPosition (metadata, *endMarker);

        if (! start || ! end)
            return std::nullopt;

        return makeLoop (*start, *end);
    }

    // WAV: every loop type counts; the end names the last frame played.
    if (readNumber (metadata, "NumSampleLoops").value_or (0) < 1)
        return std::nullopt;

    const auto start = readNumber (metadata, "Loop0Start");
    const auto end = readNumber (metadata, "Loop0End");

    if (! start || ! end)
        return std::nullopt;

    return makeLoop (*start, *end + 1);
}

std::optional<SampleFileLoop> SampleFileLoop::fromSmplChunk (const void* body, std::size_t numBytes)
{
    // Nine 32-bit fields (the loop count at byte 28), then 24 bytes per loop: its cue identifier, type,
    // first frame and last frame played, fraction and play count.
    constexpr std::size_t loopsStart = 36, loopBytes = 24;
    const auto* bytes = static_cast<const char*> (body);

    if (bytes == nullptr || numBytes < loopsStart + loopBytes)
        return std::nullopt;

    const auto read32 = [bytes] (std::size_t at)
    { return (std::int64_t) (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + at); };

    if (read32 (28) < 1)
        return std::nullopt;

    return makeLoop (read32 (loopsStart + 8), read32 (loopsStart + 12) + 1);
}

std::optional<SampleFileLoop> SampleFileLoop::fromFlacStream (juce::InputStream& stream)
{
    char mark[4];

    if (stream.read (mark, 4) != 4 || std::memcmp (mark, "fLaC", 4) != 0)
        return std::nullopt;

    // Each metadata block: a byte of its last-block flag and type, 24 bits of length, the body. A foreign
    // chunk kept by the flac tool is an APPLICATION block (type 2) of the id "riff" followed by the
    // chunk as the WAV file held it: its tag, its 32-bit length and its body.
    constexpr int applicationBlock = 2, invalidBlock = 127;
    constexpr int chunkStart = 4 + 8;
    constexpr int smplBytesNeeded = 36 + 24;

    for (;;)
    {
        unsigned char header[4];

        if (stream.read (header, 4) != 4)
            return std::nullopt;

        const auto isLast = (header[0] & 0x80) != 0;
        const auto type = header[0] & 0x7f;
        const auto length = ((int) header[1] << 16) | ((int) header[2] << 8) | (int) header[3];
        const auto body = stream.getPosition();

        if (type == invalidBlock)
            return std::nullopt;

        if (type == applicationBlock && length >= chunkStart)
        {
            char chunk[chunkStart + smplBytesNeeded];
            const auto wanted = juce::jmin (length, (int) sizeof (chunk));

            if (stream.read (chunk, wanted) != wanted)
                return std::nullopt;

            if (std::memcmp (chunk, "riff", 4) == 0 && std::memcmp (chunk + 4, "smpl", 4) == 0)
            {
                // The chunk's own length may claim more than the block holds; only what is there counts.
                const auto declared = (std::size_t) (juce::uint32) juce::ByteOrder::littleEndianInt (chunk + 8);
                const auto held = juce::jmin (declared, (std::size_t) (wanted - chunkStart));
                return fromSmplChunk (chunk + chunkStart, held);
            }
        }

        if (isLast || ! stream.setPosition (body + length))
            return std::nullopt;
    }
}

std::optional<SampleFileLoop> SampleFileLoop::read (const juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto facts = SampleFileFacts::of (file);
    auto stream = SampleReaderFactory::openStream (facts);

    if (stream == nullptr)
        return std::nullopt;

    // JUCE's FLAC reader reports no metadata blocks: a FLAC file is read here whatever its name says.
    const auto start = stream->getPosition();
    char mark[4];
    const auto isFlac = stream->read (mark, 4) == 4 && std::memcmp (mark, "fLaC", 4) == 0;

    if (! stream->setPosition (start))
        return std::nullopt;

    if (isFlac)
        return fromFlacStream (*stream);

    const auto reader = SampleReaderFactory::createReaderForStream (formats, std::move (stream));

    if (reader == nullptr)
        return std::nullopt;

    return fromMetadata (reader->metadataValues);
}
} // namespace velmora::engine

#include "engine/samples/SampleReaderFactory.h"

#include "engine/samples/SampleData.h"
#include "engine/samples/SampleFileInputStream.h"

#include "library/LibraryFileAccess.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace velmora::engine
{
namespace
{
// JUCE's WAV and AIFF readers copy frames through a 5760-byte buffer and make no progress on a frame
// larger than that, so a header declaring hundreds of channels would hang the read. 64 channels of
// 32-bit data (seventh-order ambisonics) fit comfortably.
constexpr unsigned int maxReaderChannels = 64;

// The largest int less 8, the most frames an AudioBuffer (int-indexed) is asked to hold.
constexpr juce::int64 maxSampleFrames = 2147483639;

// The smallest FLAC frame that can encode a block (a constant subframe of 65536 frames) takes 12 bytes,
// and a Vorbis packet of 4096 frames at least one byte, so no valid compressed stream decodes to more
// than 8192 frames per byte.
constexpr juce::int64 maxCompressedFramesPerByte = 8192;

bool hasTag (const char* bytes, const char* tag) noexcept
{
    return std::memcmp (bytes, tag, 4) == 0;
}

/** What a walk over a WAV or AIFF file's chunks finds. */
struct ChunkWalk
{
    bool isMalformed = false;
    juce::int64 audioStart = -1;      // of the data or sound chunk's body in the stream; -1 when none was found
    bool isContainerCutShort = false; // the RIFF or FORM size claims more bytes than the stream holds
    /** For a WAV file whose RIFF size ends before its data chunk starts: the RIFF size that reaches to
        the end of that chunk (or of the stream), which the readers are given instead. -1 otherwise. */
    juce::int64 riffSizeReachingAudio = -1;
};

/** A WAV file's stream with another RIFF size in its header: the readers stop looking for chunks at
    the end the RIFF size gives, and some writers give a size that ends before the audio (the size of a
    shorter header than they wrote). Every other byte reads as the file holds it. */
class RiffSizeReplacingStream final : public juce::InputStream
{
public:
    RiffSizeReplacingStream (std::unique_ptr<juce::InputStream> sourceStream, juce::int64 riffStart, juce::uint32 riffSize)
        : source (std::move (sourceStream)), sizeAt (riffStart + 4)
    {
        for (int i = 0; i < 4; ++i) // little-endian, as a RIFF header holds it
            sizeBytes[i] = (char) ((riffSize >> (8 * i)) & 0xff);
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool isExhausted() override { return source->isExhausted(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destination, int bytesToRead) override
    {
        const auto from = source->getPosition();
        const auto numRead = source->read (destination, bytesToRead);

        // The part of the four size bytes the read covered.
        for (auto i = std::max (from, sizeAt); i < std::min (from + numRead, sizeAt + 4); ++i)
            static_cast<char*> (destination)[i - from] = sizeBytes[i - sizeAt];
        return numRead;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    juce::int64 sizeAt;
    char sizeBytes[4] = {};
};

/** The container a walk looks into, from its first 12 bytes. */
struct Container
{
    bool isWav = false, isAiff = false, isRf64 = false;
    juce::int64 start = 0, total = 0;
    juce::int64 declaredEnd = 0; // where the RIFF or FORM size ends it
};

/** Walks the container's chunks from its first up to end, recording what the walk finds. */
void walkChunksUpTo (juce::InputStream& stream, const Container& container, juce::int64 end, ChunkWalk& walk)
{
    const auto isWav = container.isWav, isAiff = container.isAiff, isRf64 = container.isRf64;
    const auto total = container.total;
    auto& isMalformed = walk.isMalformed;
    juce::int64 rf64DataLength = 0;
    auto position = container.start + 12;
    char chunk[10] = {};

    while ((isWav || isAiff) && ! isMalformed && position < end && stream.setPosition (position) &&
           stream.read (chunk, 10) >= 8)
    {
        const auto body = position + 8;
        auto length = (juce::int64) (isWav ? juce::ByteOrder::littleEndianInt (chunk + 4)
                                           : juce::ByteOrder::bigEndianInt (chunk + 4));
        const auto isAudio = hasTag (chunk, isWav ? "data" : "SSND");

        if (isAudio && walk.audioStart < 0)
            walk.audioStart = isWav ? body : body + 8; // an AIFF sound chunk starts with its offset and block size

        // RF64 keeps the real sizes in its "ds64" chunk: the RIFF size, then the data size.
        if (isRf64 && hasTag (chunk, "ds64") && length >= 28)
        {
            char sizes[16];

            if (stream.setPosition (body) && stream.read (sizes, 16) == 16)
                rf64DataLength = (juce::int64) juce::ByteOrder::littleEndianInt64 (sizes + 8);
        }

        if (isAudio && isRf64 && rf64DataLength > 0)
            length = rf64DataLength;

        if (! isAudio && body + length > total)
            isMalformed = true;

        // The WAV reader names the channels of an extensible header after its mask and numbers the
        // rest upwards as discrete channels, past JUCE's last channel type for more than 64 of them.
        // A file of that many channels is refused after reading anyway (isReadable).
        if (isWav && hasTag (chunk, "fmt ") && length >= 4)
        {
            char channels[2];

            if (stream.setPosition (body + 2) && stream.read (channels, 2) == 2 &&
                juce::ByteOrder::littleEndianShort (channels) > maxReaderChannels)
                isMalformed = true;
        }

        if (isAiff && (hasTag (chunk, "COMT") || hasTag (chunk, "MARK")))
            isMalformed = isMalformed || length < 2 ||
                          (juce::int64) juce::ByteOrder::bigEndianShort (chunk + 8) * 8 > length - 2;

        if (isAudio && isWav && walk.audioStart == body && body >= container.declaredEnd)
            walk.riffSizeReachingAudio = std::min (body + length, total) - container.start - 8;

        if (length > total)
            break; // the audio runs past the end: no chunk can follow

        // Both pad odd chunks to an even size: WAV counts from the chunk, AIFF from the file start.
        position = body + length;
        position += isWav ? (length & 1) : (position & 1);
    }
}

// Chunks whose header lies about their content, caught before JUCE's WAV and AIFF readers see them:
// - those readers allocate some metadata chunks ("bext", "smpl", "cue ", "INST" ...) at the size the
//   header declares, so one forged length would claim up to 4 GiB. A chunk other than the audio data
//   may not reach past the end of the stream; the audio chunk may (a recording cut short keeps its
//   audio, and its length is bounded separately);
// - the AIFF reader makes a metadata entry for every comment ("COMT") and marker ("MARK") the count
//   declares, reading past the chunk, so a 40-byte file could make 200000 entries. Each item takes at
//   least 8 bytes, so the count must fit the chunk.
// Walks the chunks the way the readers do, up to the end the RIFF or FORM size gives (bytes after it
// are no part of the file's audio, and other players ignore them) or the stream's end, whichever comes
// first, and leaves the stream where it was. Like the readers, it takes every chunk that starts before
// that end, however far the chunk reaches. A WAV file whose RIFF size ends before any data chunk is
// walked on to the stream's end: where a data chunk follows there, the readers are given a RIFF size
// that reaches it (riffSizeReachingAudio), and the chunks before it are checked as theirs.
ChunkWalk walkChunks (juce::InputStream& stream)
{
    Container container;
    container.start = stream.getPosition();
    container.total = stream.getTotalLength();
    ChunkWalk walk;

    char header[12];

    if (container.total >= 0 && stream.read (header, 12) == 12)
    {
        container.isWav = (hasTag (header, "RIFF") || hasTag (header, "RF64")) && hasTag (header + 8, "WAVE");
        container.isAiff = hasTag (header, "FORM") && (hasTag (header + 8, "AIFF") || hasTag (header + 8, "AIFC"));
        container.isRf64 = hasTag (header, "RF64");
        const auto isSized = (container.isWav || container.isAiff) && ! container.isRf64;

        // An RF64 file keeps its real size in its "ds64" chunk; its RIFF size field is a placeholder.
        container.declaredEnd = container.start + 8 +
                                (juce::int64) (container.isWav ? juce::ByteOrder::littleEndianInt (header + 4)
                                                               : juce::ByteOrder::bigEndianInt (header + 4));
        const auto end = isSized ? juce::jmin (container.total, container.declaredEnd) : container.total;
        walk.isContainerCutShort = isSized && container.declaredEnd > container.total;

        walkChunksUpTo (stream, container, end, walk);

        if (container.isWav && isSized && walk.audioStart < 0 && ! walk.isMalformed && end < container.total)
            walkChunksUpTo (stream, container, container.total, walk);

        if (walk.isMalformed || walk.riffSizeReachingAudio > 0xffffffffLL)
            walk.riffSizeReachingAudio = -1;
    }

    stream.setPosition (container.start);
    return walk;
}

/** The walk over the chunks of a reader's stream, from the stream's start (the reader has moved it on),
    leaving the stream where the reader had it. */
ChunkWalk walkChunksOf (juce::InputStream& stream)
{
    const auto position = stream.getPosition();

    if (! stream.setPosition (0))
        return {};

    const auto walk = walkChunks (stream);
    stream.setPosition (position);
    return walk;
}

// JUCE's uncompressed readers convert only 8, 16, 24 and 32-bit samples, and the AIFF reader accepts a
// header of 0 bits, then divides by its zero frame size when reading.
bool isReadable (juce::AudioFormat& format, const juce::AudioFormatReader& reader)
{
    if (reader.numChannels < 1 || reader.numChannels > maxReaderChannels)
        return false;

    const auto bits = reader.bitsPerSample;
    return format.isCompressed() || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Offers the stream to each format that accepts(format) allows, rewinding after each refusal.
template <typename FormatFilter>
std::unique_ptr<juce::AudioFormatReader> offerToFormats (const juce::AudioFormatManager& formats,
                                                         std::unique_ptr<juce::InputStream> stream,
                                                         FormatFilter&& accepts)
{
    if (stream == nullptr)
        return {};

    const auto walk = walkChunks (*stream);
    if (walk.isMalformed)
        return {};

    const auto start = stream->getPosition();

    if (walk.riffSizeReachingAudio >= 0)
        stream = std::make_unique<RiffSizeReplacingStream> (std::move (stream), start,
                                                            (juce::uint32) walk.riffSizeReachingAudio);

    for (auto* format : formats)
    {
        if (! accepts (*format))
            continue;

        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            stream.release();
            std::unique_ptr<juce::AudioFormatReader> owned (reader);

            if (! isReadable (*format, *owned))
                owned.reset(); // deletes the stream too

            return owned;
        }

        stream->setPosition (start);
    }

    return {};
}
} // namespace

SampleFileFacts SampleFileFacts::of (const juce::File& file)
{
    SampleFileFacts facts;
    facts.file = file;
    facts.isArchiveEntry = library::LibraryFileAccess::isArchiveEntry (file);

    if (facts.isArchiveEntry)
    {
        facts.exists = library::LibraryFileAccess::exists (file);
        return facts;
    }

    // As LibraryFileAccess::exists answers for a plain file (there, and no folder), with the size.
    struct stat info
    {
    };

    const auto& path = file.getFullPathName();
    facts.exists = path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && ! S_ISDIR (info.st_mode);

    if (facts.exists && S_ISREG (info.st_mode))
        facts.size = (juce::int64) info.st_size;

    return facts;
}

SampleFileFacts SampleFileFacts::ofPlainFile (const juce::File& file, juce::int64 size)
{
    SampleFileFacts facts;
    facts.file = file;
    facts.exists = true;
    facts.size = size;
    return facts;
}

std::unique_ptr<juce::AudioFormatReader> SampleReaderFactory::createReader (const juce::AudioFormatManager& formats,
                                                                            const juce::File& file)
{
    return createReader (formats, SampleFileFacts::of (file));
}

std::unique_ptr<juce::AudioFormatReader> SampleReaderFactory::createReader (const juce::AudioFormatManager& formats,
                                                                            const SampleFileFacts& facts)
{
    const auto& file = facts.file;

    if (facts.isArchiveEntry)
        return createReaderForStream (formats, openStream (facts));

    return offerToFormats (formats, openStream (facts),
                           [&file] (juce::AudioFormat& format) { return format.canHandleFile (file); });
}

const juce::AudioFormatManager& SampleReaderFactory::basicFormats()
{
    static const auto* formats = []
    {
        // Kept for the process's life: streamed samples may open readers until the very end.
        auto* made = new juce::AudioFormatManager();
        made->registerBasicFormats();
        return made;
    }();
    return *formats;
}

std::unique_ptr<juce::InputStream> SampleReaderFactory::openStream (const SampleFileFacts& facts)
{
    if (facts.isArchiveEntry)
        return library::LibraryFileAccess::openStream (facts.file);

    // Only a regular file opens (a pipe or a device would block the read or never end); the stream
    // takes the size it had when the load looked at it.
    auto sampleStream = std::make_unique<SampleFileInputStream> (facts.file, facts.size >= 0 ? facts.size : 0);
    if (sampleStream->failedToOpen())
        return {};
    return sampleStream;
}

std::unique_ptr<juce::AudioFormatReader>
SampleReaderFactory::createReaderForStream (const juce::AudioFormatManager& formats,
                                            std::unique_ptr<juce::InputStream> stream)
{
    return offerToFormats (formats, std::move (stream), [] (juce::AudioFormat&) { return true; });
}

juce::int64 SampleReaderFactory::getPlausibleLength (const juce::AudioFormatManager& formats,
                                                     const juce::AudioFormatReader& reader)
{
    const auto streamBytes = reader.input != nullptr ? reader.input->getTotalLength() : -1;

    if (streamBytes < 0)
        return reader.lengthInSamples;

    auto isCompressed = true; // a reader from an unknown format gets the looser bound

    for (auto* format : formats)
        if (format->getFormatName() == reader.getFormatName())
            isCompressed = format->isCompressed();

    juce::int64 maxFrames = 0;

    if (isCompressed)
    {
        maxFrames = streamBytes > std::numeric_limits<juce::int64>::max() / maxCompressedFramesPerByte
                        ? std::numeric_limits<juce::int64>::max()
                        : streamBytes * maxCompressedFramesPerByte;
    }
    else
    {
        // The frames lie after the chunks before the audio.
        const auto audioStart = juce::jmax ((juce::int64) 0, walkChunksOf (*reader.input).audioStart);
        const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) reader.bitsPerSample / 8;
        maxFrames =
            juce::jmax ((juce::int64) 0, streamBytes - audioStart) / juce::jmax ((juce::int64) 1, bytesPerFrame);
    }

    return juce::jmin (reader.lengthInSamples, maxFrames);
}

CompressedAudioLength::Measured SampleReaderFactory::getDecodableLength (const juce::AudioFormatManager& formats,
                                                                         const SampleFileFacts& facts,
                                                                         const juce::AudioFormatReader& reader)
{
    const auto plausible = getPlausibleLength (formats, reader);

    if (! CompressedAudioLength::isMeasured (reader.getFormatName()))
    {
        // A RIFF or FORM size that claims more than the file holds, all of whose audio is there: the file
        // was cut after its audio (a header cut short shows as fewer frames than the reader claims).
        const auto isCutAfterAudio = reader.input != nullptr && plausible >= reader.lengthInSamples &&
                                     walkChunksOf (*reader.input).isContainerCutShort;
        return { plausible, isCutAfterAudio };
    }

    // The reader's own stream carries its decoder's position. A plain file's stream reads at whatever
    // position it is set to, so the measure reads the file already open and puts the position back;
    // any other stream (an archive entry's may inflate its way to a position) is opened again.
    if (auto* fileStream = dynamic_cast<SampleFileInputStream*> (reader.input))
    {
        const auto position = fileStream->getPosition();

        if (fileStream->setPosition (0))
        {
            const auto measured = CompressedAudioLength::measure (reader.getFormatName(), *fileStream, plausible);
            fileStream->setPosition (position);
            return measured;
        }
    }

    const auto stream = openStream (facts);
    return stream != nullptr ? CompressedAudioLength::measure (reader.getFormatName(), *stream, plausible)
                             : CompressedAudioLength::Measured{};
}

SampleReaderFactory::LoadableLength SampleReaderFactory::getLoadableLength (const juce::AudioFormatManager& formats,
                                                                            const SampleFileFacts& facts,
                                                                            const juce::AudioFormatReader& reader,
                                                                            juce::String& error)
{
    const auto decodable = getDecodableLength (formats, facts, reader);
    const auto frames = (int) juce::jmin (decodable.numFrames, maxSampleFrames);

    if (frames >= 2)
    {
        const auto declared = decodable.isCutOff
                                  ? SampleData::unstatedLongerLength
                                  : (int) juce::jlimit ((juce::int64) 0, maxSampleFrames, reader.lengthInSamples);
        return { frames, declared, dynamic_cast<RiffSizeReplacingStream*> (reader.input) != nullptr };
    }

    // An Ogg stream cut off inside its first audio page states a length of 0.
    const auto claimsAudio = reader.lengthInSamples > 0 || decodable.isCutOff;
    error =
        frames == 0 && claimsAudio ? "the audio file holds no audio that can be decoded" : "audio file is too short";
    return {};
}

std::unique_ptr<juce::AudioFormatReader>
SampleReaderFactory::openPlayableReader (const juce::AudioFormatManager& formats, const juce::File& file,
                                         juce::String& error)
{
    return openPlayableReader (formats, SampleFileFacts::of (file), error);
}

std::unique_ptr<juce::AudioFormatReader>
SampleReaderFactory::openPlayableReader (const juce::AudioFormatManager& formats, const SampleFileFacts& facts,
                                         juce::String& error)
{
    if (! facts.exists)
    {
        error = "file does not exist";
        return {};
    }

    auto reader = createReader (formats, facts);

    if (reader == nullptr)
    {
        error = "unsupported audio file";
        return {};
    }

    if (reader->lengthInSamples < 2 && ! CompressedAudioLength::isMeasured (reader->getFormatName()))
    {
        error = "audio file is too short";
        return {};
    }

    return reader;
}
} // namespace velmora::engine

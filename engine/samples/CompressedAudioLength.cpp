#include "engine/samples/CompressedAudioLength.h"

#include "engine/samples/FlacFrameHeader.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace velmora::engine
{
namespace
{
constexpr const char* flacFormatName = "FLAC file";
constexpr const char* oggFormatName = "Ogg-Vorbis file";

/** The frames [0, n) that decode, when frame f decoding implies every frame before it does. */
juce::int64 decodableLength (juce::int64 claimedFrames, const std::function<bool (juce::int64)>& decodesAt)
{
    if (claimedFrames <= 0 || decodesAt (claimedFrames - 1))
        return juce::jmax ((juce::int64) 0, claimedFrames);

    if (! decodesAt (0))
        return 0;

    juce::int64 good = 0, bad = claimedFrames - 1;

    while (bad - good > 1)
    {
        const auto middle = good + (bad - good) / 2;
        (decodesAt (middle) ? good : bad) = middle;
    }

    return good + 1;
}

// libFLAC's callbacks over a JUCE stream; the decoded audio itself is not kept, only what was decoded.
namespace flac
{
struct Client
{
    juce::InputStream& stream;
    int numFramesWritten = 0;
    int numErrors = 0;
    FLAC__FrameHeader lastWritten{};
};

juce::InputStream& streamOf (void* client)
{
    return static_cast<Client*> (client)->stream;
}

FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
{
    const auto wanted = (int) juce::jmin (*bytes, (size_t) std::numeric_limits<int>::max());
    const auto got = wanted > 0 ? streamOf (client).read (buffer, wanted) : 0;
    *bytes = (size_t) juce::jmax (0, got);
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
{
    return streamOf (client).setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    *offset = (FLAC__uint64) streamOf (client).getPosition();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* client)
{
    const auto total = streamOf (client).getTotalLength();
    if (total < 0)
        return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

    *bytes = (FLAC__uint64) total;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool eof (const FLAC__StreamDecoder*, void* client)
{
    return streamOf (client).isExhausted();
}

FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                                      void* client)
{
    auto& c = *static_cast<Client*> (client);
    ++c.numFramesWritten;
    c.lastWritten = frame->header;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}

void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
{
    ++static_cast<Client*> (client)->numErrors;
}

using Decoder = std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)>;

Decoder makeDecoder (Client& client)
{
    Decoder decoder (FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);

    if (decoder != nullptr &&
        FLAC__stream_decoder_init_stream (decoder.get(), read, seek, tell, length, eof, write, metadata, error,
                                          &client) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        decoder.reset();

    return decoder;
}

// How far back from a stream's end its last frame is looked for: first a few kilobytes, which hold
// the last frame of most files (it is often a short one), then as far as the largest frame the stream
// states, and beyond it the tags and padding some tools append after the audio.
constexpr juce::int64 firstTailBytes = 12 * 1024;
constexpr juce::int64 tailSlackBytes = 8192;
constexpr juce::int64 maxTailBytes = 1 << 20;

enum class LastFrame
{
    decodes,
    fails,
    notFound
};

/** Looks through the stream's last tailBytes bytes, backwards, for the header of the frame that holds
    the target frame, and decodes that frame on its own. */
LastFrame findAndDecodeLastFrame (juce::InputStream& stream, juce::int64 tailStart, const FlacStreamInfo& info,
                                  juce::int64 target)
{
    juce::MemoryBlock tail ((size_t) (stream.getTotalLength() - tailStart));
    size_t filled = 0;

    // A stream may hand over fewer bytes than asked before its end.
    for (auto got = 1; filled < tail.getSize() && got > 0 && stream.setPosition (tailStart + (juce::int64) filled);)
    {
        got = stream.read (static_cast<char*> (tail.getData()) + filled, (int) (tail.getSize() - filled));
        filled += (size_t) juce::jmax (0, got);
    }

    if (filled != tail.getSize())
        return LastFrame::fails;

    const auto* bytes = static_cast<const unsigned char*> (tail.getData());

    for (auto i = tail.getSize() - 1; i-- > 0;)
    {
        if (bytes[i] != 0xff || (bytes[i + 1] & 0xfe) != 0xf8)
            continue;

        const auto header =
            FlacFrameHeader::read (bytes + i, juce::jmin (FlacFrameHeader::maxBytes, tail.getSize() - i), info);

        if (! header || target < header->firstFrame || target >= header->firstFrame + header->numFrames)
            continue;

        // The decoder is told nothing of the stream but the frame, from the bytes already read: the
        // header states all it needs.
        juce::MemoryInputStream frame (bytes + i, tail.getSize() - i, false);
        Client client{ frame };
        const auto decoder = makeDecoder (client);

        if (decoder == nullptr || ! FLAC__stream_decoder_flush (decoder.get()) ||
            ! FLAC__stream_decoder_process_single (decoder.get()))
            return LastFrame::fails;

        const auto& written = client.lastWritten;
        const auto isWhole =
            client.numErrors == 0 && client.numFramesWritten == 1 && (int) written.blocksize == header->numFrames &&
            (int) written.channels == header->numChannels && (int) written.bits_per_sample == header->bitsPerSample;
        return isWhole ? LastFrame::decodes : LastFrame::fails;
    }

    return LastFrame::notFound;
}

/** True when the frame holding the last of claimedFrames, found in the stream's tail from its header,
    decodes on its own without a complaint from the decoder: the one frame is read and decoded, where a
    seek to it would search the stream for it. False says nothing (the measure then searches). */
bool lastFrameDecodes (juce::InputStream& stream, juce::int64 start, juce::int64 claimedFrames)
{
    const auto info = FlacStreamInfo::read (stream, start);
    const auto total = stream.getTotalLength();
    const auto audioStart = start + FlacStreamInfo::headerBytes;

    if (! info || info->totalFrames != claimedFrames || claimedFrames <= 0 || total <= audioStart)
        return false;

    const auto widest =
        juce::jmin (maxTailBytes, (info->maxFrameBytes > 0 ? info->maxFrameBytes : 65536) + tailSlackBytes);

    for (const auto tailBytes : { juce::jmin (firstTailBytes, widest), widest })
    {
        const auto found =
            findAndDecodeLastFrame (stream, juce::jmax (audioStart, total - tailBytes), *info, claimedFrames - 1);

        if (found != LastFrame::notFound || tailBytes == widest || total - tailBytes <= audioStart)
            return found == LastFrame::decodes;
    }

    return false;
}

CompressedAudioLength::Measured measure (juce::InputStream& stream, juce::int64 claimedFrames)
{
    const auto start = stream.getPosition();

    if (lastFrameDecodes (stream, start, claimedFrames))
        return { claimedFrames, false };

    Client client{ stream };
    const auto decoder =
        stream.setPosition (start) ? makeDecoder (client) : Decoder (nullptr, &FLAC__stream_decoder_delete);

    if (decoder == nullptr)
        return {};

    // A seek decodes the frame that holds its target and fails where that frame is missing or broken;
    // after a failed seek the decoder must be reset.
    const auto decodesAt = [&decoder] (juce::int64 frame)
    {
        return FLAC__stream_decoder_reset (decoder.get()) &&
               FLAC__stream_decoder_seek_absolute (decoder.get(), (FLAC__uint64) frame);
    };

    const auto frames = decodableLength (claimedFrames, decodesAt);
    FLAC__stream_decoder_finish (decoder.get());
    return { frames, false };
}
} // namespace flac

namespace ogg
{
size_t read (void* buffer, size_t size, size_t count, void* stream)
{
    const auto wanted = size == 0 ? 0 : juce::jmin (size * count, (size_t) std::numeric_limits<int>::max());
    const auto got = static_cast<juce::InputStream*> (stream)->read (buffer, (int) wanted);
    return size == 0 ? 0 : (size_t) juce::jmax (0, got) / size;
}

int seek (void* stream, ogg_int64_t offset, int whence)
{
    auto& in = *static_cast<juce::InputStream*> (stream);

    if (whence == SEEK_CUR)
        offset += in.getPosition();
    else if (whence == SEEK_END)
        offset += in.getTotalLength();

    return in.setPosition (offset) ? 0 : -1;
}

long tell (void* stream)
{
    return (long) static_cast<juce::InputStream*> (stream)->getPosition();
}

// The largest page: a 27-byte header, 255 lacing values and 255 segments of 255 bytes.
constexpr juce::int64 maxPageBytes = 27 + 255 + 255 * 255;

/** Whether the stream ends as a whole Ogg stream does: with a page that marks the end of its logical
    stream, and no part of a page after it. Only the last two pages' worth of bytes is read, which holds
    the last whole page there is. A stream of unknown length, or one with no page at its end (nothing
    to judge by), counts as whole. Leaves the stream anywhere. */
bool endsWithItsLastPage (juce::InputStream& stream, juce::int64 start)
{
    const auto total = stream.getTotalLength();
    const auto tailStart = juce::jmax (start, total - 2 * maxPageBytes);

    if (total <= start || ! stream.setPosition (tailStart))
        return true;

    ogg_sync_state sync;
    ogg_sync_init (&sync);
    auto isWhole = true;
    const auto wanted = (int) (total - tailStart);
    auto* bytes = ogg_sync_buffer (&sync, wanted);
    auto size = 0;

    // A stream may hand over fewer bytes than asked before its end; a short read would look like a cut.
    while (bytes != nullptr && size < wanted)
    {
        const auto got = stream.read (bytes + size, wanted - size);
        if (got <= 0)
            break;
        size += got;
    }

    if (size > 0 && ogg_sync_wrote (&sync, size) == 0)
    {
        // Each call passes over one whole page (n > 0) or over bytes that start none (n < 0), verifying
        // each page's checksum; 0 once what is left is no whole page.
        ogg_page page;
        juce::int64 passed = 0;
        auto hasPage = false, lastMarksEnd = false;

        for (long n; (n = ogg_sync_pageseek (&sync, &page)) != 0;)
        {
            passed += n > 0 ? n : -n;

            if (n > 0)
            {
                hasPage = true;
                lastMarksEnd = ogg_page_eos (&page) != 0;
            }
        }

        // What is left over is a page cut off part way when it starts with a page's capture pattern.
        const auto left = (juce::int64) size - passed;
        const auto endsInPartOfPage =
            left > 0 && std::memcmp (bytes + passed, "OggS", (size_t) juce::jmin ((juce::int64) 4, left)) == 0;
        isWhole = ! endsInPartOfPage && (! hasPage || lastMarksEnd);
    }

    ogg_sync_clear (&sync);
    return isWhole;
}

// Opened seekable, libvorbisfile takes the stream's length from the last whole page it finds at the
// end. Of a file cut short that is the last page there is: the count matches what decodes, and
// nothing in it says more was meant. The page's end-of-stream flag does.
CompressedAudioLength::Measured measure (juce::InputStream& stream, juce::int64 claimedFrames)
{
    const auto start = stream.getPosition();
    OggVorbis_File file{};
    const ov_callbacks callbacks{ read, seek, nullptr, tell };

    if (ov_open_callbacks (&stream, &file, nullptr, 0, callbacks) != 0)
        return {};

    // A seek past the audio there is ends at the stream's end, where nothing more decodes.
    const auto decodesAt = [&file] (juce::int64 frame)
    {
        float** channels = nullptr;
        int section = 0;
        return ov_pcm_seek (&file, (ogg_int64_t) frame) == 0 && ov_read_float (&file, &channels, 1, &section) > 0;
    };

    CompressedAudioLength::Measured measured;
    measured.numFrames = decodableLength (claimedFrames, decodesAt);
    ov_clear (&file);
    measured.isCutOff = ! endsWithItsLastPage (stream, start);
    return measured;
}
} // namespace ogg
} // namespace

bool CompressedAudioLength::isMeasured (const juce::String& formatName)
{
    return formatName == flacFormatName || formatName == oggFormatName;
}

CompressedAudioLength::Measured CompressedAudioLength::measure (const juce::String& formatName,
                                                                juce::InputStream& stream, juce::int64 claimedFrames)
{
    if (formatName == flacFormatName)
        return flac::measure (stream, claimedFrames);

    if (formatName == oggFormatName)
        return ogg::measure (stream, claimedFrames);

    return { claimedFrames, false };
}
} // namespace velmora::engine

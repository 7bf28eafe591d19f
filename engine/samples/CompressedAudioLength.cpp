#include "engine/samples/CompressedAudioLength.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <functional>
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

// libFLAC's callbacks over a JUCE stream; the decoded audio itself is not kept.
namespace flac
{
FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* stream)
{
    const auto wanted = (int) juce::jmin (*bytes, (size_t) std::numeric_limits<int>::max());
    const auto got = wanted > 0 ? static_cast<juce::InputStream*> (stream)->read (buffer, wanted) : 0;
    *bytes = (size_t) juce::jmax (0, got);
    return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* stream)
{
    return static_cast<juce::InputStream*> (stream)->setPosition ((juce::int64) offset)
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* stream)
{
    *offset = (FLAC__uint64) static_cast<juce::InputStream*> (stream)->getPosition();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* stream)
{
    const auto total = static_cast<juce::InputStream*> (stream)->getTotalLength();
    if (total < 0)
        return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

    *bytes = (FLAC__uint64) total;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool eof (const FLAC__StreamDecoder*, void* stream)
{
    return static_cast<juce::InputStream*> (stream)->isExhausted();
}

FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
{
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}
void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

CompressedAudioLength::Measured measure (juce::InputStream& stream, juce::int64 claimedFrames)
{
    const std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (
        FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);

    const auto start = stream.getPosition();

    if (decoder == nullptr || ! stream.setPosition (start) ||
        FLAC__stream_decoder_init_stream (decoder.get(), read, seek, tell, length, eof, write, metadata, error,
                                          &stream) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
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

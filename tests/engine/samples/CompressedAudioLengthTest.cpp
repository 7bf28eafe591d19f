#include "engine/samples/CompressedAudioLength.h"
#include "engine/samples/PreloadedSampleLoader.h"
#include "engine/samples/SampleStreamingManager.h"
#include "engine/samples/StreamingSampleLoader.h"
#include "tests/support/DecodedAudio.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_decoder.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace velmora::engine
{
namespace
{
using ::testing::HasSubstr;
using test::TestAudioFormat;
using test::TestWaveform;
using test::TestWavSpec;

constexpr int fixtureFrames = 48000;

juce::MemoryBlock fixtureBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** One second of stereo audio as FLAC (a sine) or Ogg Vorbis (noise, of which the encoder writes a
    page every 10,000 frames or so, where a sine would fit in two, so that a cut keeps whole pages). */
juce::MemoryBlock compressedFixture (const test::TempFolder& folder, TestAudioFormat format)
{
    const auto isFlac = format == TestAudioFormat::flac;
    const TestWavSpec spec{
        fixtureFrames, 2, 16, isFlac ? TestWaveform::sine : TestWaveform::noise, 48000.0, format, {}
    };
    return fixtureBytes (test::writeTestWav (folder, isFlac ? "src/full.flac" : "src/full.ogg", spec));
}

/** Where each Ogg page of the bytes starts. */
std::vector<size_t> oggPageStarts (const juce::MemoryBlock& bytes)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + i, "OggS", 4) == 0)
            starts.push_back (i);
    return starts;
}

/** Where each FLAC frame of the bytes starts and which frames of audio it holds, as libFLAC decodes them
    one after the other. */
struct FlacFrame
{
    size_t offset;
    int firstFrame, numFrames;
};

std::vector<FlacFrame> flacFrames (const juce::MemoryBlock& bytes)
{
    struct Walk
    {
        juce::MemoryInputStream stream;
        std::vector<FlacFrame> frames;
        FLAC__uint64 frameStart = 0;
    } walk{ juce::MemoryInputStream (bytes, false), {}, 0 };

    const auto read = [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* size, void* data)
    {
        const auto got = static_cast<Walk*> (data)->stream.read (buffer, (int) *size);
        *size = (size_t) juce::jmax (0, got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    const auto write = [] (const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame, const FLAC__int32* const[],
                           void* data)
    {
        auto& w = *static_cast<Walk*> (data);
        w.frames.push_back ({ (size_t) w.frameStart, (int) frame->header.number.sample_number,
                              (int) frame->header.blocksize });
        FLAC__stream_decoder_get_decode_position (decoder, &w.frameStart);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto tell = [] (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
    {
        *offset = (FLAC__uint64) static_cast<Walk*> (data)->stream.getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    auto* decoder = FLAC__stream_decoder_new();
    FLAC__stream_decoder_init_stream (decoder, read, nullptr, tell, nullptr, nullptr, write, nullptr, error, &walk);
    FLAC__stream_decoder_process_until_end_of_metadata (decoder);
    FLAC__stream_decoder_get_decode_position (decoder, &walk.frameStart);
    FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder);
    return walk.frames;
}

/** The loaders a sample file reaches: the whole-file loader, the streaming loader, and the whole-file
    loader reading the bytes as an entry of a library archive. */
enum class Way
{
    wholeFile,
    streamed,
    archiveEntry
};

class CompressedAudioLengthTest : public ::testing::Test
{
protected:
    CompressedAudioLengthTest()
    {
        preloaded.getFormatManager().registerBasicFormats();
        streaming.getFormatManager().registerBasicFormats();
        streaming.setManager (std::make_shared<SampleStreamingManager>());
    }

    std::shared_ptr<const SampleData> load (Way way, const juce::String& name, const juce::MemoryBlock& bytes,
                                            juce::String& error)
    {
        const auto file = folder.getFolder().getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());

        switch (way)
        {
            case Way::wholeFile:
                return preloaded.load (file, error);
            case Way::streamed:
                return streaming.load (file, profileForMode (SampleLoadingMode::fastDisk), error);
            case Way::archiveEntry:
            {
                test::SfzLibWriter writer;
                writer.addEntry ("p.sfz", "<region> sample=" + name);
                writer.addPatch ("p.sfz");
                writer.addEntry (name, bytes);
                const auto archive = writer.write (folder.getFolder().getChildFile (name + ".sfzlib"));
                return preloaded.load (archive.getChildFile (name), error);
            }
        }
        return {};
    }

    test::TempFolder folder;
    PreloadedSampleLoader preloaded;
    StreamingSampleLoader streaming;
};

// A header claims the length; what loads is what decodes, and memory is taken for that much only.
TEST_F (CompressedAudioLengthTest, BrokenFilesLoadWhatDecodesOrFailClearly)
{
    const auto flac = compressedFixture (folder, TestAudioFormat::flac);
    const auto ogg = compressedFixture (folder, TestAudioFormat::oggVorbis);
    ASSERT_GT (flac.getSize(), 1000u);
    ASSERT_GT (ogg.getSize(), 1000u);

    const auto firstBytes = [] (const juce::MemoryBlock& bytes, size_t size)
    { return juce::MemoryBlock (bytes.getData(), juce::jmin (size, bytes.getSize())); };

    // "fLaC", the stream info block's header and its 34 bytes, marked as the last metadata block.
    auto streamInfoOnly = firstBytes (flac, 42);
    streamInfoOnly[4] = (char) (streamInfoOnly[4] | 0x80);
    auto streamInfoPadded = streamInfoOnly;
    streamInfoPadded.setSize (32 * 1024, true);

    // Two pages of headers (the second holds the comments and the codebooks), then the audio.
    const auto oggPages = oggPageStarts (ogg);
    ASSERT_GE (oggPages.size(), 5u);

    // The last frame of the FLAC file, and the file with one byte of it changed.
    const auto frames = flacFrames (flac);
    ASSERT_GE (frames.size(), 3u);
    const auto last = frames.back();
    ASSERT_EQ (last.firstFrame + last.numFrames, fixtureFrames);
    const auto withByte = [&flac] (size_t offset, int flipped)
    {
        auto bytes = flac;
        bytes[offset] = (char) (bytes[offset] ^ flipped);
        return bytes;
    };

    // The stream info's 36-bit total of frames, which ends its 18th byte, stating twice the frames.
    auto claimsTwice = flac;
    {
        auto* info = reinterpret_cast<unsigned char*> (claimsTwice.getData()) + 8;
        const auto total = (juce::uint64) fixtureFrames * 2;
        info[13] = (unsigned char) ((info[13] & 0xf0) | ((total >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            info[14 + i] = (unsigned char) (total >> (24 - 8 * i));
    }

    // An ID3v1 tag: "TAG" and 125 bytes of text.
    auto tagged = flac;
    tagged.append ("TAG", 3);
    for (int i = 0; i < 125; ++i)
        tagged.append (" ", 1);

    struct Case
    {
        const char* name;
        const char* extension;
        juce::MemoryBlock bytes;
        int minFrames, maxFrames; // 0, 0: the load fails with the error
        const char* error = nullptr;
        int statedFrames = fixtureFrames; // what a FLAC file's header states
    };

    // A FLAC header states the whole length; an Ogg stream's length is the position its last page ends
    // at, so a cut keeps the whole pages before it and only a missing end-of-stream page tells.
    const Case cases[] = {
        { "whole FLAC", ".flac", flac, fixtureFrames, fixtureFrames },
        { "FLAC cut in half", ".flac", firstBytes (flac, flac.getSize() / 2), fixtureFrames / 4,
          fixtureFrames * 3 / 4 },
        { "FLAC with its last frame's audio changed", ".flac", withByte ((last.offset + flac.getSize()) / 2, 0x10),
          last.firstFrame, last.firstFrame },
        { "FLAC with its last frame's header changed", ".flac", withByte (last.offset + 4, 0x01), last.firstFrame,
          last.firstFrame },
        { "FLAC cut inside its last frame", ".flac", firstBytes (flac, flac.getSize() - 10), last.firstFrame,
          last.firstFrame },
        { "FLAC cut after its last but one frame", ".flac", firstBytes (flac, last.offset), last.firstFrame,
          last.firstFrame },
        { "FLAC whose header states twice its frames", ".flac", claimsTwice, fixtureFrames, fixtureFrames, nullptr,
          fixtureFrames * 2 },
        { "FLAC with a tag after its frames", ".flac", tagged, fixtureFrames, fixtureFrames },
        { "FLAC stream info alone", ".flac", streamInfoOnly, 0, 0, "no audio that can be decoded" },
        { "FLAC stream info padded to 32 KB", ".flac", streamInfoPadded, 0, 0, "no audio that can be decoded" },
        { "whole Ogg Vorbis", ".ogg", ogg, fixtureFrames, fixtureFrames },
        { "Ogg Vorbis cut in half", ".ogg", firstBytes (ogg, ogg.getSize() / 2), fixtureFrames / 8,
          fixtureFrames * 3 / 4 },
        { "Ogg Vorbis without its last page", ".ogg", firstBytes (ogg, oggPages.back()), fixtureFrames / 2,
          fixtureFrames - 1 },
        { "Ogg Vorbis cut inside its first audio page", ".ogg", firstBytes (ogg, oggPages[2] + 100), 0, 0,
          "no audio that can be decoded" },
    };

    int counter = 0;

    for (const auto& c : cases)
    {
        for (const auto way : { Way::wholeFile, Way::streamed, Way::archiveEntry })
        {
            SCOPED_TRACE (juce::String (c.name) + ", way " + juce::String ((int) way));
            juce::String error;
            const auto sample = load (way, "s" + juce::String (++counter) + c.extension, c.bytes, error);

            if (c.maxFrames == 0)
            {
                EXPECT_EQ (sample, nullptr);
                EXPECT_THAT (error.toStdString(), HasSubstr (c.error));
                continue;
            }

            ASSERT_NE (sample, nullptr) << error;
            const auto length = sample->getLengthInFrames();
            EXPECT_GE (length, c.minFrames);
            EXPECT_LE (length, c.maxFrames);
            EXPECT_GE (sample->getDeclaredLengthInFrames(), length);
            EXPECT_EQ (sample->isCutShort(), c.maxFrames < c.statedFrames);
            // A FLAC header states the whole length, whatever follows it.
            if (juce::String (c.extension) == ".flac")
                EXPECT_EQ (sample->getDeclaredLengthInFrames(), c.statedFrames);

            if (way != Way::streamed)
            {
                EXPECT_TRUE (test::holdsDecodedAudio (*sample));
                EXPECT_LE (sample->getRetainedMemoryBytes(), (std::uint64_t) length * 2 * sizeof (float) + 4096);

                // The audio runs to the last frame: nothing was padded with silence.
                EXPECT_GT (test::decodedAudio (*sample).getMagnitude (0, length - 64, 64), 0.1f);
            }
        }
    }
}

/** A stream over bytes in memory that notes every range it is read from. */
class RecordingStream final : public juce::MemoryInputStream
{
public:
    explicit RecordingStream (const juce::MemoryBlock& bytes) : juce::MemoryInputStream (bytes, false) {}

    int read (void* destination, int numBytes) override
    {
        const auto start = getPosition();
        const auto got = juce::MemoryInputStream::read (destination, numBytes);
        if (got > 0)
            ranges.push_back ({ start, start + got });
        return got;
    }

    std::vector<juce::Range<juce::int64>> ranges;
};

// An intact file's length is known from its stream info and its last frame, decoded on its own: none of
// the audio before the file's last few frames is read, however large the file.
TEST_F (CompressedAudioLengthTest, AnIntactFlacFileIsMeasuredFromItsHeaderAndItsLastFrame)
{
    constexpr int frames = 4 * 48000;
    const TestWavSpec noise{ frames, 2, 24, TestWaveform::noise, 48000.0, TestAudioFormat::flac, {} };
    std::vector<std::pair<juce::String, juce::MemoryBlock>> files{
        { "JUCE's writer", fixtureBytes (test::writeTestWav (folder, "juce.flac", noise)) }
    };

    if (test::isFlacToolInstalled())
    {
        auto wav = noise;
        wav.format = TestAudioFormat::wav;
        const auto encoded = test::encodeWithFlacTool (folder, test::writeTestWav (folder, "tool.wav", wav), "tool.flac");
        files.emplace_back ("the flac tool", fixtureBytes (encoded));
    }

    for (const auto& [writer, bytes] : files)
    {
        SCOPED_TRACE (writer.toStdString());
        ASSERT_GT (bytes.getSize(), 400u * 1024u);
        const auto tailStart = (juce::int64) bytes.getSize() - 64 * 1024;

        RecordingStream stream (bytes);
        const auto measured = CompressedAudioLength::measure ("FLAC file", stream, frames);
        EXPECT_EQ (measured.numFrames, frames);
        EXPECT_FALSE (measured.isCutOff);

        for (const auto& range : stream.ranges)
            EXPECT_TRUE (range.getEnd() <= 42 || range.getStart() >= tailStart)
                << "read " << range.getStart() << " to " << range.getEnd() << " of " << bytes.getSize();
    }
}
} // namespace
} // namespace velmora::engine

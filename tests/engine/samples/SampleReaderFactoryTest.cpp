#include "engine/samples/SampleReaderFactory.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velmora::engine
{
namespace
{
using test::TestAudioFormat;
using test::TestWaveform;

// A memory stream that counts how many of its kind are alive, to show who deletes it.
class CountingStream : public juce::MemoryInputStream
{
public:
    explicit CountingStream (const juce::MemoryBlock& bytes) : juce::MemoryInputStream (bytes, true) { ++alive; }
    ~CountingStream() override { --alive; }

    static inline int alive = 0;
};

juce::MemoryBlock fixtureBytes (const test::TempFolder& folder, TestAudioFormat format)
{
    const auto file = test::writeTestWav (folder, "fixture", { 200, 2, 16, TestWaveform::sine, 44100.0, format });
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

TEST (SampleReaderFactory, StreamGoesToTheFirstFormatThatReadsItAndIsDeletedWhenNoneDoes)
{
    test::TempFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* formatName; // nullptr: no format accepts the stream
    };

    const char text[] = "this is not audio, whatever its name says";

    // FLAC is tried after WAV and AIFF refused it, so it only opens if each refusal rewound the stream.
    const Case cases[] = {
        { "WAV", fixtureBytes (folder, TestAudioFormat::wav), "WAV file" },
        { "AIFF", fixtureBytes (folder, TestAudioFormat::aiff), "AIFF file" },
        { "FLAC after two refusals", fixtureBytes (folder, TestAudioFormat::flac), "FLAC file" },
        { "text", juce::MemoryBlock (text, sizeof (text)), nullptr },
        { "one byte", juce::MemoryBlock (text, 1), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (CountingStream::alive, 0);
        auto reader = SampleReaderFactory::createReaderForStream (formats, std::make_unique<CountingStream> (c.bytes));

        if (c.formatName == nullptr)
        {
            EXPECT_EQ (reader, nullptr);
            EXPECT_EQ (CountingStream::alive, 0) << "a refused stream must not stay open";
            continue;
        }

        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), c.formatName);
        EXPECT_EQ (reader->lengthInSamples, 200);
        EXPECT_EQ (CountingStream::alive, 1) << "the reader owns the stream";
        reader.reset();
        EXPECT_EQ (CountingStream::alive, 0);
    }
}

// A format that reads nothing and counts the streams it is offered, to show which files reach the
// formats' readers at all.
class OfferCountingFormat : public juce::AudioFormat
{
public:
    OfferCountingFormat() : juce::AudioFormat ("Offer counter", ".wav") {}

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return false; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool) override
    {
        ++offers;
        return nullptr;
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    int offers = 0;
};

TEST (SampleReaderFactory, HeadersAreCheckedAsFarAsTheReadersReadThem)
{
    // JUCE's WAV reader numbers the channels of a wide extensible header past its last channel type;
    // such a header never reaches a reader. The reader also reads a chunk that starts before the end
    // the RIFF size gives, however far the chunk reaches, so the check does too.
    test::TempFolder folder;
    const std::vector<float> audio (64, 0.25f);
    const auto withListLength = [&audio] (juce::uint32 length)
    {
        auto bytes = test::extensibleWav24Bytes (audio, 48000.0, { 30, 52 });
        length = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (static_cast<char*> (bytes.getData()) + 12 + 48 + 4, &length, 4); // after "LIST"
        return bytes;
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool offered;
    };
    const Case cases[] = {
        { "a plain WAV file", fixtureBytes (folder, TestAudioFormat::wav), true },
        { "230 channels", test::extensibleWavBytes (230, 0x42), false },
        { "230 channels, the RIFF size ending inside the format chunk's header", test::extensibleWavBytes (230, 8),
          false },
        { "2 channels, the RIFF size ending inside the format chunk's header", test::extensibleWavBytes (2, 8), true },
        // A RIFF size that ends before the data chunk: the readers are given one that reaches it, and
        // so read the chunks before it, which are checked as theirs.
        { "the RIFF size ending before the data", test::extensibleWav24Bytes (audio, 48000.0, { 30, 52 }), true },
        { "the RIFF size ending before a chunk that claims 2 GB", withListLength (0x7fffffff), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioFormatManager formats;
        auto* counter = new OfferCountingFormat();
        formats.registerFormat (counter, false);
        formats.registerBasicFormats();
        SampleReaderFactory::createReaderForStream (formats, std::make_unique<juce::MemoryInputStream> (c.bytes, true));
        EXPECT_EQ (counter->offers > 0, c.offered);
    }
}

/** The WAV file with a chunk of the given length (odd lengths get their pad byte) put in front of its
    audio, so that the header runs past the first few kilobytes of the file. */
juce::File withChunkBeforeTheAudio (const juce::File& wav, const juce::File& destination, int chunkLength)
{
    juce::MemoryBlock bytes;
    wav.loadFileAsData (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());

    // The chunk goes right after "fmt ", wherever the writer put that.
    size_t position = 12;
    while (position + 8 <= bytes.getSize() && std::memcmp (data + position, "fmt ", 4) != 0)
    {
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (data + position + 4);
        position += 8 + length + (length & 1);
    }
    const auto afterFormat = position + 8 + (size_t) juce::ByteOrder::littleEndianInt (data + position + 4);

    juce::MemoryOutputStream out;
    out.write (data, afterFormat);
    out.write ("junk", 4);
    out.writeInt (chunkLength);
    for (int i = 0; i < chunkLength + (chunkLength & 1); ++i)
        out.writeByte ((char) (i * 7));
    out.write (data + afterFormat, bytes.getSize() - afterFormat);

    auto result = out.getMemoryBlock();
    const auto riffSize = (juce::uint32) (result.getSize() - 8);
    std::memcpy (static_cast<char*> (result.getData()) + 4, &riffSize, 4);
    destination.replaceWithData (result.getData(), result.getSize());
    return destination;
}

// A plain file's reader reads its header through small reads served from a block read ahead: its shape,
// metadata and audio are those of JUCE's own reader over the plain file stream, for every format and for
// a header that runs past the first block.
TEST (SampleReaderFactory, PlainFileReadersReadWhatJucesOwnReadersRead)
{
    test::TempFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    test::TestWavSpec looped{ 3000, 2, 16, TestWaveform::sine, 44100.0, TestAudioFormat::wav };
    looped.metadata.set ("NumSampleLoops", "1");
    looped.metadata.set ("Loop0Start", "100");
    looped.metadata.set ("Loop0End", "2000");
    const auto sixteen = test::writeTestWav (folder, "sixteen.wav", looped);

    struct Case
    {
        const char* name;
        juce::File file;
    };
    const Case cases[] = {
        { "16-bit stereo WAV with a loop", sixteen },
        { "24-bit WAV", test::writeTestWav (folder, "24.wav", { 2500, 1, 24, TestWaveform::ramp, 48000.0, TestAudioFormat::wav }) },
        { "32-bit float WAV", test::writeTestWav (folder, "32.wav", { 2500, 2, 32, TestWaveform::sine, 48000.0, TestAudioFormat::wav }) },
        { "AIFF", test::writeTestWav (folder, "a.aif", { 2500, 2, 16, TestWaveform::ramp, 44100.0, TestAudioFormat::aiff }) },
        { "FLAC", test::writeTestWav (folder, "f.flac", { 5000, 2, 16, TestWaveform::sine, 44100.0, TestAudioFormat::flac }) },
        { "a header past the first block", withChunkBeforeTheAudio (sixteen, folder.getFolder().getChildFile ("junk.wav"), 5001) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.file.existsAsFile());
        const auto facts = SampleFileFacts::of (c.file);
        ASSERT_GE (facts.size, 0);

        const auto ours = SampleReaderFactory::createReader (formats, facts);
        const std::unique_ptr<juce::AudioFormatReader> juces (formats.createReaderFor (c.file));
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (juces, nullptr);

        EXPECT_EQ (ours->getFormatName(), juces->getFormatName());
        EXPECT_EQ (ours->lengthInSamples, juces->lengthInSamples);
        EXPECT_EQ (ours->numChannels, juces->numChannels);
        EXPECT_EQ (ours->sampleRate, juces->sampleRate);
        EXPECT_EQ (ours->metadataValues, juces->metadataValues);

        const auto frames = (int) juces->lengthInSamples;
        juce::AudioBuffer<float> expected ((int) juces->numChannels, frames), actual ((int) ours->numChannels, frames);
        ASSERT_TRUE (juces->read (&expected, 0, frames, 0, true, true));
        ASSERT_TRUE (ours->read (&actual, 0, frames, 0, true, true));
        for (int channel = 0; channel < expected.getNumChannels(); ++channel)
            for (int frame = 0; frame < frames; ++frame)
                ASSERT_EQ (actual.getSample (channel, frame), expected.getSample (channel, frame))
                    << "channel " << channel << ", frame " << frame;
    }
}

// The stream under a plain file's reader returns the file's own bytes whatever the reads: within the
// block read ahead, across its end, larger than a block, up to and past the end of the file.
TEST (SampleReaderFactory, PlainFileStreamReturnsTheFilesBytes)
{
    test::TempFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto file = test::writeTestWav (folder, "long.wav", { 6000, 2, 16, TestWaveform::sine, 44100.0, TestAudioFormat::wav });
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto size = (juce::int64) bytes.getSize();
    const auto* fileBytes = static_cast<const char*> (bytes.getData());

    const auto reader = SampleReaderFactory::createReader (formats, SampleFileFacts::of (file));
    ASSERT_NE (reader, nullptr);
    auto& stream = *reader->input;
    EXPECT_EQ (stream.getTotalLength(), size);

    struct Read
    {
        juce::int64 position;
        int count;
    };
    const Read reads[] = { { 0, 12 }, { 12, 3 }, { 4090, 10 }, { 4100, 9000 }, { 30, 5000 }, { 5, 1 },
                           { size - 5, 20 }, { size, 4 }, { size + 100, 4 } };

    for (const auto& read : reads)
    {
        SCOPED_TRACE ("at " + std::to_string (read.position) + ", " + std::to_string (read.count) + " bytes");
        ASSERT_TRUE (stream.setPosition (read.position));
        std::vector<char> got ((size_t) read.count);
        const auto expectedCount = (int) juce::jlimit ((juce::int64) 0, (juce::int64) read.count, size - read.position);
        EXPECT_EQ (stream.read (got.data(), read.count), expectedCount);
        EXPECT_EQ (stream.getPosition(), read.position + expectedCount);
        EXPECT_EQ (std::memcmp (got.data(), fileBytes + std::min (read.position, size), (size_t) expectedCount), 0);
        EXPECT_EQ (stream.isExhausted(), read.position + expectedCount >= size);
    }

    EXPECT_FALSE (stream.setPosition (-1));
}

TEST (SampleReaderFactory, NullStreamGivesNoReader)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    EXPECT_EQ (SampleReaderFactory::createReaderForStream (formats, nullptr), nullptr);
}
} // namespace
} // namespace velmora::engine

#include "engine/samples/SampleReaderFactory.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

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

TEST (SampleReaderFactory, NullStreamGivesNoReader)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    EXPECT_EQ (SampleReaderFactory::createReaderForStream (formats, nullptr), nullptr);
}
} // namespace
} // namespace velmora::engine

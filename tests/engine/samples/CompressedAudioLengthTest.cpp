#include "engine/samples/PreloadedSampleLoader.h"
#include "engine/samples/SampleStreamingManager.h"
#include "engine/samples/StreamingSampleLoader.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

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

    struct Case
    {
        const char* name;
        const char* extension;
        juce::MemoryBlock bytes;
        int minFrames, maxFrames; // 0, 0: the load fails with the error
        const char* error = nullptr;
    };

    // A FLAC header states the whole length; an Ogg stream's length is the position its last page ends
    // at, so a cut keeps the whole pages before it and only a missing end-of-stream page tells.
    const Case cases[] = {
        { "whole FLAC", ".flac", flac, fixtureFrames, fixtureFrames },
        { "FLAC cut in half", ".flac", firstBytes (flac, flac.getSize() / 2), fixtureFrames / 4,
          fixtureFrames * 3 / 4 },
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
            EXPECT_EQ (sample->isCutShort(), c.maxFrames < fixtureFrames);
            // A FLAC header states the whole length, whatever follows it.
            if (juce::String (c.extension) == ".flac")
                EXPECT_EQ (sample->getDeclaredLengthInFrames(), fixtureFrames);

            if (way != Way::streamed)
            {
                EXPECT_EQ (sample->getBuffer().getNumSamples(), length);
                EXPECT_LE (sample->getRetainedMemoryBytes(), (std::uint64_t) length * 2 * sizeof (float) + 4096);

                // The audio runs to the last frame: nothing was padded with silence.
                EXPECT_GT (sample->getBuffer().getMagnitude (0, length - 64, 64), 0.1f);
            }
        }
    }
}

} // namespace
} // namespace velmora::engine

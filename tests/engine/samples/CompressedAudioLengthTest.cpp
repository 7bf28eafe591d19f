#include "engine/samples/PreloadedSampleLoader.h"
#include "engine/samples/SampleStreamingManager.h"
#include "engine/samples/StreamingSampleLoader.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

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

/** One second of a stereo sine as FLAC or Ogg Vorbis. */
juce::MemoryBlock compressedFixture (const test::TempFolder& folder, bool isFlac)
{
    const TestWavSpec spec{ fixtureFrames, 2, 16, TestWaveform::sine, 48000.0, TestAudioFormat::flac };

    if (isFlac)
        return fixtureBytes (test::writeTestWav (folder, "src/full.flac", spec));

    juce::AudioBuffer<float> audio (2, fixtureFrames);
    for (int channel = 0; channel < 2; ++channel)
        for (int frame = 0; frame < fixtureFrames; ++frame)
            audio.setSample (channel, frame, test::testWavValue (spec, channel, frame));

    // The writer owns the stream and writes the stream's last page when it is destroyed.
    juce::MemoryBlock bytes;
    juce::OggVorbisAudioFormat ogg;
    auto* out = new juce::MemoryOutputStream (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (out, 48000.0, 2, 16, {}, 5));
    EXPECT_NE (writer, nullptr);
    if (writer == nullptr)
    {
        delete out;
        return {};
    }

    writer->writeFromAudioSampleBuffer (audio, 0, fixtureFrames);
    writer.reset();
    return bytes;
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
    const auto flac = compressedFixture (folder, true);
    const auto ogg = compressedFixture (folder, false);
    ASSERT_GT (flac.getSize(), 1000u);
    ASSERT_GT (ogg.getSize(), 1000u);

    const auto firstBytes = [] (const juce::MemoryBlock& bytes, size_t size)
    { return juce::MemoryBlock (bytes.getData(), juce::jmin (size, bytes.getSize())); };

    // "fLaC", the stream info block's header and its 34 bytes, marked as the last metadata block.
    auto streamInfoOnly = firstBytes (flac, 42);
    streamInfoOnly[4] = (char) (streamInfoOnly[4] | 0x80);
    auto streamInfoPadded = streamInfoOnly;
    streamInfoPadded.setSize (32 * 1024, true);

    struct Case
    {
        const char* name;
        const char* extension;
        juce::MemoryBlock bytes;
        int minFrames, maxFrames; // 0, 0: the load fails with the error
        const char* error = nullptr;
    };

    const Case cases[] = {
        { "whole FLAC", ".flac", flac, fixtureFrames, fixtureFrames },
        { "FLAC cut in half", ".flac", firstBytes (flac, flac.getSize() / 2), fixtureFrames / 4, fixtureFrames * 3 / 4 },
        { "FLAC stream info alone", ".flac", streamInfoOnly, 0, 0, "no audio that can be decoded" },
        { "FLAC stream info padded to 32 KB", ".flac", streamInfoPadded, 0, 0, "no audio that can be decoded" },
        { "whole Ogg Vorbis", ".ogg", ogg, fixtureFrames, fixtureFrames },
        // Without its last page the stream states no length at all.
        { "Ogg Vorbis cut in half", ".ogg", firstBytes (ogg, ogg.getSize() / 2), 0, 0, "too short" },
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

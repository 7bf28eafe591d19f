/*
 * Checks what the loader makes of a file: no sample and a message, a mapped sample, or a streamed
 * one with a decoded head. The tests load files and archive entries, compare the result with the
 * same file decoded in full by a second loader, then serve the manager's queues themselves to
 * bring in the rest. The fixture's loader and the samples it makes share that one manager, so its
 * queues show what a load or a read asked for. Counts and open readers must be checked before
 * serving, since serving empties the queues and opens files.
 */
#include "engine/samples/StreamingSampleLoader.h"
#include "engine/samples/MemoryMappedSampleData.h"
#include "engine/samples/PreloadedSampleLoader.h"
#include "engine/samples/StreamingSampleData.h"
#include "tests/support/SfzLibWriter.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace velmora::engine
{
namespace
{
using test::TestAudioFormat;
using test::TestWaveform;
using test::TestWavSpec;

// Put into the error before a load, so a test can tell a message that was written from one that
// was left alone.
constexpr const char* untouched = "untouched";

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Only the head length differs from the fastDisk profile. The value is passed on unchecked, so
// tests can also hand the loader a negative one.
SampleLoadingProfile withPreload (int preloadFrames)
{
    auto profile = profileForMode (SampleLoadingMode::fastDisk);
    profile.preloadFrames = preloadFrames;
    return profile;
}

/** A loader with the basic formats and a streaming manager whose thread is never started: the tests
    serve its queues themselves. */
struct StreamingSampleLoaderTest : ::testing::Test
{
    StreamingSampleLoaderTest()
    {
        // Neither loader knows a format until it is registered, and both need the same ones to
        // decode the same files.
        loader.getFormatManager().registerBasicFormats();
        reference.getFormatManager().registerBasicFormats();
        manager->getPageCache().setBudgetBytes (1ull << 30);
        // The loads in these tests that pass no manager of their own use this one.
        loader.setManager (manager);
    }

    int backgroundRequests() const { return manager->getBackgroundQueue().fifo.getNumReady(); }
    int playbackRequests() const { return manager->getPlaybackQueue().fifo.getNumReady(); }

    /** Asks for every page of the sample and serves the queues until they are empty. */
    void loadAllPages (const SampleData& sample)
    {
        // Works through the SampleData interface, so mapped and streamed samples are driven alike.
        // All the requests are queued first and only then served.
        for (auto frame = 0; frame < sample.getLengthInFrames(); frame += MemoryMappedSampleData::pageFrames)
            sample.primeReadPosition (frame);

        while (manager->serveWaitingRequests() > 0)
        {
        }
    }

    // Compares exactly, since mapping, streaming and full decoding must give the same floats.
    // numFrames limits the check to what has been loaded so far, such as the head.
    void expectSameAudio (const SampleData& sample, const SampleData& expected, int numFrames)
    {
        ASSERT_EQ (sample.getNumChannels(), expected.getNumChannels());

        for (auto channel = 0; channel < expected.getNumChannels(); ++channel)
            for (auto frame = 0; frame < numFrames; ++frame)
                if (sample.getSampleValue (channel, frame) != expected.getSampleValue (channel, frame))
                    FAIL() << "channel " << channel << " frame " << frame;
    }

    test::TempFolder folder;
    StreamingSampleLoader loader;
    // Decodes whole files up front and needs no manager, so its samples serve as the expected
    // audio.
    PreloadedSampleLoader reference;
    std::shared_ptr<SampleStreamingManager> manager = std::make_shared<SampleStreamingManager>();
};

TEST_F (StreamingSampleLoaderTest, FailuresGiveNoSampleAndTheirMessage)
{
    const TestWavSpec oneFrame{ 1, 1, 16, TestWaveform::ramp, 44100.0, TestAudioFormat::wav };
    const auto shortFlac =
        test::writeTestWav (folder, "short.flac", { 1, 2, 16, TestWaveform::ramp, 44100.0, TestAudioFormat::flac });

    test::SfzLibWriter writer;
    writer.addEntry ("Piano.sfz", "<region> sample=samples/a.wav");
    writer.addPatch ("Piano.sfz");
    writer.addEntry ("samples/one.wav", readBytes (test::writeTestWav (folder, "src/one.wav", oneFrame)));
    writer.addEntry ("samples/text.wav", "not audio at all");
    const auto archive = writer.write (folder.getFolder().getChildFile ("Lib.sfzlib"));
    // An entry is named by a path that goes on inside the archive file, such as
    // Lib.sfzlib/samples/one.wav, so the loader receives it like an ordinary file.
    const auto entry = [&] (const char* path) { return juce::File (archive.getFullPathName() + "/" + path); };

    struct Case
    {
        const char* name;
        juce::File file;
        const char* error;
    };

    // The three failures are each tried on disk and inside an archive, and have to give the same
    // message in both places.
    const Case cases[] = {
        { "missing file", folder.getFolder().getChildFile ("absent.wav"), "file does not exist" },
        { "missing entry", entry ("samples/absent.wav"), "file does not exist" },
        { "text named .wav", folder.writeText ("text.wav", "not audio at all"), "unsupported audio file" },
        { "text entry", entry ("samples/text.wav"), "unsupported audio file" },
        { "one-frame WAV", test::writeTestWav (folder, "one.wav", oneFrame), "audio file is too short" },
        { "one-frame FLAC", shortFlac, "audio file is too short" },
        { "one-frame entry", entry ("samples/one.wav"), "audio file is too short" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error = untouched;
        EXPECT_EQ (loader.load (c.file, withPreload (4096), error), nullptr);
        EXPECT_EQ (error, juce::String (c.error));
    }

    // A load that fails must leave no request behind for a sample that does not exist.
    EXPECT_EQ (backgroundRequests() + playbackRequests(), 0);
}

TEST_F (StreamingSampleLoaderTest, WithoutAManagerNothingLoadsEvenAPlayableFile)
{
    const auto file = test::writeTestWav (folder, "a.wav", {});
    loader.setManager ({});

    juce::String error = untouched;
    // Even a full load needs the manager, so this valid file is refused with the same message.
    EXPECT_EQ (loader.load (file, profileForMode (SampleLoadingMode::fullLoad), error), nullptr);
    EXPECT_EQ (error, "streaming manager is not available");

    error = untouched;
    EXPECT_EQ (loader.load (folder.getFolder().getChildFile ("absent.wav"), withPreload (4096), error), nullptr);
    EXPECT_EQ (error, "streaming manager is not available") << "the manager is checked first";
}

TEST_F (StreamingSampleLoaderTest, PlainTwoChannelFilesAreMappedEverythingElseIsStreamed)
{
    const TestWavSpec stereoWav{ 6000, 2, 16, TestWaveform::sine, 48000.0, TestAudioFormat::wav };
    const TestWavSpec monoAiff{ 6000, 1, 24, TestWaveform::ramp, 44100.0, TestAudioFormat::aiff };
    const TestWavSpec floatWav{ 6000, 1, 32, TestWaveform::ramp, 96000.0, TestAudioFormat::wav };
    const TestWavSpec stereoFlac{ 6000, 2, 16, TestWaveform::ramp, 44100.0, TestAudioFormat::flac };
    const TestWavSpec fourChannelWav{ 6000, 4, 16, TestWaveform::ramp, 48000.0, TestAudioFormat::wav };

    const auto plainWav = test::writeTestWav (folder, "stereo.wav", stereoWav);

    // The same float WAV with an 18-byte LIST chunk in front of the others: its 32-bit samples then
    // start two bytes off a multiple of four, which a mapping cannot load directly.
    const auto oddWav = folder.getFolder().getChildFile ("odd.wav");
    {
        const auto bytes = readBytes (test::writeTestWav (folder, "aligned.wav", floatWav));
        juce::MemoryOutputStream out;
        // The first 12 bytes are the RIFF header. The new chunk goes right after it and takes 4 +
        // 4 + 18 = 26 bytes, which moves everything behind it by two more than a multiple of four.
        out.write (bytes.getData(), 12);
        out.write ("LIST", 4);
        out.writeInt (18);
        // 18 bytes: the list type, one item name, its length of 6 in four bytes, and six
        // characters of text. The length is passed because the zeros inside would end a plain
        // string early.
        out.write ("INFOINAM\x06\0\0\0odd wv", 18);
        out.write (static_cast<const char*> (bytes.getData()) + 12, bytes.getSize() - 12);
        auto block = out.getMemoryBlock();
        // The size field at offset 4 counts everything after its own end, so it is the new file
        // size minus 8, stored little-endian. The old value would be 26 too small.
        const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (block.getSize() - 8));
        std::memcpy (static_cast<char*> (block.getData()) + 4, &riffSize, 4);
        ASSERT_TRUE (oddWav.replaceWithData (block.getData(), block.getSize()));
    }

    test::SfzLibWriter writer;
    writer.addEntry ("Piano.sfz", "<region> sample=samples/a.wav");
    writer.addPatch ("Piano.sfz");
    writer.addEntry ("samples/stereo.wav", readBytes (plainWav));
    const auto archive = writer.write (folder.getFolder().getChildFile ("Lib.sfzlib"));

    struct Case
    {
        const char* name;
        juce::File file;
        // Refers to the specs declared above, which therefore have to outlive the table.
        const TestWavSpec& spec;
        bool isMapped;
    };

    const Case cases[] = {
        { "stereo WAV", plainWav, stereoWav, true },
        { "mono AIFF", test::writeTestWav (folder, "mono.aif", monoAiff), monoAiff, true },
        { "float WAV", test::writeTestWav (folder, "float.wav", floatWav), floatWav, true },
        { "float WAV whose samples start off their alignment", oddWav, floatWav, false },
        { "the stereo WAV inside an archive", juce::File (archive.getFullPathName() + "/samples/stereo.wav"), stereoWav,
          false },
        { "stereo FLAC", test::writeTestWav (folder, "stereo.flac", stereoFlac), stereoFlac, false },
        { "four-channel WAV", test::writeTestWav (folder, "quad.wav", fourChannelWav), fourChannelWav, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error = untouched;
        const auto sample = loader.load (c.file, withPreload (4096), error);
        ASSERT_NE (sample, nullptr) << error;
        // Checked before the reference load below, which is handed the same string.
        EXPECT_EQ (error, untouched);

        const auto expected = reference.load (c.file, error);
        ASSERT_NE (expected, nullptr) << error;

        // Both kinds play the same audio, so the type is the only direct sign of which way the
        // loader chose.
        EXPECT_EQ (dynamic_cast<const MemoryMappedSampleData*> (sample.get()) != nullptr, c.isMapped);
        EXPECT_EQ (dynamic_cast<const StreamingSampleData*> (sample.get()) != nullptr, ! c.isMapped);
        EXPECT_EQ (sample->getFile(), c.file);
        EXPECT_EQ (sample->getLengthInFrames(), c.spec.numFrames);
        EXPECT_EQ (sample->getNumChannels(), juce::jmin (c.spec.numChannels, 2));
        EXPECT_EQ (sample->getSampleRate(), c.spec.sampleRate);
        EXPECT_FALSE (sample->isFullyPreloaded());

        // Only the head is there before the streaming thread has run.
        expectSameAudio (*sample, *expected, 4096);
        // The last frame lies past the 4096 of the head. Reading it gives silence until its page
        // has been served.
        EXPECT_EQ (sample->getSampleValue (0, 5999), 0.0f);

        loadAllPages (*sample);
        expectSameAudio (*sample, *expected, c.spec.numFrames);
    }
}

// A compressed sample streams as a mapped one does: only its head is decoded at the load, the rest
// when a note reaches for it, through a file and decoder the streaming thread opens then. An
// uncompressed one streamed from an archive fetches its page 0 in the background at once.
TEST_F (StreamingSampleLoaderTest, StreamedHeadIsThePreloadAndOnlyUncompressedSamplesFetchPageZeroAhead)
{
    constexpr int pageFrames = StreamingSampleData::pageFrames;
    const TestWavSpec longFlac{ 40000, 1, 16, TestWaveform::ramp, 48000.0, TestAudioFormat::flac };
    const TestWavSpec shortFlac{ 1000, 2, 16, TestWaveform::ramp, 48000.0, TestAudioFormat::flac };
    const TestWavSpec longOgg{ 40000, 2, 16, TestWaveform::sine, 48000.0, TestAudioFormat::oggVorbis };
    const TestWavSpec longWav{ 40000, 1, 16, TestWaveform::ramp, 48000.0, TestAudioFormat::wav };
    const auto longFile = test::writeTestWav (folder, "long.flac", longFlac);
    const auto shortFile = test::writeTestWav (folder, "short.flac", shortFlac);
    const auto oggFile = test::writeTestWav (folder, "long.ogg", longOgg);

    test::SfzLibWriter writer;
    writer.addEntry ("Piano.sfz", "<region> sample=samples/long.wav");
    writer.addPatch ("Piano.sfz");
    writer.addEntry ("samples/long.wav", readBytes (test::writeTestWav (folder, "long.wav", longWav)));
    const auto archived =
        juce::File (writer.write (folder.getFolder().getChildFile ("Lib.sfzlib")).getFullPathName() + "/samples/long.wav");

    struct Case
    {
        const char* name;
        const juce::File& file;
        SampleLoadingProfile profile;
        int headFrames;
        int backgroundRequests;
    };

    // Covers the head's limits: a 1000-frame file gives 1000 even when 16384 are asked for, and -5
    // gives 0. For the archived WAV the background request disappears only when the head holds all
    // 32768 frames of page 0, as there is then nothing left in it to fetch.
    const Case cases[] = {
        { "FLAC, fastDisk", longFile, profileForMode (SampleLoadingMode::fastDisk), 4096, 0 },
        { "FLAC, slowDisk", longFile, profileForMode (SampleLoadingMode::slowDisk), 16384, 0 },
        { "FLAC shorter than the head", shortFile, profileForMode (SampleLoadingMode::slowDisk), 1000, 0 },
        { "FLAC, negative preload", longFile, withPreload (-5), 0, 0 },
        { "Ogg Vorbis, fastDisk", oggFile, profileForMode (SampleLoadingMode::fastDisk), 4096, 0 },
        { "archived WAV, fastDisk", archived, profileForMode (SampleLoadingMode::fastDisk), 4096, 1 },
        { "archived WAV, head covering page 0", archived, withPreload (pageFrames), pageFrames, 0 },
        { "archived WAV, negative preload", archived, withPreload (-5), 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        const auto loaded = loader.load (c.file, c.profile, error);
        const auto* sample = dynamic_cast<const StreamingSampleData*> (loaded.get());
        ASSERT_NE (sample, nullptr) << error;
        const auto expected = reference.load (c.file, error);
        ASSERT_NE (expected, nullptr) << error;

        EXPECT_EQ (sample->getHeadFrames(), c.headFrames);
        // The exact count relies on the case before having emptied the queues, which loadAllPages
        // does at the end of each round.
        EXPECT_EQ (backgroundRequests(), c.backgroundRequests);
        EXPECT_EQ (playbackRequests(), 0);
        // Worked out from the expected numbers: an uncompressed case either fetches page 0 or has
        // a head that covers it. A new uncompressed case with neither would be taken for a
        // compressed one.
        const auto isCompressed = c.backgroundRequests == 0 && c.headFrames < pageFrames;
        // Has to come before anything is served, as loading a page opens the reader of a
        // compressed sample.
        EXPECT_EQ (sample->hasOpenReader(), ! isCompressed) << "a compressed file is not kept open";

        // The audio after the head arrives with page 0 when the background request is served.
        EXPECT_EQ (manager->serveWaitingRequests(), c.backgroundRequests);
        expectSameAudio (*sample, *expected, c.headFrames);

        // Of the 40000 frames only the first 32768 belong to page 0, so the comparison stops
        // there; page 1 has not been loaded yet.
        if (c.backgroundRequests > 0)
            expectSameAudio (*sample, *expected, juce::jmin (pageFrames, sample->getLengthInFrames()));

        loadAllPages (*sample);
        expectSameAudio (*sample, *expected, sample->getLengthInFrames());
    }
}

// Each streamed compressed sample opens its file and decoder only to read pages, and at most
// maxOpenReaders of them keep theirs open: the one used longest ago closes its own, and opens it again
// for its next page.
TEST_F (StreamingSampleLoaderTest, OnlyTheSamplesReadLastKeepTheirFilesOpen)
{
    constexpr int pageFrames = StreamingSampleData::pageFrames;
    // Six more than may stay open, so the first six samples read have to give up their readers.
    constexpr int numSamples = SampleStreamingManager::maxOpenReaders + 6;
    const auto file =
        test::writeTestWav (folder, "a.flac", { 10 * pageFrames, 1, 16, TestWaveform::ramp, 48000.0, TestAudioFormat::flac });
    juce::String error;
    const auto expected = reference.load (file, error);
    ASSERT_NE (expected, nullptr) << error;

    std::vector<std::shared_ptr<const SampleData>> samples;
    // Captures the vector by reference, so it also sees the samples added later.
    const auto streamed = [&samples] (int i) { return dynamic_cast<const StreamingSampleData*> (samples[(size_t) i].get()); };
    const auto openReaders = [&]
    {
        int open = 0;
        for (int i = 0; i < (int) samples.size(); ++i)
            open += streamed (i)->hasOpenReader() ? 1 : 0;
        return open;
    };
    const auto serveAll = [this]
    {
        while (manager->serveWaitingRequests() > 0)
        {
        }
    };

    for (int i = 0; i < numSamples; ++i)
    {
        samples.push_back (loader.load (file, withPreload (4096), error));
        ASSERT_NE (streamed (i), nullptr) << error;
    }
    // Loading decodes the head, but the reader used for it is not kept.
    EXPECT_EQ (openReaders(), 0);

    for (int i = 0; i < numSamples; ++i)
    {
        // Each sample is served before the next is primed, which fixes the order of use. The
        // read-ahead loads pages 0 to 8 of the ten, leaving page 9 for later.
        samples[(size_t) i]->primeReadPosition (5000);
        serveAll();
    }
    EXPECT_EQ (openReaders(), SampleStreamingManager::maxOpenReaders);
    for (int i = 0; i < numSamples; ++i)
        EXPECT_EQ (streamed (i)->hasOpenReader(), i >= numSamples - SampleStreamingManager::maxOpenReaders) << i;

    // The first sample opens its file again for its last page (past the read-ahead of the first); the
    // oldest still open closes its own.
    samples[0]->primeReadPosition (9 * pageFrames + 10);
    serveAll();
    EXPECT_TRUE (streamed (0)->hasOpenReader());
    // Sample 6 was the oldest still open: samples 0 to 5 had already closed theirs, and sample 0
    // has just become the newest.
    EXPECT_FALSE (streamed (numSamples - SampleStreamingManager::maxOpenReaders)->hasOpenReader());
    EXPECT_EQ (openReaders(), SampleStreamingManager::maxOpenReaders);
    expectSameAudio (*samples[0], *expected, 10 * pageFrames);

    // A sample that has gone frees its place.
    samples.back().reset();
    // The empty pointer has to leave the vector too, because openReaders dereferences every
    // element.
    samples.pop_back();
    samples[1]->primeReadPosition (9 * pageFrames + 10);
    serveAll();
    // One reader went with its sample and sample 1 opened another, so the limit is reached again.
    // If the lost one still held its place, another sample would have had to close and the count
    // would be one lower.
    EXPECT_EQ (openReaders(), SampleStreamingManager::maxOpenReaders);
}

TEST_F (StreamingSampleLoaderTest, SamplesKeepTheManagerTheyWereMadeWith)
{
    const TestWavSpec spec{ 6000, 1, 16, TestWaveform::ramp, 48000.0, TestAudioFormat::wav };
    const auto wav = test::writeTestWav (folder, "a.wav", spec);
    const auto flac =
        test::writeTestWav (folder, "a.flac", { 40000, 1, 16, TestWaveform::ramp, 48000.0, TestAudioFormat::flac });
    juce::String error;
    // Both kinds are tried, since a mapped sample also asks the manager for its pages.
    const auto mapped = loader.load (wav, withPreload (4096), error);
    const auto streamed = loader.load (flac, withPreload (4096), error);
    ASSERT_NE (mapped, nullptr) << error;
    ASSERT_NE (streamed, nullptr) << error;

    const auto other = std::make_shared<SampleStreamingManager>();
    // Only loads made after this use the new manager.
    loader.setManager (other);
    EXPECT_EQ (loader.getManager(), other);

    mapped->primeReadPosition (5000);
    streamed->primeReadPosition (35000);
    EXPECT_GT (playbackRequests(), 0);
    // Both queues of the new manager stay empty, so the requests of both samples went to the one
    // they were made with.
    EXPECT_EQ (other->getPlaybackQueue().fifo.getNumReady(), 0);
    EXPECT_EQ (other->getBackgroundQueue().fifo.getNumReady(), 0);
}
} // namespace
} // namespace velmora::engine

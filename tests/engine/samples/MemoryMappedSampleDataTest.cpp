/*
 * Checks a sample that decodes a memory-mapped file page by page against the same file fully
 * decoded by PreloadedSampleLoader. MappedFixture builds both from one written file and hands the
 * sample a streaming manager, which owns the request queue and the page cache. Reads of a missing
 * page return silence and queue the page; a test then calls serveWaitingRequests itself to load it
 * and reads again. Because the tests decide when requests are served, they can compare exact queue
 * lengths after each read. Eviction, retirement, memory counts and destruction are driven by
 * direct calls in the same way.
 */
#include "engine/samples/MemoryMappedSampleData.h"
#include "engine/samples/PreloadedSampleLoader.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace velmora::engine
{
namespace
{
using test::TestAudioFormat;
using test::TestWaveform;
using test::TestWavSpec;

// Several tests use plain frame numbers that rely on 4096 frames to a page: 5000 lies in page 1
// (4096 to 8191) and 9999 in page 2. A different page size means revisiting those numbers.
constexpr int pageFrames = MemoryMappedSampleData::pageFrames;
// One GiB, far above the largest fixture here (42 mono float pages, 688128 bytes), so pages leave
// the cache through explicit eviction unless a test passes a smaller budget.
constexpr std::uint64_t generousBudget = 1ull << 30;

// Float ramps decode exactly and hold a different value in every frame, so a read from the wrong
// offset or channel shows.
TestWavSpec floatRamp (int numFrames, int numChannels)
{
    return { numFrames, numChannels, 32, TestWaveform::ramp, 48000.0, TestAudioFormat::wav };
}

// Returns null both when the format cannot make a mapped reader and when the mapping itself fails,
// so the caller has a single check to do.
std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapWholeFile (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormat> format;

    // The format object is created directly rather than looked up in a format manager, so the
    // extension has to pick it. A name other than .aif or .aiff is taken as WAV.
    if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader (format->createMemoryMappedReader (file));

    // Creating the reader does not map anything yet. Samples may be read from it only after a
    // mapping call has succeeded.
    if (reader != nullptr && ! reader->mapEntireFile())
        reader.reset();

    return reader;
}

// Each call makes a fresh manager, so a fixture starts with an empty queue and cache and its
// counts are not mixed with those of another case.
std::shared_ptr<SampleStreamingManager> makeManager (std::uint64_t budgetBytes = generousBudget)
{
    auto manager = std::make_shared<SampleStreamingManager>();
    manager->getPageCache().setBudgetBytes (budgetBytes);
    return manager;
}

/** One fixture file, its whole decoded audio as the reference, and a mapped sample made from it. */
struct MappedFixture
{
    // The manager may be null, which gives a sample that cannot stream. The file name matters
    // beyond its label, since its extension selects the reader in mapWholeFile.
    MappedFixture (const TestWavSpec& spec, int preloadFrames, std::shared_ptr<SampleStreamingManager> managerToUse,
                   const char* fileName = "sample.wav")
        : manager (std::move (managerToUse))
    {
        file = test::writeTestWav (folder, fileName, spec);
        // The reference goes through the preloading path and not through the mapped reader, so a
        // fault in page decoding cannot appear on both sides of a comparison.
        PreloadedSampleLoader loader;
        loader.getFormatManager().registerBasicFormats();
        juce::String error;
        reference = loader.load (file, error);
        // EXPECT is used because the ASSERT macros return from the enclosing function, which a
        // constructor does not permit.
        EXPECT_NE (reference, nullptr) << error;

        auto reader = mapWholeFile (file);
        EXPECT_NE (reader, nullptr);
        sample = std::make_shared<MemoryMappedSampleData> (file, std::move (reader), preloadFrames, manager);
    }

    // Valid after the sample is reset too, because the reference owns its decoded audio
    // separately.
    float expected (int channel, int frame) const { return reference->getSampleValue (channel, frame); }

    // Needs a manager, so a test that passes nullptr must not call it.
    int waitingRequests() const { return manager->getPlaybackQueue().fifo.getNumReady(); }

    // The cache tells pages of different samples apart by this base-class pointer together with
    // the page number.
    const StreamingSamplePageClient* identity() const { return sample.get(); }

    // Members are destroyed in reverse order: the fixture drops its sample first, then the
    // manager, and the folder last, so the mapped file is released before the folder goes.
    test::TempFolder folder;
    juce::File file;
    std::shared_ptr<const SampleData> reference;
    std::shared_ptr<SampleStreamingManager> manager;
    std::shared_ptr<MemoryMappedSampleData> sample;
};

// Checks the limits of a span and then each of its frames, bit for bit. An ASSERT that fails here
// ends this helper but not the test that called it.
void expectSpanMatches (const SampleReadSpan& span, const MappedFixture& fixture, int startFrame, int endFrame)
{
    ASSERT_NE (span.left, nullptr);
    EXPECT_EQ (span.startFrame, startFrame);
    EXPECT_EQ (span.endFrame, endFrame);
    EXPECT_NE (span.keepAlive, nullptr);

    // A mono sample still fills the right side of a span, which must then repeat channel 0.
    const auto rightChannel = fixture.sample->getNumChannels() >= 2 ? 1 : 0;

    for (int frame = span.startFrame; frame < span.endFrame; ++frame)
    {
        // The span's pointers start at its own first frame, not at the file's. In a span from 4096
        // to 8192, file frame 5000 is at index 904.
        ASSERT_EQ (span.left[frame - span.startFrame], fixture.expected (0, frame)) << "frame " << frame;
        ASSERT_EQ (span.right[frame - span.startFrame], fixture.expected (rightChannel, frame)) << "frame " << frame;
    }
}

//==============================================================================
TEST (MemoryMappedSampleData, PagesCoverTheFileAndOnlyTheHeadIsDecodedUpFront)
{
    // Page counts round up: 10000 frames need 3 pages of 4096 and 20000 need 5. The head rounds up
    // as well and is held between 0 and the page count, so 4097 preload frames give 2 pages, 1 <<
    // 20 gives all 3 and -5 gives none.
    struct Case
    {
        const char* name;
        int numFrames;
        int numChannels;
        int preloadFrames;
        int expectedPages;
        int expectedHeadPages;
    };

    const Case cases[] = {
        { "10000 stereo frames, one page of head", 10000, 2, 4096, 3, 1 },
        { "16384 frames of head are four pages", 20000, 1, 16384, 5, 4 },
        { "one frame past a page takes two", 10000, 1, 4097, 3, 2 },
        { "a head past the end decodes every page", 10000, 2, 1 << 20, 3, 3 },
        { "no head", 10000, 2, 0, 3, 0 },
        { "negative head", 10000, 1, -5, 3, 0 },
        { "two-frame file", 2, 2, 4096, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MappedFixture fixture (floatRamp (c.numFrames, c.numChannels), c.preloadFrames, makeManager());
        const auto& sample = *fixture.sample;

        EXPECT_EQ (sample.getLengthInFrames(), c.numFrames);
        EXPECT_EQ (sample.getNumChannels(), c.numChannels);
        EXPECT_EQ (sample.getSampleRate(), 48000.0);
        EXPECT_FALSE (sample.isFullyPreloaded());
        // The mapped kind leaves the whole-file buffer empty, so callers cannot read its audio
        // through getBuffer.
        EXPECT_EQ (sample.getBuffer().getNumSamples(), 0);
        EXPECT_EQ (fixture.waitingRequests(), 0) << "the constructor queues nothing";
        EXPECT_EQ (fixture.manager->getPageCache().getNumEntries(), 0u) << "head pages stay out of the cache";

        // Pages are visited in order, which matters for the count below. With one head page out of
        // three, the read of page 0 already queues pages 1 and 2, and their own reads add nothing.
        // With no head, each of the three reads queues just its own page.
        for (int page = 0; page < c.expectedPages; ++page)
        {
            SCOPED_TRACE (page);
            const auto firstFrame = page * pageFrames;
            const auto span = sample.acquireReadSpan (firstFrame);

            // The last page is cut at the end of the file: page 2 of 10000 frames covers 8192 to
            // 10000, not 12288.
            if (page < c.expectedHeadPages)
                expectSpanMatches (span, fixture, firstFrame, std::min (firstFrame + pageFrames, c.numFrames));
            else
                EXPECT_EQ (span.left, nullptr);
        }

        // Every page outside the head was queued exactly once, whether by its own read or by read-ahead.
        EXPECT_EQ (fixture.waitingRequests(), c.expectedPages - c.expectedHeadPages);
        // The length itself is already out of range; the last valid frame is one less.
        EXPECT_EQ (sample.acquireReadSpan (c.numFrames).left, nullptr);
    }
}

// Runs each mappable format through both decoding routes: page 0 is decoded by the constructor as
// the head, pages 1 and 2 by serving requests. The values must equal the preloaded ones exactly,
// with no tolerance.
TEST (MemoryMappedSampleData, LoadedPagesMatchTheFileInEveryMappableFormat)
{
    struct Case
    {
        const char* name;
        TestWavSpec spec;
        const char* fileName;
    };

    const Case cases[] = {
        { "WAV 16-bit stereo", { 10000, 2, 16, TestWaveform::sine, 44100.0, TestAudioFormat::wav }, "a.wav" },
        { "WAV 24-bit mono", { 10000, 1, 24, TestWaveform::sine, 96000.0, TestAudioFormat::wav }, "a.wav" },
        { "WAV float stereo", floatRamp (10000, 2), "a.wav" },
        { "AIFF 16-bit stereo", { 10000, 2, 16, TestWaveform::sine, 48000.0, TestAudioFormat::aiff }, "a.aiff" },
        { "AIFF 24-bit mono", { 10000, 1, 24, TestWaveform::ramp, 44100.0, TestAudioFormat::aiff }, "a.aif" },
        { "WAV with three channels keeps the first two", floatRamp (10000, 3), "a.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MappedFixture fixture (c.spec, pageFrames, makeManager(), c.fileName);
        const auto& sample = *fixture.sample;
        const auto channels = std::min (c.spec.numChannels, 2);

        EXPECT_EQ (sample.getNumChannels(), channels);
        EXPECT_EQ (sample.getSampleRate(), c.spec.sampleRate);

        // Loads what the head lacks, so a zero left by a missing page cannot be mistaken for
        // decoded audio in the loop below.
        sample.primeReadPosition (pageFrames);
        EXPECT_EQ (fixture.manager->serveWaitingRequests(), 2); // page 1, and page 2 read ahead from it

        for (int frame = 0; frame < c.spec.numFrames; ++frame)
        {
            for (int channel = 0; channel < channels; ++channel)
                ASSERT_EQ (sample.getSampleValue (channel, frame), fixture.expected (channel, frame))
                    << "channel " << channel << ", frame " << frame;

            // Channels past the last read the last kept channel, not a dropped one.
            ASSERT_EQ (sample.getSampleValue (5, frame), fixture.expected (channels - 1, frame));
        }
    }
}

// Follows a miss from the silent read through the queue to the loaded page. Read-ahead reaches 32
// pages past the page that is read and is cut off at the last page.
TEST (MemoryMappedSampleData, MissingPageReadsSilenceAndQueuesItWithItsReadAhead)
{
    constexpr int numFrames = 40 * pageFrames + 100; // pages 0 to 40
    MappedFixture fixture (floatRamp (numFrames, 1), pageFrames, makeManager());
    const auto& sample = *fixture.sample;

    // Frame 4096 is offset 0 of page 1. The offset matters for single-value reads: here it starts
    // read-ahead, while the read at offset 5 further down queues its own page alone.
    EXPECT_EQ (sample.getSampleValue (0, pageFrames), 0.0f);
    EXPECT_EQ (fixture.waitingRequests(), 33) << "page 1, then pages 2 to 33 read ahead from it";

    EXPECT_EQ (sample.getSampleValue (0, pageFrames + 1), 0.0f);
    EXPECT_EQ (sample.getSampleValue (0, pageFrames + 256), 0.0f);
    EXPECT_EQ (fixture.waitingRequests(), 33) << "a page already requested is not queued again";

    EXPECT_EQ (fixture.manager->serveWaitingRequests(), 33);

    // Offsets 1, 300 and 4095 read loaded pages without starting read-ahead. If page 20 or 33 read
    // ahead here, page 34 would already be waiting and the later count of 1 would not hold.
    for (const auto frame : { pageFrames + 1, 20 * pageFrames + 300, 34 * pageFrames - 1 })
        EXPECT_EQ (sample.getSampleValue (0, frame), fixture.expected (0, frame)) << "frame " << frame;

    auto& cache = fixture.manager->getPageCache();
    EXPECT_EQ (cache.getNumEntries(), 33u);
    EXPECT_TRUE (cache.containsPage (fixture.identity(), 1));
    EXPECT_TRUE (cache.containsPage (fixture.identity(), 33));
    // The cache charges pages for their sample data: 33 pages of 4096 mono floats are 540672
    // bytes.
    EXPECT_EQ (cache.getUsedBytes(), 33u * pageFrames * sizeof (float));

    EXPECT_EQ (sample.getSampleValue (0, 34 * pageFrames + 5), 0.0f) << "past the read-ahead";
    EXPECT_EQ (fixture.waitingRequests(), 1);

    // Read-ahead from a page near the end stops at the last page.
    EXPECT_EQ (fixture.manager->serveWaitingRequests(), 1);
    // This read has two effects: it returns the loaded value and, being at offset 0, reads ahead.
    // Page 34 could reach page 66, but the file ends with page 40, which leaves 6 pages.
    EXPECT_EQ (sample.getSampleValue (0, 34 * pageFrames), fixture.expected (0, 34 * pageFrames));
    EXPECT_EQ (fixture.waitingRequests(), 6) << "pages 35 to 40";
}

// A full queue refuses requests without blocking. A page that was refused must not stay marked as
// requested, or no later read would ask for it and it would remain silent.
TEST (MemoryMappedSampleData, RefusedRequestsAreAskedForAgainByALaterRead)
{
    constexpr int numFrames = 40 * pageFrames + 100;
    MappedFixture fixture (floatRamp (numFrames, 1), pageFrames, makeManager());
    const auto& sample = *fixture.sample;
    auto& manager = *fixture.manager;
    auto& queue = manager.getPlaybackQueue();
    // A JUCE AbstractFifo keeps one slot empty to tell full from empty, so it holds one item fewer
    // than its capacity.
    constexpr int maxWaiting = SampleStreamingManager::queueCapacity - 1;

    // Requests of a sample that is gone fill the queue; the streaming thread skips them.
    const auto fillQueueLeaving = [&] (int freeSlots)
    {
        // The empty braces stand for a sample that no longer exists. Filling by free space rather
        // than by a fixed count works from whatever number of requests is already waiting.
        while (queue.fifo.getFreeSpace() > freeSlots)
            ASSERT_TRUE (manager.enqueueRequest (queue, {}, 0));
    };

    fillQueueLeaving (0);
    EXPECT_EQ (sample.getSampleValue (0, pageFrames), 0.0f);
    // The count has not moved, so neither page 1 nor its read-ahead found room.
    EXPECT_EQ (fixture.waitingRequests(), maxWaiting);

    // Drains the filler requests. Page 1 is not among them, which is why the same read below still
    // finds silence.
    manager.serveWaitingRequests();
    EXPECT_EQ (sample.getSampleValue (0, pageFrames), 0.0f);
    EXPECT_EQ (fixture.waitingRequests(), 33) << "the refused page and its read-ahead were left to ask again";
    manager.serveWaitingRequests();
    // Page 2 came in through read-ahead, so this shows that the pages behind the refused one
    // recovered too.
    EXPECT_EQ (sample.getSampleValue (0, 2 * pageFrames + 1), fixture.expected (0, 2 * pageFrames + 1));

    // Room for one: page 34 gets in, its read-ahead does not and is tried again on the next touch.
    fillQueueLeaving (1);
    // Page 34 takes the last slot and pages 35 to 40 are refused. Its read-ahead must therefore
    // not be recorded as done, so that the next touch repeats it.
    EXPECT_EQ (sample.getSampleValue (0, 34 * pageFrames), 0.0f);
    EXPECT_EQ (fixture.waitingRequests(), maxWaiting);
    manager.serveWaitingRequests();
    EXPECT_EQ (sample.getSampleValue (0, 34 * pageFrames), fixture.expected (0, 34 * pageFrames));
    EXPECT_EQ (fixture.waitingRequests(), 6) << "pages 35 to 40, queued by the touch";
}

// Reading two or four frames at once must give what single reads give, whether the frames share a
// page, straddle two pages or fall outside the file.
TEST (MemoryMappedSampleData, FrameGroupsReadOnePageDirectlyAndOtherwiseFrameByFrame)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        MappedFixture fixture (floatRamp (10000, channels), pageFrames, makeManager());
        const auto& sample = *fixture.sample;

        // Pages 0 and 2 loaded, page 1 not.
        sample.primeReadPosition (2 * pageFrames);
        // Page 2 is the last page and has nothing to read ahead, so exactly one request is served
        // and page 1 stays missing.
        ASSERT_EQ (fixture.manager->serveWaitingRequests(), 1);

        // Frames 4096 to 8191 belong to the missing page and must be silent. Frames outside the
        // file are answered by the preloaded reference, so both kinds of sample must agree on
        // those as well.
        const auto expectedAt = [&] (int channel, int frame)
        { return frame >= pageFrames && frame < 2 * pageFrames ? 0.0f : fixture.expected (channel, frame); };
        const auto rightChannel = channels - 1;

        // The negative frames guard the page arithmetic: -1 / 4096 truncates to 0 in C++, so a
        // page number alone would not show that the frame is out of range. The integer limits
        // catch a group test that overflows when it compares or adds frames.
        const std::array<int, 4> quads[] = {
            { 0, 1, 2, 3 },
            { 4094, 4095, 4096, 4097 }, // across into the missing page
            { 8192, 9999, 8200, 9000 }, // one page, out of order
            { -1, 0, 1, 2 },
            { 9998, 9999, 10000, 10001 },
            { std::numeric_limits<int>::min(), -4096, 5, std::numeric_limits<int>::max() },
        };

        for (const auto& frames : quads)
        {
            const auto values = sample.readSampleFrames4 (frames);

            for (size_t i = 0; i < frames.size(); ++i)
            {
                EXPECT_EQ (values.left[i], expectedAt (0, frames[i])) << "frame " << frames[i];
                EXPECT_EQ (values.right[i], expectedAt (rightChannel, frames[i])) << "frame " << frames[i];
            }
        }

        // The pair 4095 and 4096 has its first frame in the head and its second in the missing
        // page; 9000 and 9001 share loaded page 2.
        for (const auto& frames : { std::array<int, 2>{ 4095, 4096 }, std::array<int, 2>{ 9000, 9001 } })
        {
            const auto values = sample.readSampleFrames2 (frames);

            for (size_t i = 0; i < frames.size(); ++i)
            {
                EXPECT_EQ (values.left[i], expectedAt (0, frames[i])) << "frame " << frames[i];
                EXPECT_EQ (values.right[i], expectedAt (rightChannel, frames[i])) << "frame " << frames[i];
            }
        }

        EXPECT_EQ (fixture.waitingRequests(), 1) << "only the missing page was asked for";
    }
}

// A span exposes a page's memory directly, so it covers one page at most and has to keep that
// memory alive itself once the sample has let the page go.
TEST (MemoryMappedSampleData, SpanCoversOneLoadedPageAndOutlivesItsEviction)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        MappedFixture fixture (floatRamp (10000, channels), pageFrames, makeManager());
        const auto& sample = *fixture.sample;

        // Frame 5000 is offset 904 of page 1. The span request asks for that page alone, though
        // page 2 is missing too.
        EXPECT_EQ (sample.acquireReadSpan (5000).left, nullptr);
        EXPECT_EQ (fixture.waitingRequests(), 1) << "a missing page is requested without read-ahead";
        fixture.manager->serveWaitingRequests();

        // Now that page 1 is loaded, taking a span from it counts as a touch and queues page 2,
        // even in the middle of the page.
        const auto span = sample.acquireReadSpan (5000);
        expectSpanMatches (span, fixture, pageFrames, 2 * pageFrames);
        EXPECT_EQ (fixture.waitingRequests(), 1) << "the touch read ahead to the last page";

        // The sample forgets page 1 at once, as the silent read shows, while the span still reads
        // the old memory through keepAlive. That silent read also asks for page 1 again.
        sample.evictStreamingPageFromBackground (1);
        EXPECT_EQ (sample.getSampleValue (0, 5001), 0.0f);
        expectSpanMatches (span, fixture, pageFrames, 2 * pageFrames);

        fixture.manager->serveWaitingRequests();
        expectSpanMatches (sample.acquireReadSpan (9999), fixture, 2 * pageFrames, 10000);

        // Frames outside the file give an empty span rather than one clamped to the nearest page.
        for (const auto frame : { -1, 10000, std::numeric_limits<int>::min() })
            EXPECT_EQ (sample.acquireReadSpan (frame).left, nullptr) << "frame " << frame;
    }
}

// Freeing memory on the audio thread could stall it. An evicted page that a reader still holds is
// therefore retired: the manager keeps a reference and drops it later from the streaming side.
TEST (MemoryMappedSampleData, EvictedPageStillReadIsFreedByTheStreamingThreadNotTheReader)
{
    MappedFixture fixture (floatRamp (10000, 2), pageFrames, makeManager());
    const auto& sample = *fixture.sample;
    sample.acquireReadSpan (5000);
    fixture.manager->serveWaitingRequests();

    // Page 1 is held by a span when it is evicted: letting the span go must not free it.
    auto span = sample.acquireReadSpan (5000);
    ASSERT_NE (span.left, nullptr);
    // A weak pointer watches the page without holding it, so the test does not disturb the
    // reference count it is checking.
    const std::weak_ptr<const void> heldPage = span.keepAlive;
    sample.evictStreamingPageFromBackground (1);
    span = {};
    EXPECT_FALSE (heldPage.expired()) << "the reader dropped the last reference";

    // The result is 0 even though this call frees the page, so it does not count freed pages.
    EXPECT_EQ (fixture.manager->freeRetiredMemory(), 0);
    EXPECT_TRUE (heldPage.expired()) << "the streaming thread frees it once nobody reads it";

    // A page nobody holds is freed at once and never retired.
    fixture.manager->serveWaitingRequests();
    // The span is a temporary that ends with this statement, leaving page 2 held by the sample
    // alone. Page 2 was queued by the span taken from page 1 above.
    const std::weak_ptr<const void> idlePage = sample.acquireReadSpan (9999).keepAlive;
    ASSERT_FALSE (idlePage.expired());
    sample.evictStreamingPageFromBackground (2);
    EXPECT_TRUE (idlePage.expired());
    EXPECT_EQ (fixture.manager->freeRetiredMemory(), 0);
}

// Interpolated reads must agree exactly with the preloaded kind for the same arguments, including
// positions that are clamped, wrapped or not finite.
TEST (MemoryMappedSampleData, LinearReadsMatchTheWholeBufferKind)
{
    struct Case
    {
        const char* name;
        int channel;
        double position;
        int endFrame;
        bool loopEnabled;
        int loopStart;
        int loopEnd;
    };

    constexpr int numFrames = 10000;
    const auto inf = std::numeric_limits<double>::infinity();

    // The loop cases force pairs onto separate pages. At 8191.5 with a loop of 3000 to 8192, the
    // second frame wraps to 3000, from page 1 back to page 0. The loop 4090 to 4100 is ten frames
    // long and straddles the boundary at 4096.
    const Case cases[] = {
        { "inside a page", 0, 100.25, numFrames, false, 0, 0 },
        { "across a page boundary", 1, 4095.5, numFrames, false, 0, 0 },
        { "last frame pair", 1, 9998.75, numFrames, false, 0, 0 },
        { "past the end clamps", 0, 12000.0, numFrames, false, 0, 0 },
        { "end frame past the sample", 0, 10500.5, 11000, false, 0, 0 },
        { "negative position", 0, -0.5, numFrames, false, 0, 0 },
        { "loop wraps back across pages", 1, 8191.5, numFrames, true, 3000, 8192 },
        { "far past a short loop", 0, 1.0e9 + 0.25, numFrames, true, 4090, 4100 },
        { "channel clamped high", 7, 5000.5, numFrames, false, 0, 0 },
        { "channel clamped low", -2, 5000.5, numFrames, false, 0, 0 },
        { "NaN", 0, std::nan (""), numFrames, false, 0, 0 },
        { "infinity", 1, inf, numFrames, false, 0, 0 },
        { "no end frame", 0, 10.5, 0, false, 0, 0 },
    };

    // The head spans the whole file, so no value here depends on a request being served.
    MappedFixture loaded (floatRamp (numFrames, 2), numFrames, makeManager());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = loaded.reference->readLinearValue (c.channel, c.position, c.endFrame, c.loopEnabled,
                                                                 c.loopStart, c.loopEnd);
        EXPECT_EQ (
            loaded.sample->readLinearValue (c.channel, c.position, c.endFrame, c.loopEnabled, c.loopStart, c.loopEnd),
            expected);
    }

    // With page 1 missing, a pair across the boundary interpolates towards silence and asks for the page.
    MappedFixture headOnly (floatRamp (numFrames, 2), pageFrames, makeManager());
    // Position 4095.75 mixes frame 4095 with frame 4096 at 0.75. The missing frame counts as 0,
    // leaving a quarter of s0. The expected value is written in interpolation form so that its
    // rounding matches in an exact comparison.
    const auto s0 = headOnly.expected (1, pageFrames - 1);
    EXPECT_EQ (headOnly.sample->readLinearValue (1, pageFrames - 0.25, numFrames, false, 0, 0),
               s0 + (0.0f - s0) * 0.75f);
    EXPECT_EQ (headOnly.waitingRequests(), 2) << "page 1 and its read-ahead";
}

// Priming prepares a position before playback reaches it. Unlike a single-value read it reads
// ahead from any offset: 5000 is offset 904 of page 1 and still brings in 32 further pages.
TEST (MemoryMappedSampleData, PrimingQueuesThePageAndWhatItsReadAheadLacks)
{
    constexpr int numFrames = 40 * pageFrames + 100;
    MappedFixture fixture (floatRamp (numFrames, 1), pageFrames, makeManager());
    const auto& sample = *fixture.sample;

    sample.primeReadPosition (5000);
    EXPECT_EQ (fixture.waitingRequests(), 33) << "page 1 and pages 2 to 33";
    fixture.manager->serveWaitingRequests();

    sample.primeReadPosition (5000);
    EXPECT_EQ (fixture.waitingRequests(), 0) << "everything it reaches is loaded";

    // Leaves one gap in an otherwise loaded range. Priming must find it although an earlier
    // priming had found the range complete.
    sample.evictStreamingPageFromBackground (20);
    sample.primeReadPosition (5000);
    EXPECT_EQ (fixture.waitingRequests(), 1) << "the evicted page 20";
    fixture.manager->serveWaitingRequests();
    EXPECT_EQ (sample.getSampleValue (0, 20 * pageFrames + 1), fixture.expected (0, 20 * pageFrames + 1));

    // Positions outside the file are ignored; they are not clamped to the first or last page.
    for (const auto frame : { -1, numFrames, std::numeric_limits<int>::min() })
        sample.primeReadPosition (frame);
    EXPECT_EQ (fixture.waitingRequests(), 0);

    // Page 40 lies beyond the 33 pages loaded so far, so it is queued itself.
    sample.primeReadPosition (numFrames - 1);
    EXPECT_EQ (fixture.waitingRequests(), 1) << "the last page, with nothing to read ahead";
}

// A page remembers that its read-ahead is complete, so later touches need not look again. Evicting
// a page makes that memory false for the 32 pages before it, and it has to be cleared there or the
// gap would not be refilled.
TEST (MemoryMappedSampleData, EvictionClearsTheReadAheadFlagsOfThePagesBeforeTheGap)
{
    constexpr int numFrames = 41 * pageFrames + 100; // pages 0 to 41, all decoded up front
    MappedFixture fixture (floatRamp (numFrames, 1), numFrames, makeManager());
    const auto& sample = *fixture.sample;

    // Touches the three pages at offset 0 while everything is loaded, so each finds its read-ahead
    // complete.
    for (const auto page : { 7, 8, 40 })
        EXPECT_EQ (sample.getSampleValue (0, page * pageFrames), fixture.expected (0, page * pageFrames));
    EXPECT_EQ (fixture.waitingRequests(), 0);

    sample.evictStreamingPageFromBackground (40);
    sample.evictStreamingPageFromBackground (40); // no longer loaded: nothing happens
    sample.evictStreamingPageFromBackground (-1);
    sample.evictStreamingPageFromBackground (42);
    // Offset 1 asks for page 40 without read-ahead, which shows that eviction also made the page
    // requestable again.
    EXPECT_EQ (sample.getSampleValue (0, 40 * pageFrames + 1), 0.0f);
    EXPECT_EQ (fixture.waitingRequests(), 1);
    fixture.manager->serveWaitingRequests();
    // Page 40 is removed a second time so that it is missing and not yet requested when pages 7
    // and 8 are touched.
    sample.evictStreamingPageFromBackground (40);

    // Page 7 reaches pages 8 to 39 and just misses the gap, while page 8 reaches 9 to 40. Together
    // they pin the range of cleared flags to exactly 32 pages.
    sample.getSampleValue (0, 7 * pageFrames);
    EXPECT_EQ (fixture.waitingRequests(), 0) << "page 7 lies more than 32 pages before the gap";

    sample.getSampleValue (0, 8 * pageFrames);
    EXPECT_EQ (fixture.waitingRequests(), 1) << "page 8 reads ahead again and finds page 40 missing";

    fixture.manager->serveWaitingRequests();
    EXPECT_EQ (sample.getSampleValue (0, 40 * pageFrames + 3), fixture.expected (0, 40 * pageFrames + 3));
}

// The budget holds two pages, 32768 bytes. Head pages are not in the cache, so they neither use up
// the budget nor can be chosen for eviction.
TEST (MemoryMappedSampleData, CacheDropsTheLeastRecentlyTouchedPagesButNeverTheHead)
{
    constexpr int numFrames = 5 * pageFrames;
    constexpr std::uint64_t pageBytes = pageFrames * sizeof (float);
    MappedFixture fixture (floatRamp (numFrames, 1), pageFrames, makeManager (2 * pageBytes));
    const auto& sample = *fixture.sample;
    const auto& cache = fixture.manager->getPageCache();

    // Pages 1 to 4 load in that order. Page 3 exceeds the budget and pushes out page 1, then page
    // 4 pushes out page 2.
    sample.primeReadPosition (pageFrames);
    EXPECT_EQ (fixture.manager->serveWaitingRequests(), 4);

    EXPECT_FALSE (cache.containsPage (fixture.identity(), 1));
    EXPECT_FALSE (cache.containsPage (fixture.identity(), 2));
    EXPECT_TRUE (cache.containsPage (fixture.identity(), 3));
    EXPECT_TRUE (cache.containsPage (fixture.identity(), 4));
    EXPECT_GT (sample.getStreamingPageLastUse (4), sample.getStreamingPageLastUse (3));

    EXPECT_EQ (sample.getSampleValue (0, pageFrames + 1), 0.0f) << "evicted";
    EXPECT_EQ (sample.getSampleValue (0, 3 * pageFrames + 1), fixture.expected (0, 3 * pageFrames + 1));
    // The read at offset 1 returned audio; this keeps the page's stamp so the read at offset 0 can
    // be shown to raise it.
    const auto untouched = sample.getStreamingPageLastUse (3);
    EXPECT_EQ (sample.getSampleValue (0, 3 * pageFrames), fixture.expected (0, 3 * pageFrames));
    EXPECT_GT (sample.getStreamingPageLastUse (3), sample.getStreamingPageLastUse (4)) << "touched at offset 0";
    EXPECT_GT (sample.getStreamingPageLastUse (3), untouched);

    // One request is waiting, from the read of evicted page 1. Page 3 was touched after page 4
    // loaded, so page 4 is now the oldest and has to make room.
    EXPECT_EQ (fixture.manager->serveWaitingRequests(), 1); // page 1 comes back and pushes out page 4
    EXPECT_TRUE (cache.containsPage (fixture.identity(), 1));
    EXPECT_TRUE (cache.containsPage (fixture.identity(), 3));
    EXPECT_FALSE (cache.containsPage (fixture.identity(), 4));

    EXPECT_EQ (sample.getSampleValue (0, 17), fixture.expected (0, 17)) << "the head stays";
    // Pages run from 0 to 4. Numbers outside that range report 0 instead of reading past the page
    // table.
    EXPECT_EQ (sample.getStreamingPageLastUse (5), 0u);
    EXPECT_EQ (sample.getStreamingPageLastUse (-1), 0u);
}

// Retained memory grows and shrinks with the published pages, each counted as its samples plus the
// payload object. The cache, by contrast, charges the samples alone.
TEST (MemoryMappedSampleData, RetainedMemoryCountsTheMappedFileAndThePublishedPages)
{
    MappedFixture fixture (floatRamp (10000, 2), pageFrames, makeManager());
    const auto& sample = *fixture.sample;
    constexpr auto pagePayloadBytes = 2 * pageFrames * sizeof (float) + sizeof (MemoryMappedSampleData::PagePayload);

    const auto withHead = sample.getRetainedMemoryBytes();
    // A lower bound, because the sample's own bookkeeping adds to the sum. The later checks are
    // exact since they compare against this starting value.
    EXPECT_GE (withHead, (std::uint64_t) fixture.file.getSize() + sizeof (MemoryMappedSampleData) + pagePayloadBytes);

    sample.primeReadPosition (pageFrames);
    fixture.manager->serveWaitingRequests();
    // The last page is allocated at its real length: 10000 - 2 * 4096 = 1808 frames.
    constexpr auto lastPagePayloadBytes = 2 * 1808 * sizeof (float) + sizeof (MemoryMappedSampleData::PagePayload);
    EXPECT_EQ (sample.getRetainedMemoryBytes(), withHead + pagePayloadBytes + lastPagePayloadBytes);

    const auto span = sample.acquireReadSpan (pageFrames);
    sample.evictStreamingPageFromBackground (1);
    EXPECT_EQ (sample.getRetainedMemoryBytes(), withHead + lastPagePayloadBytes) << "a held span is not the sample's";
}

// A null manager must be harmless: the head plays, later pages stay silent and no call fails. The
// second pass shows that the first left no state behind that changes the answers.
TEST (MemoryMappedSampleData, WithoutAManagerOnlyTheHeadSounds)
{
    MappedFixture fixture (floatRamp (10000, 2), pageFrames, nullptr);
    const auto& sample = *fixture.sample;

    for (int pass = 0; pass < 2; ++pass)
    {
        sample.primeReadPosition (5000);
        sample.loadPageOnBackgroundThread (1); // not requested, so not loaded
        EXPECT_EQ (sample.getSampleValue (0, pageFrames), 0.0f);
        EXPECT_EQ (sample.acquireReadSpan (5000).left, nullptr);
        EXPECT_EQ (sample.readLinearValue (1, 9000.5, 10000, false, 0, 0), 0.0f);
        // The request reports success so that callers do not keep retrying, but it does not mark
        // the page: the direct load in the second pass still does nothing.
        EXPECT_TRUE (sample.requestPage (1));
    }

    const auto before = sample.getStreamingPageLastUse (0);
    EXPECT_EQ (sample.getSampleValue (1, 256), fixture.expected (1, 256));
    EXPECT_EQ (sample.getStreamingPageLastUse (0), before + 1) << "the page's own count stands in for the clock";
    // The last frame of page 0 confirms that the head is complete up to its edge.
    EXPECT_EQ (sample.getSampleValue (1, 4095), fixture.expected (1, 4095));
}

// A sample can be destroyed while the cache lists its pages, the queue holds a request for it and
// a reader holds a span. None of the three may be left pointing at freed memory.
TEST (MemoryMappedSampleData, DestructionForgetsItsPagesInTheCacheAndItsQueuedRequests)
{
    MappedFixture fixture (floatRamp (10000, 2), pageFrames, makeManager());
    auto& manager = *fixture.manager;

    fixture.sample->acquireReadSpan (pageFrames);
    manager.serveWaitingRequests();
    // Page 2 is requested but deliberately not served, so one request outlives the sample.
    fixture.sample->acquireReadSpan (2 * pageFrames);
    ASSERT_EQ (manager.getPageCache().getNumEntries(), 1u);
    ASSERT_EQ (fixture.waitingRequests(), 1);

    const auto span = fixture.sample->acquireReadSpan (pageFrames);
    // Drops the last reference and so runs the destructor, which takes page 1 out of the cache and
    // its bytes out of the budget.
    fixture.sample.reset();
    EXPECT_EQ (manager.getPageCache().getNumEntries(), 0u);
    EXPECT_EQ (manager.getPageCache().getUsedBytes(), 0u);
    EXPECT_EQ (manager.serveWaitingRequests(), 1) << "served by skipping it";
    // The page holds decoded copies of the samples, so it stays readable after the file mapping
    // has gone with the sample.
    EXPECT_EQ (span.left[5], fixture.expected (0, pageFrames + 5)) << "the span holds its page";
}

// The reads made while playing must not allocate, free or lock, since each of these can block the
// audio thread for an unbounded time. Hits, misses and requests are all exercised under the
// probes.
TEST (MemoryMappedSampleData, AudioThreadReadsDoNotAllocate)
{
    constexpr int numFrames = 40 * pageFrames + 100;
    MappedFixture fixture (floatRamp (numFrames, 2), pageFrames, makeManager());
    const auto& sample = *fixture.sample;
    // Adding up the results keeps the reads in use, so the compiler cannot drop them.
    float sum = 0.0f;

    // Warm-up: the first use of the atomic shared-pointer operations and of the queue.
    sum += sample.getSampleValue (0, 0) + sample.getSampleValue (0, 300 * 256);
    fixture.manager->serveWaitingRequests();
    // Two gaps make the measured part take the miss and request paths as well: page 2 lies within
    // the loop's frames, page 35 just after the primed page.
    sample.evictStreamingPageFromBackground (2);
    sample.evictStreamingPageFromBackground (35);

    {
        test::AllocationProbe probe;
        test::LockProbe locks;

        // A step of 7 shares no factor with the page size, so the loop meets many different
        // offsets, page starts among them, without reading each frame.
        for (int frame = 0; frame < 3 * pageFrames; frame += 7)
        {
            sum += sample.getSampleValue (1, frame);
            sum += sample.readSampleFrames2 ({ frame, frame + 1 }).right[1];
            sum += sample.readSampleFrames4 ({ frame, frame + 1, frame + 2, frame + 3 }).left[3];
            // The loop end of 9000 lies inside the range of the reads, so the later positions take
            // the wrapping path.
            sum += sample.readLinearValue (0, frame + 0.5, numFrames, true, 100, 9000);
            sum += sample.acquireReadSpan (frame).endFrame;
        }

        sample.primeReadPosition (34 * pageFrames); // queues the evicted page 35
        EXPECT_EQ (probe.getAllocationCount(), 0);
        EXPECT_EQ (probe.getFreeCount(), 0);
        // Neither a page's payload load nor a queued request with its wake-up takes a lock.
        EXPECT_EQ (locks.getLockCount(), 0);
    }

    EXPECT_EQ (fixture.waitingRequests(), 2) << "pages 2 and 35";
    EXPECT_TRUE (std::isfinite (sum));
}
} // namespace
} // namespace velmora::engine

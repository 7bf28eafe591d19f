/*
 * Checks how a streamed sample answers reads: head frames sound at once, frames of a loaded page
 * sound once it is published, and a missing page reads as 0.0 while a request goes onto one of the
 * manager's two queues. The tests build samples over a synthetic ramp, written audio files or the
 * real loader, read them, then serve the queues on their own thread. That makes request counts
 * exact and the order of calls significant: a read before serving finds silence where the same
 * read afterwards finds audio. Sample and manager share the page cache, so its entries, bytes and
 * evictions are checked too.
 */
#include "engine/samples/StreamingSampleData.h"
#include "engine/samples/SampleReaderFactory.h"
#include "engine/samples/StreamingSampleLoader.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace velmora::engine
{
namespace
{
using test::TestAudioFormat;
using test::TestWaveform;
using test::TestWavSpec;

// The frame numbers written out in the tests rest on a page of 32768 frames: 100000 frames make
// four pages, the last one starting at 98304 with 1696 frames left.
constexpr int pageFrames = StreamingSampleData::pageFrames;
// 1 GiB. A full stereo page takes 2 * 32768 * 4 = 262144 bytes, so 4096 of them fit, and tests
// with this budget see a page evicted only when they ask for it.
constexpr std::uint64_t generousBudget = 1ull << 30;

/** A float reader with a different value in every frame and channel, whose block reads fail for the
    frames in [failFrom, failTo): long samples and failing pages without writing big files. */
class RampReader : public juce::AudioFormatReader
{
public:
    // The default range of -1 to -1 never fails, because no block starting at frame 0 or later
    // starts before -1.
    RampReader (int numFrames, int channels, juce::int64 failFromFrame = -1, juce::int64 failToFrame = -1)
        : juce::AudioFormatReader (nullptr, "ramp"), failFrom (failFromFrame), failTo (failToFrame)
    {
        // The base class leaves these fields for the reader to fill in. The floating-point flag
        // makes the int pointers given to readSamples carry float bits, so it must agree with the
        // cast there.
        sampleRate = 48000.0;
        bitsPerSample = 32;
        lengthInSamples = numFrames;
        numChannels = (unsigned int) channels;
        usesFloatingPointData = true;
    }

    static float valueAt (int channel, juce::int64 frame)
    {
        // Steps of 1/65536 and their halves are exact in a float, which lets the tests compare
        // with plain equality. Frame 32768 gives 0.5 on the first channel and -0.25 on the others,
        // so swapped channels and neighbouring pages show up as wrong values.
        return (float) (frame % 65536) / 65536.0f * (channel == 0 ? 1.0f : -0.5f);
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // The block and the failing range overlap as half-open intervals, and one shared frame
        // fails the whole block. With a range of 32868 to 32869, a read of page 1 (32768 to 65536)
        // fails, while page 0 ends before it and page 2 starts after it.
        if (startSampleInFile < failTo && startSampleInFile + numSamples > failFrom)
            return false;

        // A null destination is a channel the caller does not want, so it is skipped.
        for (int channel = 0; channel < numDestChannels; ++channel)
            if (auto* dest = reinterpret_cast<float*> (destChannels[channel]))
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto frame = startSampleInFile + i;
                    // Frames past the end are written as silence rather than left alone, so the
                    // buffer never keeps stale values.
                    dest[startOffsetInDestBuffer + i] = frame < lengthInSamples ? valueAt (channel, frame) : 0.0f;
                }

        return true;
    }

private:
    juce::int64 failFrom, failTo;
};

std::shared_ptr<SampleStreamingManager> makeManager (std::uint64_t budgetBytes = generousBudget)
{
    auto manager = std::make_shared<SampleStreamingManager>();
    // Set before any sample exists, so the first page loaded already falls under this budget.
    manager->getPageCache().setBudgetBytes (budgetBytes);
    return manager;
}

/** A streamed sample made as the loader makes it (head read through one reader, the reader then handed
    over), with the whole audio decoded through a second reader as the reference. The streaming
    thread is never started: tests serve the queues themselves. */
struct StreamedFixture
{
    using ReaderFactory = std::function<std::unique_ptr<juce::AudioFormatReader>()>;

    // The reference is read in one block over the full length, so a reader with a failing range
    // cannot supply it. Tests of failing pages pass a second factory without the failure; the
    // others leave it empty and makeReader is called twice.
    StreamedFixture (const ReaderFactory& makeReader, int headFrames,
                     std::shared_ptr<SampleStreamingManager> managerToUse,
                     const ReaderFactory& makeReferenceReader = {})
        : manager (std::move (managerToUse))
    {
        auto reader = makeReader();
        auto referenceReader = makeReferenceReader ? makeReferenceReader() : makeReader();

        // The ASSERT macros cannot be used in a constructor, so the failure is recorded and the
        // constructor returns, with sample still null.
        if (reader == nullptr || referenceReader == nullptr)
        {
            ADD_FAILURE() << "no reader";
            return;
        }

        const auto length = (int) reader->lengthInSamples;
        // A streamed sample keeps at most two channels, so the reference is cut to the same
        // number: a three-channel file gives two here.
        const auto channels = std::min ((int) reader->numChannels, 2);
        reference.setSize (channels, length);
        referenceReader->read (&reference, 0, length, 0, true, true);

        // The clamp lets a case ask for no head at all or for more than the sample holds. The head
        // is read before the reader is handed over, since the fixture has no reader of its own
        // afterwards.
        juce::AudioBuffer<float> head (channels, std::clamp (headFrames, 0, length));
        reader->read (&head, 0, head.getNumSamples(), 0, true, true);

        const auto rate = reader->sampleRate;
        sample = std::make_shared<StreamingSampleData> (file, std::move (reader), std::move (head), rate, length,
                                                        channels, manager);
    }

    // Captures its numbers by value, so the factory can be called more than once and after the
    // caller's arguments are gone.
    static ReaderFactory ramp (int numFrames, int channels, juce::int64 failFrom = -1, juce::int64 failTo = -1)
    {
        return [=] { return std::make_unique<RampReader> (numFrames, channels, failFrom, failTo); };
    }

    float expected (int channel, int frame) const
    {
        // Mirrors what the sample is expected to do: a channel past the last one reads the last
        // one, so the right side of a mono sample is its only channel, and a frame outside the
        // audio is silence.
        return frame >= 0 && frame < reference.getNumSamples()
                   ? reference.getSample (std::min (channel, reference.getNumChannels() - 1), frame)
                   : 0.0f;
    }

    // Counts requests, not pages: a page waiting on both queues is counted once in each. Both
    // counters dereference the manager, so a fixture made without one cannot use them.
    int waitingRequests() const { return manager->getPlaybackQueue().fifo.getNumReady(); }
    int waitingBackgroundRequests() const { return manager->getBackgroundQueue().fifo.getNumReady(); }

    /** Serves the queues until both are empty, as the streaming thread would. */
    void serveAll() const
    {
        // One call does not empty both queues: waiting playback requests are served first and the
        // background ones by a later call, so only a result of 0 means that nothing is left.
        while (manager->serveWaitingRequests() > 0)
        {
        }
    }

    // The page cache files its pages under the client's address and the page index; this is the
    // address to look them up by.
    const StreamingSamplePageClient* identity() const { return sample.get(); }

    // Only a name given to the sample. The audio comes from the reader handed over, so nothing
    // needs to exist at this path.
    juce::File file{ "/streamed/sample.flac" };
    juce::AudioBuffer<float> reference;
    std::shared_ptr<SampleStreamingManager> manager;
    // Declared after the manager and therefore destroyed before it, so the manager is still there
    // when the sample takes its pages out of the cache.
    std::shared_ptr<StreamingSampleData> sample;
};

/** A fixture file written by writeTestWav, opened as the loader opens it. */
struct FileFixture
{
    // The extension in fileName has to suit the format in the spec, which is why WAV cases pass a
    // name of their own.
    explicit FileFixture (const TestWavSpec& spec, const char* fileName = "sample.flac")
    {
        formats.registerBasicFormats();
        file = test::writeTestWav (folder, fileName, spec);
    }

    StreamedFixture::ReaderFactory readers() const
    {
        // Captures this fixture, so the factory may only be called while the fixture lives. Tests
        // declare it before the StreamedFixture that uses it.
        return [this] { return SampleReaderFactory::createReader (formats, file); };
    }

    // Declared first, so it is destroyed after the other members.
    test::TempFolder folder;
    juce::AudioFormatManager formats;
    juce::File file;
};

// Expects the whole range the span covers, not just the frame it was asked for. The pointers are
// indexed from startFrame: with a span starting at 98304, frame 98310 is at index 6.
void expectSpanMatches (const SampleReadSpan& span, const StreamedFixture& fixture, int startFrame, int endFrame)
{
    // A fatal failure leaves only this helper, not the calling test, but it does keep a null span
    // from being read below.
    ASSERT_NE (span.left, nullptr);
    EXPECT_EQ (span.startFrame, startFrame);
    EXPECT_EQ (span.endFrame, endFrame);

    for (int frame = span.startFrame; frame < span.endFrame; ++frame)
    {
        ASSERT_EQ (span.left[frame - span.startFrame], fixture.expected (0, frame)) << "frame " << frame;
        ASSERT_EQ (span.right[frame - span.startFrame], fixture.expected (1, frame)) << "frame " << frame;
    }
}

//==============================================================================
TEST (StreamingSampleData, HeadAnswersAtOnceAndPagesCoveredByItNeverLoad)
{
    struct Case
    {
        const char* name;
        int numFrames;
        int headFrames;
        int expectedPages;
        int expectedCoveredPages;
    };

    // A page counts as covered only if the head holds all of a full page. 65536 / 32768 covers
    // two, 65535 covers one. 70000 frames make three pages, and since the last has only 4464
    // frames it still counts as uncovered, even with the whole sample in the head.
    const Case cases[] = {
        { "100000 frames, 4096 of head", 100000, 4096, 4, 0 },
        { "a head of 65536 covers two pages", 100000, 65536, 4, 2 },
        { "one frame short of covering page 1", 100000, 65535, 4, 1 },
        { "no head", 100000, 0, 4, 0 },
        { "a head of the whole sample covers only whole pages", 70000, 70000, 3, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StreamedFixture fixture (StreamedFixture::ramp (c.numFrames, 2), c.headFrames, makeManager());
        const auto& sample = *fixture.sample;

        EXPECT_EQ (sample.getLengthInFrames(), c.numFrames);
        EXPECT_EQ (sample.getHeadFrames(), c.headFrames);
        EXPECT_FALSE (sample.isFullyPreloaded());
        EXPECT_EQ (fixture.waitingRequests(), 0) << "the constructor queues nothing";

        // Every page's first frame: a head frame reads at once, any other is missing until served.
        for (int page = 0; page < c.expectedPages; ++page)
        {
            const auto frame = page * pageFrames;
            const auto expected = frame < c.headFrames ? fixture.expected (1, frame) : 0.0f;
            EXPECT_EQ (sample.getSampleValue (1, frame), expected) << "page " << page;
        }

        // The read-ahead from page 0 reaches eight pages further, past the end of these samples,
        // so one call asks for all pages the head does not cover.
        sample.primeReadPosition (0);
        fixture.serveAll();
        EXPECT_EQ (fixture.manager->getPageCache().getNumEntries(), (size_t) (c.expectedPages - c.expectedCoveredPages))
            << "covered pages are never loaded or registered";

        for (int page = c.expectedCoveredPages; page < c.expectedPages; ++page)
        {
            SCOPED_TRACE (page);
            const auto firstFrame = page * pageFrames;
            EXPECT_TRUE (fixture.manager->getPageCache().containsPage (fixture.identity(), page));

            // A frame inside the head is answered with the head's span instead of the page's. With
            // a head of 65535, page 1 is loaded but its first frame, 32768, still lies in the
            // head, so there is no page span to compare.
            if (firstFrame >= c.headFrames)
                expectSpanMatches (sample.acquireReadSpan (firstFrame), fixture, firstFrame,
                                   std::min (firstFrame + pageFrames, c.numFrames));
        }
    }
}

TEST (StreamingSampleData, PagesMatchTheFileInEveryStreamedFormat)
{
    struct Case
    {
        const char* name;
        TestWavSpec spec;
        const char* fileName;
        int headFrames;
    };

    const Case cases[] = {
        { "FLAC 16-bit stereo", { 100000, 2, 16, TestWaveform::sine, 44100.0, TestAudioFormat::flac }, "a.flac", 4096 },
        { "FLAC 24-bit mono", { 70000, 1, 24, TestWaveform::ramp, 96000.0, TestAudioFormat::flac }, "a.flac", 4096 },
        { "FLAC 16-bit stereo, no head",
          { 40000, 2, 16, TestWaveform::ramp, 48000.0, TestAudioFormat::flac },
          "a.flac",
          0 },
        { "WAV with three channels keeps the first two",
          { 40000, 3, 24, TestWaveform::ramp, 48000.0, TestAudioFormat::wav },
          "a.wav",
          4096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FileFixture files (c.spec, c.fileName);
        StreamedFixture fixture (files.readers(), c.headFrames, makeManager());
        const auto& sample = *fixture.sample;
        const auto channels = std::min (c.spec.numChannels, 2);

        ASSERT_EQ (sample.getNumChannels(), channels);
        EXPECT_EQ (sample.getSampleRate(), c.spec.sampleRate);
        ASSERT_EQ (sample.getLengthInFrames(), c.spec.numFrames);

        // These samples have at most four pages, so the primed page and its read-ahead bring in
        // all the audio after the head.
        sample.primeReadPosition (0);
        fixture.serveAll();

        for (int frame = 0; frame < c.spec.numFrames; ++frame)
        {
            ASSERT_EQ (sample.getSampleValue (0, frame), fixture.expected (0, frame)) << "frame " << frame;
            // Channel 5 does not exist in any of these files; the sample answers with its last
            // channel, which is channel 0 for mono and 1 for stereo.
            ASSERT_EQ (sample.getSampleValue (5, frame), fixture.expected (channels - 1, frame)) << "frame " << frame;
        }

        // Values match what was written, not only what a second reader gives.
        for (const auto frame : { 1, 5000, c.spec.numFrames - 1 })
            EXPECT_NEAR (sample.getSampleValue (0, frame), test::testWavValue (c.spec, 0, frame), 1.0e-4) << frame;
    }
}

TEST (StreamingSampleData, LastPageHoldsOnlyTheRemainingFrames)
{
    FileFixture files ({ 100000, 2, 16, TestWaveform::sine, 48000.0, TestAudioFormat::flac });
    StreamedFixture fixture (files.readers(), 4096, makeManager());
    const auto& sample = *fixture.sample;

    // The flag picks the queue: false asks on the playback queue, true on the background queue.
    EXPECT_TRUE (sample.requestPage (3, false));
    fixture.serveAll();
    expectSpanMatches (sample.acquireReadSpan (99999), fixture, 98304, 100000);
    // The last page is charged for its 100000 - 98304 = 1696 frames in two channels, 13568 bytes,
    // not for a full page.
    EXPECT_EQ (fixture.manager->getPageCache().getUsedBytes(), 2u * 1696u * sizeof (float));
    EXPECT_EQ (sample.acquireReadSpan (100000).left, nullptr);
}

TEST (StreamingSampleData, HeadReadsQueueTheReadAheadOnlyAtTouchOffsets)
{
    constexpr int numFrames = 20 * pageFrames;
    StreamedFixture fixture (StreamedFixture::ramp (numFrames, 2), 4096, makeManager());
    const auto& sample = *fixture.sample;

    // Frame 257 and frames 1 to 4 are no touch offsets. The interpolated read does use frame 256,
    // which is one, yet it must not read ahead.
    EXPECT_EQ (sample.getSampleValue (0, 257), fixture.expected (0, 257));
    EXPECT_EQ (sample.readSampleFrames4 ({ 1, 2, 3, 4 }).right[3], fixture.expected (1, 4));
    EXPECT_EQ (sample.readLinearValue (0, 255.5, numFrames, false, 0, 0),
               (fixture.expected (0, 255) + fixture.expected (0, 256)) / 2.0f);
    EXPECT_EQ (fixture.waitingRequests(), 0) << "off touch offsets, and interpolation never reads ahead";

    EXPECT_EQ (sample.getSampleValue (1, 256), fixture.expected (1, 256));
    EXPECT_EQ (fixture.waitingRequests(), 8) << "pages 1 to 8, read ahead from page 0; page 0 itself is not asked for";

    EXPECT_EQ (sample.getSampleValue (1, 512), fixture.expected (1, 512));
    // Frame 768 is another touch offset of page 0, but that page has already read ahead, so the
    // count stays at 8.
    EXPECT_EQ (sample.readSampleFrames2 ({ 768, 769 }).left[1], fixture.expected (0, 769));
    EXPECT_EQ (fixture.waitingRequests(), 8) << "read ahead once per page";

    fixture.serveAll();
    // Frame 8 * 32768 is offset 0 of page 8 and lies past the head, so this touch goes through a
    // loaded page rather than the head.
    EXPECT_EQ (sample.getSampleValue (0, 8 * pageFrames), fixture.expected (0, 8 * pageFrames));
    EXPECT_EQ (fixture.waitingRequests(), 8) << "pages 9 to 16, read ahead from page 8";
    fixture.serveAll();

    // A missing page is asked for on its own: no read-ahead from a miss.
    EXPECT_EQ (sample.getSampleValue (0, 18 * pageFrames), 0.0f);
    EXPECT_EQ (fixture.waitingRequests(), 1);
    fixture.serveAll();
    EXPECT_EQ (sample.getSampleValue (0, 18 * pageFrames), fixture.expected (0, 18 * pageFrames));
    // Only page 19 follows page 18 in a sample of 20 pages, so the eight pages of read-ahead are
    // cut to one.
    EXPECT_EQ (fixture.waitingRequests(), 1) << "the touch reads ahead to the last page only";
}

TEST (StreamingSampleData, PageWaitingInTheBackgroundIsQueuedOnceMoreForPlayback)
{
    StreamedFixture fixture (StreamedFixture::ramp (100000, 2), 0, makeManager());
    const auto& sample = *fixture.sample;

    // Both calls return true, but the second finds the page already waiting and adds nothing.
    EXPECT_TRUE (sample.requestPage (0, true));
    EXPECT_TRUE (sample.requestPage (0, true));
    EXPECT_EQ (fixture.waitingBackgroundRequests(), 1);

    for (int read = 0; read < 3; ++read)
        EXPECT_EQ (sample.getSampleValue (0, 5 + read), 0.0f);

    EXPECT_EQ (fixture.waitingRequests(), 1) << "queued once on the playback queue, however often it is read";

    EXPECT_EQ (fixture.manager->serveWaitingRequests(), 1) << "the playback request is served first";
    EXPECT_EQ (sample.getSampleValue (0, 5), fixture.expected (0, 5));
    EXPECT_EQ (fixture.waitingBackgroundRequests(), 1);
    // A request counts as served even if its page needs no load. The page must not be loaded a
    // second time, so the cache still has one entry.
    EXPECT_EQ (fixture.manager->serveWaitingRequests(), 1) << "the background request finds the page loaded";
    EXPECT_EQ (fixture.manager->getPageCache().getNumEntries(), 1u);

    // Served from the background queue before any read needs it, a read then finds it loaded.
    EXPECT_TRUE (sample.requestPage (1, true));
    EXPECT_EQ (fixture.manager->serveWaitingRequests(), 1);
    // Offset 1 is no touch offset, so this read adds no read-ahead and the count below speaks only
    // for page 1.
    EXPECT_EQ (sample.getSampleValue (0, pageFrames + 1), fixture.expected (0, pageFrames + 1));
    EXPECT_EQ (fixture.waitingRequests(), 0);
    EXPECT_EQ (fixture.manager->getPageCache().getNumEntries(), 2u);

    EXPECT_TRUE (sample.requestPage (0, true)) << "loaded: nothing to do";
    // Pages 0 to 3 exist, so -1 and 4 lie just outside. True means that the caller has nothing to
    // retry, not that something was queued.
    EXPECT_TRUE (sample.requestPage (-1, false));
    EXPECT_TRUE (sample.requestPage (4, true));
    EXPECT_EQ (fixture.waitingBackgroundRequests() + fixture.waitingRequests(), 0);
}

TEST (StreamingSampleData, RefusedRequestsLeaveThePageAsItWas)
{
    StreamedFixture fixture (StreamedFixture::ramp (100000, 1), 0, makeManager());
    const auto& sample = *fixture.sample;
    auto& manager = *fixture.manager;

    // Requests of a sample that is gone fill a queue; serving skips them.
    const auto fill = [&] (SampleStreamingManager::RequestQueue& queue)
    {
        // The empty client stands for a sample that no longer exists. Filling goes on until the
        // queue has no free place, so the next real request has to be refused.
        while (queue.fifo.getFreeSpace() > 0)
            ASSERT_TRUE (manager.enqueueRequest (queue, {}, 0));
    };

    // The background queue refuses: the page stays empty, so the playback queue takes it.
    fill (manager.getBackgroundQueue());
    EXPECT_FALSE (sample.requestPage (0, true));
    EXPECT_TRUE (sample.requestPage (0, false));
    EXPECT_EQ (fixture.waitingRequests(), 1);
    fixture.serveAll();
    EXPECT_EQ (sample.getSampleValue (0, 9), fixture.expected (0, 9));

    // A page waiting on the background queue stays requested when the playback queue refuses it; once
    // there is room, a read queues it for playback after all.
    EXPECT_TRUE (sample.requestPage (3, true));
    fill (manager.getPlaybackQueue());
    EXPECT_FALSE (sample.requestPage (3, false));
    // The fifo keeps one place empty to tell full from empty, so a full queue holds queueCapacity
    // - 1 requests. The exact count shows that the refused request left nothing behind, and the
    // background one is still waiting.
    EXPECT_EQ (manager.serveWaitingRequests(), SampleStreamingManager::queueCapacity - 1) << "only the fillers";
    EXPECT_EQ (sample.getSampleValue (0, 3 * pageFrames + 1), 0.0f);
    EXPECT_EQ (fixture.waitingRequests(), 1);
    EXPECT_EQ (manager.serveWaitingRequests(), 1);
    EXPECT_EQ (sample.getSampleValue (0, 3 * pageFrames + 1), fixture.expected (0, 3 * pageFrames + 1));
    EXPECT_EQ (manager.serveWaitingRequests(), 1) << "the background request finds it loaded";

    // An empty page refused by the playback queue is empty again: the next read asks anew.
    sample.evictStreamingPageFromBackground (3);
    fill (manager.getPlaybackQueue());
    // This read finds the queue full. Had the page been left marked as requested, no later read
    // would ask for it and it would stay silent for good.
    EXPECT_EQ (sample.getSampleValue (0, 3 * pageFrames + 2), 0.0f);
    fixture.serveAll();
    EXPECT_EQ (sample.getSampleValue (0, 3 * pageFrames + 2), 0.0f);
    EXPECT_EQ (fixture.waitingRequests(), 1);
    fixture.serveAll();
    EXPECT_EQ (sample.getSampleValue (0, 3 * pageFrames + 2), fixture.expected (0, 3 * pageFrames + 2));
}

TEST (StreamingSampleData, FailedPageStaysSilentForTheSamplesLife)
{
    // Page 1 cannot be read; its neighbours can.
    StreamedFixture fixture (StreamedFixture::ramp (100000, 2, pageFrames + 100, pageFrames + 101), 4096, makeManager(),
                             StreamedFixture::ramp (100000, 2));
    const auto& sample = *fixture.sample;

    // Asks for page 1 and, through its read-ahead, for pages 2 and 3. Only the first of them
    // overlaps the failing frame, and that one frame costs the whole page.
    sample.primeReadPosition (pageFrames);
    fixture.serveAll();

    // The second pass shows that neither reading, priming nor serving resets the failed state.
    for (int pass = 0; pass < 2; ++pass)
    {
        EXPECT_EQ (sample.getSampleValue (0, pageFrames + 5), 0.0f);
        EXPECT_EQ (sample.acquireReadSpan (pageFrames).left, nullptr);
        EXPECT_EQ (sample.readLinearValue (1, pageFrames + 7.5, 100000, false, 0, 0), 0.0f);
        sample.primeReadPosition (pageFrames + 10);
        EXPECT_EQ (fixture.waitingRequests(), 0) << "a failed page is never asked for again";
        fixture.serveAll();
    }

    EXPECT_FALSE (fixture.manager->getPageCache().containsPage (fixture.identity(), 1));
    EXPECT_EQ (sample.getSampleValue (0, 2 * pageFrames + 5), fixture.expected (0, 2 * pageFrames + 5));
}

TEST (StreamingSampleData, EvictionClearsTheReadAheadOfThePagesBeforeIt)
{
    constexpr int numFrames = 20 * pageFrames;
    StreamedFixture fixture (StreamedFixture::ramp (numFrames, 1), 0, makeManager());
    const auto& sample = *fixture.sample;

    sample.primeReadPosition (0); // pages 0 to 8
    fixture.serveAll();
    // Pages 1 to 8 are loaded, so this touch has nothing to queue, and page 0 counts as having
    // read ahead from here on.
    EXPECT_EQ (sample.getSampleValue (0, 256), fixture.expected (0, 256));
    EXPECT_EQ (fixture.waitingRequests(), 0);

    sample.evictStreamingPageFromBackground (5);
    EXPECT_EQ (sample.getSampleValue (0, 5 * pageFrames + 3), 0.0f);
    // The miss above queued page 5 on its own, so serving brings back just that page and the
    // read-ahead starts from a full set again.
    fixture.serveAll();
    EXPECT_EQ (sample.getSampleValue (0, 5 * pageFrames + 3), fixture.expected (0, 5 * pageFrames + 3));

    // Page 0's read-ahead was cleared: its next touch queues the pages after it again.
    sample.evictStreamingPageFromBackground (5);
    // Page 0 walks over pages 1 to 8 again and finds only page 5 missing. Without the clearing
    // this touch would queue nothing, and playback would run into the gap.
    EXPECT_EQ (sample.getSampleValue (0, 512), fixture.expected (0, 512));
    EXPECT_EQ (fixture.waitingRequests(), 1) << "page 5 again";

    // Covered pages are never evicted, out-of-range pages are ignored.
    sample.evictStreamingPageFromBackground (-1);
    sample.evictStreamingPageFromBackground (20);
    EXPECT_EQ (sample.getStreamingPageLastUse (20), 0u);
}

TEST (StreamingSampleData, CacheBudgetEvictsTheLeastRecentlyUsedPages)
{
    // Room for two stereo pages.
    constexpr std::uint64_t pageBytes = 2u * pageFrames * sizeof (float);
    StreamedFixture fixture (StreamedFixture::ramp (4 * pageFrames, 2), 4096, makeManager (2 * pageBytes));
    const auto& sample = *fixture.sample;
    auto& cache = fixture.manager->getPageCache();

    // The pages are asked for and served one at a time, so page 1 is certain to be older than page
    // 2.
    sample.requestPage (1, false);
    fixture.serveAll();
    sample.requestPage (2, false);
    fixture.serveAll();

    // Page 1, loaded first, is used again after page 2 was loaded; the touch reads ahead to page 3.
    EXPECT_EQ (sample.getSampleValue (0, pageFrames + 512), fixture.expected (0, pageFrames + 512));
    EXPECT_EQ (fixture.waitingRequests(), 1);
    fixture.serveAll();

    EXPECT_TRUE (cache.containsPage (fixture.identity(), 1));
    EXPECT_FALSE (cache.containsPage (fixture.identity(), 2));
    EXPECT_TRUE (cache.containsPage (fixture.identity(), 3));
    EXPECT_EQ (cache.getUsedBytes(), 2 * pageBytes);
    EXPECT_EQ (sample.getSampleValue (1, 2 * pageFrames + 1), 0.0f) << "page 2 was evicted";
    EXPECT_EQ (sample.getSampleValue (1, 100), fixture.expected (1, 100)) << "the head stays";
}

TEST (StreamingSampleData, ReadsAcrossTheHeadsEndGoThroughThePage)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        constexpr int headFrames = 4096;
        StreamedFixture fixture (StreamedFixture::ramp (100000, channels), headFrames, makeManager());
        const auto& sample = *fixture.sample;
        // The last channel the sample has: the reads below ask for channel 1 or the right side,
        // which a mono sample answers with channel 0.
        const auto right = channels - 1;
        const auto last = fixture.expected (right, headFrames - 1);

        // Page 0 not loaded yet: the head's last frame, then silence.
        EXPECT_EQ (sample.readLinearValue (1, headFrames - 0.5, 100000, false, 0, 0), last / 2.0f);
        const auto frames = sample.readSampleFrames2 ({ headFrames - 1, headFrames });
        EXPECT_EQ (frames.right[0], last);
        EXPECT_EQ (frames.right[1], 0.0f);
        EXPECT_EQ (fixture.waitingRequests(), 1) << "page 0, for the frame past the head";

        const auto headSpan = sample.acquireReadSpan (100);
        ASSERT_NE (headSpan.left, nullptr);
        EXPECT_EQ (headSpan.startFrame, 0);
        EXPECT_EQ (headSpan.endFrame, headFrames);
        EXPECT_EQ (headSpan.right[headFrames - 1], last);
        // The head belongs to the sample, not to a page, so the span has nothing to hold on to and
        // is only valid while the sample lives.
        EXPECT_EQ (headSpan.keepAlive, nullptr);
        EXPECT_EQ (fixture.waitingRequests(), 4) << "a head span reads ahead from page 0, to page 3";

        fixture.serveAll();
        const auto next = fixture.expected (right, headFrames);
        EXPECT_FLOAT_EQ (sample.readLinearValue (1, headFrames - 0.5, 100000, false, 0, 0), (last + next) / 2.0f);
        // One call mixes the head (4095 and 0), page 0 (4096) and page 2 (70000), so the source
        // has to be chosen for each frame separately.
        EXPECT_EQ (sample.readSampleFrames4 ({ headFrames - 1, headFrames, 0, 70000 }).right[3],
                   fixture.expected (right, 70000));
        // The head does not cover page 0 fully, so the page is loaded from frame 0 and its span
        // includes the frames the head also has.
        expectSpanMatches (sample.acquireReadSpan (headFrames), fixture, 0, pageFrames);

        // Looping back from the end into the head, and the edges of the sample.
        const auto wrapped = sample.readLinearValue (0, 99999.5, 100000, true, 10, 100000);
        EXPECT_FLOAT_EQ (wrapped, (fixture.expected (0, 99999) + fixture.expected (0, 10)) / 2.0f);

        for (const auto frame : { -1, 100000, std::numeric_limits<int>::min() })
        {
            EXPECT_EQ (sample.getSampleValue (0, frame), 0.0f);
            EXPECT_EQ (sample.acquireReadSpan (frame).left, nullptr);
        }

        // A NaN position has no frame to turn into, and a limit of 0 frames leaves nothing to play
        // even though frame 5 is in the head. Both must give silence.
        EXPECT_EQ (sample.readLinearValue (0, std::numeric_limits<double>::quiet_NaN(), 100000, false, 0, 0), 0.0f);
        EXPECT_EQ (sample.readLinearValue (0, 5.0, 0, false, 0, 0), 0.0f);
    }
}

TEST (StreamingSampleData, EvictedPageStillHeldIsFreedByTheStreamingThread)
{
    StreamedFixture fixture (StreamedFixture::ramp (100000, 2), 0, makeManager());
    const auto& sample = *fixture.sample;
    sample.requestPage (1, false);
    fixture.serveAll();

    auto span = sample.acquireReadSpan (pageFrames + 5);
    ASSERT_NE (span.left, nullptr);
    // Watches the page without keeping it alive, so the test can tell when its memory really goes.
    const std::weak_ptr<const void> heldPage = span.keepAlive;
    sample.evictStreamingPageFromBackground (1);
    EXPECT_EQ (sample.getSampleValue (0, pageFrames + 5), 0.0f);
    EXPECT_EQ (span.left[5], fixture.expected (0, pageFrames + 5)) << "the span keeps its page";

    // The manager still holds a reference to the evicted page, so dropping the span frees nothing
    // on the reading thread. The memory goes in freeRetiredMemory, on the thread that calls it.
    span = {};
    EXPECT_FALSE (heldPage.expired()) << "the reader dropped the last reference";
    EXPECT_EQ (fixture.manager->freeRetiredMemory(), 0);
    EXPECT_TRUE (heldPage.expired());
}

TEST (StreamingSampleData, RetainedMemoryCountsTheHeadAndThePublishedPages)
{
    StreamedFixture fixture (StreamedFixture::ramp (100000, 2), 4096, makeManager());
    const auto& sample = *fixture.sample;
    constexpr auto payloadRecord = sizeof (StreamingSampleData::PagePayload);

    const auto empty = sample.getRetainedMemoryBytes();
    // Without pages the total is the head's 4096 * 2 * 4 = 32768 bytes, the fixed cost of the four
    // page slots and the object itself.
    EXPECT_EQ (empty, 4096u * 2 * sizeof (float) + 4 * 8 + 4 * sizeof (StreamingSampleData::Page) +
                          sizeof (StreamingSampleData));

    sample.requestPage (3, false);
    fixture.serveAll();
    // Page 3 adds 2 * 1696 * 4 = 13568 bytes of audio and the record that carries it. Evicting it
    // must take off exactly the same amount.
    EXPECT_EQ (sample.getRetainedMemoryBytes(), empty + 2 * 1696 * sizeof (float) + payloadRecord);

    sample.evictStreamingPageFromBackground (3);
    EXPECT_EQ (sample.getRetainedMemoryBytes(), empty);
}

TEST (StreamingSampleData, WithoutAManagerOnlyTheHeadSounds)
{
    StreamedFixture fixture (StreamedFixture::ramp (100000, 2), 4096, nullptr);
    const auto& sample = *fixture.sample;

    sample.primeReadPosition (pageFrames);
    sample.loadPageOnBackgroundThread (1); // never requested, so not loaded
    // With no queue to put them on, requests report that there is nothing to do instead of a
    // refusal.
    EXPECT_TRUE (sample.requestPage (1, false));
    EXPECT_TRUE (sample.requestPage (0, true));
    EXPECT_EQ (sample.getSampleValue (0, pageFrames), 0.0f);
    // Frame 4096 is the first one past the head. It belongs to page 0, which never loads here, so
    // it stays silent while frame 4095 sounds.
    EXPECT_EQ (sample.getSampleValue (0, 4096), 0.0f);
    EXPECT_EQ (sample.acquireReadSpan (5000).left, nullptr);
    EXPECT_EQ (sample.getSampleValue (1, 4095), fixture.expected (1, 4095));
}

TEST (StreamingSampleData, DestructionForgetsItsPagesAndItsQueuedRequests)
{
    StreamedFixture fixture (StreamedFixture::ramp (100000, 2), 4096, makeManager());
    auto& manager = *fixture.manager;

    fixture.sample->requestPage (1, false);
    manager.serveWaitingRequests();
    fixture.sample->requestPage (2, false);
    fixture.sample->requestPage (0, true);
    ASSERT_EQ (manager.getPageCache().getNumEntries(), 1u);

    // Frame 32768 is offset 0 of page 1, a touch offset. Page 2 is already waiting, so the
    // read-ahead adds only page 3. Taking the span after the reset would be too late to hold the
    // page.
    const auto span = fixture.sample->acquireReadSpan (pageFrames);
    fixture.sample.reset();
    EXPECT_EQ (manager.getPageCache().getNumEntries(), 0u);
    EXPECT_EQ (manager.getPageCache().getUsedBytes(), 0u);
    // The queued requests do not keep the sample alive: they stay in the queues after it has gone
    // and are still counted when served.
    EXPECT_EQ (manager.serveWaitingRequests(), 2) << "pages 2 and 3 (read ahead), served by skipping them";
    EXPECT_EQ (manager.serveWaitingRequests(), 1) << "the background one as well";
    EXPECT_EQ (span.left[5], fixture.expected (0, pageFrames + 5)) << "the span holds its page";
}

TEST (StreamingSampleData, AudioThreadReadsDoNotAllocate)
{
    constexpr int numFrames = 20 * pageFrames;
    StreamedFixture fixture (StreamedFixture::ramp (numFrames, 2), 4096, makeManager());
    const auto& sample = *fixture.sample;
    float sum = 0.0f;

    // Warm-up: every page loaded, and the first use of the atomic shared-pointer operations and the queue.
    for (int page = 0; page < 20; ++page)
        sample.requestPage (page, false);

    fixture.serveAll();
    sum += sample.getSampleValue (0, 2 * pageFrames + 3);
    // Page 1 gives the loop below a miss to handle. Page 12 lies beyond its reach, as page 3 reads
    // ahead only to page 11, and is left for the prime call.
    sample.evictStreamingPageFromBackground (1);
    sample.evictStreamingPageFromBackground (12);

    {
        // The probes watch only this block, so the warm-up and the checks after it are not
        // counted.
        test::AllocationProbe probe;
        test::LockProbe locks;

        // A step of 7 shares no factor with 256, so the reads fall on touch offsets and between
        // them. It also lands on frame 89999, where the interpolated read at 89999.5 has to wrap
        // to the loop start at frame 100.
        for (int frame = 0; frame < 4 * pageFrames; frame += 7)
        {
            sum += sample.getSampleValue (1, frame);
            sum += sample.readSampleFrames2 ({ frame, frame + 1 }).right[1];
            sum += sample.readSampleFrames4 ({ frame, frame + 1, frame + 2, frame + 3 }).left[3];
            sum += sample.readLinearValue (0, frame + 0.5, numFrames, true, 100, 90000);
            sum += (float) sample.acquireReadSpan (frame).endFrame;
        }

        sample.primeReadPosition (11 * pageFrames); // queues the evicted page 12
        EXPECT_EQ (probe.getAllocationCount(), 0);
        EXPECT_EQ (probe.getFreeCount(), 0);
        // Neither a page's payload load nor a queued request with its wake-up takes a lock.
        EXPECT_EQ (locks.getLockCount(), 0);
    }

    EXPECT_EQ (fixture.waitingRequests(), 2) << "pages 1 and 12";
    // Uses the sum, so the results of the reads are not simply thrown away.
    EXPECT_TRUE (std::isfinite (sum));
}
// A FLAC sample made by the loader reads on the audio thread as any streamed one does: its pages come
// from the file the streaming thread opened, and no read allocates, frees or locks.
TEST (StreamingSampleData, AudioThreadReadsOfAStreamedFlacDoNotAllocate)
{
    FileFixture files ({ 6 * pageFrames, 2, 24, TestWaveform::sine, 48000.0, TestAudioFormat::flac });
    StreamingSampleLoader loader;
    loader.getFormatManager().registerBasicFormats();
    const auto manager = makeManager();
    juce::String error;
    // The manager is passed with the call, so this loader needs none set beforehand.
    const auto loaded = loader.load (files.file, profileForMode (SampleLoadingMode::fastDisk), manager, error);
    ASSERT_NE (loaded, nullptr) << error;
    const auto& sample = *loaded;
    float sum = 0.0f;

    // Warm-up: the first use of the atomic shared-pointer operations and the queue, pages loaded.
    sample.primeReadPosition (0);
    while (manager->serveWaitingRequests() > 0)
    {
    }
    sum += sample.getSampleValue (0, 2 * pageFrames + 3);

    {
        test::AllocationProbe probe;
        test::LockProbe locks;

        for (int frame = 0; frame < 6 * pageFrames; frame += 7)
        {
            sum += sample.getSampleValue (1, frame);
            sum += sample.readSampleFrames4 ({ frame, frame + 1, frame + 2, frame + 3 }).left[3];
            sum += sample.readLinearValue (0, frame + 0.5, 6 * pageFrames, true, 100, 90000);
            sum += (float) sample.acquireReadSpan (frame).endFrame;
        }

        // Page 5 is the last one and already loaded, so this call has nothing to queue; it checks
        // the path that finds its work done.
        sample.primeReadPosition (5 * pageFrames);
        EXPECT_EQ (probe.getAllocationCount(), 0);
        EXPECT_EQ (probe.getFreeCount(), 0);
        EXPECT_EQ (locks.getLockCount(), 0);
    }

    EXPECT_TRUE (std::isfinite (sum));
}
} // namespace
} // namespace velmora::engine

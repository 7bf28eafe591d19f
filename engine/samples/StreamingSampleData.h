#pragma once

#include "engine/samples/SampleData.h"
#include "engine/samples/SampleReaderFactory.h"
#include "engine/samples/SamplePage.h"
#include "engine/samples/SampleStreamingManager.h"
#include "engine/samples/StreamingSamplePageClient.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::engine
{
/** A streamed sample that is not memory-mapped (FLAC, an archive entry, an unmappable file, or the first
    two channels of a file with more): the head is decoded in memory from the start, the rest is read
    in pages of 32768 frames through its own reader on the streaming manager's thread, and the page
    cache may evict them again. Made by the streaming loader, always inside a std::shared_ptr. Reads
    never allocate, block or touch the file: a missing page reads as 0 and is queued on the playback
    queue. */
class StreamingSampleData : public SampleData,
                            public StreamingSamplePageClient,
                            public std::enable_shared_from_this<StreamingSampleData>
{
public:
    static constexpr int pageFrames = 32768;
    static constexpr int readAheadPages = 8;

    using PagePayload = SamplePagePayload;

    /** The record of one page, kept for the sample's life. */
    struct Page : SamplePage
    {
        /** Set while a request for this page waits on the playback queue, so it waits there once. */
        std::atomic<std::uint8_t> playbackQueued{ 0 };
    };

    /** Takes ownership of the reader, kept open for page reads, and of the head: the first frames,
        numChannels channels (an empty buffer for no head). Pages that lie wholly inside the head count
        as loaded from the start and are never requested. Allocates; not for the audio thread. */
    StreamingSampleData (juce::File file, std::unique_ptr<juce::AudioFormatReader> reader,
                         juce::AudioBuffer<float> head, double sampleRate, int lengthInFrames, int numChannels,
                         std::shared_ptr<SampleStreamingManager> manager);

    /** The same for a sample whose reader the streaming thread opens from the file when it first reads a
        page, and closes again when the manager finds too many open (SampleStreamingManager::
        maxOpenReaders): a sample keeps no file or decoder open while it is not streaming. */
    StreamingSampleData (const SampleFileFacts& fileToOpen, juce::AudioBuffer<float> head, double sampleRate,
                         int lengthInFrames, int numChannels, std::shared_ptr<SampleStreamingManager> manager);

    /** Removes this sample's entries from the manager's page cache (which locks). */
    ~StreamingSampleData() override;

    // Audio thread: no allocation, locks or I/O, apart from the short lock that the standard atomic
    // shared-pointer operations may take.
    float getSampleValue (int channel, int frame) const noexcept override;
    SampleFrames2 readSampleFrames2 (std::array<int, 2> frames) const noexcept override;
    SampleFrames4 readSampleFrames4 (std::array<int, 4> frames) const noexcept override;

    /** The whole head for a frame inside it, else the window of the frame's page when it is loaded. */
    SampleReadSpan acquireReadSpan (int frame) const noexcept override;

    float readLinearValue (int channel, double position, int endFrame, bool loopEnabled, int loopStart,
                           int loopEnd) const noexcept override;

    /** Requests the frame's page and queues the read-ahead from it again. */
    void primeReadPosition (int frame) const noexcept override;

    bool isFullyPreloaded() const noexcept override;
    std::uint64_t getRetainedMemoryBytes() const noexcept override;

    // Streaming thread (eviction also under the page cache's lock).
    void loadPageOnBackgroundThread (int pageIndex) const override;
    void evictStreamingPageFromBackground (int pageIndex) const noexcept override;
    std::uint64_t getStreamingPageLastUse (int pageIndex) const noexcept override;
    void closeReaderOnBackgroundThread() const override;

    /** Queues an empty page on the background queue or the playback queue; a page already waiting on
        the background queue is queued once more on the playback queue. True when nothing more needs
        doing (out of range, no manager, loaded, failed or already waiting there) or the request was
        queued; false when the queue refused it, leaving the page as it was for a later read to ask
        again. Any thread; no allocation. */
    bool requestPage (int pageIndex, bool background) const noexcept;

    /** Queues the next readAheadPages pages on the playback queue once per page; should the queue
        refuse any of them, the next read-ahead from the page tries again. Any thread; no allocation. */
    void requestReadAhead (int pageIndex) const noexcept;

    int getHeadFrames() const noexcept { return head.getNumSamples(); }

    /** Whether the sample holds a reader open for its page reads: the streaming thread's to ask, or a
        test's that serves the queues itself. */
    bool hasOpenReader() const noexcept { return reader != nullptr; }

private:
    Page* findPage (int pageIndex) const noexcept;
    int lastPageIndex() const noexcept { return (int) pages.size() - 1; }
    bool headHasAudio() const noexcept { return head.getNumChannels() >= 1; }
    bool isInHead (int frame) const noexcept;
    void touch (int pageIndex, Page& page) const noexcept;

    template <size_t numFrames>
    bool readFrames (const std::array<int, numFrames>& frames, std::array<float, numFrames>& left,
                     std::array<float, numFrames>& right) const noexcept;

    /** The reader for the page reads: used, opened and closed only by the streaming thread after
        construction. */
    mutable std::unique_ptr<juce::AudioFormatReader> reader;
    std::optional<SampleFileFacts> reopenFrom; // where the reader is opened again; none: it stays open
    juce::AudioBuffer<float> head;                   // immutable after construction
    std::shared_ptr<SampleStreamingManager> manager;
    std::vector<std::unique_ptr<Page>> pages;
};
} // namespace velmora::engine

#pragma once

#include "engine/samples/SampleData.h"
#include "engine/samples/SamplePage.h"
#include "engine/samples/SampleStreamingManager.h"
#include "engine/samples/StreamingSamplePageClient.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::engine
{
/** A plain WAV or AIFF sample of one or two channels read through a memory-mapped reader over the whole
    file. Decoded audio exists only in pages of 4096 frames: the head pages are decoded by the constructor
    and kept, the others are decoded on the streaming manager's thread when a read asks for them and may
    be evicted by its page cache. Made by the streaming loader, always inside a std::shared_ptr. Reads
    never allocate, block or touch the file: a missing page reads as 0 and is queued on the playback
    queue. */
class MemoryMappedSampleData : public SampleData,
                               public StreamingSamplePageClient,
                               public std::enable_shared_from_this<MemoryMappedSampleData>
{
public:
    static constexpr int pageFrames = 4096;
    static constexpr int readAheadPages = 32;
    static constexpr int touchIntervalFrames = SamplePage::touchIntervalFrames;

    /** Decoded audio of one page; immutable once published. */
    using PagePayload = SamplePagePayload;

    /** The record of one page, kept for the sample's life. */
    using Page = SamplePage;

    /** Takes ownership of a reader already mapped over the whole file and decodes the head pages that
        the given number of preloaded frames needs (whole pages). With an empty manager no page is ever
        requested, so only the head pages sound. Allocates; not for the audio thread. */
    MemoryMappedSampleData (juce::File file, std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader,
                            int preloadFrames, std::shared_ptr<SampleStreamingManager> manager);

    /** Removes this sample's entries from the manager's page cache (which locks). */
    ~MemoryMappedSampleData() override;

    // Audio thread: no allocation, locks or I/O, apart from the short lock that the standard atomic
    // shared-pointer operations may take.
    float getSampleValue (int channel, int frame) const noexcept override;
    SampleFrames2 readSampleFrames2 (std::array<int, 2> frames) const noexcept override;
    SampleFrames4 readSampleFrames4 (std::array<int, 4> frames) const noexcept override;

    /** The window of the frame's page when it is loaded, with the payload as keepAlive. */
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

    /** Queues an empty page on the playback queue. True when nothing more needs doing (the page is not
        empty, out of range, or there is no manager) or the request was queued; false when the queue
        refused it, leaving the page empty for a later read to ask again. Any thread; no allocation. */
    bool requestPage (int pageIndex) const noexcept;

    /** Queues the next readAheadPages pages once per page; should the queue refuse any of them, the
        next touch of the page tries again. Any thread; no allocation. */
    void requestReadAhead (int pageIndex) const noexcept;

    /** Decodes the page from the mapped file; empty for an index out of range or without a reader.
        Allocates: streaming thread or constructor only. */
    std::shared_ptr<const PagePayload> decodePage (int pageIndex) const;

private:
    /** Null for an index out of range. The records themselves are shared state, hence not const. */
    Page* findPage (int pageIndex) const noexcept;
    int lastPageIndex() const noexcept { return (int) pages.size() - 1; }

    void touch (int pageIndex, Page& page) const noexcept;

    /** The page holding every frame, or null when they lie in different pages or out of range. */
    template <size_t numFrames>
    Page* findCommonPage (const std::array<int, numFrames>& frames) const noexcept;

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader; // used only by page decoding
    std::shared_ptr<SampleStreamingManager> manager;
    std::vector<std::unique_ptr<Page>> pages;
    std::uint64_t mappedFileBytes = 0; // the file's size when the sample was made, 0 when unreadable
};
} // namespace velmora::engine

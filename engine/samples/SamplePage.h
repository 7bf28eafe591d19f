#pragma once

#include "engine/samples/SampleData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace velmora::engine
{
class SampleStreamingManager;

/** Decoded audio of one page of a paged sample; immutable once published. */
struct SamplePagePayload
{
    /** A cleared buffer of channels x numFrames with validFrames and bytes set to match. Allocates. */
    static std::shared_ptr<SamplePagePayload> makeCleared (int numChannels, int numFrames);

    juce::AudioBuffer<float> buffer; // numChannels x validFrames, from the page's first frame
    int validFrames = 0;             // the page size, fewer for the last page
    std::uint64_t bytes = 0;         // what the page cache charges: channels x validFrames x 4
};

/** The record of one page of a paged sample, kept for the sample's life, and the page operations that
    every paged kind shares: reading a loaded page, touching it, publishing a decoded payload and
    evicting it. The owning sample decides which page a frame lies in and when to request pages.
    Reads run on the audio thread and never allocate, lock or block: the payload is a standard atomic
    shared pointer, which libstdc++ guards with a spin bit in the pointer itself for the few
    instructions of a reference count change, not a mutex. Publishing and eviction run on the
    streaming thread. */
struct SamplePage
{
    enum State : std::uint32_t
    {
        empty = 0,
        requested = 1, // queued or being decoded
        loaded = 2,
        failed = 3 // final: never requested again, reads as silence
    };

    /** Per-sample reads touch a page only at offsets that are a multiple of this. */
    static constexpr int touchIntervalFrames = 256;

    static bool isTouchOffset (int offset) noexcept { return offset % touchIntervalFrames == 0; }

    /** Negative channels read channel 0, channels past the last read the last. */
    static int clampChannel (int channel, int numChannels) noexcept
    {
        return channel < 0 ? 0 : (channel < numChannels ? channel : numChannels - 1);
    }

    /** The payload while the page is loaded and holds at least one channel, else null. */
    std::shared_ptr<const SamplePagePayload> loadedPayload() const noexcept;

    /** The use-clock value for a touch: the manager's clock, or this page's last use + 1 without one. */
    std::uint64_t nextUseValue (SampleStreamingManager* manager) const noexcept;

    /** Sets lastUse to nextUseValue() and returns it; the read-ahead of a touch is the sample's. */
    std::uint64_t markUsed (SampleStreamingManager* manager) noexcept;

    std::uint64_t getLastUse() const noexcept;

    /** The value at the absolute frame from a loaded page; false when the page is not loaded or the
        frame lies outside its valid frames. */
    bool readValue (int channel, int frame, float& value) const noexcept;

    /** All frames from a loaded page (right = left for mono), when every frame lies in its valid
        frames; false otherwise, with the outputs untouched. */
    template <size_t numFrames>
    bool readFrames (const std::array<int, numFrames>& frames, std::array<float, numFrames>& left,
                     std::array<float, numFrames>& right) const noexcept;

    /** The interpolated value between frames a and b, when both lie in the loaded page. */
    bool readLinear (int channel, int a, int b, float frac, float& value) const noexcept;

    /** The window of the loaded page with its payload as keepAlive; the empty span when not loaded. */
    SampleReadSpan readSpan() const noexcept;

    /** Streaming thread: marks the page used, stores the payload (empty after a failed decode) and then
        the state that tells readers to look at it, loaded or failed. Returns the lastUse value set. */
    std::uint64_t publish (SampleStreamingManager* manager, std::shared_ptr<const SamplePagePayload> decoded) noexcept;

    /** Streaming thread: a loaded page becomes empty; false when it was not loaded. A payload a reader
        still holds is handed to the manager to free once the reader lets go, so that the audio thread
        never drops the last reference. */
    bool evict (SampleStreamingManager* manager) noexcept;

    /** Queues the pages firstAhead to lastAhead through the sample's request function, once until the
        flag is cleared again; should any request be refused, the flag is cleared so that a later touch
        tries again. Every page is asked for even after a refusal: the queue may have room again for the
        next one. */
    template <typename RequestPage>
    void requestPagesAhead (int firstAhead, int lastAhead, RequestPage&& requestPage) noexcept
    {
        auto expected = (std::uint8_t) 0;

        if (! readAheadRequested.compare_exchange_strong (expected, 1))
            return;

        auto allQueued = true;

        for (auto ahead = firstAhead; ahead <= lastAhead; ++ahead)
            allQueued = requestPage (ahead) && allQueued;

        if (! allQueued)
            readAheadRequested.store (0);
    }

    /** The published payload's bytes plus the payload record, 0 without one. */
    std::uint64_t getPayloadMemoryBytes() const noexcept;

    int firstFrame = 0;

    std::atomic<std::shared_ptr<const SamplePagePayload>> payload;

    /** Use-clock value of the last touch. Written by readers and the streaming thread alike and read
        only to order evictions, so it is accessed through relaxed atomic references. */
    std::uint64_t lastUse = 0;

    std::atomic<std::uint32_t> state{ empty };

    /** Set once the pages after this one have been queued from it. */
    std::atomic<std::uint8_t> readAheadRequested{ 0 };
};

extern template bool SamplePage::readFrames<2> (const std::array<int, 2>&, std::array<float, 2>&,
                                                std::array<float, 2>&) const noexcept;
extern template bool SamplePage::readFrames<4> (const std::array<int, 4>&, std::array<float, 4>&,
                                                std::array<float, 4>&) const noexcept;
} // namespace velmora::engine

#pragma once

#include "engine/samples/StreamingPageCache.h"
#include "engine/samples/StreamingSamplePageClient.h"
#include "library/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora::engine
{
/** The background thread that loads the pages of paged samples for one streaming loading mode, and the
    page cache that bounds their memory. Made and started by the shared sample pool, one per streaming
    mode, and shared by every sample of that mode. Voices never wait for it: they queue requests with
    enqueueRequest(), which never allocates or waits, and read silence until the page arrives. The thread
    serves the playback queue before the background queue. */
class SampleStreamingManager : public juce::Thread
{
public:
    static constexpr int queueCapacity = 8192; // one slot stays free, so 8191 requests can wait

    /** One queue slot. The weak pointer is released once the request has been served, so that producers
        only ever write into empty slots and never free a dead sample's memory themselves. */
    struct Request
    {
        std::weak_ptr<const StreamingSamplePageClient> client;
        int page = -1; // -1 in a slot never written
    };

    /** A bounded request queue with any number of producers (serialised by a try-lock) and one consumer,
        this manager's thread. */
    struct RequestQueue
    {
        RequestQueue();

        juce::AbstractFifo fifo{ queueCapacity };
        std::unique_ptr<Request[]> slots;
        juce::SpinLock producerLock;
    };

    /** Both queues empty, the use clock at 1, the cache's budget 0. The thread is not started here. */
    SampleStreamingManager();

    /** Stops the thread (waiting at most 1500 ms), then frees the cache entries and the queues. */
    ~SampleStreamingManager() override;

    /** Asks the thread to exit, wakes it and waits at most the given time for it to stop. The shared
        pool stops its managers this way at shutdown, also ones that stores still hold. */
    void stopStreaming (int timeoutMs);

    /** Pages that a read, a voice start or read-ahead needs now. */
    RequestQueue& getPlaybackQueue() noexcept { return playbackQueue; }

    /** The first page of each newly loaded streamed sample. */
    RequestQueue& getBackgroundQueue() noexcept { return backgroundQueue; }

    /** Queues a request for the page and wakes the thread. False, and nothing queued, for a negative
        page, a full queue, or another producer writing to the queue at this moment: producers never
        wait for each other, and the caller asks again on a later read. Any thread, the audio thread
        among them: no allocation, no lock and no waiting (see wake()). */
    bool enqueueRequest (RequestQueue& queue, std::weak_ptr<const StreamingSamplePageClient> client, int page) noexcept;

    /** One pass of the thread's loop without its wait: serves up to a whole queue of playback requests,
        or else one background request; requests whose sample has gone are skipped. Returns the number
        served (0 when both queues were empty). The thread calls it; call it directly only while the
        thread is not running, as the queues have one consumer. */
    int serveWaitingRequests();

    /** Waits for a wake-up (a queued request, retired memory or shutdown) for at most the given time
        (without a limit when negative), consuming it; true when there was one. The thread sleeps here
        while both queues are empty: until woken, or for 10 ms at a time while retired memory is still
        held elsewhere (nobody says when a reader lets go of an evicted page). */
    bool waitForWakeUp (int timeoutMs);

    /** The clock of page use: returns the current value and advances it by 1. Any thread. */
    std::uint64_t advanceUseClock() noexcept { return useClock.fetch_add (1); }

    /** Waits until the playback queue is empty, so every page asked for before the call (and meanwhile)
        has been loaded, or until timeoutMs have passed; true when it emptied. For an offline render
        between its blocks, which can afford to wait where a player reads silence. It blocks: never on
        the audio thread while it plays in real time. */
    bool waitForPlaybackRequests (int timeoutMs);

    /** Whether pages asked for on the playback queue are still waiting to be served. Any thread, without
        a lock: an audio thread that may wait looks here first and waits only where there is a reason. */
    bool hasPlaybackRequests() const noexcept { return playbackQueue.fifo.getNumReady() > 0; }

    StreamingPageCache& getPageCache() noexcept { return pageCache; }

    /** How many samples may keep a reader (an open file and its decoder) for their page reads at once. */
    static constexpr int maxOpenReaders = 64;

    /** Streaming thread (the one consumer of the queues): the sample has its reader open and has just
        read a page through it. Once more than maxOpenReaders samples have, the one whose reader was used
        longest ago is asked to close it, so a library of thousands of streamed samples keeps a few files
        and decoders open, not one each. */
    void noteReaderInUse (const std::weak_ptr<const StreamingSamplePageClient>& client,
                          const StreamingSamplePageClient* identity);

    /** Keeps an evicted page's memory until nobody else holds it, then frees it on this manager's
        thread, so that a voice letting go of a page it was reading never frees it on the audio
        thread. Any thread but the audio thread (it locks and may allocate). */
    void retire (std::shared_ptr<const void> memory);

    /** Frees the retired memory nobody else holds any more; the thread calls it on every pass. Returns
        how many retired objects are still held elsewhere. */
    int freeRetiredMemory();

    void run() override;

private:
    int serveRequests (RequestQueue& queue, int maxRequests);

    RequestQueue playbackQueue;
    RequestQueue backgroundQueue;
    library::WakeSignal wakeSignal; // posted by every producer, without a lock
    StreamingPageCache pageCache;
    std::atomic<std::uint64_t> useClock{ 1 };
    std::mutex servedLock; // with servedSignal, given by the thread after each pass that served
    std::condition_variable servedSignal;
    std::mutex retiredLock;
    std::vector<std::shared_ptr<const void>> retired;

    struct OpenReader
    {
        std::weak_ptr<const StreamingSamplePageClient> client;
        const StreamingSamplePageClient* identity = nullptr;
    };
    std::vector<OpenReader> openReaders; // the consumer's alone; the one used last at the back
};
} // namespace velmora::engine

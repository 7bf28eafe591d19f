#include "engine/samples/SampleStreamingManager.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace velmora::engine
{
namespace
{
constexpr int retiredCheckMs = 10;
constexpr int stopTimeoutMs = 1500;
} // namespace

SampleStreamingManager::RequestQueue::RequestQueue() : slots (std::make_unique<Request[]> ((size_t) queueCapacity)) {}

SampleStreamingManager::SampleStreamingManager() : juce::Thread ("Velmora sample streaming")
{
    openReaders.reserve ((size_t) maxOpenReaders + 1);
}

SampleStreamingManager::~SampleStreamingManager()
{
    stopStreaming (stopTimeoutMs);
}

void SampleStreamingManager::stopStreaming (int timeoutMs)
{
    signalThreadShouldExit();
    wakeSignal.post();
    stopThread (timeoutMs);
}

bool SampleStreamingManager::enqueueRequest (RequestQueue& queue, std::weak_ptr<const StreamingSamplePageClient> client,
                                             int page) noexcept
{
    if (page < 0)
        return false;

    const juce::SpinLock::ScopedTryLockType producer (queue.producerLock);

    if (! producer.isLocked())
        return false;

    if (queue.fifo.getFreeSpace() < 1)
        return false;

    {
        // The slot is filled before the write position that publishes it moves on.
        const auto write = queue.fifo.write (1);
        auto& slot = queue.slots[(size_t) write.startIndex1];
        slot.client = std::move (client);
        slot.page = page;
    }

    wakeSignal.post();
    return true;
}

void SampleStreamingManager::noteReaderInUse (const std::weak_ptr<const StreamingSamplePageClient>& client,
                                              const StreamingSamplePageClient* identity)
{
    if (identity == nullptr)
        return;

    // A sample made at the address of one gone takes its entry over.
    const auto found = std::find_if (openReaders.begin(), openReaders.end(),
                                     [identity] (const OpenReader& open) { return open.identity == identity; });
    if (found != openReaders.end())
        openReaders.erase (found);

    openReaders.push_back ({ client, identity });

    // Entries of samples that have gone free their place first.
    openReaders.erase (std::remove_if (openReaders.begin(), openReaders.end(),
                                       [] (const OpenReader& open) { return open.client.expired(); }),
                       openReaders.end());

    if ((int) openReaders.size() <= maxOpenReaders)
        return;

    const auto oldest = openReaders.front().client.lock();
    openReaders.erase (openReaders.begin());

    if (oldest != nullptr)
        oldest->closeReaderOnBackgroundThread();
}

int SampleStreamingManager::serveWaitingRequests()
{
    if (const auto served = serveRequests (playbackQueue, queueCapacity); served > 0)
        return served;

    return serveRequests (backgroundQueue, 1);
}

bool SampleStreamingManager::waitForWakeUp (int timeoutMs)
{
    return wakeSignal.wait (timeoutMs);
}

bool SampleStreamingManager::waitForPlaybackRequests (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (servedLock);
    return servedSignal.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, timeoutMs)),
                                  [this] { return playbackQueue.fifo.getNumReady() == 0; });
}

void SampleStreamingManager::run()
{
    while (! threadShouldExit())
    {
        const auto served = serveWaitingRequests();

        if (served > 0)
        {
            // The queue's read position moved on before the lock is taken, so a waiter either saw the
            // move or is already waiting for the signal.
            const std::lock_guard<std::mutex> guard (servedLock);
            servedSignal.notify_all();
        }

        const auto stillHeld = freeRetiredMemory();

        if (served == 0)
            waitForWakeUp (stillHeld > 0 ? retiredCheckMs : -1);
    }
}

void SampleStreamingManager::retire (std::shared_ptr<const void> memory)
{
    if (memory == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> guard (retiredLock);
        retired.push_back (std::move (memory));
    }
    wakeSignal.post();
}

int SampleStreamingManager::freeRetiredMemory()
{
    std::vector<std::shared_ptr<const void>> unused;

    {
        const std::lock_guard<std::mutex> guard (retiredLock);
        const auto stillHeld =
            std::partition (retired.begin(), retired.end(), [] (const auto& memory) { return memory.use_count() > 1; });
        std::move (stillHeld, retired.end(), std::back_inserter (unused));
        retired.erase (stillHeld, retired.end());
    }

    // Freed outside the lock.
    unused.clear();

    const std::lock_guard<std::mutex> guard (retiredLock);
    return (int) retired.size();
}

int SampleStreamingManager::serveRequests (RequestQueue& queue, int maxRequests)
{
    const auto numToServe = juce::jmin (queue.fifo.getNumReady(), maxRequests);

    if (numToServe <= 0)
        return 0;

    const auto serveSlot = [] (Request& slot)
    {
        if (const auto sample = slot.client.lock())
            sample->loadPageOnBackgroundThread (slot.page);

        // Released here rather than when a producer overwrites the slot: the last weak reference to a
        // gone sample frees its memory, which must happen on this thread, not on the audio thread.
        slot.client.reset();
    };

    // The read position moves on only after the whole batch, when the scoped read goes.
    const auto read = queue.fifo.read (numToServe);
    read.forEach ([&] (int index) { serveSlot (queue.slots[(size_t) index]); });
    return numToServe;
}
} // namespace velmora::engine

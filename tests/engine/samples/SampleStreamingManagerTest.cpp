#include "engine/samples/SampleStreamingManager.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace velmora::engine
{
namespace
{
using Queue = SampleStreamingManager::RequestQueue;
constexpr int maxWaitingRequests = SampleStreamingManager::queueCapacity - 1;

/** A paged sample that logs each page load as its name followed by the page index. */
class RecordingSample : public StreamingSamplePageClient, public std::enable_shared_from_this<RecordingSample>
{
public:
    RecordingSample (std::string sampleName, std::vector<std::string>& loadLog)
        : name (std::move (sampleName)), log (loadLog)
    {
    }

    void loadPageOnBackgroundThread (int pageIndex) const override
    {
        log.push_back (name + std::to_string (pageIndex));

        if (onLoad)
            onLoad (pageIndex);
    }

    void evictStreamingPageFromBackground (int) const noexcept override {}
    std::uint64_t getStreamingPageLastUse (int) const noexcept override { return 0; }

    std::weak_ptr<const StreamingSamplePageClient> pageClient() const noexcept { return weak_from_this(); }

    std::function<void (int)> onLoad;

private:
    std::string name;
    std::vector<std::string>& log;
};

std::shared_ptr<RecordingSample> makeSample (const std::string& name, std::vector<std::string>& log)
{
    return std::make_shared<RecordingSample> (name, log);
}

/** Counts the frees of the memory a shared sample lives in (object and control block together). */
template <typename T>
struct FreeCountingAllocator
{
    using value_type = T;

    explicit FreeCountingAllocator (int& counter) noexcept : frees (&counter) {}

    template <typename U>
    FreeCountingAllocator (const FreeCountingAllocator<U>& other) noexcept : frees (other.frees)
    {
    }

    T* allocate (size_t n) { return std::allocator<T>{}.allocate (n); }

    void deallocate (T* p, size_t n) noexcept
    {
        ++*frees;
        std::allocator<T>{}.deallocate (p, n);
    }

    template <typename U>
    bool operator== (const FreeCountingAllocator<U>& other) const noexcept
    {
        return frees == other.frees;
    }

    int* frees;
};

//==============================================================================
TEST (SampleStreamingManager, StartsIdleWithEmptyQueues)
{
    SampleStreamingManager manager;

    EXPECT_EQ (manager.getThreadName(), juce::String ("Velmora sample streaming"));
    EXPECT_FALSE (manager.isThreadRunning());

    for (auto* queue : { &manager.getPlaybackQueue(), &manager.getBackgroundQueue() })
    {
        EXPECT_EQ (queue->fifo.getNumReady(), 0);
        EXPECT_EQ (queue->fifo.getFreeSpace(), maxWaitingRequests);

        for (int i = 0; i < SampleStreamingManager::queueCapacity; ++i)
            ASSERT_EQ (queue->slots[(size_t) i].page, -1) << "slot " << i;
    }

    EXPECT_EQ (manager.advanceUseClock(), 1u);
    EXPECT_EQ (manager.advanceUseClock(), 2u);
    EXPECT_EQ (manager.getPageCache().getBudgetBytes(), 0u);
    EXPECT_EQ (manager.getPageCache().getUsedBytes(), 0u);
    EXPECT_EQ (manager.serveWaitingRequests(), 0);
    EXPECT_FALSE (manager.waitForWakeUp (0));
}

TEST (SampleStreamingManager, QueueHoldsOneRequestFewerThanItsSlots)
{
    struct Case
    {
        const char* name;
        Queue& (SampleStreamingManager::*queue)() noexcept;
        int servedInOnePass;
    };

    const Case cases[] = { { "playback", &SampleStreamingManager::getPlaybackQueue, maxWaitingRequests },
                           { "background", &SampleStreamingManager::getBackgroundQueue, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SampleStreamingManager manager;
        std::vector<std::string> log;
        const auto sample = makeSample ("a", log);
        auto& queue = (manager.*c.queue)();

        for (int page = 0; page < maxWaitingRequests; ++page)
            ASSERT_TRUE (manager.enqueueRequest (queue, sample->pageClient(), page)) << "page " << page;

        EXPECT_FALSE (manager.enqueueRequest (queue, sample->pageClient(), maxWaitingRequests));

        EXPECT_EQ (manager.serveWaitingRequests(), c.servedInOnePass);
        ASSERT_EQ (log.size(), (size_t) c.servedInOnePass);
        EXPECT_EQ (log.front(), "a0");
        EXPECT_EQ (log.back(), "a" + std::to_string (c.servedInOnePass - 1));

        // The freed slots take new requests, wrapping round the end of the slot array.
        for (int i = 0; i < c.servedInOnePass; ++i)
            ASSERT_TRUE (manager.enqueueRequest (queue, sample->pageClient(), 9000 + i));

        EXPECT_FALSE (manager.enqueueRequest (queue, sample->pageClient(), 1));
        EXPECT_EQ (queue.fifo.getNumReady(), maxWaitingRequests);
    }
}

TEST (SampleStreamingManager, RefusesNegativePagesAndBusyProducers)
{
    SampleStreamingManager manager;
    std::vector<std::string> log;
    const auto sample = makeSample ("a", log);
    auto& queue = manager.getPlaybackQueue();

    EXPECT_FALSE (manager.enqueueRequest (queue, sample->pageClient(), -1));

    {
        const juce::SpinLock::ScopedLockType otherProducer (queue.producerLock);
        EXPECT_FALSE (manager.enqueueRequest (queue, sample->pageClient(), 2));
    }

    EXPECT_EQ (queue.fifo.getNumReady(), 0);
    EXPECT_FALSE (manager.waitForWakeUp (0)); // a refused request wakes nobody

    EXPECT_TRUE (manager.enqueueRequest (queue, sample->pageClient(), 2));
    EXPECT_EQ (manager.serveWaitingRequests(), 1);
    EXPECT_EQ (log, (std::vector<std::string>{ "a2" }));
}

TEST (SampleStreamingManager, QueuedRequestWakesTheThreadOnce)
{
    SampleStreamingManager manager;
    std::vector<std::string> log;
    const auto sample = makeSample ("a", log);

    EXPECT_FALSE (manager.waitForWakeUp (0));

    for (auto* queue : { &manager.getPlaybackQueue(), &manager.getBackgroundQueue() })
    {
        ASSERT_TRUE (manager.enqueueRequest (*queue, sample->pageClient(), 0));
        EXPECT_TRUE (manager.waitForWakeUp (0));
        EXPECT_FALSE (manager.waitForWakeUp (0)); // the wake-up resets itself
    }
}

TEST (SampleStreamingManager, QueueingNeverAllocates)
{
    SampleStreamingManager manager;
    std::vector<std::string> log;
    log.reserve (2 * SampleStreamingManager::queueCapacity);
    const auto sample = makeSample ("a", log);
    auto& playback = manager.getPlaybackQueue();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "fresh slots" : "served slots");
        const test::AllocationProbe probe;
        const test::LockProbe locks;

        for (int page = 0; page < maxWaitingRequests; ++page)
            manager.enqueueRequest (playback, sample->pageClient(), page);

        manager.enqueueRequest (playback, sample->pageClient(), 0); // full
        manager.enqueueRequest (manager.getBackgroundQueue(), sample->pageClient(), -1);
        manager.enqueueRequest (manager.getBackgroundQueue(), sample->pageClient(), 0);

        {
            const juce::SpinLock::ScopedLockType otherProducer (manager.getBackgroundQueue().producerLock);
            manager.enqueueRequest (manager.getBackgroundQueue(), sample->pageClient(), 1);
        }

        EXPECT_EQ (probe.getAllocationCount(), 0);
        EXPECT_EQ (probe.getFreeCount(), 0);
        // Waking the streaming thread takes no lock either.
        EXPECT_EQ (locks.getLockCount(), 0);
        EXPECT_EQ (playback.fifo.getNumReady(), maxWaitingRequests);

        while (manager.serveWaitingRequests() > 0)
        {
        }
    }
}

//==============================================================================
TEST (SampleStreamingManager, ServesPlaybackRequestsBeforeEachBackgroundRequest)
{
    SampleStreamingManager manager;
    std::vector<std::string> log;
    const auto loaded = makeSample ("bg", log);
    const auto played = makeSample ("pb", log);
    auto& playback = manager.getPlaybackQueue();

    // A voice asks for a page while the thread loads a background page.
    loaded->onLoad = [&] (int page)
    {
        if (page == 0)
            manager.enqueueRequest (playback, played->pageClient(), 7);
    };

    manager.enqueueRequest (manager.getBackgroundQueue(), loaded->pageClient(), 0);
    manager.enqueueRequest (manager.getBackgroundQueue(), loaded->pageClient(), 1);
    manager.enqueueRequest (playback, played->pageClient(), 2);
    manager.enqueueRequest (playback, played->pageClient(), 3);

    std::vector<int> served;
    for (int pass = 0; pass < 5; ++pass)
        served.push_back (manager.serveWaitingRequests());

    EXPECT_EQ (served, (std::vector<int>{ 2, 1, 1, 1, 0 }));
    EXPECT_EQ (log, (std::vector<std::string>{ "pb2", "pb3", "bg0", "pb7", "bg1" }));
}

TEST (SampleStreamingManager, RequestsOfGoneSamplesAreSkippedAndTheirMemoryFreedWhenServed)
{
    SampleStreamingManager manager;
    std::vector<std::string> log;
    int frees = 0;
    auto gone = std::allocate_shared<RecordingSample> (FreeCountingAllocator<RecordingSample> (frees), "gone", log);
    const auto kept = makeSample ("kept", log);
    auto& playback = manager.getPlaybackQueue();

    manager.enqueueRequest (playback, gone->pageClient(), 3);
    manager.enqueueRequest (playback, kept->pageClient(), 4);
    gone.reset();
    EXPECT_EQ (frees, 0); // the queued weak pointer still holds the memory, not the sample

    EXPECT_EQ (manager.serveWaitingRequests(), 2);
    EXPECT_EQ (log, (std::vector<std::string>{ "kept4" }));

    // Freed by the streaming thread as it serves, so a producer reusing the slot frees nothing.
    EXPECT_EQ (frees, 1);
}

TEST (SampleStreamingManagerThreaded, ThreadLoadsQueuedPagesAndStopsWithTheManager)
{
    auto manager = std::make_unique<SampleStreamingManager>();
    manager->getPageCache().setBudgetBytes (268435456);
    std::vector<std::string> log;
    const auto sample = makeSample ("a", log);
    juce::WaitableEvent pageLoaded;
    juce::String loadingThreadName;

    sample->onLoad = [&] (int page)
    {
        loadingThreadName = juce::Thread::getCurrentThread()->getThreadName();
        manager->getPageCache().registerLoadedPage (sample->pageClient(), sample.get(), page, 4096, 1);
        pageLoaded.signal();
    };

    ASSERT_TRUE (manager->startThread (juce::Thread::Priority::normal));
    ASSERT_TRUE (manager->enqueueRequest (manager->getBackgroundQueue(), sample->pageClient(), 5));

    // Waits for the hand-over only; the generous limit just keeps a broken thread from hanging the run.
    ASSERT_TRUE (pageLoaded.wait (20000));
    EXPECT_EQ (log, (std::vector<std::string>{ "a5" }));
    EXPECT_EQ (loadingThreadName, juce::String ("Velmora sample streaming"));
    EXPECT_TRUE (manager->getPageCache().containsPage (sample.get(), 5));

    manager.reset();
    EXPECT_EQ (sample.use_count(), 1);
}
/** Waits, sleeping briefly, until the condition holds; false if it never did within 20 s (a limit that
    only keeps a broken thread from hanging the run). */
template <typename Condition>
bool eventually (Condition&& condition)
{
    for (int turn = 0; turn < 20000 && ! condition(); ++turn)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return condition();
}

// The thread sleeps while there is nothing to do, and what arrives wakes it: a request after a quiet
// spell is served, retired memory nobody else holds is freed, and memory still held is freed soon after
// its last holder lets go (which nobody announces).
TEST (SampleStreamingManagerThreaded, ASleepingThreadIsWokenByWhatArrives)
{
    auto manager = std::make_unique<SampleStreamingManager>();
    std::vector<std::string> log;
    const auto sample = makeSample ("a", log);
    std::atomic<int> loaded{ 0 };
    sample->onLoad = [&] (int) { loaded.fetch_add (1); };
    ASSERT_TRUE (manager->startThread (juce::Thread::Priority::normal));
    std::this_thread::sleep_for (std::chrono::milliseconds (30));

    ASSERT_TRUE (manager->enqueueRequest (manager->getPlaybackQueue(), sample->pageClient(), 2));
    EXPECT_TRUE (eventually ([&] { return loaded.load() == 1; }));

    auto unheld = std::make_shared<int> (1);
    const std::weak_ptr<int> unheldWatch = unheld;
    manager->retire (std::move (unheld));
    EXPECT_TRUE (eventually ([&] { return unheldWatch.expired(); }));

    auto held = std::make_shared<int> (2);
    const std::weak_ptr<int> heldWatch = held;
    manager->retire (held);
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_FALSE (heldWatch.expired()) << "a reader still holds it";
    held.reset();
    EXPECT_TRUE (eventually ([&] { return heldWatch.expired(); }));

    manager.reset();
    EXPECT_EQ (log, (std::vector<std::string>{ "a2" }));
}

/** A paged sample whose page loads only count, so that it can be served on one thread while another
    queues requests. */
struct CountingSample : StreamingSamplePageClient, std::enable_shared_from_this<CountingSample>
{
    void loadPageOnBackgroundThread (int pageIndex) const override
    {
        loads.fetch_add (1);
        pageSum.fetch_add (pageIndex);
    }

    void evictStreamingPageFromBackground (int) const noexcept override {}
    std::uint64_t getStreamingPageLastUse (int) const noexcept override { return 0; }

    mutable std::atomic<int> loads{ 0 };
    mutable std::atomic<long long> pageSum{ 0 };
};

TEST (SampleStreamingManagerThreaded, RequestsFromTheAudioThreadAreAllServedWithoutLocksOrAllocations)
{
    SampleStreamingManager manager;
    const auto sample = std::make_shared<CountingSample>();
    const std::weak_ptr<const StreamingSamplePageClient> client = sample;
    ASSERT_TRUE (manager.startThread (juce::Thread::Priority::normal));

    constexpr int rounds = 200;
    constexpr int requestsPerRound = 64;
    std::atomic<int> audioAccepted{ 0 };
    std::atomic<long long> audioPageSum{ 0 };
    std::atomic<int> loaderAccepted{ 0 };
    std::atomic<bool> audioDone{ false };
    std::int64_t audioLocks = -1;
    std::int64_t audioAllocations = -1;

    // The audio thread queues bursts of playback requests, as voices do in a block, and waits for each
    // burst to be served by spinning, as it would by rendering the next block; a lost wake-up would only
    // be noticed by the thread's idle timeout. A loader thread queues background requests meanwhile.
    std::thread audio ([&]
    {
        const test::AllocationProbe allocations;
        const test::LockProbe locks;
        auto served = 0;

        for (int round = 0; round < rounds; ++round)
        {
            for (int i = 0; i < requestsPerRound; ++i)
            {
                const auto page = round * requestsPerRound + i;

                if (manager.enqueueRequest (manager.getPlaybackQueue(), client, page))
                {
                    ++served;
                    audioPageSum.fetch_add (page);
                }
            }

            while (sample->loads.load() < served)
                std::this_thread::yield();
        }

        audioLocks = locks.getLockCount();
        audioAllocations = allocations.getAllocationCount() + allocations.getFreeCount();
        audioAccepted.store (served);
        audioDone.store (true);
    });

    std::thread loader ([&]
    {
        while (! audioDone.load())
            if (manager.enqueueRequest (manager.getBackgroundQueue(), client, 0))
                loaderAccepted.fetch_add (1);
    });

    audio.join();
    loader.join();

    // Only the background requests can still be waiting; the generous limit keeps a broken thread from
    // hanging the run.
    for (int wait = 0; wait < 20000 && sample->loads.load() < audioAccepted.load() + loaderAccepted.load(); ++wait)
        juce::Thread::sleep (1);

    EXPECT_EQ (audioLocks, 0);
    EXPECT_EQ (audioAllocations, 0);
    EXPECT_GT (audioAccepted.load(), 0);
    EXPECT_EQ (sample->loads.load(), audioAccepted.load() + loaderAccepted.load());
    EXPECT_EQ (sample->pageSum.load(), audioPageSum.load()) << "every accepted page served once, the loader's being 0";

    manager.stopStreaming (1500);
    EXPECT_FALSE (manager.isThreadRunning());
}

/** A paged sample that writes each page it loads into plain memory, which a reader may look at only
    once the load is known to have happened. */
struct MarkingSample : StreamingSamplePageClient, std::enable_shared_from_this<MarkingSample>
{
    void loadPageOnBackgroundThread (int pageIndex) const override { marks[(size_t) pageIndex] = pageIndex + 1; }
    void evictStreamingPageFromBackground (int) const noexcept override {}
    std::uint64_t getStreamingPageLastUse (int) const noexcept override { return 0; }

    mutable std::vector<int> marks = std::vector<int> (100, 0);
};

TEST (SampleStreamingManagerThreaded, WaitingForPlaybackRequestsEndsOnceEveryPageIsLoaded)
{
    SampleStreamingManager manager;
    const auto sample = std::make_shared<MarkingSample>();
    EXPECT_TRUE (manager.waitForPlaybackRequests (0)) << "nothing asked for";

    // Queued before the thread runs, so the first wait finds them all still waiting.
    for (int page = 0; page < (int) sample->marks.size(); ++page)
        ASSERT_TRUE (manager.enqueueRequest (manager.getPlaybackQueue(), sample, page));
    EXPECT_FALSE (manager.waitForPlaybackRequests (1));

    ASSERT_TRUE (manager.startThread (juce::Thread::Priority::normal));

    // The generous limit keeps a broken thread from hanging the run; the marks are read without any
    // other hand-over than the wait's.
    ASSERT_TRUE (manager.waitForPlaybackRequests (20000));
    for (int page = 0; page < (int) sample->marks.size(); ++page)
        EXPECT_EQ (sample->marks[(size_t) page], page + 1) << "page " << page;

    manager.stopStreaming (1500);
}
} // namespace
} // namespace velmora::engine

/*
 * Runs the region queue under real threads, first with one thread on each side and then with two.
 * Both sides retry with a yield when the queue is full or empty, so the counts and order checked
 * at the end do not depend on timing.
 */
#include "engine/voice/TriggeredRegionQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using velmora::engine::TriggeredRegionQueue;

// The audio thread pushes while the editor's timer pops: every index arrives once and in order, and
// ThreadSanitizer sees no race on the cells.
TEST (TriggeredRegionQueueThreaded, OneProducerAndOneConsumerPassEveryIndexInOrder)
{
    constexpr int count = 200000;
    auto queue = std::make_unique<TriggeredRegionQueue>();
    std::atomic<int> refused{ 0 };

    std::thread producer (
        [&]
        {
            for (int i = 0; i < count;)
            {
                // The index moves on only after a successful push, so a full queue delays an entry
                // instead of skipping it.
                if (queue->push (i))
                    ++i;
                else
                {
                    refused.fetch_add (1, std::memory_order_relaxed);
                    std::this_thread::yield();
                }
            }
        });

    int expected = 0;
    auto outOfOrder = 0;
    while (expected < count)
    {
        int index = -1;
        if (! queue->pop (index))
        {
            std::this_thread::yield();
            continue;
        }
        if (index != expected)
            ++outOfOrder;
        // This counts received entries whatever their value, so the loop ends after 200000 pops
        // even if the order is wrong, and the fault shows up in outOfOrder.
        ++expected;
    }

    producer.join();
    EXPECT_EQ (outOfOrder, 0);
    int index = -1;
    EXPECT_FALSE (queue->pop (index));
}

TEST (TriggeredRegionQueueThreaded, TwoProducersAndTwoConsumersLoseNothing)
{
    constexpr int perProducer = 50000;
    auto queue = std::make_unique<TriggeredRegionQueue>();
    std::atomic<long long> sum{ 0 };
    std::atomic<int> received{ 0 };

    const auto produce = [&] (int base)
    {
        for (int i = 0; i < perProducer;)
            if (queue->push (base + i))
                ++i;
            else
                std::this_thread::yield();
    };
    const auto consume = [&]
    {
        // An empty queue does not end a consumer, since the producers may still be pushing. Both
        // consumers stop once the shared count reaches 100000.
        while (received.load() < 2 * perProducer)
        {
            int index = -1;
            if (queue->pop (index))
            {
                sum.fetch_add (index);
                received.fetch_add (1);
            }
            else
                std::this_thread::yield();
        }
    };

    std::thread a (produce, 0), b (produce, perProducer), c (consume), d (consume);
    a.join();
    b.join();
    c.join();
    d.join();

    // The producers send 0 to 49999 and 50000 to 99999, so the sum is 100000 * 99999 / 2 =
    // 4999950000. That is too large for a 32-bit integer, hence long long.
    const long long n = 2LL * perProducer;
    EXPECT_EQ (received.load(), n);
    EXPECT_EQ (sum.load(), n * (n - 1) / 2);
}

/*
 * Exercises the region queue from a single thread: filling it to capacity, refusing one more
 * entry, reading back in order, running past the end of the ring and draining it.
 */
#include "engine/voice/TriggeredRegionQueue.h"

#include <gtest/gtest.h>

#include <memory>

using velmora::engine::TriggeredRegionQueue;

TEST (TriggeredRegionQueue, TheFullQueueRefusesAPushAndKeepsWhatItHolds)
{
    auto queue = std::make_unique<TriggeredRegionQueue>();

    for (int i = 0; i < TriggeredRegionQueue::capacity; ++i)
        ASSERT_TRUE (queue->push (i)) << i;

    EXPECT_FALSE (queue->push (99999));

    int index = -1;
    for (int i = 0; i < TriggeredRegionQueue::capacity; ++i)
    {
        ASSERT_TRUE (queue->pop (index));
        ASSERT_EQ (index, i);
    }
    EXPECT_FALSE (queue->pop (index));
    EXPECT_EQ (index, TriggeredRegionQueue::capacity - 1); // a failed pop leaves the argument alone

    // Room again once emptied.
    EXPECT_TRUE (queue->push (7));
    ASSERT_TRUE (queue->pop (index));
    EXPECT_EQ (index, 7);
}

TEST (TriggeredRegionQueue, KeepsOrderOverManyLapsAndDrains)
{
    auto queue = std::make_unique<TriggeredRegionQueue>();
    int index = -1;
    int next = 0;

    // Three entries in flight at a time, over five laps of the ring.
    for (int i = 0; i < 5 * TriggeredRegionQueue::capacity; ++i)
    {
        ASSERT_TRUE (queue->push (i));
        // The first two pushes are not matched by a pop, so the queue holds three entries just
        // before each pop and two after it.
        if (i >= 2)
        {
            ASSERT_TRUE (queue->pop (index));
            ASSERT_EQ (index, next++);
        }
    }

    // Two entries are still waiting here, so the failed pop that follows shows that drain removed
    // them.
    queue->drain();
    EXPECT_FALSE (queue->pop (index));
}

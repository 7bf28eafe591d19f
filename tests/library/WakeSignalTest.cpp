#include "library/WakeSignal.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velmora::library
{
namespace
{
using test::AllocationProbe;
using test::LockProbe;

// Posts made before the wait wake it (none is lost), however many there were they wake it once, and a
// wait that finds none times out.
TEST (WakeSignal, PostsBeforeTheWaitWakeItOnce)
{
    WakeSignal signal;
    EXPECT_FALSE (signal.wait (0));

    signal.post();
    EXPECT_TRUE (signal.wait (0));
    EXPECT_FALSE (signal.wait (0));

    for (int i = 0; i < 100; ++i)
        signal.post();
    EXPECT_TRUE (signal.wait (0));
    EXPECT_FALSE (signal.wait (1));
}

// The audio thread wakes sleepers with post: neither the first post (which releases the sleeper) nor
// the ones after it lock or allocate, also while a thread sleeps in wait.
TEST (WakeSignalThreaded, WakesASleeperWithoutLocksOrAllocation)
{
    WakeSignal signal;
    std::atomic<int> wakeUps{ 0 };
    std::atomic<bool> stop{ false };
    std::thread sleeper (
        [&]
        {
            while (! stop.load())
                if (signal.wait (-1))
                    wakeUps.fetch_add (1);
        });

    std::int64_t allocations = 0, frees = 0, locks = 0;
    for (int round = 1; round <= 20; ++round)
    {
        {
            const AllocationProbe probe;
            const LockProbe lockProbe;
            signal.post();
            signal.post();
            allocations += probe.getAllocationCount();
            frees += probe.getFreeCount();
            locks += lockProbe.getLockCount();
        }
        // A generous bound: only a lost wake-up waits this long.
        for (int turn = 0; turn < 20000 && wakeUps.load() < round; ++turn)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_GE (wakeUps.load(), round) << "the sleeper woke";
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    EXPECT_EQ (locks, 0);

    stop.store (true);
    signal.post();
    sleeper.join();
}
} // namespace
} // namespace velmora::library

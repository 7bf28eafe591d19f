#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::test
{
namespace
{
struct ProbeCase
{
    const char* name;
    std::function<void()> run;
    int allocations; // at least this many
    int frees;
    int locks;
};

// Each way real-time code could allocate, free or lock, as the audio-thread tests rely on the probes
// to see it. volatile keeps the compiler from folding a matched malloc and free away.
TEST (AudioThreadProbes, SeeEveryAllocationFreeAndLock)
{
    auto shared = std::make_shared<int> (1);
    std::mutex mutex;
    juce::CriticalSection section;
    juce::WaitableEvent event;

    const ProbeCase cases[] = {
        { "malloc and free",
          []
          {
              void* volatile memory = std::malloc (64);
              std::free (memory);
          },
          1, 1, 0 },
        { "calloc",
          []
          {
              void* volatile memory = std::calloc (4, 16);
              std::free (memory);
          },
          1, 1, 0 },
        { "realloc",
          []
          {
              void* volatile memory = std::malloc (16);
              memory = std::realloc (memory, 1 << 20);
              std::free (memory);
          },
          2, 2, 0 },
        { "aligned_alloc",
          []
          {
              void* volatile memory = std::aligned_alloc (64, 256);
              std::free (memory);
          },
          1, 1, 0 },
        { "posix_memalign",
          []
          {
              void* memory = nullptr;
              ASSERT_EQ (posix_memalign (&memory, 64, 256), 0);
              void* volatile kept = memory;
              std::free (kept);
          },
          1, 1, 0 },
        { "new and delete",
          []
          {
              int* volatile value = new int (3);
              delete value;
          },
          1, 1, 0 },
        { "growing a vector",
          []
          {
              std::vector<int> values;
              for (int i = 0; i < 100; ++i)
                  values.push_back (i);
          },
          2, 2, 0 },
        { "juce::HeapBlock",
          []
          {
              juce::HeapBlock<float> block (512, true);
              float* volatile kept = block.get();
              (void) kept;
          },
          1, 1, 0 },
        { "juce::AudioBuffer", [] { juce::AudioBuffer<float> buffer (2, 512); }, 1, 1, 0 },
        { "std::mutex", [&] { const std::lock_guard lock (mutex); }, 0, 0, 1 },
        { "try_lock",
          [&]
          {
              if (mutex.try_lock())
                  mutex.unlock();
          },
          0, 0, 1 },
        { "juce::CriticalSection", [&] { const juce::ScopedLock lock (section); }, 0, 0, 1 },
        { "juce::WaitableEvent::signal", [&] { event.signal(); }, 0, 0, 1 },
        { "atomic shared_ptr load", [&] { auto copy = std::atomic_load (&shared); }, 0, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const AllocationProbe probe;
        const LockProbe locks;
        c.run();
        EXPECT_GE (probe.getAllocationCount(), c.allocations);
        EXPECT_GE (probe.getFreeCount(), c.frees);
        EXPECT_EQ (probe.getAllocationCount() == 0, c.allocations == 0);
        EXPECT_EQ (probe.getFreeCount() == 0, c.frees == 0);
        EXPECT_EQ (locks.getLockCount(), c.locks);
    }
}

// The counts are per thread: what another thread does meanwhile is not the probing thread's.
TEST (AudioThreadProbes, CountOnlyTheProbingThread)
{
    constexpr int otherThreadOperations = 1000;
    const AllocationProbe probe;
    const LockProbe locks;
    std::mutex mutex;

    // Starting and joining the thread allocates and locks a little on this thread; the other
    // thread's own work is far more and must not be seen.
    std::thread other (
        [&]
        {
            for (int i = 0; i < otherThreadOperations; ++i)
            {
                const std::lock_guard lock (mutex);
                std::vector<int> values (16, i);
            }
        });
    other.join();

    EXPECT_LT (probe.getAllocationCount(), 10);
    EXPECT_LT (probe.getFreeCount(), 10);
    EXPECT_LT (locks.getLockCount(), 10);
}
} // namespace
} // namespace velmora::test

#pragma once

#include <cstdint>

namespace velmora::test
{
/** Counts the pthread mutex locks and try-locks taken on the constructing thread while it lives,
    std::mutex, juce::CriticalSection and the standard library's atomic shared_ptr operations
    included (the test executables replace pthread_mutex_lock and pthread_mutex_trylock with counting
    forwarders). Spin locks and atomics are not locks here. Not copyable; use it on one thread. */
class LockProbe
{
public:
    LockProbe() noexcept;

    LockProbe (const LockProbe&) = delete;
    LockProbe& operator= (const LockProbe&) = delete;

    /** Mutex locks and try-locks (taken or not) on this thread since construction. */
    std::int64_t getLockCount() const noexcept;

private:
    std::int64_t startCount = 0;
};
} // namespace velmora::test

#pragma once

#include <atomic>
#include <chrono>
#include <semaphore>

namespace velmora::library
{
/** Wakes one sleeping background thread when another thread gives it work, without a lock: post() is
    an atomic exchange plus, for the first post since the sleeper last woke, a semaphore release (an
    atomic add and, in libstdc++ on Linux, a futex wake-up; no mutex, no allocation), so the audio
    thread may post. Posts made while the sleeper is awake are not lost: the next wait returns at once.
    One thread waits; any number post. */
class WakeSignal
{
public:
    /** Any thread, the audio thread among them. */
    void post() noexcept
    {
        // The work is published before the flag, and the sleeper takes the flag (acquiring what was
        // published) before it looks for work, so work that finds the flag set is seen by that look.
        if (! pending.exchange (true, std::memory_order_acq_rel))
            signal.release();
    }

    /** Sleeps until a post, or at most timeoutMs when it is not negative; true when woken by a post
        (also one made before the call), which is then consumed. The sleeping thread only. */
    bool wait (int timeoutMs) noexcept
    {
        if (timeoutMs < 0)
            signal.acquire();
        else if (! signal.try_acquire_for (std::chrono::milliseconds (timeoutMs)))
            return false;

        pending.exchange (false, std::memory_order_acq_rel);
        return true;
    }

private:
    std::atomic<bool> pending{ false };
    std::binary_semaphore signal{ 0 };
};
} // namespace velmora::library

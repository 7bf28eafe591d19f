#pragma once

#include <atomic>
#include <thread>
#include <vector>

// Header-only: threaded tests of every layer use it.
namespace velmora::test
{
/** Runs body (thread number) on this many threads, released together once all have started so that
    their work overlaps, and returns when all have finished. */
template <typename Body>
void runOnThreadsTogether (int numThreads, Body&& body)
{
    std::atomic<int> waiting{ numThreads };
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&waiting, &body, t]
            {
                waiting.fetch_sub (1);
                while (waiting.load() > 0)
                    std::this_thread::yield();

                body (t);
            });

    for (auto& thread : threads)
        thread.join();
}
} // namespace velmora::test

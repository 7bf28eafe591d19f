#include "engine/samples/SampleStreamingManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;
using velmora::engine::SampleStreamingManager;

constexpr int requestsPerBatch = 4096; // half a queue, as a burst of read-ahead from many voices

class IdleSample : public velmora::engine::StreamingSamplePageClient
{
public:
    void loadPageOnBackgroundThread (int) const override {}
    void evictStreamingPageFromBackground (int) const noexcept override {}
    std::uint64_t getStreamingPageLastUse (int) const noexcept override { return 0; }
};

/** The cheapest hand-over there is: one atomic increment per request. */
double secondsPerAtomicIncrement()
{
    constexpr int increments = 1 << 22;
    std::atomic<std::uint64_t> counter{ 0 };
    const auto start = Clock::now();

    for (int i = 0; i < increments; ++i)
        benchmark::DoNotOptimize (counter.fetch_add (1));

    return std::chrono::duration<double> (Clock::now() - start).count() / increments;
}

// The cost a voice pays on the audio thread to queue one page request. The manager's thread is not
// started; the queue is emptied outside the timed part of each batch.
void BM_SampleStreamingManagerEnqueue (benchmark::State& state)
{
    SampleStreamingManager manager;
    const auto sample = std::make_shared<IdleSample>();
    const std::weak_ptr<const velmora::engine::StreamingSamplePageClient> client = sample;
    auto& queue = manager.getPlaybackQueue();
    const auto reference = secondsPerAtomicIncrement();
    double timedSeconds = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (int page = 0; page < requestsPerBatch; ++page)
            benchmark::DoNotOptimize (manager.enqueueRequest (queue, client, page));
        timedSeconds += std::chrono::duration<double> (Clock::now() - start).count();

        state.PauseTiming();
        manager.serveWaitingRequests();
        state.ResumeTiming();
    }

    const auto perRequest = timedSeconds / (double (state.iterations()) * requestsPerBatch);
    state.SetItemsProcessed (state.iterations() * requestsPerBatch);
    state.counters["timesAtomicIncrement"] = perRequest / reference;
}
BENCHMARK (BM_SampleStreamingManagerEnqueue);

void BM_AtomicIncrementReference (benchmark::State& state)
{
    std::atomic<std::uint64_t> counter{ 0 };

    for (auto _ : state)
        for (int i = 0; i < requestsPerBatch; ++i)
            benchmark::DoNotOptimize (counter.fetch_add (1));

    state.SetItemsProcessed (state.iterations() * requestsPerBatch);
}
BENCHMARK (BM_AtomicIncrementReference);
} // namespace

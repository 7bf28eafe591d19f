#include "engine/samples/SampleStreamingManager.h"

#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace
{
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
void incrementBatch (std::atomic<std::uint64_t>& counter)
{
    for (int i = 0; i < requestsPerBatch; ++i)
        benchmark::DoNotOptimize (counter.fetch_add (1));
}

// The cost a voice pays on the audio thread to queue one page request. The manager's thread is not
// started; the queue is emptied outside the timed part of each batch.
void BM_SampleStreamingManagerEnqueue (benchmark::State& state)
{
    SampleStreamingManager manager;
    const auto sample = std::make_shared<IdleSample>();
    const std::weak_ptr<const velmora::engine::StreamingSamplePageClient> client = sample;
    auto& queue = manager.getPlaybackQueue();
    std::atomic<std::uint64_t> counter{ 0 };
    velmora::bench::PairedTiming timing (state);

    for (auto _ : state)
    {
        timing.reference ([&] { incrementBatch (counter); });
        timing.measure (
            [&]
            {
                for (int page = 0; page < requestsPerBatch; ++page)
                    benchmark::DoNotOptimize (manager.enqueueRequest (queue, client, page));
            });

        manager.serveWaitingRequests();
    }

    state.SetItemsProcessed (state.iterations() * requestsPerBatch);
    state.counters["timesAtomicIncrement"] = timing.ratio();
}
BENCHMARK (BM_SampleStreamingManagerEnqueue)->UseManualTime();

void BM_AtomicIncrementReference (benchmark::State& state)
{
    std::atomic<std::uint64_t> counter{ 0 };

    for (auto _ : state)
        incrementBatch (counter);

    state.SetItemsProcessed (state.iterations() * requestsPerBatch);
}
BENCHMARK (BM_AtomicIncrementReference);
} // namespace

#include "engine/samples/LoadTiming.h"

#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using brevont::load_timing::Lane;
using brevont::load_timing::Sink;

constexpr int eventsPerBatch = 1024;

/** A sink without a writer thread whose log file is blocked by a folder, so flushing empties the list
    without letting a file grow over the run. Removes its folder afterwards. */
struct BlockedSink
{
    BlockedSink() { sink.getLogFile().createDirectory(); }
    ~BlockedSink() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("velmora-load-timing-bench", "");
    Sink sink{ Lane::sfz, folder, false };
};

Sink::Event sampleEvent (int i, const juce::String& detail)
{
    return { "sfz.samples", 1000.0 + i * 0.37, 12.625, detail };
}

std::vector<Sink::Event> eventBatch (const juce::String& detail)
{
    std::vector<Sink::Event> batch;
    for (int i = 0; i < eventsPerBatch; ++i)
        batch.push_back (sampleEvent (i, detail));
    return batch;
}

void BM_LoadTimingRecordEvent (benchmark::State& state)
{
    BlockedSink blocked;
    const juce::String detail ("Grand Piano Close Mics.sfz");
    const auto batch = eventBatch (detail);
    velmora::bench::PairedTiming timing (state);

    // The reference is the writer's work per event: one line of JSON, which recording leaves to the
    // writer thread.
    for (auto _ : state)
    {
        timing.reference ([&] { benchmark::DoNotOptimize (Sink::formatBatch (batch, 0).length()); });
        timing.measure (
            [&]
            {
                for (int i = 0; i < eventsPerBatch; ++i)
                    blocked.sink.add (sampleEvent (i, detail));
            });

        blocked.sink.flush();
    }

    state.SetItemsProcessed (state.iterations() * eventsPerBatch);
    state.counters["timesFormatting"] = timing.ratio();
}
BENCHMARK (BM_LoadTimingRecordEvent)->UseManualTime();

void BM_LoadTimingFormatReference (benchmark::State& state)
{
    const auto batch = eventBatch ("Grand Piano Close Mics.sfz");

    for (auto _ : state)
        benchmark::DoNotOptimize (Sink::formatBatch (batch, 0).length());

    state.SetItemsProcessed (state.iterations() * eventsPerBatch);
}
BENCHMARK (BM_LoadTimingFormatReference);
} // namespace

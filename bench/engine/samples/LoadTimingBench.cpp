#include "engine/samples/LoadTiming.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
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

/** The writer's work per event: one line of JSON, which recording leaves to the writer thread. */
double secondsPerFormattedEvent (const juce::String& detail)
{
    std::vector<Sink::Event> batch;
    for (int i = 0; i < eventsPerBatch; ++i)
        batch.push_back (sampleEvent (i, detail));

    constexpr int rounds = 20;
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        benchmark::DoNotOptimize (Sink::formatBatch (batch, 0).length());
    return std::chrono::duration<double> (Clock::now() - start).count() / (double (rounds) * eventsPerBatch);
}

void BM_LoadTimingRecordEvent (benchmark::State& state)
{
    BlockedSink blocked;
    const juce::String detail ("Grand Piano Close Mics.sfz");
    const auto reference = secondsPerFormattedEvent (detail);

    double recordingSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (int i = 0; i < eventsPerBatch; ++i)
            blocked.sink.add (sampleEvent (i, detail));
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (seconds);
        recordingSeconds += seconds;

        blocked.sink.flush();
    }

    state.SetItemsProcessed (state.iterations() * eventsPerBatch);
    state.counters["timesFormatting"] = recordingSeconds / (double (state.iterations()) * eventsPerBatch) / reference;
}
BENCHMARK (BM_LoadTimingRecordEvent)->UseManualTime();

void BM_LoadTimingFormatReference (benchmark::State& state)
{
    const juce::String detail ("Grand Piano Close Mics.sfz");
    std::vector<Sink::Event> batch;
    for (int i = 0; i < eventsPerBatch; ++i)
        batch.push_back (sampleEvent (i, detail));

    for (auto _ : state)
        benchmark::DoNotOptimize (Sink::formatBatch (batch, 0).length());

    state.SetItemsProcessed (state.iterations() * eventsPerBatch);
}
BENCHMARK (BM_LoadTimingFormatReference);
} // namespace

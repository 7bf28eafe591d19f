#include "bench/support/BenchWorkloads.h"
#include "bench/support/PairedTiming.h"
#include "engine/sampler/SamplerEngine.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using velmora::InstrumentPlaybackMode;
using velmora::engine::SamplerEngine;
using velmora::engine::SharedSamplePool;

SamplerEngine::Options optionsFor (SharedSamplePool& pool)
{
    SamplerEngine::Options options;
    options.pool = &pool;
    options.temporaryRoot = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-bench");
    return options;
}

/** Prepares the file; the result is kept by the caller, so freeing it is not timed with the load. */
std::shared_ptr<velmora::engine::PreparedSfzLoad> prepare (SamplerEngine& engine, const juce::File& file)
{
    juce::String error;
    auto prepared = engine.prepareSfzLoad (file, InstrumentPlaybackMode::tone, &error, nullptr, {}, {}, {});
    benchmark::DoNotOptimize (prepared.get());
    return prepared;
}

bool hasRegions (const std::shared_ptr<velmora::engine::PreparedSfzLoad>& prepared, size_t expectedRegions)
{
    return prepared != nullptr && prepared->instrument->regions.size() == expectedRegions;
}

// The whole engine load of a 10,000-region instrument whose four samples the pool already holds (the
// instrument is loaded and playing), against parsing the same text alone in the same iterations:
// timesParse is how many parses one load costs. Goal: at most 6.
void BM_SamplerEngineLoadBig10kPooled (benchmark::State& state)
{
    const auto folder = velmora::bench::benchWorkloadFolder();

    if (folder == juce::File())
    {
        state.SkipWithError ("the shared bench workloads (or python3 to generate them) are not present");
        return;
    }

    const auto file = folder.getChildFile ("big10k.sfz");
    const auto text = file.loadFileAsString();
    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    auto engine = std::make_unique<SamplerEngine> (optionsFor (pool));
    juce::String error;
    engine->activatePreparedSfzLoad (
        engine->prepareSfzLoad (file, InstrumentPlaybackMode::tone, &error, nullptr, {}, {}, {}), false);

    if (engine->getInstrument() == nullptr || engine->getInstrument()->regions.size() != 10000)
    {
        state.SkipWithError ("big10k.sfz did not load to 10,000 regions");
        return;
    }

    velmora::bench::PairedTiming timing (state);
    const velmora::sfz::SfzParser parser;
    bool allLoaded = true;

    for (auto _ : state)
    {
        // Both results are freed after the timings: neither step is charged for freeing what it made.
        std::shared_ptr<velmora::engine::PreparedSfzLoad> prepared;
        velmora::sfz::SfzParser::Result parsed;
        timing.measure ([&] { prepared = prepare (*engine, file); });
        timing.reference (
            [&]
            {
                parsed = parser.parseText (text, file);
                benchmark::DoNotOptimize (parsed.document.blocks.data());
            });
        allLoaded = hasRegions (prepared, 10000) && allLoaded;
    }

    if (! allLoaded)
        state.SkipWithError ("a load of big10k.sfz failed");

    state.counters["timesParse"] = timing.ratio();
    state.SetItemsProcessed (state.iterations() * 10000);
}
BENCHMARK (BM_SamplerEngineLoadBig10kPooled)->UseManualTime()->Unit (benchmark::kMillisecond);

// synth352.sfz loaded cold (a fresh pool: every one of its 352 files opened, mapped and its head
// decoded) against loaded warm (a second engine while the first holds the instrument: every sample a
// pool hit), both in each iteration. warmSpeedup is cold time over warm time. Goal: at least 10.
void BM_SamplerEngineLoadSynth352ColdAndWarm (benchmark::State& state)
{
    const auto folder = velmora::bench::benchWorkloadFolder();

    if (folder == juce::File())
    {
        state.SkipWithError ("the shared bench workloads (or python3 to generate them) are not present");
        return;
    }

    using Clock = std::chrono::steady_clock;
    const auto file = folder.getChildFile ("synth352.sfz");
    double coldSeconds = 0.0, warmSeconds = 0.0;
    bool allLoaded = true;

    for (auto _ : state)
    {
        SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
        auto cold = std::make_unique<SamplerEngine> (optionsFor (pool));
        auto warm = std::make_unique<SamplerEngine> (optionsFor (pool));

        const auto coldStart = Clock::now();
        const auto held = prepare (*cold, file);
        coldSeconds += std::chrono::duration<double> (Clock::now() - coldStart).count();

        const auto warmStart = Clock::now();
        const auto again = prepare (*warm, file);
        warmSeconds += std::chrono::duration<double> (Clock::now() - warmStart).count();
        allLoaded = hasRegions (held, 352) && hasRegions (again, 352) && allLoaded;
        state.SetIterationTime (std::chrono::duration<double> (Clock::now() - coldStart).count());
    }

    if (! allLoaded)
        state.SkipWithError ("a load of synth352.sfz failed");

    const auto iterations = (double) state.iterations();
    state.counters["coldMs"] = coldSeconds * 1000.0 / iterations;
    state.counters["warmMs"] = warmSeconds * 1000.0 / iterations;
    state.counters["warmSpeedup"] = warmSeconds > 0.0 ? coldSeconds / warmSeconds : 0.0;
    state.SetItemsProcessed (state.iterations() * 352 * 2);
}
BENCHMARK (BM_SamplerEngineLoadSynth352ColdAndWarm)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

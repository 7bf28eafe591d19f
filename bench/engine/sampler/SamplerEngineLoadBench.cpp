#include "bench/support/BenchWorkloads.h"
#include "bench/support/ChildTask.h"
#include "bench/support/PairedTiming.h"
#include "engine/sampler/SamplerEngine.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iostream>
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

// In a process of its own: the whole engine load of the file with nothing pooled yet (every sample
// file opened and its head read), activated, then the process's peak resident memory.
const velmora::bench::ChildTask engineLoadTask (
    "engine-load",
    [] (const juce::String& path)
    {
        SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
        SamplerEngine engine (optionsFor (pool));
        juce::String error;

        const auto start = std::chrono::steady_clock::now();
        engine.activatePreparedSfzLoad (
            engine.prepareSfzLoad (juce::File (path), InstrumentPlaybackMode::tone, &error, nullptr, {}, {}, {}),
            false);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        const auto instrument = engine.getInstrument();

        if (instrument == nullptr)
            return 1;

        std::cout << "regions " << instrument->regions.size() << "\n"
                  << "loadMs " << seconds * 1000.0 << "\n"
                  << "peakBytes " << velmora::bench::peakResidentBytes() << std::endl;
        return 0;
    });

// The same process doing nothing: what the program itself takes before it loads anything.
const velmora::bench::ChildTask idleTask ("idle",
                                          [] (const juce::String&)
                                          {
                                              std::cout << "peakBytes " << velmora::bench::peakResidentBytes()
                                                        << std::endl;
                                              return 0;
                                          });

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
// big10k.sfz loaded through the engine in a fresh process, so nothing is pooled and the four sample
// files are opened and their heads read: loadMs is that whole load, peakMB the process's peak resident
// memory, baselineMB the same program's peak when it loads nothing. Goals: peakMB under 40, loadMs at
// most 116.
void BM_SamplerEngineLoadBig10kFreshProcess (benchmark::State& state)
{
    const auto folder = velmora::bench::benchWorkloadFolder();

    if (folder == juce::File())
    {
        state.SkipWithError ("the shared bench workloads (or python3 to generate them) are not present");
        return;
    }

    const auto file = folder.getChildFile ("big10k.sfz");
    double loadMs = 0.0, peakBytes = 0.0, baselineBytes = 0.0;

    for (auto _ : state)
    {
        const auto loaded = velmora::bench::runChildTask ("engine-load", file.getFullPathName());
        const auto idle = velmora::bench::runChildTask ("idle", {});

        if (! loaded || ! idle || velmora::bench::figureOf (*loaded, "regions") != 10000.0)
        {
            state.SkipWithError ("the load of big10k.sfz in a child process failed");
            return;
        }

        const auto ms = velmora::bench::figureOf (*loaded, "loadMs");
        state.SetIterationTime (ms / 1000.0);
        loadMs += ms;
        peakBytes = std::max (peakBytes, velmora::bench::figureOf (*loaded, "peakBytes"));
        baselineBytes = std::max (baselineBytes, velmora::bench::figureOf (*idle, "peakBytes"));
    }

    constexpr double mebibyte = 1024.0 * 1024.0;
    state.counters["loadMs"] = loadMs / (double) state.iterations();
    state.counters["peakMB"] = peakBytes / mebibyte;
    state.counters["baselineMB"] = baselineBytes / mebibyte;
}
BENCHMARK (BM_SamplerEngineLoadBig10kFreshProcess)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (2);
} // namespace

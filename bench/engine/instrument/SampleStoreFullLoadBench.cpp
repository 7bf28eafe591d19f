#include "bench/support/BenchWorkloads.h"
#include "bench/support/PairedTiming.h"
#include "engine/instrument/SampleStore.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
using velmora::engine::SampleStore;
using velmora::engine::SharedSamplePool;

/** Every byte of the files read into one fresh buffer per file with plain reads, as the reference a
    whole-sample load is compared with: what reading the samples costs before any decoding. */
std::size_t readFilesWhole (const std::vector<juce::File>& files)
{
    std::size_t total = 0;

    for (const auto& file : files)
    {
        std::unique_ptr<std::FILE, int (*) (std::FILE*)> stream (std::fopen (file.getFullPathName().toRawUTF8(), "rb"),
                                                                 &std::fclose);
        if (stream == nullptr)
            std::abort();

        std::vector<char> bytes ((std::size_t) file.getSize());
        total += std::fread (bytes.data(), 1, bytes.size(), stream.get());
        benchmark::DoNotOptimize (bytes.data());
    }

    return total;
}

/** The shared workload's synth352.sfz compiled, or nothing (the benchmark skipped) without the workloads. */
std::optional<velmora::sfz::SfzCompiler::Result> compileSynth352 (benchmark::State& state)
{
    const auto folder = velmora::bench::benchWorkloadFolder();
    if (folder == juce::File())
    {
        state.SkipWithError ("the shared bench workloads (or python3 to generate them) are not present");
        return std::nullopt;
    }

    return velmora::sfz::SfzCompiler().compile (
        velmora::sfz::SfzParser().parseFile (folder.getChildFile ("synth352.sfz")).document);
}

std::vector<juce::File> sampleFilesOf (const velmora::sfz::CompiledInstrument& compiled)
{
    std::set<juce::String> paths;
    for (const auto& region : compiled.regions)
        paths.insert (region.sampleFile.getFullPathName());

    return { paths.begin(), paths.end() };
}

double residentMb()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// The shared workload's 352 samples (2 s, 16-bit stereo 48 kHz each, 130 MB) loaded whole through a fresh
// pool, as the offline renderer loads them, with the page cache warm. timesFileRead: the load's time over
// reading the same files' bytes into memory with plain reads, both timed in every iteration.
void BM_SampleStoreFullLoadSynth352 (benchmark::State& state)
{
    const auto compiledOrNot = compileSynth352 (state);
    if (! compiledOrNot)
        return;

    const auto& compiled = *compiledOrNot;
    const auto files = sampleFilesOf (compiled);

    readFilesWhole (files); // the page cache warm from the first iteration on
    velmora::bench::PairedTiming timing (state);
    std::size_t loadedRegions = 0;

    for (auto _ : state)
    {
        auto pool = std::make_unique<SharedSamplePool> (SharedSamplePool::ThreadMode::steppedByCaller);
        auto store = std::make_unique<SampleStore> (*pool);
        store->setLoadingProfile (velmora::engine::profileForMode (velmora::engine::SampleLoadingMode::fullLoad));
        SampleStore::LoadResult result;

        timing.measure ([&] { result = store->loadInstrument (compiled, {}, nullptr, false); });
        timing.reference ([&] { benchmark::DoNotOptimize (readFilesWhole (files)); });

        loadedRegions = result.instrument != nullptr && ! result.hasUnavailableSamples() ? result.instrument->regions.size() : 0;

        // Freed outside the timed steps.
        result = {};
        store.reset();
        pool.reset();
    }

    if (files.size() != 352 || loadedRegions != 352)
        state.SkipWithError ("synth352.sfz did not load its 352 samples whole");

    state.counters["timesFileRead"] = timing.ratio();
    state.SetItemsProcessed (state.iterations() * (std::int64_t) files.size());
}
BENCHMARK (BM_SampleStoreFullLoadSynth352)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

// The same instrument loaded whole and unloaded twice, as a user reloads it: the process's resident memory
// before the second load, with the instrument loaded, just after it was destroyed and 11 s later. The
// decoded audio's memory is kept a few seconds for a load that follows, then goes back to the system, so
// the last figure falls back near the first. (The first round is there because a fresh process's heap
// maps large blocks apart and unmaps them when freed; a process that has freed some no longer does.)
// Timed: the second load.
void BM_SampleStoreResidentAfterUnloadSynth352 (benchmark::State& state)
{
    const auto compiledOrNot = compileSynth352 (state);
    if (! compiledOrNot)
        return;

    const auto& compiled = *compiledOrNot;
    double before = 0.0, loaded = 0.0, atUnload = 0.0, later = 0.0;

    const auto loadOnce = [&]
    {
        SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
        SampleStore store (pool);
        store.setLoadingProfile (velmora::engine::profileForMode (velmora::engine::SampleLoadingMode::fullLoad));
        const auto start = std::chrono::steady_clock::now();
        auto result = store.loadInstrument (compiled, {}, nullptr, false);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (result.instrument == nullptr || result.hasUnavailableSamples())
            state.SkipWithError ("synth352.sfz did not load its 352 samples whole");
        loaded = residentMb();
        return seconds;
    };

    for (auto _ : state)
    {
        loadOnce();
        before = residentMb();
        state.SetIterationTime (loadOnce());
        atUnload = residentMb();
        std::this_thread::sleep_for (std::chrono::seconds (11));
        later = residentMb();
    }

    state.counters["residentMbBefore"] = before;
    state.counters["residentMbLoaded"] = loaded;
    state.counters["residentMbAtUnload"] = atUnload;
    state.counters["residentMbAfter11s"] = later;
}
BENCHMARK (BM_SampleStoreResidentAfterUnloadSynth352)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace

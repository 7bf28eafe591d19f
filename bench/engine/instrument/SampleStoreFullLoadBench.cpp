#include "bench/support/BenchWorkloads.h"
#include "bench/support/PairedTiming.h"
#include "engine/instrument/SampleStore.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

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

// The shared workload's 352 samples (2 s, 16-bit stereo 48 kHz each, 130 MB) loaded whole through a fresh
// pool, as the offline renderer loads them, with the page cache warm. timesFileRead: the load's time over
// reading the same files' bytes into memory with plain reads, both timed in every iteration.
void BM_SampleStoreFullLoadSynth352 (benchmark::State& state)
{
    const auto folder = velmora::bench::benchWorkloadFolder();
    if (folder == juce::File())
    {
        state.SkipWithError ("the shared bench workloads (or python3 to generate them) are not present");
        return;
    }

    const auto compiled = velmora::sfz::SfzCompiler().compile (
        velmora::sfz::SfzParser().parseFile (folder.getChildFile ("synth352.sfz")).document);

    std::set<juce::String> paths;
    for (const auto& region : compiled.regions)
        paths.insert (region.sampleFile.getFullPathName());

    std::vector<juce::File> files;
    for (const auto& path : paths)
        files.emplace_back (path);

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
} // namespace

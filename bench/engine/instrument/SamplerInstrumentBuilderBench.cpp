#include "bench/sfz/TenThousandRegionSfz.h"
#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;
using velmora::InstrumentPlaybackMode;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// The build compiles the document and then translates its round robin, plans its tone groups and, in
// drum mode, lays out its notes. "timesCompile" is one build over one compile of the same document, the
// compile run as many times as the build after it, so both see the same caches.
void BM_SamplerInstrumentBuilderTenThousandRegions (benchmark::State& state)
{
    const auto mode = static_cast<InstrumentPlaybackMode> (state.range (0));
    const auto document = velmora::sfz::SfzParser()
                              .parseText (velmora::bench::tenThousandRegionSfz(), juce::File ("/bench/big10k.sfz"))
                              .document;
    const velmora::engine::SamplerInstrumentBuilder builder;
    const velmora::sfz::SfzCompiler compiler;

    std::size_t regions = 0;
    const auto buildStart = Clock::now();
    for (auto _ : state)
    {
        auto result = builder.build (document, mode, {}, true);
        regions = result.regions.size();
        benchmark::DoNotOptimize (result.structure.regions.data());
    }
    const auto buildSeconds = secondsSince (buildStart);

    const auto compileStart = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
    {
        auto result = compiler.compile (document);
        benchmark::DoNotOptimize (result.regions.data());
    }
    const auto compileSeconds = secondsSince (compileStart);

    if (regions != static_cast<std::size_t> (velmora::bench::tenThousandRegionCount))
        state.SkipWithError ("the generated instrument did not build to 10,000 regions");

    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (regions));
    if (compileSeconds > 0.0)
        state.counters["timesCompile"] = buildSeconds / compileSeconds;
}
BENCHMARK (BM_SamplerInstrumentBuilderTenThousandRegions)
    ->ArgName ("drums")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond);
} // namespace

#include "bench/sfz/TenThousandRegionSfz.h"
#include "engine/editing/SamplerDocumentMutationRunner.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace velmora;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// A run with an edit and a rebuild that do nothing costs the runner's own work: the copy it keeps of the
// document. "timesCopy" is one run over one plain copy of the same document, repeated as often.
void BM_SamplerDocumentMutationRunnerNoOpRun (benchmark::State& state)
{
    auto document =
        sfz::SfzParser().parseText (bench::tenThousandRegionSfz(), juce::File ("/bench/big10k.sfz")).document;
    const engine::SamplerDocumentMutationRunner runner;
    const auto instrument = std::make_shared<const engine::PlaybackInstrument>();
    const std::shared_ptr<const engine::GroupPlaybackState> noState;
    const engine::SamplerDocumentMutationRunner::Mutation mutation = [] { return true; };
    const engine::SamplerDocumentMutationRunner::Rebuild rebuild =
        [] (InstrumentPlaybackMode, juce::String*, bool, std::shared_ptr<const engine::PlaybackInstrument>)
    { return true; };

    const auto runStart = Clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize (runner.run (document, noState, instrument, nullptr, {}, true, mutation, rebuild));
    const auto runSeconds = secondsSince (runStart);

    const auto copyStart = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
    {
        auto copy = document;
        benchmark::DoNotOptimize (copy.blocks.data());
    }
    const auto copySeconds = secondsSince (copyStart);

    if (copySeconds > 0.0)
        state.counters["timesCopy"] = runSeconds / copySeconds;
}
BENCHMARK (BM_SamplerDocumentMutationRunnerNoOpRun)->Unit (benchmark::kMillisecond);
} // namespace

#include "bench/sfz/TenThousandRegionSfz.h"
#include "sfz/document/SfzParser.h"
#include "sfz/editing/SfzDocumentEditor.h"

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

// What the canonical save does per group: write its settings, then bake its transpose. "timesWalk" is
// that over one plain walk reading one opcode of every block, the walk repeated as often as the edit.
// The edit runs on the same document each time: the settings are the same and the shift moves keys
// that are then clamped, so every round walks the same blocks.
void BM_SfzDocumentEditorGroupSave (benchmark::State& state)
{
    auto document =
        sfz::SfzParser().parseText (bench::tenThousandRegionSfz(), juce::File ("/bench/big10k.sfz")).document;
    const sfz::SfzDocumentEditor editor;
    GroupRuntimeSettings settings;
    settings.transpose = 2;
    settings.velocityLow = 20;
    const juce::String group ("__velmora_group_50");

    const auto editStart = Clock::now();
    for (auto _ : state)
    {
        editor.setGroupRuntimeSettings (document, group, settings);
        editor.bakeGroupMappingTranspose (document, group, settings.transpose);
        benchmark::DoNotOptimize (document.blocks.data());
    }
    const auto editSeconds = secondsSince (editStart);

    std::size_t labelled = 0;
    const auto walkStart = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        for (const auto& block : document.blocks)
            labelled += block.getLastOpcodeValue ("group_label").isNotEmpty() ? 1 : 0;
    const auto walkSeconds = secondsSince (walkStart);
    benchmark::DoNotOptimize (labelled);

    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (document.blocks.size()));
    if (walkSeconds > 0.0)
        state.counters["timesWalk"] = editSeconds / walkSeconds;
}
BENCHMARK (BM_SfzDocumentEditorGroupSave)->Unit (benchmark::kMillisecond);
} // namespace

#include "bench/sfz/TenThousandRegionSfz.h"
#include "sfz/document/SfzParser.h"
#include "sfz/editing/SfzDocumentRegionEditor.h"
#include "sfz/editing/SfzGroupClipboard.h"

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

sfz::SfzDocument makeDocument (const juce::File& file)
{
    return sfz::SfzParser().parseText (bench::tenThousandRegionSfz(), file).document;
}

// One region-table row written back at the last region: locating it walks the document once.
// "timesWalk" is that over one plain walk reading one opcode of every block, repeated as often.
void BM_SfzDocumentRegionEditorLastRow (benchmark::State& state)
{
    auto document = makeDocument (juce::File ("/bench/big10k.sfz"));
    const auto last = bench::tenThousandRegionCount - 1;
    auto row = sfz::SfzDocumentRegionEditor::getEffectiveRegionEditState (document, last).value();
    row.regionBlockIndex = last;

    int round = 0;
    const auto editStart = Clock::now();
    for (auto _ : state)
    {
        row.name = "Row " + juce::String (++round % 2); // every round changes the label
        row.tuneCents = round % 2 == 0 ? 3.0 : -3.0;
        benchmark::DoNotOptimize (sfz::SfzDocumentRegionEditor::setRegionEditState (document, row));
    }
    const auto editSeconds = secondsSince (editStart);

    std::size_t sampled = 0;
    const auto walkStart = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        for (const auto& block : document.blocks)
            sampled += block.getLastOpcodeValue ("sample").isNotEmpty() ? 1 : 0;
    const auto walkSeconds = secondsSince (walkStart);
    benchmark::DoNotOptimize (sampled);

    if (walkSeconds > 0.0)
        state.counters["timesWalk"] = editSeconds / walkSeconds;
}
BENCHMARK (BM_SfzDocumentRegionEditorLastRow)->Unit (benchmark::kMillisecond);

// One group (100 regions) copied from the big instrument and pasted into a second document of the same
// folder. "timesCopy" is that over copying the group's blocks themselves, repeated as often.
void BM_SfzGroupClipboardCopyAndPaste (benchmark::State& state)
{
    const auto source = makeDocument (juce::File ("/bench/big10k.sfz"));
    const juce::String group ("__velmora_group_50");

    std::size_t first = 0;
    int groups = 0;
    for (; first < source.blocks.size(); ++first)
        if (source.blocks[first].type == sfz::SfzHeaderType::group && ++groups == 50)
            break;
    auto end = first + 1;
    while (end < source.blocks.size() && source.blocks[end].type == sfz::SfzHeaderType::region)
        ++end;

    const auto pasteStart = Clock::now();
    for (auto _ : state)
    {
        sfz::SfzDocument destination;
        destination.sourceFile = source.sourceFile;
        const auto snapshot = sfz::SfzGroupClipboard::copyGroup (source, group);
        benchmark::DoNotOptimize (
            sfz::SfzGroupClipboard::pasteGroup (destination, *snapshot, "Pasted", {}, sfz::SfzGroupPasteMode::append));
    }
    const auto pasteSeconds = secondsSince (pasteStart);

    const auto copyStart = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
    {
        std::vector<sfz::SfzBlock> blocks (source.blocks.begin() + (std::ptrdiff_t) first,
                                           source.blocks.begin() + (std::ptrdiff_t) end);
        benchmark::DoNotOptimize (blocks.data());
    }
    const auto copySeconds = secondsSince (copyStart);

    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (end - first));
    if (copySeconds > 0.0)
        state.counters["timesCopy"] = pasteSeconds / copySeconds;
}
BENCHMARK (BM_SfzGroupClipboardCopyAndPaste)->Unit (benchmark::kMillisecond);
} // namespace

/*
 * Times rebuilding and printing a ten-thousand-region SFZ document in memory against compiling
 * that same document. The input is parsed and compiled once per run and is then only read by both
 * sides. The number of region indices the builder returns is checked after the loop, so a save
 * that lost regions cannot pass as a fast one.
 */
#include "bench/engine/saving/SfzSaveInput.h"
#include "bench/sfz/TenThousandRegionSfz.h"
#include "bench/support/PairedTiming.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzWriter.h"

#include <benchmark/benchmark.h>

namespace
{
using velmora::InstrumentPlaybackMode;
using namespace velmora::engine;

velmora::bench::SaveInput makeInput (InstrumentPlaybackMode mode)
{
    // The text comes from memory; the path is what the parser is given as its source file.
    return velmora::bench::makeSaveInput (velmora::bench::tenThousandRegionSfz(), juce::File ("/bench/big10k.sfz"), mode);
}

// "timesCompile": one canonical save (the document rebuilt and printed) over one compile of the source
// document, both timed in every iteration.
void BM_SfzSaveDocumentBuilderTenThousandRegions (benchmark::State& state)
{
    // The argument is cast straight to the enum, so the values registered below depend on its
    // numbering.
    const auto mode = static_cast<InstrumentPlaybackMode> (state.range (0));
    const auto input = makeInput (mode);
    const velmora::sfz::SfzDocumentEditor editor;
    const velmora::sfz::SfzCompiler compiler;
    const velmora::sfz::SfzWriter writer;
    velmora::bench::PairedTiming timing (state);

    std::size_t regionBlocks = 0;
    for (auto _ : state)
    {
        timing.measure (
            [&]
            {
                // These start empty in each pass, so growing and freeing them is part of the
                // measured save.
                velmora::sfz::SfzDocument output;
                juce::String label;
                std::vector<int> indices;
                SfzSaveDocumentBuilder::buildDocument (editor, input.document, &input.instrument, &input.state,
                                                       velmora::fx::FxState(), output, label, indices);
                const auto text = writer.writeToString (output, label);
                benchmark::DoNotOptimize (text.getCharPointer().getAddress());
                regionBlocks = indices.size();
            });
        timing.reference (
            [&]
            {
                auto compiled = compiler.compile (input.document);
                benchmark::DoNotOptimize (compiled.regions.data());
            });
    }

    if (regionBlocks != static_cast<std::size_t> (velmora::bench::tenThousandRegionCount))
        state.SkipWithError ("the canonical document did not hold 10,000 regions");

    // One item is one saved region; the count comes from the last iteration.
    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (regionBlocks));
    state.counters["timesCompile"] = timing.ratio();
}
BENCHMARK (BM_SfzSaveDocumentBuilderTenThousandRegions)
    ->ArgName ("drums")
    ->Arg (0)
    ->Arg (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
} // namespace

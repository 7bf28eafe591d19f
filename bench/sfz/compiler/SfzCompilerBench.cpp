#include "bench/sfz/TenThousandRegionSfz.h"
#include "bench/support/HeapUse.h"
#include "bench/support/PairedTiming.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

namespace
{
using velmora::sfz::SfzCompiler;
using velmora::sfz::SfzParser;

const juce::File benchSource ("/bench/big10k.sfz");

/** A folder holding the generated instrument's four sample names (empty files: only their existence
    is asked), deleted afterwards. */
struct SampleFolder
{
    SampleFolder()
    {
        for (const auto* name : { "k048_v2.wav", "k060_v2.wav", "k072_v2.wav", "k084_v2.wav" })
            folder.getChildFile ("samples").getChildFile (name).create();
    }

    ~SampleFolder() { folder.deleteRecursively(); }

    const juce::File folder{ juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("velmora-bench-" + juce::Uuid().toString()) };
};

// Argument 1: the samples exist, so each region's sample search ends at its first look. Argument 0:
// they do not, so every region also tries the extension variants and the default-path fallbacks, the
// cost of a library whose samples moved and the slowest load the compiler sees.
void BM_SfzCompileTenThousandRegions (benchmark::State& state)
{
    const auto& text = velmora::bench::tenThousandRegionSfz();
    const bool samplesPresent = state.range (0) != 0;
    const SampleFolder samples;
    const auto source = samplesPresent ? samples.folder.getChildFile ("big10k.sfz") : benchSource;

    const auto document = SfzParser().parseText (text, source).document;
    const SfzCompiler compiler;
    const SfzParser parser;
    velmora::bench::PairedTiming timing (state);

    // The reference is what every load pays first: parsing the same text.
    std::size_t regions = 0, found = 0;
    for (auto _ : state)
    {
        timing.reference (
            [&]
            {
                auto parsed = parser.parseText (text, source);
                benchmark::DoNotOptimize (parsed.document.blocks.data());
            });
        timing.measure (
            [&]
            {
                auto result = compiler.compile (document);
                regions = result.regions.size();
                found = result.regions.empty() || ! result.regions.back().sampleFile.existsAsFile() ? 0 : 1;
                benchmark::DoNotOptimize (result.regions.data());
            });
    }

    if (regions != static_cast<std::size_t> (velmora::bench::tenThousandRegionCount))
        state.SkipWithError ("the generated instrument did not compile to 10,000 regions");
    else if (found != (samplesPresent ? 1u : 0u))
        state.SkipWithError ("the samples were not where the benchmark put them");

    // Outside the timed loop: what one compile allocates, and what its region list holds on the heap
    // (the bytes freed when the list goes, so a table the regions share with the rest is not counted).
    auto kept = compiler.compile (document);
    const auto allocations =
        velmora::bench::allocationsOf ([&] { benchmark::DoNotOptimize (compiler.compile (document)); });
    const auto heldBefore = velmora::bench::liveHeapBytes();
    {
        const auto dropped = std::move (kept.regions);
        benchmark::DoNotOptimize (dropped.data());
    }
    const auto freed = static_cast<double> (heldBefore - velmora::bench::liveHeapBytes());

    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (regions));
    state.counters["allocationsPerRegion"] = static_cast<double> (allocations) / static_cast<double> (regions);
    state.counters["bytesPerRegion"] = freed / static_cast<double> (regions);
    state.counters["sizeofRegion"] = static_cast<double> (sizeof (velmora::sfz::EffectiveRegion));
    state.counters["parseRegionsPerSecond"] =
        static_cast<double> (regions) * static_cast<double> (state.iterations()) / timing.getReferenceSeconds();
    state.counters["timesParse"] = timing.ratio(); // how many parses of the text one compile costs
}
BENCHMARK (BM_SfzCompileTenThousandRegions)
    ->ArgName ("samplesPresent")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime();
} // namespace

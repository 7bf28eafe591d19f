#include "bench/sfz/TenThousandRegionSfz.h"
#include "bench/support/HeapUse.h"
#include "bench/support/PairedTiming.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

namespace
{
/** The cheapest pass over the same text that any line-based reader makes: splitting it into lines. */
void splitLines (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    benchmark::DoNotOptimize (lines.size());
}

void BM_SfzParseText (benchmark::State& state)
{
    const auto& text = velmora::bench::tenThousandRegionSfz();
    const velmora::sfz::SfzParser parser;
    const juce::File source ("/bench/big10k.sfz");
    velmora::bench::PairedTiming timing (state);

    for (auto _ : state)
    {
        timing.reference ([&] { splitLines (text); });
        timing.measure (
            [&]
            {
                auto result = parser.parseText (text, source);
                benchmark::DoNotOptimize (result.document.blocks.data());
            });
    }

    const auto allocations = velmora::bench::allocationsOf (
        [&]
        {
            auto result = parser.parseText (text, source);
            benchmark::DoNotOptimize (result.document.blocks.data());
        });

    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (text.getNumBytesAsUTF8()));
    state.counters["timesAddLines"] = timing.ratio(); // how many line splits one parse costs
    state.counters["allocationsPerRegion"] =
        static_cast<double> (allocations) / static_cast<double> (velmora::bench::tenThousandRegionCount);
}
BENCHMARK (BM_SfzParseText)->Unit (benchmark::kMillisecond)->UseManualTime();

void BM_SfzLineSplitReference (benchmark::State& state)
{
    const auto& text = velmora::bench::tenThousandRegionSfz();

    for (auto _ : state)
        splitLines (text);

    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (text.getNumBytesAsUTF8()));
}
BENCHMARK (BM_SfzLineSplitReference)->Unit (benchmark::kMillisecond);
} // namespace

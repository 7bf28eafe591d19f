#include "bench/sfz/TenThousandRegionSfz.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The cheapest pass over the same text that any line-based reader makes: splitting it into lines. */
double secondsPerLineSplit (const juce::String& text)
{
    constexpr int rounds = 5;
    const auto start = Clock::now();

    for (int i = 0; i < rounds; ++i)
    {
        juce::StringArray lines;
        lines.addLines (text);
        benchmark::DoNotOptimize (lines.size());
    }

    return secondsSince (start) / rounds;
}

void BM_SfzParseText (benchmark::State& state)
{
    const auto& text = velmora::bench::tenThousandRegionSfz();
    const velmora::sfz::SfzParser parser;
    const juce::File source ("/bench/big10k.sfz");
    const auto reference = secondsPerLineSplit (text);

    const auto start = Clock::now();
    for (auto _ : state)
    {
        auto result = parser.parseText (text, source);
        benchmark::DoNotOptimize (result.document.blocks.data());
    }
    const auto perParse = secondsSince (start) / static_cast<double> (state.iterations());

    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (text.getNumBytesAsUTF8()));
    state.counters["timesLineSplit"] = perParse / reference; // how many line splits one parse costs
}
BENCHMARK (BM_SfzParseText)->Unit (benchmark::kMillisecond);

void BM_SfzLineSplitReference (benchmark::State& state)
{
    const auto& text = velmora::bench::tenThousandRegionSfz();

    for (auto _ : state)
    {
        juce::StringArray lines;
        lines.addLines (text);
        benchmark::DoNotOptimize (lines.size());
    }

    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (text.getNumBytesAsUTF8()));
}
BENCHMARK (BM_SfzLineSplitReference)->Unit (benchmark::kMillisecond);
} // namespace

#include "bench/sfz/TenThousandRegionSfz.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;
using velmora::sfz::SfzCompiler;
using velmora::sfz::SfzParser;

const juce::File benchSource ("/bench/big10k.sfz");

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The reference every load pays first: parsing the same text. */
double secondsPerParse (const juce::String& text)
{
    constexpr int rounds = 3;
    const SfzParser parser;
    const auto start = Clock::now();

    for (int i = 0; i < rounds; ++i)
    {
        auto result = parser.parseText (text, benchSource);
        benchmark::DoNotOptimize (result.document.blocks.data());
    }

    return secondsSince (start) / rounds;
}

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
    const auto parseSeconds = secondsPerParse (text);

    std::size_t regions = 0, found = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        auto result = compiler.compile (document);
        regions = result.regions.size();
        found = result.regions.empty() || ! result.regions.back().sampleFile.existsAsFile() ? 0 : 1;
        benchmark::DoNotOptimize (result.regions.data());
    }
    const auto compileSeconds = secondsSince (start) / static_cast<double> (state.iterations());

    if (regions != static_cast<std::size_t> (velmora::bench::tenThousandRegionCount))
        state.SkipWithError ("the generated instrument did not compile to 10,000 regions");
    else if (found != (samplesPresent ? 1u : 0u))
        state.SkipWithError ("the samples were not where the benchmark put them");

    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (regions));
    state.counters["parseRegionsPerSecond"] = static_cast<double> (regions) / parseSeconds;
    state.counters["timesParse"] = compileSeconds / parseSeconds; // how many parses of the text one compile costs
}
BENCHMARK (BM_SfzCompileTenThousandRegions)
    ->ArgName ("samplesPresent")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond);
} // namespace

/*
 * Times listing the presets of an installed sound font, and importing its preset 0, against plain
 * reads of the same file. Both benchmarks skip with an error when the font is absent. A new
 * importer object is made in each iteration, and the row or region count of the last one is
 * checked after the loop, so an import that yields nothing is not reported as a fast one.
 */
#include "importers/sf2/Sf2SampleMapImporter.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;
using velmora::sf2::SampleMapImporter;

const juce::File soundFont ("/usr/share/sounds/sf2/TimGM6mb.sf2");

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Where the "smpl" data lies in the file, for the pool-read reference. */
struct PoolLocation
{
    // A negative offset means that no pool was found; callers test this before using numBytes.
    juce::int64 offset = -1;
    int numBytes = 0;
};

PoolLocation findPool (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());
    // Adding 8 to i, rather than taking 8 from the size, keeps a file shorter than 8 bytes from
    // wrapping the unsigned bound. The first match wins: a tag at byte 1000 has its little-endian
    // length at 1004 and its data at 1008.
    for (size_t i = 0; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "smpl", 4) == 0)
            return { (juce::int64) i + 8, (int) juce::ByteOrder::littleEndianInt (data + i + 4) };
    return {};
}

// Each iteration lists the presets and then reads the whole file once, the reference, so both are
// measured the same number of times under the same cache state.
void BM_Sf2ListPresets (benchmark::State& state)
{
    if (! soundFont.existsAsFile())
    {
        state.SkipWithError ("TimGM6mb.sf2 is not installed");
        return;
    }

    double listSeconds = 0.0, readSeconds = 0.0;
    std::size_t rows = 0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        const auto list = SampleMapImporter().listPresets (soundFont);
        listSeconds += secondsSince (start);
        rows = list.presets.size();

        start = Clock::now();
        juce::MemoryBlock whole;
        soundFont.loadFileAsData (whole);
        benchmark::DoNotOptimize (whole.getData());
        readSeconds += secondsSince (start);
    }

    if (rows == 0)
        state.SkipWithError ("the listing found no presets");
    state.counters["presets"] = (double) rows;
    state.counters["fractionOfFileRead"] = listSeconds / readSeconds;
}
BENCHMARK (BM_Sf2ListPresets)->Unit (benchmark::kMillisecond);

// Importing one preset against one read of the sample pool it decodes from.
void BM_Sf2ImportPresetZero (benchmark::State& state)
{
    // The search loads the whole file, so it runs once, outside the timed loop. A missing file and
    // one without the tag both give offset -1 and end in the same skip.
    const auto pool = soundFont.existsAsFile() ? findPool (soundFont) : PoolLocation{};
    if (pool.offset < 0)
    {
        state.SkipWithError ("TimGM6mb.sf2 is not installed");
        return;
    }

    double importSeconds = 0.0, poolSeconds = 0.0;
    std::size_t regions = 0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        const auto result = SampleMapImporter().importPreset (soundFont, 0);
        importSeconds += secondsSince (start);
        regions = result.instrument.structure.regions.size();

        start = Clock::now();
        // Opening the stream and allocating the buffer count towards the reference time, and
        // HeapBlock leaves the buffer unfilled, so no clearing is timed.
        juce::FileInputStream stream (soundFont);
        juce::HeapBlock<char> bytes ((size_t) pool.numBytes);
        stream.setPosition (pool.offset);
        benchmark::DoNotOptimize (stream.read (bytes.get(), pool.numBytes));
        poolSeconds += secondsSince (start);
    }

    if (regions == 0)
        state.SkipWithError ("preset 0 imported no regions");
    state.counters["regions"] = (double) regions;
    state.counters["timesPoolRead"] = importSeconds / poolSeconds;
}
BENCHMARK (BM_Sf2ImportPresetZero)->Unit (benchmark::kMillisecond);
} // namespace

/*
 * Times a FastLZ decoder and a whole-file Kontakt read against plain baselines, and reports each
 * as a ratio counter. Both benchmarks build their input once, before the loop, from a fixed random
 * seed, so every run works on the same bytes. In each iteration secondsFor times the tested call
 * and then its baseline, and the sums are divided only after the loop.
 */
#include "importers/kontakt/KontaktModernContainerReader.h"
#include "importers/kontakt/KontaktReader.h"
#include "tests/importers/kontakt/KontaktFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>

namespace
{
using Clock = std::chrono::steady_clock;
using velmora::kontakt::KontaktModernContainerReader;
using velmora::kontakt::KontaktReader;

constexpr std::size_t sixteenMiB = 16u * 1024 * 1024;

double secondsFor (const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** A FastLZ level-2 stream that decodes to 16 MiB: literal runs of noise between matches of a few
    lengths and distances, as instrument data compresses. */
velmora::kontakt::test::Bytes fastLzStream (std::size_t& decodedSize)
{
    velmora::kontakt::test::FastLz lz;
    lz.level = 2;
    juce::Random random (7);
    decodedSize = 0;

    // The size is tested before each pass, and a pass adds 32 literal bytes and a match of 3 to
    // 402, so the total can end up to 433 bytes past 16 MiB. Callers must use decodedSize, not
    // sixteenMiB.
    while (decodedSize < sixteenMiB)
    {
        velmora::kontakt::test::Bytes run (32);
        for (auto& b : run)
            b = (std::uint8_t) random.nextInt (256);
        lz.literal (run);
        decodedSize += run.size();

        const auto length = (std::size_t) (3 + random.nextInt (400));
        // The literal run is already counted, so a match never reaches back before the start of
        // the output: in the first pass the distance is 1 to 32. A distance below the length, such
        // as 10 with length 100, repeats bytes the match itself has just written.
        const auto distance = (std::size_t) (1 + random.nextInt ((int) std::min<std::size_t> (decodedSize, 20000)));
        lz.match (length, distance);
        decodedSize += length;
    }

    return lz.bytes;
}

// Decoding a 16 MiB FastLZ stream against copying the same number of bytes, in the same iterations.
void BM_KontaktFastLzDecode (benchmark::State& state)
{
    std::size_t decodedSize = 0;
    const auto stream = fastLzStream (decodedSize);
    // Only the source is zeroed, since memcpy reads all of it and overwrites all of the copy.
    juce::MemoryBlock source (decodedSize, true), copy (decodedSize, false), decoded;
    double decodeSeconds = 0.0, copySeconds = 0.0;

    for (auto _ : state)
    {
        decodeSeconds += secondsFor (
            [&]
            {
                const auto ok =
                    KontaktModernContainerReader::decompressFastLz (stream.data(), stream.size(), decoded, decodedSize);
                benchmark::DoNotOptimize (ok);
            });

        copySeconds += secondsFor (
            [&]
            {
                std::memcpy (copy.getData(), source.getData(), decodedSize);
                benchmark::DoNotOptimize (copy.getData());
                // Together with the line above, this keeps the compiler from dropping a copy whose
                // result nobody reads.
                benchmark::ClobberMemory();
            });
    }

    state.counters["timesMemcpy"] = copySeconds > 0.0 ? decodeSeconds / copySeconds : 0.0;
    state.SetBytesProcessed ((std::int64_t) (state.iterations() * decodedSize));
}
BENCHMARK (BM_KontaktFastLzDecode)->Unit (benchmark::kMillisecond);

// Reading a 16 MiB file of random bytes with thousands of zlib-header candidates (the legacy scan,
// then the failing modern read) against loading the same file once, in the same iterations.
void BM_KontaktLegacyScan (benchmark::State& state)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("velmora-kontakt-scan", ".nki");
    {
        juce::MemoryBlock bytes (sixteenMiB);
        auto* data = static_cast<std::uint8_t*> (bytes.getData());
        juce::Random random (11);
        for (std::size_t i = 0; i < sixteenMiB; ++i)
            data[i] = (std::uint8_t) random.nextInt (256);
        // One header every 4096 bytes plants 4096 candidates in 16 MiB; the noise between them may
        // hold more by chance.
        for (std::size_t i = 0; i + 1 < sixteenMiB; i += 4096)
        {
            data[i] = 0x78;
            data[i + 1] = 0x9c;
        }
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    double scanSeconds = 0.0, readSeconds = 0.0;

    for (auto _ : state)
    {
        scanSeconds += secondsFor (
            [&]
            {
                const auto result = KontaktReader().read (file);
                benchmark::DoNotOptimize (result.error.length());
            });

        readSeconds += secondsFor (
            [&]
            {
                juce::MemoryBlock bytes;
                benchmark::DoNotOptimize (file.loadFileAsData (bytes));
            });
    }

    // Both sides open the file in every iteration, so it can go only after the loop.
    file.deleteFile();
    state.counters["timesRead"] = readSeconds > 0.0 ? scanSeconds / readSeconds : 0.0;
    state.SetBytesProcessed ((std::int64_t) (state.iterations() * sixteenMiB));
}
BENCHMARK (BM_KontaktLegacyScan)->Unit (benchmark::kMillisecond);
} // namespace

#include "importers/decent/DecentSamplerLibraryExtractor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace
{
using Clock = std::chrono::steady_clock;
using velmora::decent::DecentSamplerLibraryExtractor;

constexpr int numSamples = 200;
constexpr int bytesPerSample = 16 * 1024;

/** A library of one preset and 200 sample files of noisy 16-bit-like data, written once into a
    temporary folder that is deleted afterwards. */
struct GeneratedLibrary
{
    GeneratedLibrary()
    {
        juce::ZipFile::Builder builder;
        juce::String preset ("<DecentSampler><groups><group>");
        juce::Random random (42);

        for (int i = 0; i < numSamples; ++i)
        {
            juce::MemoryBlock data (bytesPerSample);
            auto* bytes = static_cast<juce::uint8*> (data.getData());
            for (int b = 0; b < bytesPerSample; ++b)
                bytes[b] = (juce::uint8) ((b & 1) != 0 ? random.nextInt (8) : random.nextInt (256));

            const auto name = "Library/Samples/s" + juce::String (i) + ".wav";
            builder.addEntry (new juce::MemoryInputStream (data, true), 6, name, juce::Time());
            preset << "<sample path='Samples/s" << i << ".wav'/>";
        }

        preset << "</group></groups></DecentSampler>";
        builder.addEntry (new juce::MemoryInputStream (preset.toRawUTF8(), preset.getNumBytesAsUTF8(), true), 6,
                          "Library/Library.dspreset", juce::Time());

        juce::FileOutputStream out (library);
        builder.writeToStream (out, nullptr);
    }

    ~GeneratedLibrary() { root.deleteRecursively(); }

    juce::File root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-decent-bench", "");
    juce::File library = [this]
    {
        root.getChildFile ("Import").createDirectory();
        return root.getChildFile ("Import/Library.dslibrary");
    }();
};

double secondsFor (const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// Extracting a library of 200 samples beside itself, against JUCE's plain unpacking of the same
// archive in the same iterations. The checks before writing and the moves into place are what the
// ratio shows.
void BM_DecentSamplerLibraryExtract (benchmark::State& state)
{
    GeneratedLibrary generated;
    const auto importFolder = generated.library.getParentDirectory();
    const auto plainFolder = generated.root.getChildFile ("Plain");
    double extractSeconds = 0.0, unzipSeconds = 0.0;

    auto extract = [&]
    {
        const auto result = DecentSamplerLibraryExtractor().extract (generated.library);
        benchmark::DoNotOptimize (result.error.length());
    };

    auto unzip = [&]
    {
        juce::ZipFile zip (generated.library);
        benchmark::DoNotOptimize (zip.uncompressTo (plainFolder, true).wasOk());
    };

    bool extractFirst = true;

    for (auto _ : state)
    {
        // Alternated, so neither side always meets the archive cold.
        if (extractFirst)
        {
            extractSeconds += secondsFor (extract);
            unzipSeconds += secondsFor (unzip);
        }
        else
        {
            unzipSeconds += secondsFor (unzip);
            extractSeconds += secondsFor (extract);
        }
        extractFirst = ! extractFirst;

        // Leave the folders as the first iteration found them, so every extraction is a first import.
        for (const auto& item : importFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                             juce::File::FollowSymlinks::no))
            if (item != generated.library)
                item.deleteRecursively();
        plainFolder.deleteRecursively();
    }

    state.counters["timesUnzip"] = unzipSeconds > 0.0 ? extractSeconds / unzipSeconds : 0.0;
    state.SetItemsProcessed (state.iterations() * numSamples);
}
BENCHMARK (BM_DecentSamplerLibraryExtract)->Unit (benchmark::kMillisecond);
} // namespace

#include "bench/support/PairedTiming.h"
#include "importers/exs/ExsSampleMapImporter.h"
#include "tests/importers/exs/ExsTestFiles.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int numZones = 500;
constexpr int numFolders = 50;
constexpr int filesPerFolder = 100; // 5,000 files in all

/** An EXS instrument of 500 zones at the top of a folder tree of 5,000 sample files, written once into
    a temporary folder that is deleted afterwards. Each zone names a file in a subfolder by its file
    name alone, so every lookup goes to the search below the instrument's folder. */
struct GeneratedInstrument
{
    GeneratedInstrument()
    {
        for (int f = 0; f < numFolders; ++f)
            for (int i = 0; i < filesPerFolder; ++i)
                root.getChildFile ("Folder " + juce::String (f))
                    .getChildFile (fileName (f * filesPerFolder + i))
                    .create();

        velmora::test::ExsWriter writer;
        writer.instrument ("Bench");

        for (int z = 0; z < numZones; ++z)
        {
            velmora::test::ExsWriter::ZoneSpec zone;
            zone.name = "Zone " + std::to_string (z);
            zone.lowKey = zone.highKey = (std::uint8_t) (z % 128);
            zone.sampleIndex = z;
            writer.zone (zone);
        }

        // The samples spread over the whole tree: zone z names file 10 z.
        for (int z = 0; z < numZones; ++z)
        {
            velmora::test::ExsWriter::SampleSpec sample;
            sample.name = sample.fileName = fileName (z * 10).toStdString();
            writer.sample (sample);
        }

        const auto& bytes = writer.bytes();
        exsFile.replaceWithData (bytes.data(), bytes.size());
    }

    ~GeneratedInstrument() { root.deleteRecursively(); }

    static juce::String fileName (int index) { return "Sample " + juce::String (index).paddedLeft ('0', 4) + ".wav"; }

    juce::File root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-exs-bench", "");
    juce::File exsFile = root.getChildFile ("Bench.exs");
};

// Importing an EXS instrument whose 500 samples lie somewhere in a folder of 5,000 files, against one
// walk of that folder in the same iterations. The importer builds one name index per import, so
// timesWalk stays near 1 (goal: at most 2); a walk per zone would make it hundreds.
void BM_ExsImportFindsSamplesInLargeFolder (benchmark::State& state)
{
    const GeneratedInstrument generated;
    velmora::bench::PairedTiming timing (state);

    for (auto _ : state)
    {
        timing.measure (
            [&]
            {
                const auto result = velmora::exs::SampleMapImporter().importFile (generated.exsFile);
                benchmark::DoNotOptimize (result.error.length());
            });

        timing.reference (
            [&]
            {
                int count = 0;
                for (const auto& entry : juce::RangedDirectoryIterator (
                         generated.root, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
                    count += entry.getFile().getFileName().isNotEmpty() ? 1 : 0;
                benchmark::DoNotOptimize (count);
            });
    }

    // Every zone must have found its own file in the tree, or the ratio would measure a lookup that failed.
    const auto result = velmora::exs::SampleMapImporter().importFile (generated.exsFile);
    int found = 0;

    for (const auto& block : result.document.blocks)
        found += juce::File (block.getLastOpcodeValue ("sample")).existsAsFile() ? 1 : 0;

    if (found != numZones)
    {
        state.SkipWithError ("the import did not find every zone's sample");
        return;
    }

    state.counters["timesWalk"] = timing.ratio();
}
BENCHMARK (BM_ExsImportFindsSamplesInLargeFolder)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

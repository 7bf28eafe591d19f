#include "sfz/document/SfzSamplePathRelocator.h"

#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

namespace
{
using velmora::sfz::SfzDocument;
using velmora::sfz::SfzHeaderType;
using velmora::sfz::SfzSamplePathRelocator;

// A sample library of folders x files with empty audio files, and an instrument whose samples all moved
// into it, so every region is found through the folder index.
struct MovedLibrary
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("velmora-bench-" + juce::Uuid().toString());
    juce::File library = root.getChildFile ("Library");
    SfzDocument document;

    MovedLibrary (int numFolders, int filesPerFolder, int numRegions)
    {
        for (int folder = 0; folder < numFolders; ++folder)
            for (int file = 0; file < filesPerFolder; ++file)
            {
                auto sample =
                    library.getChildFile ("set" + juce::String (folder) + "/s" + juce::String (file) + ".wav");
                sample.getParentDirectory().createDirectory();
                sample.create();
            }

        document.sourceFile = root.getChildFile ("inst/piano.sfz");
        for (int region = 0; region < numRegions; ++region)
        {
            const auto name = "s" + juce::String (region % filesPerFolder) + ".wav";
            document.addBlock (SfzHeaderType::region, region + 1).addOpcode ("sample", "old/" + name, region + 1);
        }
    }

    ~MovedLibrary() { root.deleteRecursively(); }

    void walkTree() const
    {
        int count = 0;
        for (const auto& entry :
             juce::RangedDirectoryIterator (library, true, "*", juce::File::findFilesAndDirectories))
            count += entry.isDirectory() ? 0 : 1;
        benchmark::DoNotOptimize (count);
    }
};

// A later load against an indexed folder: one status read per recorded folder plus hash lookups, in
// place of a walk of the whole tree. "ratioToTreeWalk" is one relocation's time over one walk's.
void relocateAgainstIndexedFolder (benchmark::State& state)
{
    MovedLibrary fixture (static_cast<int> (state.range (0)), 50, static_cast<int> (state.range (1)));
    auto warmUp = fixture.document;
    SfzSamplePathRelocator::relocateMissingSamples (warmUp, fixture.library);
    velmora::bench::PairedTiming timing (state);

    for (auto _ : state)
    {
        timing.reference ([&] { fixture.walkTree(); });
        timing.measure (
            [&]
            {
                auto document = fixture.document;
                SfzSamplePathRelocator::relocateMissingSamples (document, fixture.library);
                benchmark::DoNotOptimize (document.blocks.data());
            });
    }

    state.SetItemsProcessed (state.iterations() * state.range (1));
    state.counters["ratioToTreeWalk"] = timing.ratio();
}
} // namespace

BENCHMARK (relocateAgainstIndexedFolder)
    ->ArgsProduct ({ { 10, 100 }, { 16, 256 } })
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime();

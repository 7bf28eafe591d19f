#include "bench/support/PairedTiming.h"
#include "library/LibraryFileAccess.h"
#include "settings/library/LibraryMetadata.h"
#include "settings/library/LibraryPaths.h"

#include <juce_cryptography/juce_cryptography.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr int numPatches = 2000;
constexpr int numOrderEntries = 10000;

/** Two libraries in a configuration folder of their own, made once outside every timed part: one of
    2,000 small ".sfz" files in 20 folders (with a sample each, which the fingerprint skips), and one
    whose own metadata file orders 10,000 patches into 100 categories. */
struct Fixture
{
    Fixture()
    {
        home.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);

        for (int i = 0; i < numPatches; ++i)
        {
            const auto folder = patches.getChildFile ("Folder " + juce::String (i % 20));
            folder.createDirectory();
            folder.getChildFile ("Patch " + juce::String (i) + ".sfz")
                .replaceWithText ("<region> sample=s" + juce::String (i) + ".wav lokey=" + juce::String (i % 128));
            folder.getChildFile ("s" + juce::String (i) + ".wav").replaceWithText ("RIFF");
        }

        patchFiles = velmora::library::LibraryFileAccess::listFiles (patches, "*.sfz");

        juce::MemoryOutputStream text; // juce::String grows by exact sizes: appending is quadratic
        text << "<VelmoraLibrary version=\"6\" libraryId=\"bench\"><OverrideScope/><Categories>";
        for (int c = 0; c < 100; ++c)
        {
            text << "<Category name=\"Category " << c << "\">";
            for (int i = c; i < numOrderEntries; i += 100)
                text << "<File path=\"Folder " << i % 20 << "/Patch " << i << ".sfz\"/>";
            text << "</Category>";
        }
        text << "</Categories><Order>";
        for (int i = numOrderEntries; --i >= 0;)
            text << "<File path=\"Folder " << i % 20 << "/Patch " << i << ".sfz\"/>";
        text << "</Order></VelmoraLibrary>";

        ordered.createDirectory();
        metadataFile = ordered.getChildFile (".velmora-library.xml");
        metadataFile.replaceWithText (text.toString());
        for (int i = 0; i < 10; ++i)
            ordered.getChildFile ("Patch " + juce::String (i) + ".sfz").replaceWithText ("<region>");
    }

    ~Fixture() { home.deleteRecursively(); }

    juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("velmora-library-bench-" + juce::Uuid().toString());
    juce::File patches = home.getChildFile ("Patches");
    juce::File ordered = home.getChildFile ("Ordered");
    juce::File metadataFile;
    juce::Array<juce::File> patchFiles;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// The fingerprint of a library of 2,000 small patches (listing, sorting, hashing each file and the
// text of all digests), against opening and hashing the same files with juce::SHA256 alone, in the
// same iterations. timesSha256 is fingerprint time / hashing time.
void BM_LibraryFingerprint (benchmark::State& state)
{
    auto& f = fixture();
    velmora::bench::PairedTiming timing (state);

    for (auto _ : state)
    {
        timing.measure (
            [&] { benchmark::DoNotOptimize (velmora::library_settings::computeLibraryFingerprint (f.patches)); });
        timing.reference (
            [&]
            {
                for (const auto& file : f.patchFiles)
                {
                    juce::FileInputStream stream (file);
                    benchmark::DoNotOptimize (juce::SHA256 (stream).toHexString());
                }
            });
    }

    state.counters["timesSha256"] = timing.ratio();
    state.SetItemsProcessed (state.iterations() * numPatches);
}
BENCHMARK (BM_LibraryFingerprint)->UseManualTime()->Unit (benchmark::kMillisecond);

// Loading the metadata of a library whose own file holds 10,000 order entries and as many category
// entries (read as the library's metadata and as the user's, merged, fingerprint of its 10 patches),
// against reading the file and parsing its XML with JUCE alone, in the same iterations. timesParse is
// load time / parse time.
void BM_LibraryLoadMetadata (benchmark::State& state)
{
    auto& f = fixture();
    velmora::library_settings::LibrarySettings settings;
    settings.path = f.ordered;
    settings.libraryId = "bench";
    velmora::bench::PairedTiming timing (state);

    for (auto _ : state)
    {
        timing.measure ([&] { benchmark::DoNotOptimize (velmora::library_settings::loadMetadata (settings)); });
        timing.reference ([&] { benchmark::DoNotOptimize (juce::parseXML (f.metadataFile.loadFileAsString())); });
    }

    state.counters["timesParse"] = timing.ratio();
    state.counters["orderEntries"] = numOrderEntries;
}
BENCHMARK (BM_LibraryLoadMetadata)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

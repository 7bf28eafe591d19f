#include "bench/support/PairedTiming.h"

#include "sfz/document/SfzParser.h"
#include "ui/library/LibraryBrowserModel.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora;

/** A library folder of generated patches: 20 folders of 100 SFZ files, each with a type marker, a
    default path and 8 regions over 4 of 40 shared sample files, as a small multisampled patch has. */
struct GeneratedLibrary
{
    static constexpr int patchCount = 2000;

    juce::File root = juce::File::createTempFile ("velmora-library-bench");

    GeneratedLibrary()
    {
        const auto samples = root.getChildFile ("Samples");
        samples.createDirectory();
        const juce::MemoryBlock sampleBytes (4096, true);

        for (int i = 0; i < 40; ++i)
            samples.getChildFile ("s" + juce::String (i) + ".wav").replaceWithData (sampleBytes.getData(), sampleBytes.getSize());

        for (int p = 0; p < patchCount; ++p)
        {
            juce::String text;
            text << "// Generated patch " << p << "\n// Velmora: " << (p % 3 == 0 ? "Drums" : "Tone") << "\n"
                 << "<control> default_path=../Samples/\n<global> ampeg_release=0.3\n<group> volume=-3\n";

            for (int r = 0; r < 8; ++r)
                text << "<region> sample=s" << (p + r % 4) % 40 << ".wav lokey=" << r * 16 << " hikey=" << r * 16 + 15
                     << " pitch_keycenter=" << r * 16 + 8 << "\n";

            const auto file = root.getChildFile ("Bank " + juce::String (p / 100)).getChildFile ("Patch " + juce::String (p) + ".sfz");
            file.getParentDirectory().createDirectory();
            file.replaceWithText (text);
        }
    }

    ~GeneratedLibrary() { root.deleteRecursively(); }
};

// A scan with details of 2,000 patches against parsing the same files with the SFZ parser, in the same
// run: the scan's own work (listing, the type marker, sample existence and sizes, ordering) over the
// parse it cannot avoid.
void BM_LibraryScanWithDetails (benchmark::State& state)
{
    const GeneratedLibrary library;
    library_settings::LibrarySettings settings;
    settings.path = library.root;
    const auto files = library.root.findChildFiles (juce::File::findFiles, true, "*.sfz");

    bench::PairedTiming timing (state);
    size_t rowsSeen = 0, blocksSeen = 0;

    for (auto _ : state)
    {
        timing.measure ([&] { rowsSeen = ui::LibraryBrowserModel::scan (settings, true, {}).size(); });
        timing.reference (
            [&]
            {
                const sfz::SfzParser parser;
                blocksSeen = 0;
                for (const auto& file : files)
                    blocksSeen += parser.parseFile (file).document.blocks.size();
            });
    }

    if (rowsSeen != (size_t) GeneratedLibrary::patchCount || blocksSeen != (size_t) GeneratedLibrary::patchCount * 11)
        state.SkipWithError ("the scan or the parse missed files");
    state.counters["timesParse"] = timing.ratio();
}
BENCHMARK (BM_LibraryScanWithDetails)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

// Feeds bytes to the KMP import step as a user's folder delivers them: a multisample "input.kmp"
// followed, after "--8<--" lines, by the KSF samples "A.KSF" and "B.KSF" beside it and "Sub/C.KSF" in
// a folder below. Traps on a failure without one of the importer's texts, or on a sample map that
// breaks its promises: a group first, a region per decoded sample naming it, each sample one channel at
// a rate above 0 under "Imported Korg Samples", no more audio than the input held, warnings by line.

#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzText.h"
#include "importers/korg/KmpSampleMapImporter.h"

#include <cstdint>

namespace
{
using velmora::fuzz::check;
using velmora::sfz::SfzHeaderType;

const juce::File& scratchFolder()
{
    static const juce::File folder = velmora::fuzz::processScratchFolder ("velmora-kmp-fuzz");
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto& folder = scratchFolder();
    folder.deleteRecursively();
    folder.getChildFile ("Sub").createDirectory();

    static const char* const names[] = { "input.kmp", "A.KSF", "B.KSF", "Sub/C.KSF" };
    const auto files = velmora::fuzz::splitFiles (data, size, std::size (names));

    for (size_t i = 0; i < files.size(); ++i)
        folder.getChildFile (names[i]).replaceWithData (files[i].getData(), files[i].getSize());

    const auto kmp = folder.getChildFile (names[0]);
    const auto result = velmora::korg::KmpSampleMapImporter().importFiles ({ kmp });

    check (result.warnings.isEmpty() || result.warnings.endsWithChar ('\n'));

    if (result.error.isNotEmpty())
    {
        check (result.error == "No KMP sample-map regions could be imported.");
        return 0;
    }

    const auto& map = result.sampleMap;
    const auto& blocks = map.document.blocks;
    check (! map.samples.empty() && blocks.size() == map.samples.size() + 1);
    check (blocks[0].type == SfzHeaderType::group);

    const auto samplesFolder = folder.getChildFile ("Imported Korg Samples/input");
    std::size_t frames = 0;

    for (size_t i = 0; i < map.samples.size(); ++i)
    {
        const auto& sample = map.samples[i];
        check (juce::File (sample.path).getParentDirectory() == samplesFolder);
        check (sample.audio.getNumChannels() == 1 && sample.sampleRate > 0.0);
        check (blocks[i + 1].type == SfzHeaderType::region &&
               blocks[i + 1].getLastOpcodeValue ("sample") == sample.path);
        frames += (size_t) sample.audio.getNumSamples();
    }

    // The same sample file may serve several regions; each region decodes its own copy.
    check (frames <= size * map.samples.size());
    return 0;
}

// Feeds bytes to the Kontakt import step as a user's folder delivers them: an instrument "input.nki"
// in a folder that also holds the samples "a.wav", "Samples/a.wav" and "Samples/b.wav". Traps on a
// failure without its text, or on a document that breaks the importer's promises: group blocks each
// followed by its regions, every region naming an existing sample file, warnings by line.

#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzText.h"
#include "importers/kontakt/KontaktSampleMapImporter.h"

#include <cstdint>

namespace
{
using velmora::fuzz::check;
using velmora::sfz::SfzHeaderType;

const juce::File& scratchFolder()
{
    static const juce::File folder = []
    {
        const auto created = velmora::fuzz::processScratchFolder ("velmora-nki-fuzz");
        for (const auto* name : { "a.wav", "Samples/a.wav", "Samples/b.wav" })
            created.getChildFile (name).create();
        return created;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto instrument = scratchFolder().getChildFile ("input.nki");
    instrument.replaceWithData (data, size);

    const auto result = velmora::kontakt::KontaktSampleMapImporter().importFile (instrument);
    check (result.warnings.isEmpty() || result.warnings.endsWithChar ('\n'));

    if (result.error.isNotEmpty())
        return 0;

    const auto& blocks = result.document.blocks;
    check (! blocks.empty() && blocks[0].type == SfzHeaderType::group);
    int regions = 0;

    for (const auto& block : blocks)
    {
        check (block.type == SfzHeaderType::group || block.type == SfzHeaderType::region);

        if (block.type == SfzHeaderType::region)
        {
            const auto sample = block.getLastOpcodeValue ("sample");
            check (juce::File::isAbsolutePath (sample) && ! sample.startsWithChar ('~') &&
                   juce::File (sample).existsAsFile());
            ++regions;
        }
    }

    check (regions > 0);
    return 0;
}

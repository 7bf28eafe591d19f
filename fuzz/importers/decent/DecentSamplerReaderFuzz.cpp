// Feeds bytes to the DecentSampler preset reader and importer as the program meets them: as a
// ".dspreset" file on disk beside one sample. Traps on a failure without its text, a success that
// breaks the mapping's invariants, or warnings that are not whole lines.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzText.h"
#include "importers/decent/DecentSamplerReader.h"
#include "importers/decent/DecentSamplerSampleMapImporter.h"
#include "tests/support/SfzDocumentChecks.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace
{
using velmora::fuzz::check;

const juce::File& scratchFolder()
{
    static const juce::File folder = []
    {
        const auto f = velmora::fuzz::processScratchFolder ("velmora-decent-fuzz");
        f.getChildFile ("Samples").createDirectory();
        f.getChildFile ("Samples/a.wav").replaceWithText ("x");
        return f;
    }();
    return folder;
}

bool isWholeLines (const juce::String& text)
{
    return text.isEmpty() || text.endsWithChar ('\n');
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto file = scratchFolder().getChildFile ("Fuzz.dspreset");
    if (! file.replaceWithData (data, size))
        return 0;

    const auto read = velmora::decent::DecentSamplerReader().read (file);
    check (isWholeLines (read.warnings));

    if (read.error.isEmpty())
    {
        check (read.name == "Fuzz" && ! read.groups.empty());

        for (const auto& group : read.groups)
        {
            check (group.name.isNotEmpty() && group.sequenceLength >= 0 && group.sequencePosition >= 0);

            for (const auto& sample : group.samples)
                check (sample.path.isNotEmpty() && sample.path == sample.path.trim() && sample.sequenceLength >= 0 &&
                       sample.sequencePosition >= 0);
        }
    }

    const auto imported = velmora::decent::DecentSamplerSampleMapImporter().importFile (file);
    check (isWholeLines (imported.warnings));
    check (velmora::test::findIndexInvariantBreak (imported.document).isEmpty());

    if (read.error.isNotEmpty())
        check (imported.error == read.error && imported.document.blocks.empty());
    else if (imported.error.isEmpty())
        check (imported.document.blocks.size() > read.groups.size());

    return 0;
}

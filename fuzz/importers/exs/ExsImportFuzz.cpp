// Feeds bytes to the EXS24 reader and the importer as the EXS import meets them. Traps on a failure
// without one of their texts, or on a success whose document is not one group of regions that each
// name a sample.

#include "fuzz/FuzzText.h"
#include "importers/exs/ExsSampleMapImporter.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace
{
using velmora::fuzz::check;

const juce::StringArray errors{ "Could not read EXS instrument.",
                                "Invalid EXS chunk header.",
                                "EXS file ends inside a chunk.",
                                "EXS instrument does not contain importable zones.",
                                "EXS instrument does not contain sample references.",
                                "EXS instrument does not contain valid sample-map regions." };
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    const auto read = velmora::exs::Reader().readBytes (data, size, "input");
    check (read.error.isEmpty() || errors.contains (read.error));
    check (read.zones.size() * 180 <= size && read.samples.size() * 420 <= size);

    // The samples are looked up beside a file in a folder that does not exist, so nothing is walked.
    const auto result =
        velmora::exs::SampleMapImporter::importRead (read, juce::File ("/nonexistent-velmora-fuzz/input.exs"));
    if (result.error.isNotEmpty())
    {
        check (errors.contains (result.error));
        return 0;
    }
    check (result.document.blocks.size() >= 2 && result.document.blocks.size() <= read.zones.size() + 1);
    check (result.document.blocks[0].type == velmora::sfz::SfzHeaderType::group);
    for (std::size_t i = 1; i < result.document.blocks.size(); ++i)
        check (result.document.blocks[i].type == velmora::sfz::SfzHeaderType::region &&
               result.document.blocks[i].getLastOpcodeValue ("sample").isNotEmpty());
    check (result.warnings.isEmpty() || result.warnings.endsWith ("\n"));
    return 0;
}

// Feeds bytes to the Kontakt instrument reader as the program meets them: a whole ".nki" file in
// memory, legacy (zlib XML found by scanning) or modern (the container and its preset chunk tree).
// Traps on a failure without its text or a success that breaks the sample map's invariants.
#include "fuzz/FuzzText.h"
#include "importers/kontakt/KontaktReader.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace
{
using velmora::fuzz::check;
using velmora::kontakt::KontaktReader;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const juce::MemoryBlock bytes (data, size);
    const auto result = KontaktReader::readBytes (bytes, "Fuzz");

    if (result.error.isNotEmpty())
        return 0;

    check (! result.groups.empty() && ! result.zones.empty());

    for (const auto& group : result.groups)
        check (group.name.isNotEmpty() && group.pan >= -100.0 && group.pan <= 100.0);

    for (const auto& zone : result.zones)
    {
        check (zone.file.isNotEmpty() && zone.pan >= -100.0 && zone.pan <= 100.0);
        check (! zone.isLoopEnabled || (zone.loopStartFrame >= 0 && zone.loopEndFrame > zone.loopStartFrame));
    }

    return 0;
}

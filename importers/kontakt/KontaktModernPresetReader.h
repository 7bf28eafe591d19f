#pragma once

#include "importers/kontakt/KontaktSampleMap.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::kontakt
{
/** Reads the preset data of a modern Kontakt instrument (the chunk tree its container holds) into a
    sample map: the external sample file list, then the groups and zones of every program with one
    loop per zone. Everything else in the preset is ignored. Stateless; runs on the import thread. */
class KontaktModernPresetReader
{
public:
    using Result = SampleMapRead;

    /** The file lists of one preset hold at most this many paths in all. */
    static constexpr std::size_t maxFileListEntries = 1000000;

    /** fallbackName is the instrument file's name without its extension. */
    static Result read (const juce::MemoryBlock& presetData, const juce::String& fallbackName);
};
} // namespace velmora::kontakt

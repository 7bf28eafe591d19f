#pragma once

#include "importers/sf2/Sf2Reader.h"
#include "importers/sf2/Sf2SampleMapDocumentBuilder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace velmora::sf2
{
/** One importable preset of a SoundFont file. */
struct PresetChoice
{
    int presetIndex = 0; // the row's index among the file's preset headers: what importPreset takes
    juce::String name;   // as read
    std::uint16_t bank = 0;
    std::uint16_t presetNumber = 0;
};

/** What the file commands call to import a ".sf2" file: list its presets without reading the sample
    pool (message thread, right before the list is shown), then import one preset with its samples
    decoded into memory (import thread). Stateless: each call reads the file afresh, so a file changed
    between the two is answered by the builder's "out of range". The caller registers every
    ImportedSample as in-memory sample data under <sf2 folder>/Samples/<file name> and builds the
    instrument in its mode. */
class SampleMapImporter
{
public:
    struct PresetListResult
    {
        std::vector<PresetChoice> presets; // file order
        juce::String error;
        juce::String warnings;
    };

    struct ImportResult
    {
        ImportedInstrument instrument;
        juce::String error;
        juce::String warnings;
    };

    PresetListResult listPresets (const juce::File& file) const;
    ImportResult importPreset (const juce::File& file, int presetIndex) const;

    /** The same two steps over a file already read (by Reader::readStream); the fuzz target and the
        benchmarks come in here. */
    static PresetListResult listPresets (const Reader::Result& read);
    static ImportResult importPreset (Reader::Result read, int presetIndex);
};
} // namespace velmora::sf2

#pragma once

#include "importers/yamaha/YamahaYsfcReader.h"
#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

namespace velmora::yamaha
{
/** Turns a Yamaha Montage or MODX file into an SFZ document: each keybank is written as a WAV file into
    "<file name> Samples" beside the file and becomes one region, each waveform one group. Runs on the
    Yamaha import thread; stateless; writes only into that folder, and leaves what it wrote there when
    it fails. Never throws for bad input. */
class YamahaSampleMapImporter
{
public:
    struct Result
    {
        juce::String name;
        sfz::SfzDocument document;
        juce::String error;
        juce::String warnings;
    };

    Result importFile (const juce::File& file) const;

    /** The same for waveforms already read from file. */
    static Result importRead (const YamahaYsfcReader::Result& read, const juce::File& file);
};
} // namespace velmora::yamaha

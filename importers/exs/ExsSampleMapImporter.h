#pragma once

#include "importers/exs/ExsReader.h"
#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

namespace velmora::exs
{
/** Turns an EXS24 instrument into an SFZ document: one group, "Group 1", with one region per usable
    zone, each naming its sample file where it lies, by absolute path (no audio is read). Runs on the
    EXS import thread; stateless; reads the file and, when a sample is not where the instrument says,
    lists the instrument's folder once. Never throws for bad input. */
class SampleMapImporter
{
public:
    struct Result
    {
        sfz::SfzDocument document;
        juce::String instrumentName;
        juce::String error;
        juce::String warnings; // lines, each ending in a line feed
    };

    Result importFile (const juce::File& file) const;

    /** The document of an instrument already read; file is the ".exs" file its samples are looked up
        beside. */
    static Result importRead (const Reader::Result& read, const juce::File& file);
};
} // namespace velmora::exs

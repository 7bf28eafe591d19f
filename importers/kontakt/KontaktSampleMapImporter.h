#pragma once

#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

namespace velmora::kontakt
{
/** Turns a Kontakt instrument (".nki") into an SFZ sample-map document: a group block per group, then
    a region block per zone of that group whose sample file is found, referenced where it lies. Reads
    no audio. Stateless; runs on the import thread. */
class KontaktSampleMapImporter
{
public:
    struct Result
    {
        juce::String name;
        sfz::SfzDocument document;
        juce::String error;    // empty on success
        juce::String warnings; // one line per missing sample, each ending in "\n"
    };

    Result importFile (const juce::File& file) const;
};
} // namespace velmora::kontakt

#pragma once

#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

namespace velmora::decent
{
/** Turns a DecentSampler preset (".dspreset") or library (".dslibrary", unpacked beside itself first)
    into an SFZ sample-map document: a group block per group and a region block per sample whose file
    is found, referenced where it lies, with the group's level, pan and tuning added to the sample's,
    its trigger, its round-robin turn or random lane and its amplitude envelope. Reads no audio. Stateless; runs on the import thread. */
class DecentSamplerSampleMapImporter
{
public:
    struct Result
    {
        juce::String name; // the preset's file name without its extension
        sfz::SfzDocument document;
        juce::String error;    // empty on success
        juce::String warnings; // the reader's, one line per missing sample, then what was not imported;
                               // each ends in "\n"
    };

    Result importFile (const juce::File& file) const;
};
} // namespace velmora::decent

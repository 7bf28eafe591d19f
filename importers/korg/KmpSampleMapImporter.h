#pragma once

#include "importers/korg/KmpReader.h"
#include "sfz/document/SfzDocument.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::korg
{
/** A decoded KSF sample, to be registered as in-memory sample data under path (no file lies there). */
struct ImportedSample
{
    juce::String path;              // <kmp folder>/Imported Korg Samples/<kmp stem>/<sample file name>
    juce::AudioBuffer<float> audio; // one channel
    double sampleRate = 0.0;
};

struct ImportedSampleMap
{
    juce::String instrumentName;
    sfz::SfzDocument document;
    std::vector<ImportedSample> samples; // in region order
    juce::String warnings;
};

/** Turns Korg multisamples into one SFZ document, one group per multisample and one region per sample,
    with every KSF sample decoded into memory. A multisample or sample that fails is a warning line;
    only an import without any sample fails. Runs on the KMP import's loader thread; stateless; reads
    the chosen files, their samples and, for a sample not beside its multisample, that folder's tree
    once. Never throws for bad input. */
class KmpSampleMapImporter
{
public:
    struct Result
    {
        ImportedSampleMap sampleMap;
        juce::String error;
        juce::String warnings; // lines ending in a line feed; also in sampleMap.warnings
    };

    Result importFiles (const juce::Array<juce::File>& files) const;
};
} // namespace velmora::korg

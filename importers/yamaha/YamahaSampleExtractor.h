#pragma once

#include "importers/yamaha/YamahaYsfcReader.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::yamaha
{
/** Writes each keybank of a waveform as a 16-bit PCM WAV file (mono, or stereo from two consecutive
    audio blocks) into a folder, under names made from the waveform's name with every path character
    replaced, so no name leaves the folder. Files already written stay when a later keybank fails.
    Runs on the import thread; writes only into its folder. */
class YamahaSampleExtractor
{
public:
    struct Result
    {
        std::vector<juce::File> files; // in keybank order
        juce::String error;
    };

    /** The WAV name of keybank k of waveform w (both from 0): "<name>_<w+1>_<k+1>.wav". */
    static juce::String fileNameFor (const juce::String& waveformName, int waveformIndex, int keybankIndex);

    Result extract (const YamahaYsfcWaveform& waveform, int waveformIndex, const juce::File& folder) const;
};
} // namespace velmora::yamaha

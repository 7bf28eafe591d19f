#pragma once

#include "engine/samples/SampleData.h"

namespace velmora::engine
{
/** Audio that exists only in memory, as a foreign-format importer produced it; the file is the name
    it is known by and need not exist. Reads like any whole-buffer sample; savers recognise this type
    and write the buffer out as WAV instead of copying the file. Keeps every channel it is given. */
class ImportedSampleData : public SampleData
{
public:
    ImportedSampleData (juce::File file, const juce::AudioBuffer<float>& buffer, double sampleRate);
    ImportedSampleData (juce::File file, juce::AudioBuffer<float>&& buffer, double sampleRate);
};
} // namespace velmora::engine

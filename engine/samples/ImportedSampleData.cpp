/*
 * Passes a whole audio buffer on to SampleData, either copy-constructed, so the caller keeps its
 * own, or moved in from the caller.
 */
#include "engine/samples/ImportedSampleData.h"

namespace velmora::engine
{
ImportedSampleData::ImportedSampleData (juce::File fileToUse, const juce::AudioBuffer<float>& audio, double rate)
    : SampleData (std::move (fileToUse), juce::AudioBuffer<float> (audio), rate)
{
}

ImportedSampleData::ImportedSampleData (juce::File fileToUse, juce::AudioBuffer<float>&& audio, double rate)
    : SampleData (std::move (fileToUse), std::move (audio), rate)
{
}
} // namespace velmora::engine

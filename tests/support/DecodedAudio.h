#pragma once

#include "engine/samples/SampleData.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::test
{
/** Whether a whole sample's audio is in memory, as floats or as 16-bit values. */
inline bool holdsDecodedAudio (const engine::SampleData& sample)
{
    return sample.getBuffer().getNumSamples() > 0 || static_cast<bool> (sample.getCompactChannels());
}

/** The sample's audio as floats, read through getSampleValue, whichever way the sample holds it. */
inline juce::AudioBuffer<float> decodedAudio (const engine::SampleData& sample)
{
    juce::AudioBuffer<float> audio (std::max (sample.getNumChannels(), 1), std::max (sample.getLengthInFrames(), 0));
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int f = 0; f < audio.getNumSamples(); ++f)
            audio.setSample (c, f, sample.getSampleValue (c, f));
    return audio;
}
} // namespace velmora::test

#pragma once

#include "fx/FxProcessor.h"
#include "fx/FxSlotDefaults.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace velmora::fx::test
{
/** The effect's table defaults with some values replaced: { index, value } pairs. */
inline FxParameterValues valuesWith (EffectType type, std::initializer_list<std::pair<int, float>> changes)
{
    auto values = getDefaultParameterValues (type);

    for (const auto& [index, value] : changes)
        values[(size_t) index] = value;

    return values;
}

/** Uniform noise in -amplitude..amplitude from a fixed seed, different per channel. */
inline juce::AudioBuffer<float> makeNoise (int numChannels, int numFrames, juce::int64 seed, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

inline juce::AudioBuffer<float> makeImpulse (int numChannels, int numFrames, int atFrame = 0, float height = 1.0f)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    buffer.clear();

    for (int c = 0; c < numChannels; ++c)
        buffer.setSample (c, atFrame, height);

    return buffer;
}

inline juce::AudioBuffer<float> makeSine (int numChannels, int numFrames, double hz, double sampleRate,
                                          float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate);

        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, value);
    }

    return buffer;
}

/** A stereo buffer with the mono buffer's channel 0 on both sides. */
inline juce::AudioBuffer<float> bothSidesOf (const juce::AudioBuffer<float>& mono)
{
    juce::AudioBuffer<float> stereo (2, mono.getNumSamples());

    for (int c = 0; c < 2; ++c)
        stereo.copyFrom (c, 0, mono, 0, 0, mono.getNumSamples());

    return stereo;
}

/** Runs the whole buffer through the effect in blocks of at most blockSize frames, in place, the way a
    slot hands it audio. Allocates nothing: each block is a view on the buffer's own channels. */
inline void renderInBlocks (FxProcessor& effect, juce::AudioBuffer<float>& buffer, const FxParameterValues& params,
                            int blockSize = 512)
{
    float* channels[8]{};
    const auto numChannels = std::min (buffer.getNumChannels(), 8);

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, buffer.getNumSamples() - start);

        for (int c = 0; c < numChannels; ++c)
            channels[c] = buffer.getWritePointer (c, start);

        juce::AudioBuffer<float> block (channels, numChannels, length);
        effect.process (block, params);
    }
}

inline double rms (const float* samples, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];

    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}

inline double gainToDb (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-12));
}

/** The first frame whose magnitude exceeds the threshold, or -1. */
inline int firstFrameAbove (const float* samples, int numSamples, float threshold)
{
    for (int i = 0; i < numSamples; ++i)
        if (std::abs (samples[i]) > threshold)
            return i;

    return -1;
}

/** The frequency of a tone from its rising zero crossings between two frames. */
inline double zeroCrossingHz (const float* samples, int fromFrame, int toFrame, double sampleRate)
{
    int first = -1, last = -1, count = 0;

    for (int i = fromFrame + 1; i < toFrame; ++i)
    {
        if (samples[i - 1] <= 0.0f && samples[i] > 0.0f)
        {
            if (first < 0)
                first = i;

            last = i;
            ++count;
        }
    }

    return count > 1 ? (count - 1) * sampleRate / (last - first) : 0.0;
}
} // namespace velmora::fx::test

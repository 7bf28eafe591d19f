#include "fx/compressor/CompressorFxProcessor.h"

#include "fx/FxCoreParameters.h"
#include "fx/FxParameterTables.h"

#include <algorithm>
#include <cmath>

namespace velmora::fx
{
namespace
{
constexpr float floorDb = -120.0f;
constexpr float kneeHalfWidthDb = 3.0f;

float decibelsToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}
} // namespace

CompressorFxProcessor::CompressorFxProcessor()
{
    prepare (44100.0, 512, 2);
}

float CompressorFxProcessor::staticGainDb (float levelDb, float thresholdDb, float ratio) noexcept
{
    const auto slope = 1.0f - 1.0f / std::clamp (ratio, 1.0f, 20.0f);
    auto gain = 0.0f;

    if (levelDb <= thresholdDb - kneeHalfWidthDb)
        gain = 0.0f;
    else if (levelDb <= thresholdDb + kneeHalfWidthDb)
    {
        const auto intoKnee = levelDb - thresholdDb + kneeHalfWidthDb;
        gain = -slope * intoKnee * intoKnee / 12.0f;
    }
    else
        gain = -slope * (levelDb - thresholdDb);

    return std::min (gain, 0.0f);
}

float CompressorFxProcessor::timeCoefficient (float timeMs, float rate) noexcept
{
    const auto ln10 = 2.30258509f;
    return std::clamp (1.0f - std::exp (-ln10 / (rate * timeMs / 1000.0f)), 0.0f, 1.0f);
}

void CompressorFxProcessor::prepare (double newSampleRate, int, int)
{
    sampleRate = std::max (newSampleRate, 1.0);
    coefficientRate = static_cast<float> (std::max (sampleRate, 1000.0));
    attackCoefficient = timeCoefficient (10.0f, coefficientRate);
    releaseCoefficient = timeCoefficient (200.0f, coefficientRate);
    makeupGain.setRampLength (sampleRate, 0.01);
    mixAmount.setRampLength (sampleRate, 0.01);
    reset();
}

void CompressorFxProcessor::reset()
{
    restart();
}

void CompressorFxProcessor::restart() noexcept
{
    envelopeDb = 0.0f;
    makeupGain.setCurrentAndTargetValue (1.0f);
    mixAmount.setCurrentAndTargetValue (1.0f);
}

void CompressorFxProcessor::process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params)
{
    const auto value = [&params] (int index)
    { return finiteOrDefault (params[(size_t) index], kCompressorParameters[index]); };

    makeupGain.setTargetValue (decibelsToGain (value (4)));
    mixAmount.setTargetValue (std::clamp (value (5) / 100.0f, 0.0f, 1.0f));
    attackCoefficient = timeCoefficient (std::max (value (2), 0.05f), coefficientRate);
    releaseCoefficient = timeCoefficient (std::max (value (3), 1.0f), coefficientRate);

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels < 1 || numSamples < 1)
        return;

    const auto thresholdDb = value (0);
    const auto ratio = value (1);
    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto* left = channels[0];
    const auto* right = numChannels >= 2 ? channels[1] : channels[0];

    for (int i = 0; i < numSamples; ++i)
    {
        // A non-finite sample is left out of the detector (and written as 0 below), so it cannot
        // stick in the envelope.
        const auto level = std::max (std::abs (finiteOrZero (left[i])), std::abs (finiteOrZero (right[i])));
        const auto levelDb = level > 0.0f ? std::max (20.0f * std::log10 (level), floorDb) : floorDb;
        const auto targetDb = staticGainDb (levelDb, thresholdDb, ratio);
        const auto coefficient = targetDb < envelopeDb ? attackCoefficient : releaseCoefficient;
        envelopeDb += (targetDb - envelopeDb) * coefficient;

        const auto gain = decibelsToGain (envelopeDb);
        const auto makeup = makeupGain.getNextValue();
        const auto mix = mixAmount.getNextValue();

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = finiteOrZero (channels[c][i]);
            channels[c][i] = x * (1.0f - mix) + x * gain * makeup * mix;
        }
    }

    buffer.setNotClear();
}
} // namespace velmora::fx

#include "fx/eq/EqFxProcessor.h"

#include "fx/FxCoreParameters.h"
#include "fx/FxParameterTables.h"

#include <algorithm>

namespace velmora::fx
{
EqFxProcessor::EqFxProcessor() : dsp (11) {}

void EqFxProcessor::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    dsp.prepare (sampleRate, maximumBlockSize, numChannels);
    dsp.stopAnalyzer();
    dsp.setFrameReadyFlags (nullptr, nullptr);
    dsp.reset();
}

void EqFxProcessor::reset()
{
    dsp.reset();
}

void EqFxProcessor::restart() noexcept
{
    dsp.reset();
}

morvik::dsp::EqDsp::Params EqFxProcessor::makeParams (const FxParameterValues& params) noexcept
{
    const auto value = [&params] (int index) { return finiteOrDefault (params[(size_t) index], kEqParameters[index]); };
    morvik::dsp::EqDsp::Params result;

    for (int band = 0; band < morvik::dsp::EqDsp::numBands; ++band)
    {
        const auto row = 4 * band;
        const auto b = (size_t) band;
        result.bandEnabled[b] = value (row) >= 0.5f;
        result.frequencyHz[b] = std::clamp (value (row + 1), 20.0f, 20000.0f);
        result.gainDb[b] = std::clamp (value (row + 2), -24.0f, 24.0f);
        result.q[b] = std::clamp (value (row + 3), 0.2f, 10.0f);
    }

    result.lowCutHz = 20.0f;
    result.highCutHz = 20000.0f;
    result.lowCutQ = 0.7071f;
    result.highCutQ = 0.7071f;
    result.lowCutEnabled = false;
    result.highCutEnabled = false;
    result.lowCutSlope = 1;
    result.highCutSlope = 1;
    result.outputGainDb = std::clamp (value (24), -24.0f, 24.0f);
    return result;
}

void EqFxProcessor::process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params)
{
    const auto numChannels = buffer.getNumChannels();

    if (numChannels < 1 || buffer.getNumSamples() < 1)
        return;

    dsp.process (buffer, numChannels, numChannels, makeParams (params));
}
} // namespace velmora::fx

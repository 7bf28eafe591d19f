#include "fx/reverb/ReverbFxProcessor.h"

#include "fx/FxCoreParameters.h"

namespace velmora::fx
{
void ReverbFxProcessor::prepare (double sampleRate, int maximumBlockSize, int)
{
    dsp.prepare (sampleRate, maximumBlockSize);
}

void ReverbFxProcessor::reset()
{
    dsp.reset();
}

void ReverbFxProcessor::restart() noexcept
{
    dsp.reset();
}

void ReverbFxProcessor::process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params)
{
    dsp.process (buffer, firstSixValues (params));
}
} // namespace velmora::fx

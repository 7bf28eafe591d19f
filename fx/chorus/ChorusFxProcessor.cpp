#include "fx/chorus/ChorusFxProcessor.h"

#include "fx/FxCoreParameters.h"

namespace velmora::fx
{
void ChorusFxProcessor::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    dsp.prepare (sampleRate, maximumBlockSize, numChannels);
}

void ChorusFxProcessor::reset()
{
    dsp.reset();
}

void ChorusFxProcessor::restart() noexcept
{
    dsp.reset();
}

void ChorusFxProcessor::process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params)
{
    dsp.process (buffer, firstSixValues (params));
}
} // namespace velmora::fx

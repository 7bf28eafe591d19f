#include "fx/delay/DelayFxProcessor.h"

#include "fx/FxCoreParameters.h"

namespace velmora::fx
{
void DelayFxProcessor::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    dsp.prepare (newSampleRate, maximumBlockSize, numChannels);
    sampleRate = dsp.getSampleRate();
}

void DelayFxProcessor::reset()
{
    dsp.reset();
}

void DelayFxProcessor::restart() noexcept
{
    dsp.reset();
}

void DelayFxProcessor::process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params)
{
    dsp.process (buffer, firstSixValues (params));
}
} // namespace velmora::fx

#pragma once

#include "fx/FxProcessor.h"
#include "fx/chorus/ChorusDsp.h"

namespace velmora::fx
{
/** The chorus effect (EffectType::chorus), its parameters following kChorusParameters; "phase" is
    stored but changes nothing. Made ready by prepare on the effect preparation worker; process runs on
    the audio thread. */
class ChorusFxProcessor final : public FxProcessor
{
public:
    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;
    void reset() override;
    void restart() noexcept override;

    /** Audio thread: no allocation, locks or I/O. */
    void process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params) override;

private:
    ivrasil::dsp::ChorusDsp dsp;
};
} // namespace velmora::fx

#pragma once

#include "fx/FxProcessor.h"
#include "fx/reverb/ReverbDsp.h"

namespace velmora::fx
{
/** The reverb effect (EffectType::reverb): the algorithmic reverb driven by the slot's values laid out
    by kReverbParameters. Made ready by prepare on the effect preparation worker (which allocates its
    lines and leaves the analyser stopped); process runs on the audio thread. */
class ReverbFxProcessor final : public FxProcessor
{
public:
    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;
    void reset() override;
    void restart() noexcept override;

    /** Audio thread: no allocation, locks or I/O. */
    void process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params) override;

    halvane::dsp::ReverbDsp& getDsp() noexcept { return dsp; }

private:
    halvane::dsp::ReverbDsp dsp;
};
} // namespace velmora::fx

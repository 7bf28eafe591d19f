#pragma once

#include "fx/FxProcessor.h"
#include "fx/delay/DelayDsp.h"

namespace velmora::fx
{
/** The delay effect (EffectType::delay): a stereo feedback delay whose parameters follow
    kDelayParameters. Made ready by prepare on the effect preparation worker (which allocates the
    6 MB line); process runs on the audio thread. */
class DelayFxProcessor final : public FxProcessor
{
public:
    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;
    void reset() override;
    void restart() noexcept override;

    /** Audio thread: no allocation, locks or I/O. */
    void process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params) override;

    /** The rate the effect runs at: the prepared rate, at least 1. */
    double getSampleRate() const noexcept { return sampleRate; }

private:
    pellomar::dsp::DelayDsp dsp;
    double sampleRate = 44100.0;
};
} // namespace velmora::fx

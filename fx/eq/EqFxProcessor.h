#pragma once

#include "fx/FxProcessor.h"
#include "fx/eq/EqDsp.h"

namespace velmora::fx
{
/** The EQ effect (EffectType::eq): the six-band equaliser driven by the slot's 25 values laid out by
    kEqParameters (four per band, then the output gain); it offers no low or high cut. Made ready by
    prepare on the effect preparation worker, which leaves the analyser stopped; process runs on the
    audio thread. */
class EqFxProcessor final : public FxProcessor
{
public:
    EqFxProcessor();

    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;
    void reset() override;
    void restart() noexcept override;

    /** Audio thread: no allocation, locks or I/O. */
    void process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params) override;

    /** The core's settings for a slot's values: the clamps of the EQ table, cuts off. */
    static morvik::dsp::EqDsp::Params makeParams (const FxParameterValues& params) noexcept;

    morvik::dsp::EqDsp& getDsp() noexcept { return dsp; }

private:
    morvik::dsp::EqDsp dsp;
};
} // namespace velmora::fx

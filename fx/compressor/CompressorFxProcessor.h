#pragma once

#include "fx/FxProcessor.h"
#include "fx/LinearSmoother.h"

namespace velmora::fx
{
/** The compressor effect (EffectType::compressor): a stereo-linked feed-forward peak compressor with a
    6 dB soft knee, attack and release smoothing of the gain in decibels, make-up gain and a parallel
    mix, its parameters following kCompressorParameters. prepare and reset run on the effect
    preparation worker; process runs on the audio thread. Nothing here allocates. */
class CompressorFxProcessor final : public FxProcessor
{
public:
    CompressorFxProcessor();

    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;
    void reset() override;
    void restart() noexcept override;

    /** Audio thread: no allocation, locks or I/O. */
    void process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params) override;

    /** The static gain change in dB (0 or below) for a detector level in dB. */
    static float staticGainDb (float levelDb, float thresholdDb, float ratio) noexcept;

    /** The one-pole coefficient that covers 90 % of a step in timeMs at the rate. */
    static float timeCoefficient (float timeMs, float coefficientRate) noexcept;

    /** The smoothed gain change in dB, 0 or below. */
    float getEnvelopeDb() const noexcept { return envelopeDb; }

private:
    double sampleRate = 44100.0;
    float coefficientRate = 44100.0f; // max (sampleRate, 1000), for the time constants
    float envelopeDb = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    LinearSmoother makeupGain;
    LinearSmoother mixAmount;
};
} // namespace velmora::fx

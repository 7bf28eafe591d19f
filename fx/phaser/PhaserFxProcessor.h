#pragma once

#include "fx/FxProcessor.h"

#include <array>

namespace velmora::fx
{
/** The phaser effect (EffectType::phaser): per side four first-order allpass stages whose shared
    corner a triangle LFO sweeps on a log scale between the low and high limits, with soft-limited
    feedback; half dry plus half phased makes the notches. The right LFO runs ahead by up to half a
    cycle ("width"). Parameters follow kPhaserParameters. prepare and reset run on the effect
    preparation worker; process runs on the audio thread. Nothing here allocates. */
class PhaserFxProcessor final : public FxProcessor
{
public:
    static constexpr int numStages = 4;

    void prepare (double sampleRate, int maximumBlockSize, int numChannels) override;
    void reset() override;
    void restart() noexcept override;

    /** Inputs are limited to -1..1, the dry half included. Audio thread: no allocation, locks or I/O. */
    void process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params) override;

    /** The sweep's corner in Hz at an LFO position (cycles, 0..1), for the clamped limits and depth. */
    static float cornerHz (float lowHz, float highHz, float depth, float position) noexcept;

    float getLfoPhase() const noexcept { return lfoPhase; }

private:
    struct Stage
    {
        float coefficient = 0.0f;
        float state = 0.0f;
    };

    struct Side
    {
        std::array<Stage, numStages> stages{};
        float feedback = 0.0f; // the chain's last output

        float process (float input, float coefficient, float feedbackAmount) noexcept;
    };

    double sampleRate = 44100.0;
    float lfoPhase = 0.0f;     // radians, 0 .. 2 pi
    float lfoIncrement = 0.0f; // radians per sample
    Side left;
    Side right;
};
} // namespace velmora::fx

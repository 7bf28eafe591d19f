#include "fx/phaser/PhaserFxProcessor.h"

#include "fx/FxCoreParameters.h"

#include <algorithm>
#include <cmath>

namespace velmora::fx
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float antiDenormal = 1.0e-20f;

float triangle (float position) noexcept
{
    return position < 0.5f ? 4.0f * position - 1.0f : 3.0f - 4.0f * position;
}

struct Sweep
{
    float centre = 0.0f;    // ln Hz
    float halfRange = 0.0f; // ln Hz, scaled by the depth

    Sweep (float lowHz, float highHz, float depth) noexcept
    {
        centre = (std::log (highHz) + std::log (lowHz)) * 0.5f;
        halfRange = (std::log (highHz) - std::log (lowHz)) * 0.5f * depth;
    }

    float cornerHz (float position) const noexcept { return std::exp (centre + halfRange * triangle (position)); }
};

float allpassCoefficient (float cornerHz, double sampleRate) noexcept
{
    const auto t = std::tan (pi * cornerHz / static_cast<float> (sampleRate));
    const auto a = (t - 1.0f) / (t + 1.0f);
    return std::isfinite (a) ? std::clamp (a, -0.9999f, 0.9999f) : 0.0f;
}
} // namespace

float PhaserFxProcessor::cornerHz (float lowHz, float highHz, float depth, float position) noexcept
{
    return Sweep (lowHz, highHz, depth).cornerHz (position);
}

void PhaserFxProcessor::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    reset();
}

void PhaserFxProcessor::reset()
{
    restart();
}

void PhaserFxProcessor::restart() noexcept
{
    lfoPhase = 0.0f;
    lfoIncrement = 0.0f;
    left = {};
    right = {};
}

float PhaserFxProcessor::Side::process (float input, float coefficient, float feedbackAmount) noexcept
{
    const auto x = std::clamp (finiteOrZero (input), -1.0f, 1.0f);
    auto u = x + feedbackAmount * std::tanh (std::clamp (finiteOrZero (feedback), -1.0f, 1.0f));

    for (auto& stage : stages)
    {
        stage.coefficient = coefficient;
        u = std::clamp (finiteOrZero (u), -2.0f, 2.0f);
        const auto y = coefficient * u + stage.state;
        stage.state = u - coefficient * y;
        u = y + antiDenormal;
    }

    feedback = u;
    return 0.5f * x + 0.5f * std::clamp (finiteOrZero (feedback), -1.0f, 1.0f) + antiDenormal;
}

void PhaserFxProcessor::process (juce::AudioBuffer<float>& buffer, const FxParameterValues& params)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (! (sampleRate > 0.0) || numChannels < 1 || numSamples < 1)
        return;

    // A non-finite value counts as 0 before any clamp, so a non-finite rate stops the LFO.
    const auto value = [&params] (int index) { return finiteOrZero (params[(size_t) index]); };
    const auto rate = std::isfinite (params[0]) ? std::clamp (params[0], 0.01f, 20.0f) : 0.0f;
    lfoIncrement = twoPi * rate / static_cast<float> (sampleRate);

    const auto depth = std::clamp (value (1), 0.0f, 1.0f);
    const auto lowHz = std::isfinite (params[2]) ? std::clamp (params[2], 50.0f, 500.0f) : 0.0f;
    auto highHz = std::isfinite (params[3]) ? std::clamp (params[3], 500.0f, 10000.0f) : 0.0f;

    if (! (highHz > lowHz))
        highHz = lowHz + 1.0f;

    const auto feedbackAmount = std::clamp (value (4), -0.99f, 0.99f);
    const auto width = std::clamp (value (5), 0.0f, 1.0f);
    const Sweep sweep (lowHz, highHz, depth);

    buffer.setNotClear();
    auto* leftSamples = buffer.getWritePointer (0);
    auto* rightSamples = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto leftPosition = lfoPhase / twoPi;
        leftSamples[i] = left.process (leftSamples[i], allpassCoefficient (sweep.cornerHz (leftPosition), sampleRate),
                                       feedbackAmount);

        if (rightSamples != nullptr)
        {
            const auto rightPosition = std::fmod (lfoPhase + width * pi, twoPi) / twoPi;
            rightSamples[i] = right.process (
                rightSamples[i], allpassCoefficient (sweep.cornerHz (rightPosition), sampleRate), feedbackAmount);
        }

        lfoPhase += lfoIncrement;

        if (lfoPhase >= twoPi)
            lfoPhase -= twoPi;
    }
}
} // namespace velmora::fx

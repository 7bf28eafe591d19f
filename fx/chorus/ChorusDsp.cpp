#include "fx/chorus/ChorusDsp.h"

#include "fx/FastSaturation.h"
#include "fx/FxCoreParameters.h"

#include <algorithm>
#include <cmath>

namespace ivrasil::dsp
{
namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
using velmora::fx::finiteOr;
using velmora::fx::finiteOrZero;

constexpr float resonance = 0.70710677f;
constexpr float shelfQ = 0.707f;
constexpr float plus6dB = 1.9952623f; // JUCE's shelf takes the gain factor and uses its root as A
constexpr float minus6dB = 0.50118723f;
constexpr float halfPi = juce::MathConstants<float>::halfPi;

float triangle (float phase) noexcept
{
    return 2.0f * std::abs (2.0f * phase - 1.0f) - 1.0f;
}

void setUpLowPass (juce::dsp::StateVariableTPTFilter<float>& filter, const juce::dsp::ProcessSpec& spec, float cutoffHz)
{
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setResonance (resonance);
    filter.prepare (spec);
    filter.setCutoffFrequency (cutoffHz);
}
} // namespace

void ChorusDsp::Saturator::setWarmth (float warmth) noexcept
{
    const auto w = (warmth - 1.0f) / 9.0f;
    drive1 = 1.0f + 2.0f * w * (1.0f + w);
    drive2 = 1.0f + 0.95f * w * (1.0f + w);
    bias = 0.022f + 0.06f * w * (1.0f + w);
    biasOffset = std::tanh (bias);
    blend = 0.34f + 0.62f * w;
    norm = 1.0f / (1.0f + 1.6f * w);
}

float ChorusDsp::Saturator::process (float x) const noexcept
{
    const auto shaped =
        (velmora::fx::fastTanh (drive2 * x + bias) - biasOffset) * 0.48f + velmora::fx::fastTanh (drive1 * x) * 0.52f;
    return (shaped * blend + (1.0f - blend) * x) * norm;
}

ChorusDsp::ChorusDsp()
{
    for (auto& line : voiceLines)
        line.setMaximumDelayInSamples (maximumDelaySamples);

    for (auto* filter : { &wetLowPass, &dryCrossover, &wetCrossover })
    {
        filter->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filter->setResonance (resonance);
        filter->setCutoffFrequency (1000.0f);
    }

    preEmphasis[0].coefficients = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    deEmphasis[0].coefficients = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    preEmphasis[1].coefficients = preEmphasis[0].coefficients;
    deEmphasis[1].coefficients = deEmphasis[0].coefficients;
}

void ChorusDsp::prepare (double newSampleRate, int maximumBlockSize, int)
{
    sampleRate = newSampleRate;
    const auto fs = std::max (1.0, newSampleRate);

    mixAmount.setRampLength (fs, 0.005);
    warmthAmount.setRampLength (fs, 0.005);
    delayMs.setRampLength (fs, 0.05);
    depthMs.setRampLength (fs, 0.05);
    rateHz.setRampLength (fs, 0.05);
    mixAmount.setCurrentAndTargetValue (1.0f);
    warmthAmount.setCurrentAndTargetValue (1.0f);

    const juce::dsp::ProcessSpec lineSpec{ fs, static_cast<juce::uint32> (std::max (1, maximumBlockSize)), 1 };

    for (auto& line : voiceLines)
        line.prepare (lineSpec);

    const juce::dsp::ProcessSpec stereoSpec{ fs, lineSpec.maximumBlockSize, 2 };
    const auto nyquistBound = static_cast<float> (0.499 * fs);
    setUpLowPass (dryCrossover, stereoSpec, std::min (120.0f, nyquistBound));
    setUpLowPass (wetCrossover, stereoSpec, std::min (120.0f, nyquistBound));
    setUpLowPass (wetLowPass, stereoSpec, std::min (8000.0f, nyquistBound));

    const auto shelfHz = std::max (2.0f, std::min (2000.0f, nyquistBound));
    *preEmphasis[0].coefficients = ArrayCoefficients::makeHighShelf (fs, shelfHz, shelfQ, plus6dB);
    *deEmphasis[0].coefficients = ArrayCoefficients::makeHighShelf (fs, shelfHz, shelfQ, minus6dB);

    reset();
}

void ChorusDsp::reset() noexcept
{
    for (auto& line : voiceLines)
        line.reset();

    for (auto* filter : { &preEmphasis[0], &preEmphasis[1], &deEmphasis[0], &deEmphasis[1] })
        filter->reset();

    wetLowPass.reset();
    dryCrossover.reset();
    wetCrossover.reset();
    lfoPhase = 0.0f;
    mixAmount.setCurrentAndTargetValue (mixAmount.getCurrentValue());
    warmthAmount.setCurrentAndTargetValue (warmthAmount.getCurrentValue());
    primed = false;
}

void ChorusDsp::process (juce::AudioBuffer<float>& buffer, std::span<const float, 6> values) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels < 1 || numSamples < 1)
        return;

    const auto sr = static_cast<float> (std::max (1.0, sampleRate));
    const auto rateTarget = std::clamp (finiteOr (values[0], 0.4f), 0.0f, 20.0f);
    const auto depthTarget = std::clamp (finiteOr (values[1], 2.5f), 0.0f, 8.0f);
    const auto delayTarget = std::clamp (finiteOr (values[2], 5.0f), 1.0f, 50.0f);
    const auto warmthTarget = std::clamp (finiteOr (values[4], 1.0f), 1.0f, 10.0f);
    const auto mixTarget = std::clamp (finiteOr (values[5] / 100.0f, 0.5f), 0.0f, 1.0f);

    if (! primed)
    {
        delayMs.setCurrentAndTargetValue (delayTarget);
        depthMs.setCurrentAndTargetValue (depthTarget);
        rateHz.setCurrentAndTargetValue (rateTarget);
        primed = true;
    }
    else
    {
        delayMs.setTargetValue (delayTarget);
        depthMs.setTargetValue (depthTarget);
        rateHz.setTargetValue (rateTarget);
    }

    mixAmount.setTargetValue (mixTarget);
    warmthAmount.setTargetValue (warmthTarget);

    const auto crossoverHz = std::min (120.0f, 0.499f * sr);
    dryCrossover.setCutoffFrequency (crossoverHz);
    wetCrossover.setCutoffFrequency (crossoverHz);

    Saturator saturator;
    saturator.setWarmth (warmthAmount.getCurrentValue());
    auto mix = mixAmount.getCurrentValue();
    auto gainWet = std::sin (mix * halfPi);
    auto gainDry = std::cos (mix * halfPi);
    const auto samplesPerMs = 0.001f * sr;
    const auto maximumDelay = static_cast<float> (maximumDelaySamples);

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        if (mixAmount.isSmoothing())
        {
            mix = mixAmount.getNextValue();
            gainWet = std::sin (mix * halfPi);
            gainDry = std::cos (mix * halfPi);
        }

        if (warmthAmount.isSmoothing())
            saturator.setWarmth (warmthAmount.getNextValue());

        const auto centre = delayMs.getNextValue() * samplesPerMs;
        const auto depth = depthMs.getNextValue() * samplesPerMs;
        const auto rate = rateHz.getNextValue();

        const std::array<float, 2> in{ finiteOrZero (left[i]), finiteOrZero (right != nullptr ? right[i] : left[i]) };

        lfoPhase += rate / sr;

        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;

        auto rightPhase = lfoPhase + 0.5f;
        rightPhase -= std::floor (rightPhase);
        const std::array<float, 2> sweep{ triangle (lfoPhase), triangle (rightPhase) };
        std::array<float, 2> out{};

        for (int c = 0; c < 2; ++c)
        {
            const auto side = static_cast<size_t> (c);
            voiceLines[side].pushSample (0, preEmphasis[side].processSample (saturator.process (in[side])));

            auto delay = centre + depth * sweep[side];

            if (! (delay > 1.0f))
                delay = 1.0f;

            const auto voice = voiceLines[side].popSample (0, std::min (delay, maximumDelay));
            const auto wet = deEmphasis[side].processSample (wetLowPass.processSample (c, voice));
            const auto lowDry = dryCrossover.processSample (c, in[side]);
            const auto lowWet = wetCrossover.processSample (c, wet);
            out[side] = finiteOrZero (gainWet * (wet - lowWet) + gainDry * (in[side] - lowDry) + lowDry);
        }

        left[i] = out[0];

        if (right != nullptr)
            right[i] = out[1];
    }
}
} // namespace ivrasil::dsp

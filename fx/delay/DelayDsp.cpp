#include "fx/delay/DelayDsp.h"

#include "fx/FxCoreParameters.h"
#include "fx/FxParameterTables.h"

#include <algorithm>
#include <cmath>

namespace pellomar::dsp
{
namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

constexpr float bandQ = 0.707f;
constexpr float lfoRadiansPerSecond = 4.3982296f; // 2 pi x 0.7 Hz
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pi = juce::MathConstants<float>::pi;

// A filter that is still first order (JUCE's default) would reallocate its state when the first
// second-order design arrives, on the audio thread; give it second-order coefficients here.
void makeSecondOrder (juce::dsp::IIR::Filter<float>& filter)
{
    if (filter.coefficients == nullptr)
        filter.coefficients = new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    else if (filter.coefficients->getFilterOrder() != 2)
        *filter.coefficients = std::array<float, 6>{ 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

    filter.reset();
}

struct WarmthStage
{
    bool isOn = false;
    float drive = 1.0f, slope = 1.0f, bias = 0.0f, atanSlope = 1.0f;
    float biasOffset = 0.0f, outputScale = 1.0f;
    float preCoefficient = 1.0f, postCoefficient = 1.0f;

    WarmthStage (float warmth, float rate) noexcept
    {
        isOn = warmth > 0.0001f;

        if (! isOn)
            return;

        const auto w = std::min (warmth / 10.0f, 1.0f);
        drive = std::max (std::pow (10.0f, 12.0f * w / 20.0f), 1.0e-6f);
        slope = 1.05f + 1.55f * w;
        bias = 0.012f + 0.08f * w;
        atanSlope = 0.75f + 0.85f * w;

        const auto coshTerm = std::cosh (slope * bias);
        const auto norm =
            1.0f /
            std::max (1.0e-6f, drive * (0.86f * slope / std::max (1.0e-6f, coshTerm * coshTerm) + 0.14f * atanSlope));
        const auto trim = std::pow (10.0f, 1.5f * w / 20.0f);
        outputScale = norm * trim;
        biasOffset = std::tanh (slope * bias);

        const auto onePole = [rate] (float cornerHz)
        { return 1.0f - std::exp (-twoPi * std::clamp (cornerHz, 20.0f, 20000.0f) / rate); };
        preCoefficient = onePole (9000.0f - 6800.0f * w);
        postCoefficient = onePole (7000.0f - 5300.0f * w);
    }

    float process (float echo, float& preState, float& postState) const noexcept
    {
        preState += preCoefficient * (echo - preState);
        const auto u = drive * preState;
        auto shaped =
            (0.14f * std::atan (atanSlope * u) / atanSlope + 0.86f * (std::tanh (slope * (u + bias)) - biasOffset)) *
            outputScale;
        shaped = velmora::fx::finiteOrZero (shaped);
        postState += postCoefficient * (shaped - postState);
        return postState;
    }
};
} // namespace

DelayDsp::DelayDsp()
{
    for (auto* filter : { &bandHighPass[0], &bandHighPass[1], &bandLowPass[0], &bandLowPass[1] })
        makeSecondOrder (*filter);
}

void DelayDsp::prepare (double newSampleRate, int maximumBlockSize, int)
{
    sampleRate = newSampleRate > 1.0 ? newSampleRate : 1.0;

    const juce::dsp::ProcessSpec spec{ sampleRate, static_cast<juce::uint32> (std::max (1, maximumBlockSize)), 2 };
    delayLine.prepare (spec);

    for (auto* filter : { &bandHighPass[0], &bandHighPass[1], &bandLowPass[0], &bandLowPass[1] })
        makeSecondOrder (*filter);

    leftDelay.setRampLength (sampleRate, 0.02);
    rightDelay.setRampLength (sampleRate, 0.02);
    reset();
}

void DelayDsp::reset() noexcept
{
    delayLine.reset();

    for (auto* filter : { &bandHighPass[0], &bandHighPass[1], &bandLowPass[0], &bandLowPass[1] })
        filter->reset();

    leftDelay.setCurrentAndTargetValue (1.0f);
    rightDelay.setCurrentAndTargetValue (1.0f);
    lfoPhase = 0.0f;
    warmthPreState = {};
    warmthPostState = {};
}

void DelayDsp::designBandFilters (float rate) noexcept
{
    if (std::abs (designedRate - rate) <= 0.0001f) // false while designedRate is NaN
        return;

    const auto highPass = ArrayCoefficients::makeHighPass (rate, std::min (20.0f, 0.49f * rate), bandQ);
    const auto lowPass = ArrayCoefficients::makeLowPass (rate, std::min (20000.0f, 0.49f * rate), bandQ);

    for (int channel = 0; channel < 2; ++channel)
    {
        *bandHighPass[(size_t) channel].coefficients = highPass;
        *bandLowPass[(size_t) channel].coefficients = lowPass;
    }

    designedRate = rate;
}

void DelayDsp::process (juce::AudioBuffer<float>& buffer, std::span<const float, 6> values) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels < 1 || numSamples < 1)
        return;

    const auto rate = static_cast<float> (std::max (1.0, sampleRate));
    const auto value = [values] (int index)
    { return velmora::fx::finiteOrDefault (values[(size_t) index], velmora::fx::kDelayParameters[index]); };

    const auto mix = std::clamp (value (5) / 100.0f, 0.0f, 1.0f);
    const auto feedback = std::clamp (value (2) / 100.0f, 0.0f, 0.98f);
    const auto modulation = std::clamp (velmora::fx::finiteOrZero (values[4]), 0.0f, 1.0f) * 0.02f * rate;

    // The clamp of each read keeps a target inside the line; this bound only keeps a huge time from
    // turning the ramp infinite.
    const auto target = [rate] (float ms) { return std::clamp (ms * rate / 1000.0f, 0.0f, 2.0f * longestReadDelay); };
    leftDelay.setTargetValue (target (value (0)));
    rightDelay.setTargetValue (target (value (0) + value (1)));

    designBandFilters (rate);
    const WarmthStage warmth (value (3), rate);
    const auto lfoIncrement = lfoRadiansPerSecond / rate;

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto inL = velmora::fx::finiteOrZero (left[i]);
        const auto inR = velmora::fx::finiteOrZero (right != nullptr ? right[i] : left[i]);

        lfoPhase += lfoIncrement;

        if (lfoPhase > pi)
            lfoPhase -= twoPi;

        const auto sinL = juce::dsp::FastMathApproximations::sin (lfoPhase);
        const auto cosR = juce::dsp::FastMathApproximations::cos (lfoPhase);
        const auto delayL = std::clamp (leftDelay.getNextValue() + sinL * modulation, 1.0f, longestReadDelay);
        const auto delayR = std::clamp (rightDelay.getNextValue() + cosR * modulation, 1.0f, longestReadDelay);

        auto echoL = bandLowPass[0].processSample (bandHighPass[0].processSample (delayLine.popSample (0, delayL)));
        auto echoR = bandLowPass[1].processSample (bandHighPass[1].processSample (delayLine.popSample (1, delayR)));

        if (warmth.isOn)
        {
            echoL = warmth.process (echoL, warmthPreState[0], warmthPostState[0]);
            echoR = warmth.process (echoR, warmthPreState[1], warmthPostState[1]);
        }
        else
        {
            echoL = velmora::fx::finiteOrZero (echoL);
            echoR = velmora::fx::finiteOrZero (echoR);
        }

        delayLine.pushSample (0, inL + feedback * echoL);
        delayLine.pushSample (1, inR + feedback * echoR);

        left[i] = velmora::fx::finiteOrZero ((1.0f - mix) * inL + mix * echoL);

        if (right != nullptr)
            right[i] = velmora::fx::finiteOrZero ((1.0f - mix) * inR + mix * echoR);
    }
}
} // namespace pellomar::dsp

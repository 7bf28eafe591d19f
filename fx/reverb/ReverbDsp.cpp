#include "fx/reverb/ReverbDsp.h"

#include "fx/FastSaturation.h"
#include "fx/FxCoreParameters.h"
#include "fx/FxParameterTables.h"

#include <algorithm>
#include <cmath>

namespace halvane::dsp
{
namespace
{
using velmora::fx::finiteOrZero;

constexpr std::array<std::array<float, ReverbDsp::numDiffusers>, 2> diffuserMs{ { { 4.42f, 3.94f, 13.08f, 8.95f },
                                                                                  { 5.12f, 3.24f, 12.38f, 9.65f } } };
constexpr std::array<float, ReverbDsp::numBranches> baseDelayMs{ 47.1f, 49.7f, 67.9f,  63.3f,
                                                                 89.9f, 94.3f, 121.7f, 117.1f };
constexpr std::array<float, ReverbDsp::numBranches> loopAllpassMs{ 13.3f, 15.5f, 19.1f, 21.1f,
                                                                   27.3f, 29.5f, 39.1f, 33.9f };
constexpr float diffuserCoefficient = 0.625f;
constexpr float lengthScale = 1.0181035f;
constexpr float delaySmoothing = 0.001f;
constexpr float lfoHz = 0.7f;
constexpr float modulationMs = 2.5f;
constexpr int branchPhaseOffset = 137;
} // namespace

void ReverbDsp::Line::setCapacity (int maximumDelaySamples)
{
    capacity = std::max (1, maximumDelaySamples);
    samples.assign ((size_t) capacity + 1, 0.0f);
    writeIndex = 0;
}

void ReverbDsp::Line::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
    writeIndex = 0;
}

ReverbDsp::ReverbDsp()
{
    for (int i = 0; i < sineTableSize; ++i)
        sineTable[(size_t) i] = std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) sineTableSize);

    analyzer.setFrameCallback (
        [this]
        {
            if (frameCallback)
                frameCallback();
        });
}

ReverbDsp::~ReverbDsp()
{
    analyzer.stop();
    frameCallback = nullptr;
}

float ReverbDsp::loopGain (float timeSeconds) noexcept
{
    const auto time = std::clamp (timeSeconds, 0.1f, 12.0f);
    return std::min (std::exp (-6.9077554f * 0.08284817f / std::max (time, 0.01f)), 0.9995f);
}

void ReverbDsp::prepare (double newSampleRate, int)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate >= 4.0 ? newSampleRate : 44100.0;
    analyzer.setSampleRate ((float) sampleRate);
    const auto rate = (float) sampleRate;
    const auto msToSamples = [rate] (float ms, int capacity)
    { return std::clamp (ms / 1000.0f * rate, 0.0f, (float) (capacity - 2)); };

    for (auto& line : predelay)
        line.setCapacity (predelayCapacity);

    const auto diffuserCapacity = (int) std::floor (0.02 * sampleRate);

    for (size_t side = 0; side < 2; ++side)
        for (size_t stage = 0; stage < numDiffusers; ++stage)
        {
            auto& diffuser = diffusers[side][stage];
            diffuser.line.setCapacity (diffuserCapacity);
            diffuser.setDelay (msToSamples (diffuserMs[side][stage], diffuser.line.getCapacity()));
        }

    for (size_t i = 0; i < numBranches; ++i)
    {
        networkLines[i].setCapacity (networkCapacity);
        loopAllpasses[i].line.setCapacity (loopAllpassCapacity);
        loopAllpasses[i].setDelay (msToSamples (loopAllpassMs[i], loopAllpassCapacity));
    }

    analyzer.stop();
    frameCallback = nullptr;
    reset();
}

void ReverbDsp::reset() noexcept
{
    for (auto& line : predelay)
        line.clear();

    for (auto& side : diffusers)
        for (auto& diffuser : side)
            diffuser.line.clear();

    for (auto& line : networkLines)
        line.clear();

    for (auto& allpass : loopAllpasses)
        allpass.line.clear();

    // The line lengths start again where a preparation leaves them, so that a reset reverb plays what a
    // newly prepared one plays, however long it ran before.
    for (size_t i = 0; i < numBranches; ++i)
    {
        networkDelay[i] = (float) std::min (networkCapacity - 2, 190000);
        smoothedDelay[i] = baseDelayMs[i] / 1000.0f * (float) sampleRate;
    }

    lfoPhase = 0.0f;
    dampState.fill (0.0f);
}

void ReverbDsp::process (juce::AudioBuffer<float>& buffer, std::span<const float, 6> values) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels < 1 || numSamples < 1)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const auto value = [values] (int index)
    { return velmora::fx::finiteOrDefault (values[(size_t) index], velmora::fx::kReverbParameters[index]); };

    const auto sr = (float) std::max (1.0, sampleRate);
    const auto mix = std::clamp (value (5) / 100.0f, 0.0f, 1.0f);
    const auto gain = loopGain (value (1));
    const auto damping = std::clamp (value (2), 0.0f, 1.0f);
    const auto diffusion = std::clamp (value (3), 0.0f, 1.0f);
    const auto modulation = std::clamp (value (4), 0.0f, 1.0f);
    const auto predelaySamples =
        std::clamp (std::clamp (value (0), 0.0f, 500.0f) / 1000.0f * sr, 0.0f, (float) (predelayCapacity - 2));
    const auto allpassCoefficient = 0.1f + 0.6f * diffusion;
    const auto saturation = 0.05f * diffusion;
    const auto dampCoefficient = 0.15f + 0.8f * damping;
    const auto wetGain = 2.4f / (1.0f + 0.35f * gain) * 0.225f;
    const auto lfoIncrement = lfoHz / sr;
    const auto samplesPerMs = sr / 1000.0f;
    const auto modulationSamples = modulation * modulationMs * lengthScale * samplesPerMs;
    const auto maximumNetworkDelay = (float) (networkCapacity - 2);
    const auto feedsAnalyzer = analyzer.isEnabled();

    std::array<float, numBranches> baseSamples{};
    std::array<float, numBranches> targets{};
    auto targetsLfoIndex = -1;

    for (size_t i = 0; i < numBranches; ++i)
        baseSamples[i] = baseDelayMs[i] * lengthScale * samplesPerMs;

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    for (int n = 0; n < numSamples; ++n)
    {
        const auto inL = finiteOrZero (left[n]);
        const auto inR = finiteOrZero (right != nullptr ? right[n] : left[n]);

        // The predelay is read after its push, so a delay of 0 passes the input straight on.
        predelay[0].push (inL);
        predelay[1].push (inR);
        std::array<float, 2> diffused{ predelay[0].readBeforePush (predelaySamples + 1.0f),
                                       predelay[1].readBeforePush (predelaySamples + 1.0f) };

        lfoPhase += lfoIncrement;

        if (lfoPhase > 1.0f)
            lfoPhase -= 1.0f;

        const auto lfoIndex = (int) (lfoPhase * 1023.0f);

        // The table index moves every few dozen samples; the targets only change with it.
        if (lfoIndex != targetsLfoIndex)
        {
            for (size_t i = 0; i < numBranches; ++i)
                targets[i] = baseSamples[i] +
                             sineTable[(size_t) ((lfoIndex + branchPhaseOffset * (int) i) & (sineTableSize - 1))] *
                                 modulationSamples;

            targetsLfoIndex = lfoIndex;
        }

        for (size_t side = 0; side < 2; ++side)
            for (auto& diffuser : diffusers[side])
            {
                const auto delayed = diffuser.read();
                const auto v = diffused[side] - diffuserCoefficient * delayed;
                diffuser.line.push (v);
                diffused[side] = diffuserCoefficient * v + delayed;
            }

        std::array<float, numBranches> outputs{};
        auto sum = 0.0f;

        for (size_t i = 0; i < numBranches; ++i)
        {
            smoothedDelay[i] += (targets[i] - smoothedDelay[i]) * delaySmoothing;

            if (smoothedDelay[i] >= 0.0f)
                networkDelay[i] = std::min (smoothedDelay[i], maximumNetworkDelay);

            const auto fromNetwork = networkLines[i].readBeforePush (networkDelay[i]);
            auto& allpass = loopAllpasses[i];
            const auto fromAllpass = allpass.read();
            const auto v = fromNetwork - allpassCoefficient * fromAllpass;
            allpass.line.push (v);
            const auto y = allpassCoefficient * v + fromAllpass;

            dampState[i] = y + (dampState[i] - y) * dampCoefficient;
            outputs[i] = dampState[i];
            sum += outputs[i];
        }

        const auto mean = 0.18f * sum;

        // The saturator runs over all eight branches in one branch-free loop the compiler can vectorise;
        // the writes follow.
        std::array<float, numBranches> feedback{};

        for (size_t i = 0; i < numBranches; ++i)
        {
            const auto f = (outputs[i] - mean) * gain + diffused[i < 4 ? 0 : 1];
            feedback[i] = f + 0.5f * (velmora::fx::fastTanh (f + saturation * velmora::fx::fastSin (1.2f * f)) - f);
        }

        for (size_t i = 0; i < numBranches; ++i)
            networkLines[i].push (feedback[i]);

        const auto wetL = finiteOrZero (wetGain * (outputs[0] + outputs[2] + outputs[4] + outputs[6]));
        const auto wetR = finiteOrZero (wetGain * (outputs[1] + outputs[3] + outputs[5] + outputs[7]));

        if (feedsAnalyzer)
            analyzer.pushSample (0.5f * (wetL + wetR));

        left[n] = finiteOrZero (inL * (1.0f - mix) + wetL * mix);

        if (right != nullptr)
            right[n] = finiteOrZero (inR * (1.0f - mix) + wetR * mix);
    }

    buffer.setNotClear();
}
} // namespace halvane::dsp

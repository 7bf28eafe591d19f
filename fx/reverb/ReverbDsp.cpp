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
constexpr float lengthScale = 1.0181035f;
constexpr float lfoHz = 0.7f;
constexpr float modulationMs = 2.5f;
} // namespace

size_t ReverbDsp::Line::storageFor (int maximumDelaySamples) noexcept
{
    const auto floats = (size_t) std::max (1, maximumDelaySamples) + 1;
    return (floats + 15) / 16 * 16;
}

void ReverbDsp::Line::attach (float* storage, int maximumDelaySamples) noexcept
{
    capacity = std::max (1, maximumDelaySamples);
    size = capacity + 1;
    samples = storage;
    clear();
}

void ReverbDsp::Line::clear() noexcept
{
    std::fill (samples, samples + size, 0.0f);
    writeIndex = 0;
}

ReverbDsp::Form ReverbDsp::widestForm() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    static const auto widest = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") ? Form::avx2 : Form::plain;
    }();
    return widest;
#else
    return Form::plain;
#endif
}

void ReverbDsp::limitForm (Form widest) noexcept
{
    form = std::min (widest, widestForm());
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

    // The lines are only as long as the rate needs: the network is read at most 124.2 ms back (its
    // longest base length and the deepest modulation) and the predelay 500 ms, so longer lines would
    // hold only samples no read reaches. A line's length changes no sample the reverb plays, only how
    // much memory its writes run through.
    const auto networkLength = std::min (networkCapacity, (int) std::ceil (0.13 * sampleRate) + 64);
    const auto predelayLength = std::min (predelayCapacity, (int) std::ceil (0.5 * sampleRate) + 64);
    const auto diffuserCapacity = (int) std::floor (0.02 * sampleRate);
    std::array<int, numBranches> allpassLengths{};

    for (size_t i = 0; i < numBranches; ++i)
    {
        loopAllpasses[i].setDelay (msToSamples (loopAllpassMs[i], loopAllpassCapacity));
        allpassLengths[i] = std::min (loopAllpassCapacity, loopAllpasses[i].delayWhole + 64);
    }

    // One block holds every line.
    auto floats = 2 * Line::storageFor (predelayLength) + 2 * numDiffusers * Line::storageFor (diffuserCapacity) +
                  numBranches * Line::storageFor (networkLength);

    for (const auto length : allpassLengths)
        floats += Line::storageFor (length);

    lineStorage.assign (floats, 0.0f);
    auto* storage = lineStorage.data();
    const auto attach = [&storage] (Line& line, int capacity)
    {
        line.attach (storage, capacity);
        storage += Line::storageFor (capacity);
    };

    for (auto& line : predelay)
        attach (line, predelayLength);

    for (size_t side = 0; side < 2; ++side)
        for (size_t stage = 0; stage < numDiffusers; ++stage)
        {
            auto& diffuser = diffusers[side][stage];
            attach (diffuser.line, diffuserCapacity);
            diffuser.setDelay (msToSamples (diffuserMs[side][stage], diffuser.line.getCapacity()));
        }

    for (auto& line : networkLines)
        attach (line, networkLength);

    for (size_t i = 0; i < numBranches; ++i)
        attach (loopAllpasses[i].line, allpassLengths[i]);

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
        networkDelay[i] = (float) std::min (networkLines[i].getCapacity() - 2, 190000);
        smoothedDelay[i] = baseDelayMs[i] / 1000.0f * (float) sampleRate;
    }

    lfoPhase = 0.0f;
    dampState.fill (0.0f);
}

ReverbDsp::Settings ReverbDsp::settingsFor (std::span<const float, 6> values) const noexcept
{
    const auto value = [values] (int index)
    { return velmora::fx::finiteOrDefault (values[(size_t) index], velmora::fx::kReverbParameters[index]); };

    const auto sr = (float) std::max (1.0, sampleRate);
    const auto gain = loopGain (value (1));
    const auto damping = std::clamp (value (2), 0.0f, 1.0f);
    const auto diffusion = std::clamp (value (3), 0.0f, 1.0f);
    const auto modulation = std::clamp (value (4), 0.0f, 1.0f);
    const auto predelaySamples =
        std::clamp (std::clamp (value (0), 0.0f, 500.0f) / 1000.0f * sr, 0.0f, (float) (predelayCapacity - 2));
    const auto samplesPerMs = sr / 1000.0f;

    // The predelay is read after its push, so a delay of 0 passes the input straight on.
    const auto predelayRead = predelaySamples + 1.0f;
    const auto predelayWhole = (int) predelayRead;

    Settings settings{};
    settings.mix = std::clamp (value (5) / 100.0f, 0.0f, 1.0f);
    settings.gain = gain;
    settings.allpassCoefficient = 0.1f + 0.6f * diffusion;
    settings.saturation = 0.05f * diffusion;
    settings.dampCoefficient = 0.15f + 0.8f * damping;
    settings.wetGain = 2.4f / (1.0f + 0.35f * gain) * 0.225f;
    settings.lfoIncrement = lfoHz / sr;
    settings.modulationSamples = modulation * modulationMs * lengthScale * samplesPerMs;
    // The lines are longer than any read the glide reaches (see prepare), so this bound holds only
    // against what could not happen.
    settings.maximumNetworkDelay = (float) (std::min (networkCapacity, networkLines[0].getCapacity()) - 2);
    settings.predelayWhole = predelayWhole;
    settings.predelayFraction = predelayRead - (float) predelayWhole;
    settings.feedsAnalyzer = analyzer.isEnabled();

    for (size_t i = 0; i < numBranches; ++i)
        settings.baseSamples[i] = baseDelayMs[i] * lengthScale * samplesPerMs;

    return settings;
}

void ReverbDsp::process (juce::AudioBuffer<float>& buffer, std::span<const float, 6> values) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels < 1 || numSamples < 1)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const auto settings = settingsFor (values);
    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels >= 2 ? buffer.getWritePointer (1) : nullptr;

    if (form == Form::avx2)
        processAvx2 (settings, left, right, numSamples);
    else
        processPlain (settings, left, right, 0, numSamples);

    buffer.setNotClear();
}

void ReverbDsp::processPlain (const Settings& settings, float* left, float* right, int start, int end) noexcept
{
    const auto mix = settings.mix;
    const auto gain = settings.gain;
    const auto allpassCoefficient = settings.allpassCoefficient;
    const auto saturation = settings.saturation;
    const auto dampCoefficient = settings.dampCoefficient;
    const auto wetGain = settings.wetGain;
    const auto lfoIncrement = settings.lfoIncrement;
    const auto modulationSamples = settings.modulationSamples;
    const auto maximumNetworkDelay = settings.maximumNetworkDelay;
    const auto feedsAnalyzer = settings.feedsAnalyzer;
    const auto& baseSamples = settings.baseSamples;

    std::array<float, numBranches> targets{};
    auto targetsLfoIndex = -1;

    for (int n = start; n < end; ++n)
    {
        const auto inL = finiteOrZero (left[n]);
        const auto inR = finiteOrZero (right != nullptr ? right[n] : left[n]);

        predelay[0].push (inL);
        predelay[1].push (inR);
        std::array<float, 2> diffused{ predelay[0].readBeforePush (settings.predelayWhole, settings.predelayFraction),
                                       predelay[1].readBeforePush (settings.predelayWhole, settings.predelayFraction) };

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
}
} // namespace halvane::dsp

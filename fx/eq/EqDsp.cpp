#include "fx/eq/EqDsp.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace morvik::dsp
{
namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

constexpr std::array<float, 6> passThrough{ 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
constexpr float designTolerance = 0.001f;
constexpr float minusThreeDb = 0.70794576f;
constexpr int bisectionSteps = 30;
constexpr int frequencySmoother = 0, gainSmoother = 6, qSmoother = 12, cutSmoother = 18;

float decibelsToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

bool isClose (float a, float b) noexcept
{
    return std::abs (a - b) <= designTolerance;
}

template <size_t N>
bool areClose (const std::array<float, N>& a, const std::array<float, N>& b) noexcept
{
    for (size_t i = 0; i < N; ++i)
        if (! isClose (a[i], b[i]))
            return false;

    return true;
}

// One second-order cut section at fc (in float, as the filters run it).
std::array<float, 6> cutSection (bool isHighPass, float fc, float q, double rate) noexcept
{
    const auto k = std::tan (juce::MathConstants<float>::pi * fc / (float) rate);

    if (isHighPass)
    {
        const auto d = 1.0f + k / q + k * k;
        return { 1.0f / d, -2.0f / d, 1.0f / d, 1.0f, 2.0f * (k * k - 1.0f) / d, (1.0f - k / q + k * k) / d };
    }

    const auto kk = 1.0f / k;
    const auto d = 1.0f + kk / q + kk * kk;
    return { 1.0f / d, 2.0f / d, 1.0f / d, 1.0f, 2.0f * (1.0f - kk * kk) / d, (1.0f - kk / q + kk * kk) / d };
}

// The corner a cascade of n identical sections needs for the whole to be 3 dB down at the target.
float compensatedCorner (bool isHighPass, float requestedHz, float q, int numSections, double rate) noexcept
{
    const auto fmax = (float) std::max (0.49 * rate, 5.0);
    const auto target = requestedHz < 10.0f ? 10.0f : std::min (requestedHz, fmax);
    const auto omega = juce::MathConstants<double>::twoPi * target / rate;
    const auto z1 = std::polar (1.0, -omega);
    const auto z2 = z1 * z1;
    auto lo = 5.0f, hi = fmax;

    for (int i = 0; i < bisectionSteps; ++i)
    {
        const auto mid = 0.5f * (lo + hi);
        const auto c = cutSection (isHighPass, mid, q, rate);
        const auto denominator = std::abs (1.0 + (double) c[4] * z1 + (double) c[5] * z2);
        const auto m = denominator <= 1.0e-20
                           ? 1.0f
                           : (float) (std::abs ((double) c[0] + (double) c[1] * z1 + (double) c[2] * z2) / denominator);
        const auto isAbove = std::pow (m, (float) numSections) > minusThreeDb;

        if (isHighPass == isAbove)
            lo = mid;
        else
            hi = mid;
    }

    return std::max (std::min (0.5f * (lo + hi), fmax), 5.0f);
}
} // namespace

void EqDsp::Stage::process (float* samples, int numSamples) noexcept
{
    if (isPassThrough && settlingSamples <= 0)
        return;

    juce::dsp::AudioBlock<float> block (&samples, 1, 0, (size_t) numSamples);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block)); // snaps states within 1e-8 to zero
    settlingSamples -= numSamples;
}

void EqDsp::Stage::reset() noexcept
{
    filter.reset();
    settlingSamples = 0;
}

EqDsp::EqDsp (int order) : fftOrder (order), analyzer (order)
{
    forEachStage ([] (Stage& stage) { stage.filter.coefficients = nullptr; });
}

void EqDsp::prepare (double newSampleRate, int maximumBlockSize, int)
{
    maxBlockSize = std::max (1, maximumBlockSize);
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 1.0 ? newSampleRate : 44100.0;
    dryCopy.assign ((size_t) maxBlockSize, 0.0f);
    analyzer.setSampleRate ((float) sampleRate);

    outputGain.setRampLength (sampleRate, 0.01);
    outputGain.setCurrentAndTargetValue (1.0f);

    for (auto& smoother : smoothers)
    {
        smoother.setRampLength (sampleRate, 0.02);
        smoother.setCurrentAndTargetValue (0.0f);
    }

    primed = false;
    isDesignValid = false;

    const auto unityPeak = ArrayCoefficients::makePeakFilter (sampleRate, 1000.0f, 0.9f, 1.0f);
    const auto giveCoefficients = [] (Stage& stage, const std::array<float, 6>& initial)
    {
        if (stage.filter.coefficients == nullptr)
            stage.filter.coefficients = new Coefficients (initial);
        else if (stage.filter.coefficients->coefficients.size() != 5)
            *stage.filter.coefficients = passThrough;

        stage.isPassThrough =
            stage.filter.coefficients->coefficients[0] == 1.0f && stage.filter.coefficients->coefficients[1] == 0.0f &&
            stage.filter.coefficients->coefficients[2] == 0.0f && stage.filter.coefficients->coefficients[3] == 0.0f &&
            stage.filter.coefficients->coefficients[4] == 0.0f;
    };

    for (int band = 0; band < numBands; ++band)
    {
        giveCoefficients (bands[0][(size_t) band], unityPeak);
        bands[1][(size_t) band].filter.coefficients = bands[0][(size_t) band].filter.coefficients;
        bands[1][(size_t) band].isPassThrough = bands[0][(size_t) band].isPassThrough;
    }

    for (auto* cut : { &lowCut, &highCut })
    {
        for (int stage = 0; stage < numCutStages; ++stage)
        {
            giveCoefficients ((*cut)[0][(size_t) stage], passThrough);
            (*cut)[1][(size_t) stage].filter.coefficients = (*cut)[0][(size_t) stage].filter.coefficients;
            (*cut)[1][(size_t) stage].isPassThrough = true;
        }
    }

    forEachStage ([] (Stage& stage) { stage.reset(); });
}

void EqDsp::reset() noexcept
{
    forEachStage ([] (Stage& stage) { stage.reset(); });

    analyzer.requestReset();
    outputGain.setCurrentAndTargetValue (1.0f);
    primed = false;
    isDesignValid = false;
}

void EqDsp::setFrameReadyFlags (std::atomic<bool>* first, std::atomic<bool>* second)
{
    frameReadyFlags[0] = first;
    frameReadyFlags[1] = second;
    analyzer.setFrameCallback (
        [this]
        {
            for (auto* flag : frameReadyFlags)
                if (flag != nullptr)
                    flag->store (true);
        });
}

void EqDsp::stopAnalyzer()
{
    analyzer.stop();
}

EqDsp::Params EqDsp::getSmoothedParamsForChunk (int numSamples) noexcept
{
    auto result = switches;

    for (int band = 0; band < numBands; ++band)
    {
        result.frequencyHz[(size_t) band] = smoothers[(size_t) (frequencySmoother + band)].skip (numSamples);
        result.gainDb[(size_t) band] = smoothers[(size_t) (gainSmoother + band)].skip (numSamples);
        result.q[(size_t) band] = smoothers[(size_t) (qSmoother + band)].skip (numSamples);
    }

    result.lowCutHz = smoothers[cutSmoother].skip (numSamples);
    result.highCutHz = smoothers[cutSmoother + 1].skip (numSamples);
    result.lowCutQ = smoothers[cutSmoother + 2].skip (numSamples);
    result.highCutQ = smoothers[cutSmoother + 3].skip (numSamples);
    result.outputGainDb = 0.0f;
    return result;
}

void EqDsp::assign (Stage& stage, const std::array<float, 6>& coefficients) noexcept
{
    *stage.filter.coefficients = coefficients;
    const auto wasPassThrough = stage.isPassThrough;
    stage.isPassThrough = coefficients == passThrough;

    if (stage.isPassThrough && ! wasPassThrough)
        stage.settlingSamples = 2; // a pass-through's state empties in two samples
}

void EqDsp::designCut (std::array<std::array<Stage, numCutStages>, 2>& stages, bool isHighPass, float cornerHz, float q,
                       int slope, bool isEnabled) noexcept
{
    std::array<std::array<float, 6>, numCutStages> sections{ passThrough, passThrough, passThrough, passThrough };

    if (isEnabled)
    {
        if (slope == 0)
        {
            const auto rate = sampleRate > 1.0 ? sampleRate : 44100.0;
            const auto f1 = std::max (1.0, std::min ((double) cornerHz, 0.49 * rate));
            const auto k = std::tan (juce::MathConstants<double>::pi * f1 / rate);
            const auto a1 = (float) ((k - 1.0) / (k + 1.0));
            sections[0] = isHighPass ? std::array<float, 6>{ (float) (1.0 / (k + 1.0)),
                                                             (float) (-1.0 / (k + 1.0)),
                                                             0.0f,
                                                             1.0f,
                                                             a1,
                                                             0.0f }
                                     : std::array<float, 6>{
                                           (float) (k / (k + 1.0)), (float) (k / (k + 1.0)), 0.0f, 1.0f, a1, 0.0f
                                       };
        }
        else
        {
            const auto numSections = slope == 1 ? 1 : (slope == 2 ? 2 : 4);
            const auto fc =
                numSections > 1 ? compensatedCorner (isHighPass, cornerHz, q, numSections, sampleRate) : cornerHz;
            const auto section = cutSection (isHighPass, fc, q, sampleRate);

            for (int i = 0; i < numSections; ++i)
                sections[(size_t) i] = section;
        }
    }

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numCutStages; ++i)
        {
            if (channel == 0)
                *stages[0][(size_t) i].filter.coefficients = sections[(size_t) i];

            // Both channels share one coefficient object; each keeps its own skip state.
            auto& stage = stages[(size_t) channel][(size_t) i];
            const auto wasPassThrough = stage.isPassThrough;
            stage.isPassThrough = sections[(size_t) i] == passThrough;

            if (stage.isPassThrough && ! wasPassThrough)
                stage.settlingSamples = 2;
        }
}

void EqDsp::updateEqCoefficients (const Params& requested, double rate) noexcept
{
    if (! std::isfinite (rate) || rate <= 1.0)
        return;

    const auto maxHz = std::clamp ((float) rate * 0.49f, 10.0f, 30000.0f);
    auto clamped = requested;

    for (int band = 0; band < numBands; ++band)
    {
        auto& f = clamped.frequencyHz[(size_t) band];
        auto& g = clamped.gainDb[(size_t) band];
        auto& q = clamped.q[(size_t) band];
        f = std::isfinite (f) ? std::clamp (f, 10.0f, maxHz) : 1000.0f;
        g = std::isfinite (g) ? std::clamp (g, -24.0f, 24.0f) : 0.0f;
        q = std::isfinite (q) ? std::clamp (q, 0.2f, 10.0f) : 0.7071f;
    }

    const auto clampHz = [maxHz] (float f, float fallback)
    { return std::isfinite (f) ? std::clamp (f, 10.0f, maxHz) : std::min (fallback, maxHz); };
    const auto clampQ = [] (float q) { return std::isfinite (q) ? std::clamp (q, 0.2f, 10.0f) : 0.7071f; };
    clamped.lowCutHz = clampHz (clamped.lowCutHz, 20.0f);
    clamped.highCutHz = clampHz (clamped.highCutHz, 20000.0f);
    clamped.lowCutQ = clampQ (clamped.lowCutQ);
    clamped.highCutQ = clampQ (clamped.highCutQ);
    clamped.lowCutSlope = std::clamp (clamped.lowCutSlope, 0, 3);
    clamped.highCutSlope = std::clamp (clamped.highCutSlope, 0, 3);

    if (isDesignValid && areClose (clamped.frequencyHz, design.frequencyHz) &&
        areClose (clamped.gainDb, design.gainDb) && areClose (clamped.q, design.q) &&
        clamped.bandEnabled == design.bandEnabled && isClose (clamped.lowCutHz, design.lowCutHz) &&
        isClose (clamped.highCutHz, design.highCutHz) && isClose (clamped.lowCutQ, design.lowCutQ) &&
        isClose (clamped.highCutQ, design.highCutQ) && clamped.lowCutSlope == design.lowCutSlope &&
        clamped.highCutSlope == design.highCutSlope && clamped.lowCutEnabled == design.lowCutEnabled &&
        clamped.highCutEnabled == design.highCutEnabled)
        return;

    design = clamped;
    isDesignValid = true;

    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        auto coefficients = passThrough;

        if (clamped.bandEnabled[b])
        {
            const auto gain = decibelsToGain (clamped.gainDb[b]);
            const auto f = clamped.frequencyHz[b];
            const auto q = clamped.q[b];

            if (band == 0)
                coefficients = ArrayCoefficients::makeLowShelf (sampleRate, f, q, gain);
            else if (band == numBands - 1)
                coefficients = ArrayCoefficients::makeHighShelf (sampleRate, f, q, gain);
            else
                coefficients = ArrayCoefficients::makePeakFilter (sampleRate, f, q, gain);
        }

        assign (bands[0][b], coefficients);
        const auto wasPassThrough = bands[1][b].isPassThrough;
        bands[1][b].isPassThrough = bands[0][b].isPassThrough;

        if (bands[1][b].isPassThrough && ! wasPassThrough)
            bands[1][b].settlingSamples = 2;
    }

    designCut (lowCut, true, clamped.lowCutHz, clamped.lowCutQ, clamped.lowCutSlope, clamped.lowCutEnabled);
    designCut (highCut, false, clamped.highCutHz, clamped.highCutQ, clamped.highCutSlope, clamped.highCutEnabled);
}

void EqDsp::process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                     const Params& params) noexcept
{
    if (maxBlockSize < 1)
        return;

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto inputs = std::clamp (numInputChannels, 0, numChannels);
    const auto outputs = std::clamp (numOutputChannels, 0, numChannels);

    for (int c = inputs; c < outputs; ++c)
        buffer.clear (c, 0, numSamples);

    const auto canFeedAnalyzer = inputs > 0 && numSamples > 0 && numSamples <= (int) dryCopy.size();

    if (canFeedAnalyzer)
        std::copy_n (buffer.getReadPointer (0), numSamples, dryCopy.begin());

    const std::array<float, 22> targets{
        params.frequencyHz[0], params.frequencyHz[1], params.frequencyHz[2], params.frequencyHz[3],
        params.frequencyHz[4], params.frequencyHz[5], params.gainDb[0],      params.gainDb[1],
        params.gainDb[2],      params.gainDb[3],      params.gainDb[4],      params.gainDb[5],
        params.q[0],           params.q[1],           params.q[2],           params.q[3],
        params.q[4],           params.q[5],           params.lowCutHz,       params.highCutHz,
        params.lowCutQ,        params.highCutQ,
    };

    for (size_t i = 0; i < smoothers.size(); ++i)
    {
        // A non-finite target would poison the ramp for good; the design clamp handles the rest.
        if (! std::isfinite (targets[i]))
            continue;

        if (! primed)
            smoothers[i].setCurrentAndTargetValue (targets[i]);

        smoothers[i].setTargetValue (targets[i]);
    }

    switches.bandEnabled = params.bandEnabled;
    switches.lowCutEnabled = params.lowCutEnabled;
    switches.highCutEnabled = params.highCutEnabled;
    switches.lowCutSlope = params.lowCutSlope;
    switches.highCutSlope = params.highCutSlope;
    primed = true;

    buffer.setNotClear();
    const auto processed = std::min (2, inputs);

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto length = std::min (chunkLength, numSamples - start);
        updateEqCoefficients (getSmoothedParamsForChunk (length), sampleRate);

        for (int c = 0; c < processed; ++c)
        {
            auto* samples = buffer.getWritePointer (c, start);

            for (auto& stage : lowCut[(size_t) c])
                stage.process (samples, length);

            for (auto& stage : bands[(size_t) c])
                stage.process (samples, length);

            for (auto& stage : highCut[(size_t) c])
                stage.process (samples, length);
        }
    }

    const auto outputDb = std::isfinite (params.outputGainDb) ? std::clamp (params.outputGainDb, -24.0f, 24.0f) : 0.0f;
    outputGain.setTargetValue (decibelsToGain (outputDb));
    const auto startGain = outputGain.getCurrentValue();
    const auto endGain = outputGain.skip (numSamples);

    if ((std::abs (startGain - 1.0f) > 1.0e-6f || std::abs (endGain - 1.0f) > 1.0e-6f) && inputs > 0 && numSamples > 0)
    {
        buffer.applyGainRamp (0, 0, numSamples, startGain, endGain);

        if (inputs != 1)
            buffer.applyGainRamp (1, 0, numSamples, startGain, endGain);
    }

    if (canFeedAnalyzer && analyzer.isEnabled())
        analyzer.pushSamples (dryCopy.data(), buffer.getReadPointer (0), numSamples);
}

std::array<float, 5> EqDsp::getBandCoefficients (int band) const noexcept
{
    const auto* raw = bands[0][(size_t) band].filter.coefficients->getRawCoefficients();
    return { raw[0], raw[1], raw[2], raw[3], raw[4] };
}

std::array<float, 5> EqDsp::getCutStageCoefficients (bool isLowCut, int stage) const noexcept
{
    const auto* raw = (isLowCut ? lowCut : highCut)[0][(size_t) stage].filter.coefficients->getRawCoefficients();
    return { raw[0], raw[1], raw[2], raw[3], raw[4] };
}
} // namespace morvik::dsp

#include "engine/voice/VoiceFilter.h"

#include "engine/voice/SettingsComparison.h"
#include "engine/voice/SvfBlockSystem.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora::engine
{
namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr double parameterGlideSeconds = 0.008;
constexpr double cutoffGlideSeconds = 0.0025;

constexpr float lowestCutoffHz = 20.0f;
constexpr float highestCutoffHz = 20000.0f;
constexpr double openCutoffHz = 19999.0; // at or above this a filter counts as fully open
constexpr float highestResonanceDb = 40.0f;
constexpr float svfCutoffLimit = 0.49f;    // of the sample rate
constexpr float ladderCutoffLimit = 0.45f; // of the sample rate; the ladder's poles detune earlier
constexpr float bypassMix = 0.0005f;
constexpr float fullMix = 0.999f;
constexpr float pi = 3.14159265358979323846f;
constexpr int stationaryChunk = 512; // samples a filter at rest runs per pass

// The ladder's input drive and feedback gains, a hair above unity.
constexpr float kDriveGain = 1.0006f;
constexpr float kFeedbackGain = 1.0006f;

// Output taps of the ladder over (x0, y1, y2, y3, y4), by type; row 0 also serves unknown types.
constexpr float ladderTaps[7][5] = {
    { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f },   // off and unknown types: the driven input with feedback
    { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f },   // lpf_2p
    { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f },   // lpf_4p
    { 1.0f, -2.0f, 1.0f, 0.0f, 0.0f },  // hpf_2p
    { 1.0f, -4.0f, 6.0f, -4.0f, 1.0f }, // hpf_4p
    { 0.0f, 1.0f, -1.0f, 0.0f, 0.0f },  // bpf_2p
    { 0.0f, 0.0f, 1.0f, -2.0f, 1.0f },  // bpf_4p
};

bool isFourPole (std::int32_t type) noexcept
{
    return type == 2 || type == 4 || type == 6;
}

float highestCutoff (double sampleRate, float limit) noexcept
{
    return std::min (std::max (limit * static_cast<float> (sampleRate), lowestCutoffHz), highestCutoffHz);
}

template <typename Glide>
void setTargets (Glide& model, const FilterSettings& s, double sampleRate, float limit) noexcept
{
    // A NaN cutoff counts as fully open and a NaN resonance as none: std::clamp would pass them on.
    if (std::isnan (s.cutoff))
        model.cutoffTargetHz = highestCutoff (sampleRate, limit);
    else if (s.cutoff < lowestCutoffHz)
        model.cutoffTargetHz = lowestCutoffHz;
    else
        model.cutoffTargetHz = static_cast<float> (std::min (s.cutoff, double (highestCutoff (sampleRate, limit))));

    model.resonanceTargetDb = std::isnan (s.resonance)
                                  ? 0.0f
                                  : static_cast<float> (std::clamp (s.resonance, 0.0, double (highestResonanceDb)));
    model.mixTarget = s.type != 0 && s.cutoff < openCutoffHz ? 1.0f : 0.0f;
}

template <typename Glide>
void glideParameters (Glide& model) noexcept
{
    const auto alpha = model.parameterCoefficient;
    model.cutoffHz += (model.cutoffTargetHz - model.cutoffHz) * alpha;
    model.resonanceDb += (model.resonanceTargetDb - model.resonanceDb) * alpha;
    model.mix += (model.mixTarget - model.mix) * alpha;
}

template <typename Glide>
void glideCutoff (Glide& model, float modulatedCutoffHz) noexcept
{
    // The first sample of a note (or after a state change) starts where the modulation puts it.
    if (! model.isPrimed)
    {
        model.smoothedCutoffHz = modulatedCutoffHz;
        model.isPrimed = true;
    }
    else
    {
        model.smoothedCutoffHz += (modulatedCutoffHz - model.smoothedCutoffHz) * model.cutoffCoefficient;
    }
}

/** Moves the cutoff the given fraction of the way to the top (positive) or to 20 Hz (negative),
    measured in octaves. */
float pushCutoff (float cutoffHz, float modulation, float topHz) noexcept
{
    const auto m = std::clamp (modulation, -1.0f, 1.0f);
    const auto amount = std::abs (m);

    if (! (amount > 1.0e-6f))
        return cutoffHz;

    const auto towardHz = m > 0.0f ? topHz : lowestCutoffHz;
    const auto octaves = std::log2 (cutoffHz);
    const auto pushed = std::exp2 (octaves + (std::log2 (towardHz) - octaves) * amount);
    return std::clamp (pushed, lowestCutoffHz, topHz);
}

float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

float svfSection (float x, const SvfCoefficients& c, float& s1, float& s2) noexcept
{
    const auto v3 = x - s2;
    const auto bp = c.a1 * s1 + c.a2 * v3;
    const auto lp = s2 + c.a2 * s1 + c.a3 * v3;
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;
    if (c.type == 3 || c.type == 4)
        return x - c.k * bp - lp;
    if (c.type == 5 || c.type == 6)
        return bp;
    return lp;
}

bool allFinite (const float (&values)[8]) noexcept
{
    // Each test on its own (a NaN fails the comparison), so nothing waits on a chain of sums.
    auto finite = true;
    for (const auto value : values)
        finite &= std::abs (value) <= std::numeric_limits<float>::max();
    return finite;
}
} // namespace

void VoiceFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : defaultSampleRate;
    ladderSampleRate = sampleRate;

    const auto parameterCoefficient = static_cast<float> (-std::expm1 (-1.0 / (parameterGlideSeconds * sampleRate)));
    const auto cutoffCoefficient = static_cast<float> (-std::expm1 (-1.0 / (cutoffGlideSeconds * sampleRate)));

    for (auto* model : { &svf, &ladderGlide })
    {
        model->parameterCoefficient = parameterCoefficient;
        model->cutoffCoefficient = cutoffCoefficient;
    }

    reset();
}

void VoiceFilter::reset() noexcept
{
    svf.mix = svf.mixTarget;
    ladderGlide.mix = ladderGlide.mixTarget;
    clearStates();
    resetCaches();
}

void VoiceFilter::start (const FilterSettings& newSettings) noexcept
{
    settings = newSettings;
    hasAnySettings = true;
    takeSettingsAtOnce();
}

void VoiceFilter::updateTarget (const FilterSettings& newSettings) noexcept
{
    settings = newSettings;
    hasAnySettings = true;

    if (newSettings.type != 0)
        svf.type = ladderGlide.type = newSettings.type;

    setTargets (svf, newSettings, sampleRate, svfCutoffLimit);
    setTargets (ladderGlide, newSettings, ladderSampleRate, ladderCutoffLimit);
}

bool VoiceFilter::hasSettings (const FilterSettings& other) const noexcept
{
    return hasAnySettings && settings.type == other.type && approximatelyEqual (settings.cutoff, other.cutoff) &&
           approximatelyEqual (settings.resonance, other.resonance) && approximatelyEqual (settings.depth, other.depth);
}

void VoiceFilter::setLadderModel (bool useLadder) noexcept
{
    if (useLadder == ladder)
        return;

    ladder = useLadder;
    reset();

    if (hasAnySettings)
        takeSettingsAtOnce();
}

bool VoiceFilter::isActive() const noexcept
{
    const auto& model = ladder ? ladderGlide : svf;
    return model.mix > bypassMix || model.mixTarget > bypassMix;
}

void VoiceFilter::processStereo (float& left, float& right, float cutoffCents, float cutoffModulation) noexcept
{
    // A NaN would stick in the modulation cache's keys (no difference to it ever exceeds a threshold).
    if (std::isnan (cutoffCents))
        cutoffCents = 0.0f;

    if (std::isnan (cutoffModulation))
        cutoffModulation = 0.0f;

    if (ladder)
        processLadder (left, right, cutoffCents, cutoffModulation);
    else
        processStateVariable (left, right, cutoffCents, cutoffModulation);
}

void VoiceFilter::clearStates() noexcept
{
    for (auto& channel : svfState)
        for (auto& stage : channel)
            stage = {};

    for (auto& channel : ladderState)
        channel = {};

    ladderStateType = 0;
    svf.isPrimed = false;
    ladderGlide.isPrimed = false;
}

void VoiceFilter::resetCaches() noexcept
{
    cutoffKeyHz = -1.0f;
    centsKey = 0.0f;
    modulationKey = 0.0f;
    modulatedCutoffHz = -1.0f;
    coefficientCutoffHz = -1.0f;
    coefficientResonanceDb = -1.0f;
    coefficientType = 0;
}

void VoiceFilter::takeSettingsAtOnce() noexcept
{
    clearStates();
    resetCaches();

    svf.type = ladderGlide.type = settings.type;
    setTargets (svf, settings, sampleRate, svfCutoffLimit);
    setTargets (ladderGlide, settings, ladderSampleRate, ladderCutoffLimit);

    for (auto* model : { &svf, &ladderGlide })
    {
        model->cutoffHz = model->cutoffTargetHz;
        model->resonanceDb = model->resonanceTargetDb;
        model->mix = model->mixTarget;
    }

    ladderStateType = settings.type;
}

void VoiceFilter::updateSvfCoefficients() noexcept
{
    if (std::abs (svf.smoothedCutoffHz - coefficientCutoffHz) <= 0.25f &&
        std::abs (svf.resonanceDb - coefficientResonanceDb) <= 0.001f && svf.type == coefficientType)
        return;

    coefficientCutoffHz = svf.smoothedCutoffHz;
    coefficientResonanceDb = svf.resonanceDb;
    coefficientType = svf.type;

    const auto w = svf.smoothedCutoffHz / static_cast<float> (sampleRate);
    g = std::tan (pi * (w < 1.0e-4f ? 1.0e-4f : std::min (w, svfCutoffLimit)));

    // Two cascaded sections multiply their peaks, so the 4-pole types get less resonance per section.
    const auto qRange = isFourPole (svf.type) ? 6.493f : 15.493f;
    k = 1.0f / (0.707f + qRange * std::clamp (svf.resonanceDb / highestResonanceDb, 0.0f, 1.0f));
    // The section in its solved form: no division per sample and a short chain from sample to sample.
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void VoiceFilter::processStateVariable (float& left, float& right, float cutoffCents, float cutoffModulation) noexcept
{
    float* const channels[2] = { &left, &right };

    if (svf.mix <= bypassMix)
    {
        if (svf.mixTarget <= bypassMix)
            return;

        // Fading in: start the low-pass integrators at the input, so the filter does not ring up from 0.
        for (int c = 0; c < 2; ++c)
            for (auto& stage : svfState[c])
                stage = { 0.0f, *channels[c] };
    }

    glideParameters (svf);

    if (std::abs (svf.cutoffHz - cutoffKeyHz) > 0.25f || std::abs (cutoffCents - centsKey) > 0.25f ||
        std::abs (cutoffModulation - modulationKey) > 1.0e-4f || modulatedCutoffHz < 0.0f)
    {
        cutoffKeyHz = svf.cutoffHz;
        centsKey = cutoffCents;
        modulationKey = cutoffModulation;

        const auto topHz = highestCutoff (sampleRate, svfCutoffLimit);
        auto fc = std::abs (cutoffCents) > 1.0e-4f ? svf.cutoffHz * std::exp2 (cutoffCents / 1200.0f) : svf.cutoffHz;
        fc = std::clamp (fc, lowestCutoffHz, topHz);
        modulatedCutoffHz = pushCutoff (fc, cutoffModulation, topHz);
    }

    glideCutoff (svf, modulatedCutoffHz);
    updateSvfCoefficients();

    const auto type = svf.type;
    const auto fourPole = isFourPole (type);
    const SvfCoefficients coefficients{ k, a1, a2, a3, type };

    for (int c = 0; c < 2; ++c)
    {
        auto& stages = svfState[c];
        const auto input = *channels[c];
        auto out = svfSection (input, coefficients, stages[0].s1, stages[0].s2);

        if (fourPole)
            out = svfSection (out, coefficients, stages[1].s1, stages[1].s2);

        // A non-finite input would otherwise stay in the integrators for the rest of the note.
        if (! std::isfinite (out))
        {
            stages[0] = stages[1] = {};
            out = 0.0f;
        }

        *channels[c] = svf.mix < fullMix ? input + (out - input) * svf.mix : out;
    }

    if (svf.mix <= bypassMix && svf.mixTarget <= bypassMix)
    {
        svf.mix = 0.0f;
        svf.type = 0;
    }
}

void VoiceFilter::processLadder (float& left, float& right, float cutoffCents, float cutoffModulation) noexcept
{
    auto& model = ladderGlide;

    // Once the mix and its target are down, the ladder is bypassed and starts clean next time.
    const auto settleWhenFaded = [&]
    {
        if (model.mix > bypassMix || model.mixTarget > bypassMix)
            return false;

        model.mix = 0.0f;
        model.type = 0;

        for (auto& channel : ladderState)
            channel = {};

        ladderStateType = 0;
        return true;
    };

    if (settleWhenFaded())
        return;

    // A type change makes the old stage values meaningless for the new taps: start over.
    if (ladderStateType != model.type)
    {
        for (auto& channel : ladderState)
            channel = {};

        ladderStateType = model.type;
        model.isPrimed = false;
    }

    glideParameters (model);

    const auto topHz = highestCutoff (ladderSampleRate, ladderCutoffLimit);
    const auto fc = std::clamp (model.cutoffHz * std::exp2 (cutoffCents / 1200.0f), lowestCutoffHz, topHz);
    glideCutoff (model, pushCutoff (fc, cutoffModulation, topHz));

    const auto type = model.type;
    const auto feedback = 5.0f * std::clamp (model.resonanceDb / highestResonanceDb, 0.0f, 1.0f);
    const auto p = std::exp (-2.0f * pi * model.smoothedCutoffHz / static_cast<float> (ladderSampleRate));
    const auto a = 0.7692308f * (1.0f - p);  // (1 - p) / 1.3
    const auto b = 0.23076923f * (1.0f - p); // 0.3 (1 - p) / 1.3: a zero that tames the top octave
    // Feeding part of the input forward keeps the low-pass and band-pass levels up as resonance rises.
    const auto compensation = type == 1 || type == 2 || type == 5 || type == 6 ? 0.5f : 0.0f;
    const auto& taps = ladderTaps[type >= 0 && type <= 6 ? type : 0];
    float* const channels[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        auto& s = ladderState[c];
        const auto input = *channels[c];
        const auto u = std::tanh (input) * kDriveGain;
        const auto x0 = u - feedback * (kFeedbackGain * std::tanh (s.y4) - compensation * u);
        const auto y1 = a * x0 + b * s.x0 + p * s.y1;
        const auto y2 = a * y1 + b * s.y1 + p * s.y2;
        const auto y3 = a * y2 + b * s.y2 + p * s.y3;
        const auto y4 = a * y3 + b * s.y3 + p * s.y4;

        s = { finiteOrZero (x0), finiteOrZero (y1), finiteOrZero (y2), finiteOrZero (y3), finiteOrZero (y4) };

        const auto out =
            finiteOrZero (1.2f * (taps[0] * x0 + taps[1] * y1 + taps[2] * y2 + taps[3] * y3 + taps[4] * y4));
        *channels[c] = model.mix < fullMix ? input + (out - input) * model.mix : out;
    }

    // A ladder switched off fades out like the state-variable model.
    settleWhenFaded();
}

bool VoiceFilter::isSvfStationary (float cutoffCents, float cutoffModulation) const noexcept
{
    // Every glide step would leave its value where it is, and the cached cutoff and coefficients
    // would be kept: each further sample only runs the integrators.
    const auto stays = [] (float value, float target, float coefficient)
    { return value + (target - value) * coefficient == value; };

    return ! ladder && svf.isPrimed && svf.mix > bypassMix && modulatedCutoffHz >= 0.0f &&
           stays (svf.cutoffHz, svf.cutoffTargetHz, svf.parameterCoefficient) &&
           stays (svf.resonanceDb, svf.resonanceTargetDb, svf.parameterCoefficient) &&
           stays (svf.mix, svf.mixTarget, svf.parameterCoefficient) &&
           stays (svf.smoothedCutoffHz, modulatedCutoffHz, svf.cutoffCoefficient) &&
           ! (std::abs (svf.cutoffHz - cutoffKeyHz) > 0.25f || std::abs (cutoffCents - centsKey) > 0.25f ||
              std::abs (cutoffModulation - modulationKey) > 1.0e-4f) &&
           std::abs (svf.smoothedCutoffHz - coefficientCutoffHz) <= 0.25f &&
           std::abs (svf.resonanceDb - coefficientResonanceDb) <= 0.001f && svf.type == coefficientType;
}

void VoiceFilter::runStationaryChunk (float* left, float* right, int numSamples) noexcept
{
    const SvfCoefficients coefficients{ k, a1, a2, a3, svf.type };
    const auto fourPole = isFourPole (svf.type);
    const auto mix = svf.mix;
    if (! blockSystem.isBuiltFor (coefficients))
        blockSystem.build (coefficients);

    // One section fully mixed, in the 512-bit or fused 256-bit form: those forms leave the inputs from
    // their first non-finite output on in place, so the chunk needs no copy of them for the way back.
    if (! fourPole && mix >= fullMix && SvfBlockSystem::hasWhileFiniteForm())
    {
        auto& leftStage = svfState[0][0];
        auto& rightStage = svfState[1][0];
        float l[2]{ leftStage.s1, leftStage.s2 }, r[2]{ rightStage.s1, rightStage.s2 };
        const auto done = blockSystem.runWhileFinite (left, right, numSamples, l, r);
        leftStage = { l[0], l[1] };
        rightStage = { r[0], r[1] };

        // From the group with a non-finite output on, sample by sample as processStereo() does: each
        // non-finite output is silenced and the section starts over from rest.
        for (int c = 0; c < 2 && done < numSamples; ++c)
        {
            auto* samples = c == 0 ? left : right;
            auto& stage = svfState[c][0];
            for (int i = done; i < numSamples; ++i)
            {
                auto out = svfSection (samples[i], coefficients, stage.s1, stage.s2);
                if (! std::isfinite (out))
                {
                    stage = {};
                    out = 0.0f;
                }
                samples[i] = out;
            }
        }

        // A state run past the largest float with every output finite: the next output would not be
        // finite either, so that channel's section starts over from rest now.
        for (auto* stage : { &leftStage, &rightStage })
            if (! (std::abs (stage->s1) <= std::numeric_limits<float>::max() &&
                   std::abs (stage->s2) <= std::numeric_limits<float>::max()))
                *stage = {};
        return;
    }

    float inputLeft[stationaryChunk], inputRight[stationaryChunk];
    std::copy (left, left + numSamples, inputLeft);
    std::copy (right, right + numSamples, inputRight);

    float l0[2]{ svfState[0][0].s1, svfState[0][0].s2 }, r0[2]{ svfState[1][0].s1, svfState[1][0].s2 };
    float l1[2]{ svfState[0][1].s1, svfState[0][1].s2 }, r1[2]{ svfState[1][1].s1, svfState[1][1].s2 };
    auto outputsFinite = blockSystem.run (left, right, numSamples, l0, r0);
    if (fourPole)
        outputsFinite = blockSystem.run (left, right, numSamples, l1, r1); // the outputs are the second section's

    const float states[8]{ l0[0], l0[1], r0[0], r0[1], l1[0], l1[1], r1[0], r1[1] };
    if (outputsFinite && allFinite (states))
    {
        svfState[0][0] = { l0[0], l0[1] };
        svfState[1][0] = { r0[0], r0[1] };
        svfState[0][1] = { l1[0], l1[1] };
        svfState[1][1] = { r1[0], r1[1] };
    }
    else
    {
        // Something went non-finite: run the chunk again sample by sample, where each non-finite
        // output is silenced and the section starts over from rest, as processStereo() does.
        for (int c = 0; c < 2; ++c)
        {
            const auto* input = c == 0 ? inputLeft : inputRight;
            auto* output = c == 0 ? left : right;
            auto& stages = svfState[c];

            for (int i = 0; i < numSamples; ++i)
            {
                auto out = svfSection (input[i], coefficients, stages[0].s1, stages[0].s2);
                if (fourPole)
                    out = svfSection (out, coefficients, stages[1].s1, stages[1].s2);
                if (! std::isfinite (out))
                {
                    stages[0] = stages[1] = {};
                    out = 0.0f;
                }
                output[i] = out;
            }
        }
    }

    if (mix < fullMix)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = inputLeft[i] + (left[i] - inputLeft[i]) * mix;
            right[i] = inputRight[i] + (right[i] - inputRight[i]) * mix;
        }
    }
}

void VoiceFilter::runStationarySvf (float* left, float* right, int numSamples) noexcept
{
    for (int done = 0; done < numSamples; done += stationaryChunk)
        runStationaryChunk (left + done, right + done, std::min (stationaryChunk, numSamples - done));
}

void VoiceFilter::processStereoBlock (float* left, float* right, int numSamples, const float* centsPerSample,
                                      float constantCents, float cutoffModulation) noexcept
{
    if (std::isnan (cutoffModulation))
        cutoffModulation = 0.0f;
    if (std::isnan (constantCents))
        constantCents = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto cents = centsPerSample != nullptr ? centsPerSample[i] : constantCents;

        // Once the glides have come to rest a run of constant cents needs no per-sample bookkeeping.
        if (centsPerSample == nullptr && isSvfStationary (cents, cutoffModulation))
        {
            runStationarySvf (left + i, right + i, numSamples - i);
            return;
        }

        processStereo (left[i], right[i], cents, cutoffModulation);
    }
}
} // namespace velmora::engine

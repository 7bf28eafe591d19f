/*
 * Checks the voice filter in both of its models, state-variable and ladder, by rendering known
 * signals through it. Sines give gain figures, while seeded noise allows exact comparison of two
 * filters that should behave alike. The helpers follow the order of a voice: choose the model,
 * prepare with a rate, start with settings, then process samples with a cents offset and a
 * modulation. Later settings arrive through updateTarget, which glides or fades, whereas start and
 * reset drop such transitions. The block form is held against the per-sample form and across
 * instruction sets.
 */
#include "engine/voice/VoiceFilter.h"
#include "engine/voice/ProcessorFeatures.h"
#include "tests/engine/voice/VectorKernelsScope.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace velmora::engine
{
namespace
{
// Tests that loop over these rates express times in seconds, so a glide or fade counted in samples
// would last differently at each rate and fail.
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double twoPi = 6.283185307179586;

enum class Model
{
    stateVariable,
    ladder
};

constexpr Model models[] = { Model::stateVariable, Model::ladder };

const char* nameOf (Model model)
{
    return model == Model::ladder ? "ladder" : "state-variable";
}

// The filter has a model and a rate but no settings yet, so it is inactive and passes its input
// through.
VoiceFilter preparedFilter (Model model, double sampleRate)
{
    VoiceFilter filter;
    filter.setLadderModel (model == Model::ladder);
    filter.prepare (sampleRate);
    return filter;
}

VoiceFilter startedFilter (Model model, double sampleRate, const FilterSettings& settings)
{
    auto filter = preparedFilter (model, sampleRate);
    filter.start (settings);
    return filter;
}

// The same seed gives the same samples within a run, which lets two filters be fed identical input
// and compared bit for bit.
std::vector<float> noise (int numSamples, unsigned seed = 1234u, float amplitude = 0.5f)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    std::vector<float> samples ((size_t) numSamples);

    for (auto& s : samples)
        s = distribution (generator);

    return samples;
}

std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> samples ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (twoPi * frequency * i / sampleRate);

    return samples;
}

int samplesFor (double seconds, double sampleRate)
{
    return (int) std::lround (seconds * sampleRate);
}

/** The left output of the input fed to both channels, with a fixed cents offset and modulation. */
std::vector<float> render (VoiceFilter& filter, const std::vector<float>& input, float cents = 0.0f,
                           float modulation = 0.0f)
{
    // Both channels get the same signal, so the left one is enough for tests that do not look at
    // channel separation.
    std::vector<float> out (input.size());

    for (size_t i = 0; i < input.size(); ++i)
    {
        auto left = input[i];
        auto right = input[i];
        filter.processStereo (left, right, cents, modulation);
        out[i] = left;
    }

    return out;
}

// Only the length that both signals share is compared.
float maxDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    auto largest = 0.0f;

    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));

    return largest;
}

/** Amplitude of the sinusoid of a known frequency in samples [from, end), by a least-squares fit. */
double fittedAmplitude (const std::vector<float>& samples, double frequency, double sampleRate, size_t from)
{
    // The signal is modelled as a * sin + b * cos. These five sums are the terms of the normal
    // equations, solved below by Cramer's rule. Because both phases are fitted, the delay of the
    // filter does not matter, and the window need not hold a whole number of cycles.
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;

    for (size_t i = from; i < samples.size(); ++i)
    {
        const auto phase = twoPi * frequency * (double) i / sampleRate;
        const auto s = std::sin (phase);
        const auto c = std::cos (phase);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += samples[i] * s;
        yc += samples[i] * c;
    }

    // The determinant vanishes when the sine column is zero throughout, as at 0 Hz or at half the
    // sample rate, so the probe frequency must lie between those two.
    const auto determinant = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / determinant;
    const auto b = (yc * ss - ys * sc) / determinant;
    return std::hypot (a, b);
}

/** Steady-state gain of a started filter for a sine of the given frequency. */
double gainDb (VoiceFilter& filter, double frequency, double sampleRate, float amplitude)
{
    // The first quarter of a second lets the filter settle and is left out of the fit; the second
    // is measured. An output amplitude of 0.1768 for an input of 0.25 gives a ratio of 0.707, or
    // -3.01 dB.
    const auto settle = samplesFor (0.25, sampleRate);
    const auto out = render (filter, sine (frequency, sampleRate, settle + samplesFor (0.25, sampleRate), amplitude));
    return 20.0 * std::log10 (fittedAmplitude (out, frequency, sampleRate, (size_t) settle) / amplitude);
}

// The range must not be empty, because the sum is divided by its length, and it must end within
// the samples.
double rms (const std::vector<float>& samples, size_t from, size_t to)
{
    auto sum = 0.0;

    for (auto i = from; i < to; ++i)
        sum += (double) samples[i] * samples[i];

    return std::sqrt (sum / (double) (to - from));
}

/** Level of out relative to in over a window, in dB. */
double windowLevelDb (const std::vector<float>& in, const std::vector<float>& out, double sampleRate, double fromMs,
                      double toMs)
{
    // Both levels are taken over the same window, so a window that cuts a cycle of the tone
    // affects input and output alike. At 48 kHz, 7.5 to 8.5 ms are samples 360 to 407.
    const auto from = (size_t) samplesFor (fromMs / 1000.0, sampleRate);
    const auto to = (size_t) samplesFor (toMs / 1000.0, sampleRate);
    return 20.0 * std::log10 (rms (out, from, to) / rms (in, from, to));
}

//==============================================================================
struct ResponseCase
{
    const char* name;
    int type;
    double resonanceDb;
    double probeRatio; // probe frequency over cutoff
    // A lower bound of -200 dB leaves a stop band without a practical floor, so only the upper
    // bound matters there.
    double minDb;
    double maxDb;
};

// A trapezoidal section is exact at its cutoff: every output has the gain Q there, and two sections Q².
// Q is 0.707 without resonance, 16.2 for 2-pole and 7.2 per section for 4-pole types at 40 dB.
const ResponseCase stateVariableCases[] = {
    { "lpf_2p at the cutoff", 1, 0.0, 1.0, -3.06, -2.96 },
    { "hpf_2p at the cutoff", 3, 0.0, 1.0, -3.06, -2.96 },
    { "bpf_2p at the cutoff", 5, 0.0, 1.0, -3.06, -2.96 },
    { "lpf_4p at the cutoff", 2, 0.0, 1.0, -6.07, -5.97 },
    { "hpf_4p at the cutoff", 4, 0.0, 1.0, -6.07, -5.97 },
    { "bpf_4p at the cutoff", 6, 0.0, 1.0, -6.07, -5.97 },
    { "lpf_2p at 40 dB resonance", 1, 40.0, 1.0, 24.14, 24.24 },
    { "hpf_2p at 40 dB resonance", 3, 40.0, 1.0, 24.14, 24.24 },
    { "bpf_2p at 20 dB resonance", 5, 20.0, 1.0, 18.49, 18.59 },
    { "lpf_4p at 40 dB resonance", 2, 40.0, 1.0, 34.24, 34.34 },
    { "bpf_4p at 40 dB resonance", 6, 40.0, 1.0, 34.24, 34.34 },
    { "resonance above 40 dB is 40 dB", 1, 55.0, 1.0, 24.14, 24.24 },
    { "lpf_2p passes an eighth of the cutoff", 1, 0.0, 0.125, -0.1, 0.1 },
    { "lpf_2p stops eight times the cutoff", 1, 0.0, 8.0, -200.0, -30.0 },
    { "lpf_4p stops eight times the cutoff", 2, 0.0, 8.0, -200.0, -60.0 },
    { "hpf_2p passes eight times the cutoff", 3, 0.0, 8.0, -0.2, 0.1 },
    { "hpf_2p stops an eighth of the cutoff", 3, 0.0, 0.125, -200.0, -30.0 },
    { "hpf_4p stops an eighth of the cutoff", 4, 0.0, 0.125, -200.0, -60.0 },
    { "bpf_2p falls on both sides", 5, 0.0, 0.125, -200.0, -14.0 },
    { "bpf_4p falls above the cutoff", 6, 0.0, 8.0, -200.0, -28.0 },
    { "bpf_4p falls below the cutoff", 6, 0.0, 0.125, -200.0, -28.0 },
};

TEST (VoiceFilter, StateVariableResponseFollowsTypeCutoffAndResonance)
{
    // A Q of 0.707 is -3.01 dB, and two sections make -6.02 dB. A Q of 16.2 is 24.19 dB, and 7.2
    // squared is 51.8 or 34.29 dB. The band-pass at 20 dB expects about 18.54 dB, a Q of 8.45,
    // which is halfway between 0.707 and 16.2.
    for (const auto& c : stateVariableCases)
    {
        for (const auto rate : sampleRates)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate << " Hz");
            auto filter = startedFilter (Model::stateVariable, rate, { c.type, 1000.0, c.resonanceDb, 0.0 });
            // The probe is a multiple of the 1000 Hz cutoff: a ratio of 8 measures at 8000 Hz,
            // which stays below half of the lowest rate used here.
            const auto db = gainDb (filter, 1000.0 * c.probeRatio, rate, 0.25f);
            EXPECT_GE (db, c.minDb);
            EXPECT_LE (db, c.maxDb);
        }
    }
}

// A small signal keeps the ladder's saturation linear; its output stage adds 1.2 (1.6 dB).
const ResponseCase ladderCases[] = {
    { "lpf_4p passes a tenth of the cutoff", 2, 0.0, 0.1, 0.5, 2.5 },
    { "lpf_4p stops eight times the cutoff", 2, 0.0, 8.0, -200.0, -50.0 },
    { "lpf_2p stops eight times the cutoff", 1, 0.0, 8.0, -200.0, -28.0 },
    { "hpf_2p passes eight times the cutoff", 3, 0.0, 8.0, -1.5, 3.0 },
    { "hpf_2p stops a tenth of the cutoff", 3, 0.0, 0.1, -200.0, -25.0 },
    { "hpf_4p passes eight times the cutoff", 4, 0.0, 8.0, -2.0, 3.0 },
    { "hpf_4p stops a tenth of the cutoff", 4, 0.0, 0.1, -200.0, -50.0 },
    { "bpf_2p at the cutoff", 5, 0.0, 1.0, -8.0, 0.0 },
    { "bpf_2p below the cutoff", 5, 0.0, 0.1, -200.0, -12.0 },
    { "bpf_2p above the cutoff", 5, 0.0, 8.0, -200.0, -12.0 },
    { "bpf_4p at the cutoff", 6, 0.0, 1.0, -15.0, -5.0 },
    { "bpf_4p below the cutoff", 6, 0.0, 0.1, -200.0, -25.0 },
    // Resonance raises a peak at the cutoff; the input fed forward holds up the low-pass passband.
    { "lpf_2p peak at 30 dB resonance", 1, 30.0, 1.0, 20.0, 35.0 },
    { "lpf_4p peak at 30 dB resonance", 2, 30.0, 1.0, 15.0, 30.0 },
    { "hpf_2p peak at 30 dB resonance", 3, 30.0, 1.0, 12.0, 25.0 },
    { "bpf_2p peak at 30 dB resonance", 5, 30.0, 1.0, 20.0, 35.0 },
    { "lpf_2p passband at 30 dB resonance", 1, 30.0, 0.1, -5.0, 0.0 },
    { "lpf_4p passband at 30 dB resonance", 2, 30.0, 0.1, -5.0, 0.0 },
    { "hpf_4p passband at 30 dB resonance", 4, 30.0, 8.0, -2.0, 3.0 },
};

TEST (VoiceFilter, LadderResponseFollowsType)
{
    // These bounds are much wider than those of the state-variable model, so they pin down the
    // kind of response and its slope, not an exact gain. Three octaves above the cutoff, two poles
    // at 12 dB per octave lose about 36 dB and four poles about 72 dB, which the limits of -28 and
    // -50 dB tell from no filtering at all.
    for (const auto& c : ladderCases)
    {
        for (const auto rate : sampleRates)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate << " Hz");
            auto filter = startedFilter (Model::ladder, rate, { c.type, 1000.0, c.resonanceDb, 0.0 });
            const auto db = gainDb (filter, 1000.0 * c.probeRatio, rate, 0.01f);
            EXPECT_GE (db, c.minDb);
            EXPECT_LE (db, c.maxDb);
        }
    }
}

//==============================================================================
struct EquivalentSettings
{
    const char* name;
    FilterSettings given;
    FilterSettings same;
};

const EquivalentSettings clampCases[] = {
    { "cutoff below 20 Hz", { 1, 10.0, 0.0, 0.0 }, { 1, 20.0, 0.0, 0.0 } },
    { "cutoff of minus infinity", { 4, -infinity, 6.0, 0.0 }, { 4, 20.0, 6.0, 0.0 } },
    { "resonance above 40 dB", { 2, 800.0, 50.0, 0.0 }, { 2, 800.0, 40.0, 0.0 } },
    { "negative resonance", { 3, 800.0, -3.0, 0.0 }, { 3, 800.0, 0.0, 0.0 } },
    { "NaN resonance", { 5, 800.0, nan, 0.0 }, { 5, 800.0, 0.0, 0.0 } },
    { "depth is not the filter's", { 6, 800.0, 12.0, 2400.0 }, { 6, 800.0, 12.0, 0.0 } },
};

TEST (VoiceFilter, SettingsOutsideTheirRangesRenderAsTheNearestValidOnes)
{
    // Each pair is rendered from the same noise by two separate filters, so neither inherits
    // anything from the other.
    const auto input = noise (4000);

    for (const auto model : models)
    {
        for (const auto& c : clampCases)
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << ": " << c.name);
            auto given = startedFilter (model, 48000.0, c.given);
            auto same = startedFilter (model, 48000.0, c.same);
            // Exact equality means that an invalid value must become the very number of its valid
            // partner, not one close to it. A NaN resonance counts as 0, and the depth must not
            // influence the sound, since the envelope amount reaches the filter through the cents
            // argument.
            EXPECT_EQ (render (given, input), render (same, input));
        }
    }
}

// The top is 20000 Hz or a share of the sample rate, whichever is lower. The share is 0.49 for the
// state-variable model and 0.45 for the ladder: at 32 kHz that is 15680 Hz and 14400 Hz, while at
// 44.1 kHz 0.49 would give 21609 Hz and the limit of 20000 Hz applies.
struct HighestCutoffCase
{
    Model model;
    double rate;
    double highestHz;
};

TEST (VoiceFilter, HighestCutoffDependsOnModelAndRate)
{
    const HighestCutoffCase cases[] = {
        { Model::stateVariable, 44100.0, 20000.0 }, { Model::ladder, 44100.0, 19845.0 },
        { Model::stateVariable, 32000.0, 15680.0 }, { Model::ladder, 32000.0, 14400.0 },
        { Model::stateVariable, 22050.0, 10804.5 }, { Model::ladder, 96000.0, 20000.0 },
    };
    const auto input = noise (2000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << nameOf (c.model) << " at " << c.rate << " Hz");
        const FilterSettings settings{ 1, 5000.0, 10.0, 0.0 };
        // A shift of 1200 cents doubles the cutoff, so starting from half the top lands on the
        // top, and starting 0.5 Hz lower lands 1 Hz below it.
        const auto halfway = (float) c.highestHz / 2.0f;

        // Far above the top, exactly at it, and 1 Hz below it; 5000 Hz is below every tested top.
        auto pushedFar = startedFilter (c.model, c.rate, settings);
        auto atTop = startedFilter (c.model, c.rate, { 1, halfway, 10.0, 0.0 });
        auto belowTop = startedFilter (c.model, c.rate, { 1, halfway - 0.5, 10.0, 0.0 });

        // 4800 cents are four octaves, which would take 5000 Hz to 80000 Hz, far past the top at
        // any of these rates.
        const auto far = render (pushedFar, input, 4800.0f);
        EXPECT_EQ (far, render (atTop, input, 1200.0f));
        // This guards against a top lower than the one in the table: both cutoffs would then be
        // clamped to the same value and the difference would be zero.
        EXPECT_GT (maxDifference (far, render (belowTop, input, 1200.0f)), 1.0e-6f);
    }
}

TEST (VoiceFilter, StateVariableCutoffIsExactAtTheTop)
{
    // At 32 kHz the top is 15680 Hz; a cutoff set above it is the top, which the response shows.
    auto filter = startedFilter (Model::stateVariable, 32000.0, { 1, 19000.0, 0.0, 0.0 });
    // Without resonance a two-pole low-pass has a gain of 0.707 at its cutoff, so a reading of
    // -3.01 dB at 15680 Hz can be taken as the cutoff itself.
    EXPECT_NEAR (gainDb (filter, 15680.0, 32000.0, 0.25f), -3.01, 0.05);
}

//==============================================================================
struct BypassCase
{
    const char* name;
    FilterSettings settings;
};

TEST (VoiceFilter, OffOrOpenFilterPassesSamplesUnchanged)
{
    // A cutoff of 19999 Hz or more counts as open, and so does NaN. Minus infinity does not: it is
    // clamped to 20 Hz and filters, as the clamp cases show.
    const BypassCase cases[] = {
        { "type off", { 0, 500.0, 20.0, 0.0 } },         { "cutoff 20000 Hz", { 1, 20000.0, 0.0, 0.0 } },
        { "cutoff 19999 Hz", { 2, 19999.0, 0.0, 0.0 } }, { "infinite cutoff", { 3, infinity, 0.0, 0.0 } },
        { "NaN cutoff", { 4, nan, 0.0, 0.0 } },
    };
    const auto input = noise (1000);

    for (const auto model : models)
    {
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << ": never started");
            auto filter = preparedFilter (model, 48000.0);
            EXPECT_FALSE (filter.isActive());
            EXPECT_EQ (render (filter, input), input);
        }

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << ": " << c.name);
            auto filter = startedFilter (model, 48000.0, c.settings);
            EXPECT_FALSE (filter.isActive());
            // The modulation of -0.5 would pull a running filter far down. The samples must still
            // come out unchanged, because bypass is decided by the settings and not by the
            // modulated cutoff.
            EXPECT_EQ (render (filter, input, 300.0f, -0.5f), input);
        }
    }

    // One hertz below the limit of 19999 Hz the filter has to run, which fixes the threshold from
    // the other side.
    auto justBelowOpen = startedFilter (Model::stateVariable, 48000.0, { 1, 19998.0, 0.0, 0.0 });
    EXPECT_TRUE (justBelowOpen.isActive());
}

//==============================================================================
struct CutoffMoveCase
{
    const char* name;
    double cutoffHz;
    float cents;
    float modulation;
    double expectedStateVariableHz; // at 32 kHz, whose tops are 15680 Hz and 14400 Hz
    double expectedLadderHz;
};

TEST (VoiceFilter, CentsAndModulationMoveTheCutoff)
{
    // Cents are applied first, the result is clamped to between 20 Hz and the top, and then the
    // modulation moves it along a logarithmic scale towards one of those ends. From 500 Hz, +0.5
    // gives sqrt(500 * 15680) = 2800 Hz. From 10000 Hz, +1200 cents is clamped to 15680 Hz, and
    // -0.5 then gives sqrt(15680 * 20) = 560 Hz.
    const CutoffMoveCase cases[] = {
        { "+1200 cents double the cutoff", 500.0, 1200.0f, 0.0f, 1000.0, 1000.0 },
        { "-2400 cents quarter it", 4000.0, -2400.0f, 0.0f, 1000.0, 1000.0 },
        { "+1 moves it to the top", 500.0, 0.0f, 1.0f, 15680.0, 14400.0 },
        { "-1 moves it to 20 Hz", 500.0, 0.0f, -1.0f, 20.0, 20.0 },
        { "+0.5 moves it to the geometric mean with the top", 500.0, 0.0f, 0.5f, 2800.0, 2683.2816 },
        { "-0.5 after +1200 cents", 1000.0, 1200.0f, -0.5f, 200.0, 200.0 },
        { "cents beyond the top are clamped before the modulation", 10000.0, 1200.0f, -0.5f, 560.0, 536.65631 },
        { "modulation beyond 1 counts as 1", 500.0, 0.0f, 3.0f, 15680.0, 14400.0 },
        { "cents below 20 Hz are clamped", 100.0, -6000.0f, 0.0f, 20.0, 20.0 },
    };
    const auto input = noise (3000);

    for (const auto model : models)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << ": " << c.name);
            const auto expected = model == Model::ladder ? c.expectedLadderHz : c.expectedStateVariableHz;
            // 32 kHz is used because the tops of the two models differ there, so a model that used
            // the limit of the other would be caught.
            auto moved = startedFilter (model, 32000.0, { 2, c.cutoffHz, 12.0, 0.0 });
            auto direct = startedFilter (model, 32000.0, { 2, expected, 12.0, 0.0 });
            // The outputs are compared from the first sample on, so an offset present when the
            // note begins must apply at once and not glide in. The small tolerance allows for the
            // rounding of a cutoff reached by calculation.
            EXPECT_LT (maxDifference (render (moved, input, c.cents, c.modulation), render (direct, input)), 2.0e-5f);
        }
    }
}

TEST (VoiceFilter, StateVariableCutoffFollowsAMovingCentsOffset)
{
    // The cached cutoff must follow the envelope, however small each step.
    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (rate);
        auto filter = startedFilter (Model::stateVariable, rate, { 1, 500.0, 0.0, 0.0 });
        const auto numSamples = samplesFor (0.5, rate);
        const auto tone = sine (1000.0, rate, numSamples, 0.25f);
        std::vector<float> out (tone.size());

        for (int i = 0; i < numSamples; ++i)
        {
            auto left = tone[(size_t) i];
            auto right = left;
            // The offset climbs to 1200 cents over the first quarter of the samples and then
            // holds. At 48 kHz that is 6000 samples, or 0.2 cents per sample, so an update that
            // ignored small steps would leave the cutoff behind.
            filter.processStereo (left, right, std::min (1200.0f, 1200.0f * (float) i / (float) (numSamples / 4)),
                                  0.0f);
            out[(size_t) i] = left;
        }

        // The second half is measured, well after the ramp has ended. The cutoff then stands at
        // 1000 Hz, the frequency of the tone, hence the expected -3.01 dB.
        const auto settled = (size_t) numSamples / 2;
        EXPECT_NEAR (20.0 * std::log10 (fittedAmplitude (out, 1000.0, rate, settled) / 0.25), -3.01, 0.05);
    }
}

//==============================================================================
TEST (VoiceFilter, StartForgetsThePreviousNote)
{
    const auto first = noise (3000, 1u);
    const auto second = noise (3000, 2u);
    const FilterSettings previous{ 4, 6000.0, 30.0, 0.0 };
    const FilterSettings next{ 1, 300.0, 6.0, 0.0 };

    for (const auto model : models)
    {
        // Both ways must give the same result: start has to clear the old note by itself, and a
        // reset before it must not change anything.
        for (const auto withReset : { false, true })
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << (withReset ? " after reset" : ""));
            auto filter = startedFilter (model, 48000.0, previous);
            render (filter, first, 900.0f, 0.3f);
            // This leaves behind as much as possible: filter memory, another type, a cutoff and
            // resonance that may still be moving, and a cents offset different from the next one.
            filter.updateTarget ({ 2, 3000.0, 20.0, 0.0 });
            render (filter, first, -300.0f, 0.0f);

            if (withReset)
                filter.reset();

            filter.start (next);
            auto fresh = startedFilter (model, 48000.0, next);
            EXPECT_EQ (render (filter, second), render (fresh, second));
        }
    }
}

TEST (VoiceFilter, CutoffChangesGlideInMilliseconds)
{
    for (const auto model : models)
    {
        // Collects the level about 10 ms into the glide at each rate, so that the spread can be
        // checked after the loop.
        std::vector<double> midLevels;

        for (const auto rate : sampleRates)
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << " at " << rate << " Hz");
            auto filter = startedFilter (model, rate, { 1, 8000.0, 0.0, 0.0 });
            const auto tone = sine (4000.0, rate, samplesFor (0.12, rate), 0.05f);
            // The first pass lets the filter settle at 8000 Hz and gives the level that the later
            // windows are measured against.
            const auto before = render (filter, tone);
            const auto beforeDb = windowLevelDb (tone, before, rate, 50.0, 100.0);

            filter.updateTarget ({ 1, 100.0, 0.0, 0.0 });
            const auto after = render (filter, tone);

            // In the first millisecond the level has hardly moved, which rules out a jump; after
            // 100 ms it is at least 30 dB lower, so the glide has also arrived.
            EXPECT_NEAR (windowLevelDb (tone, after, rate, 0.0, 1.0), beforeDb, 1.5);
            EXPECT_LT (windowLevelDb (tone, after, rate, 100.0, 120.0), beforeDb - 30.0);
            midLevels.push_back (windowLevelDb (tone, after, rate, 9.5, 10.5));
            // Around 10 ms the level must lie between the two ends, 2 to 20 dB down. A jump or a
            // stalled glide would fall outside this range.
            EXPECT_LT (midLevels.back(), beforeDb - 2.0);
            EXPECT_GT (midLevels.back(), beforeDb - 20.0);
        }

        SCOPED_TRACE (nameOf (model));
        const auto [lowest, highest] = std::minmax_element (midLevels.begin(), midLevels.end());
        EXPECT_LT (*highest - *lowest, 1.0) << "the glide should last as long at every rate";
    }
}

TEST (VoiceFilter, CentsOffsetGlidesOverAFewMilliseconds)
{
    for (const auto model : models)
    {
        std::vector<double> earlyLevels;

        for (const auto rate : sampleRates)
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << " at " << rate << " Hz");
            auto filter = startedFilter (model, rate, { 1, 500.0, 0.0, 0.0 });
            const auto tone = sine (2000.0, rate, samplesFor (0.1, rate), 0.05f);
            // This pass comes first because an offset given with the first sample of a note
            // applies at once. A glide can be seen only when the offset changes in a filter that
            // is already running.
            const auto closed = render (filter, tone);
            const auto closedDb = windowLevelDb (tone, closed, rate, 50.0, 100.0);

            // The filter envelope jumps two octaves up; the modulated cutoff follows it in about 2.5 ms.
            const auto opened = render (filter, tone, 2400.0f);
            const auto openDb = windowLevelDb (tone, opened, rate, 50.0, 100.0);
            // The tone lies two octaves above the closed cutoff of 500 Hz and exactly at the
            // opened one of 2000 Hz. The two levels need a clear gap, or the checks below, 4 dB
            // away from either, could not hold.
            ASSERT_GT (openDb, closedDb + 15.0);

            // Half a millisecond is one full cycle of the 2 kHz tone, and it falls inside the
            // glide of about 2.5 ms.
            earlyLevels.push_back (windowLevelDb (tone, opened, rate, 1.0, 1.5));
            EXPECT_GT (earlyLevels.back(), closedDb + 4.0);
            EXPECT_LT (earlyLevels.back(), openDb - 4.0);
        }

        SCOPED_TRACE (nameOf (model));
        const auto [lowest, highest] = std::minmax_element (earlyLevels.begin(), earlyLevels.end());
        EXPECT_LT (*highest - *lowest, 1.5) << "the glide should last as long at every rate";
    }
}

TEST (VoiceFilter, ResetEndsAFadeAtItsTarget)
{
    const auto input = noise (1000);

    for (const auto model : models)
    {
        SCOPED_TRACE (nameOf (model));
        auto fadingOut = startedFilter (model, 48000.0, { 1, 300.0, 0.0, 0.0 });
        fadingOut.updateTarget ({ 0, 300.0, 0.0, 0.0 });
        render (fadingOut, input);
        // 1000 samples are about 21 ms, while the fade takes about 61 ms, so the filter is still
        // fading here and the reset has something to cut short.
        ASSERT_TRUE (fadingOut.isActive());

        fadingOut.reset();
        EXPECT_FALSE (fadingOut.isActive());
        EXPECT_EQ (render (fadingOut, input), input);

        // A fade-in is complete after a reset: the filter runs as if started with its settings.
        auto fadingIn = startedFilter (model, 48000.0, { 0, 300.0, 0.0, 0.0 });
        // A filter started with type 0 is off, so this target begins a fade-in, which the reset
        // has to finish at full mix and not cancel.
        fadingIn.updateTarget ({ 1, 300.0, 0.0, 0.0 });
        render (fadingIn, input);
        fadingIn.reset();
        auto started = startedFilter (model, 48000.0, { 1, 300.0, 0.0, 0.0 });
        EXPECT_EQ (render (fadingIn, input), render (started, input));
    }
}

TEST (VoiceFilter, SwitchingOffFadesOutAndThenBypasses)
{
    for (const auto model : models)
    {
        for (const auto rate : sampleRates)
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << " at " << rate << " Hz");
            // The 4 kHz tone is almost gone through a 200 Hz low-pass, so what is heard is the dry
            // part: 1 - mix, with the mix falling by e in 8 ms.
            auto filter = startedFilter (model, rate, { 1, 200.0, 0.0, 0.0 });
            const auto tone = sine (4000.0, rate, samplesFor (0.2, rate), 0.25f);
            render (filter, tone);

            // Type 0 asks for the fade-out. The filter must stay active during it, or a caller
            // that skips inactive filters would cut the sound over abruptly.
            filter.updateTarget ({ 0, 200.0, 0.0, 0.0 });
            EXPECT_TRUE (filter.isActive());
            std::vector<float> out;
            auto activeSamples = 0;

            for (const auto x : tone)
            {
                auto left = x;
                auto right = x;

                // The loop runs the filter only while it is active, so the count gives the length
                // of the fade.
                if (filter.isActive())
                {
                    filter.processStereo (left, right, 0.0f, 0.0f);
                    ++activeSamples;
                }

                out.push_back (left);
            }

            // At 8 ms the mix has fallen to 1 / e = 0.368, which leaves a dry part of 0.632, or
            // -3.98 dB.
            EXPECT_NEAR (windowLevelDb (tone, out, rate, 7.5, 8.5), 20.0 * std::log10 (1.0 - std::exp (-1.0)), 1.0);
            // The fade ends when the mix reaches 1 / 2000. With a time constant of 8 ms that takes
            // 0.008 * 7.6 = 0.0608 seconds, about 2900 samples at 48 kHz.
            EXPECT_NEAR (activeSamples / rate, 0.008 * std::log (2000.0), 0.002);

            const auto rest = std::vector<float> (tone.begin(), tone.begin() + 500);
            // Once the fade is over the samples must pass bit for bit, even with an offset and a
            // modulation given.
            EXPECT_EQ (render (filter, rest, 500.0f, 0.5f), rest);
        }
    }
}

TEST (VoiceFilter, SwitchingOnFadesIn)
{
    for (const auto model : models)
    {
        for (const auto rate : sampleRates)
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << " at " << rate << " Hz");
            auto filter = startedFilter (model, rate, { 0, 200.0, 0.0, 0.0 });
            filter.updateTarget ({ 1, 200.0, 0.0, 0.0 });
            // The filter has to report itself active before it processes its first sample, since a
            // caller that checks isActive would otherwise never begin the fade.
            EXPECT_TRUE (filter.isActive());

            const auto tone = sine (4000.0, rate, samplesFor (0.2, rate), 0.25f);
            const auto out = render (filter, tone);
            // The low-pass removes nearly all of the tone, so what remains is the dry part. It has
            // fallen to 0.368 after 8 ms, which is -8.69 dB.
            EXPECT_NEAR (windowLevelDb (tone, out, rate, 7.5, 8.5), 20.0 * std::log10 (std::exp (-1.0)), 1.0);
            EXPECT_LT (windowLevelDb (tone, out, rate, 150.0, 200.0), -25.0);
        }
    }
}

TEST (VoiceFilter, StateVariableFadeInStartsFromTheInput)
{
    // A constant input through a low-pass stays constant from the first sample of the fade-in.
    const std::vector<float> constant (4000, 0.5f);

    for (const auto type : { 1, 2 })
    {
        SCOPED_TRACE (type);
        // A cutoff of 20000 Hz leaves the filter open and inactive, so the new target below turns
        // it on in the middle of a constant signal.
        auto filter = startedFilter (Model::stateVariable, 48000.0, { type, 20000.0, 0.0, 0.0 });
        filter.updateTarget ({ type, 150.0, 10.0, 0.0 });

        // A filter that began from zero would climb towards 0.5 and, with 10 dB of resonance,
        // overshoot it. Staying at 0.5 from the first sample requires its memory to be set from
        // the input.
        for (const auto y : render (filter, constant))
            ASSERT_NEAR (y, 0.5f, 1.0e-5f);
    }
}

TEST (VoiceFilter, TypeChangesTakeEffectAtOnce)
{
    const auto input = noise (4000);
    const auto firstPart = std::vector<float> (input.begin(), input.begin() + 2000);
    const auto secondPart = std::vector<float> (input.begin() + 2000, input.end());

    // The 2-pole state-variable types share one state and differ only in the output taken from it.
    {
        auto switched = startedFilter (Model::stateVariable, 48000.0, { 1, 1500.0, 12.0, 0.0 });
        auto highPass = startedFilter (Model::stateVariable, 48000.0, { 3, 1500.0, 12.0, 0.0 });
        render (switched, firstPart);
        render (highPass, firstPart);

        // Cutoff and resonance stay the same, so nothing glides. The switched filter must match
        // one that was a high-pass all along, which means that its memory is kept and the output
        // is not crossfaded.
        switched.updateTarget ({ 3, 1500.0, 12.0, 0.0 });
        EXPECT_EQ (render (switched, secondPart), render (highPass, secondPart));
    }

    // The ladder starts over with the new type.
    {
        auto switched = startedFilter (Model::ladder, 48000.0, { 1, 1500.0, 12.0, 0.0 });
        render (switched, firstPart);

        // Here the comparison is with a filter that has just started, so the memory built up in
        // the first part must be gone.
        switched.updateTarget ({ 3, 1500.0, 12.0, 0.0 });
        auto fresh = startedFilter (Model::ladder, 48000.0, { 3, 1500.0, 12.0, 0.0 });
        EXPECT_EQ (render (switched, secondPart), render (fresh, secondPart));
    }
}

TEST (VoiceFilter, ChannelsKeepTheirOwnState)
{
    const auto left = noise (2000, 7u);
    const auto right = noise (2000, 8u);

    for (const auto model : models)
    {
        SCOPED_TRACE (nameOf (model));
        // One filter gets both signals, the other two get one signal each with silence beside it.
        // Equal output, bit for bit, shows that neither channel reaches the other.
        auto stereo = startedFilter (model, 48000.0, { 2, 900.0, 20.0, 0.0 });
        auto leftOnly = startedFilter (model, 48000.0, { 2, 900.0, 20.0, 0.0 });
        auto rightOnly = startedFilter (model, 48000.0, { 2, 900.0, 20.0, 0.0 });

        for (size_t i = 0; i < left.size(); ++i)
        {
            auto l = left[i], r = right[i];
            stereo.processStereo (l, r, 0.0f, 0.0f);

            auto l1 = left[i], silence1 = 0.0f;
            leftOnly.processStereo (l1, silence1, 0.0f, 0.0f);
            auto silence2 = 0.0f, r2 = right[i];
            rightOnly.processStereo (silence2, r2, 0.0f, 0.0f);

            ASSERT_EQ (l, l1) << i;
            ASSERT_EQ (r, r2) << i;
            // Silence must stay exactly zero beside a loud channel; even a trace here would mean
            // shared state.
            ASSERT_EQ (silence1, 0.0f) << i;
            ASSERT_EQ (silence2, 0.0f) << i;
        }
    }
}

//==============================================================================
TEST (VoiceFilter, SetLadderModelRestartsWithTheStoredSettings)
{
    const auto input = noise (3000);
    const FilterSettings settings{ 6, 1200.0, 18.0, 0.0 };

    for (const auto model : models)
    {
        SCOPED_TRACE (nameOf (model));
        const auto other = model == Model::ladder ? Model::stateVariable : Model::ladder;
        auto filter = startedFilter (model, 48000.0, { 1, 400.0, 0.0, 0.0 });
        render (filter, input);
        // These settings have been given but not reached, so the switch must take over the latest
        // target and not the values the glide has got to.
        filter.updateTarget (settings); // still gliding when the model changes

        filter.setLadderModel (other == Model::ladder);
        EXPECT_EQ (filter.isLadderModel(), other == Model::ladder);
        auto fresh = startedFilter (other, 48000.0, settings);
        // The new model must sound as if started with the target settings: neither the rest of the
        // glide nor the memory of the old model may carry over.
        EXPECT_EQ (render (filter, input), render (fresh, input));

        // Choosing the model already in use changes nothing.
        auto twin = fresh;
        // The copy takes over the state that fresh has after rendering the noise. If choosing the
        // same model restarted the filter, that state would be lost and the output would differ
        // from its twin.
        filter = fresh;
        filter.setLadderModel (other == Model::ladder);
        EXPECT_EQ (render (filter, input, 100.0f), render (twin, input, 100.0f));
    }
}

TEST (VoiceFilter, SetLadderModelWithoutSettingsStaysBypassed)
{
    VoiceFilter filter;
    filter.prepare (48000.0);
    // No settings were ever given, so the switch has nothing to restart with and the filter must
    // remain in bypass.
    filter.setLadderModel (true);
    const auto input = noise (100);
    EXPECT_FALSE (filter.isActive());
    EXPECT_EQ (render (filter, input), input);
}

TEST (VoiceFilter, PreparingWithoutAUsableRateRunsAt44100)
{
    const auto input = noise (3000);

    for (const auto model : models)
    {
        auto reference = startedFilter (model, 44100.0, { 1, 400.0, 0.0, 0.0 });
        // Changing the target straight after the start sets off a glide, so the comparison covers
        // the timing derived from the rate as well as the coefficients.
        reference.updateTarget ({ 1, 4000.0, 10.0, 0.0 });
        const auto expected = render (reference, input);

        // Zero, a negative rate, NaN and infinity must each fall back to 44100 Hz, and
        // getSampleRate must report that rate and not the one passed in.
        for (const auto rate : { 0.0, -48000.0, nan, infinity })
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << " at " << rate);
            auto filter = startedFilter (model, rate, { 1, 400.0, 0.0, 0.0 });
            EXPECT_EQ (filter.getSampleRate(), 44100.0);
            filter.updateTarget ({ 1, 4000.0, 10.0, 0.0 });
            EXPECT_EQ (render (filter, input), expected);
        }
    }
}

//==============================================================================
struct HasSettingsCase
{
    const char* name;
    FilterSettings given;
    FilterSettings asked;
    bool expected;
};

TEST (VoiceFilter, HasSettingsComparesTheLastSettingsGiven)
{
    // The comparison works on the values as they were given, before clamping: 5 Hz and 70 dB match
    // themselves but not 20 Hz and 40 dB, although both render alike. Cutoffs may differ by a
    // rounding step, yet 0.001 Hz at 1000 Hz already counts as a change. NaN matches nothing, so a
    // caller that compares before updating will update again.
    const FilterSettings base{ 2, 1000.0, 6.0, 1200.0 };
    const HasSettingsCase cases[] = {
        { "the same", base, base, true },
        { "cutoff one unit in the last place away", base, { 2, std::nextafter (1000.0, 2000.0), 6.0, 1200.0 }, true },
        { "another type", base, { 3, 1000.0, 6.0, 1200.0 }, false },
        { "another cutoff", base, { 2, 1000.001, 6.0, 1200.0 }, false },
        { "another resonance", base, { 2, 1000.0, 6.5, 1200.0 }, false },
        { "another depth", base, { 2, 1000.0, 6.0, 1100.0 }, false },
        { "a NaN cutoff never matches", { 2, nan, 6.0, 1200.0 }, { 2, nan, 6.0, 1200.0 }, false },
        { "unclamped values are kept", { 2, 5.0, 70.0, 1200.0 }, { 2, 5.0, 70.0, 1200.0 }, true },
        { "clamping does not make values equal", { 2, 5.0, 70.0, 1200.0 }, { 2, 20.0, 40.0, 1200.0 }, false },
        { "infinities match themselves", { 2, infinity, 6.0, 1200.0 }, { 2, infinity, 6.0, 1200.0 }, true },
    };

    for (const auto& c : cases)
    {
        // Settings must be remembered by either route, including updateTarget on a filter that was
        // never started.
        for (const auto viaStart : { true, false })
        {
            SCOPED_TRACE (testing::Message() << c.name << (viaStart ? " after start" : " after updateTarget"));
            auto filter = preparedFilter (Model::stateVariable, 48000.0);

            if (viaStart)
                filter.start (c.given);
            else
                filter.updateTarget (c.given);

            EXPECT_EQ (filter.hasSettings (c.asked), c.expected);
        }
    }

    // Before the first settings arrive even the default ones must not match, or a caller that
    // compares first would skip giving them.
    EXPECT_FALSE (preparedFilter (Model::ladder, 48000.0).hasSettings (FilterSettings{}));
}

//==============================================================================
TEST (VoiceFilter, NonFiniteValuesNeverReachTheOutput)
{
    // NaN, both infinities and huge finite numbers are spread over the six types, so the clamping
    // is met in each kind of output.
    const FilterSettings settingsCases[] = {
        { 1, nan, 10.0, 0.0 },        { 2, 800.0, nan, 0.0 },         { 3, -infinity, infinity, 0.0 },
        { 4, 800.0, -infinity, nan }, { 5, infinity, nan, infinity }, { 6, 1.0e300, 1.0e300, 0.0 },
    };
    const float inputs[] = { 0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -1.0e30f, 1.0e-40f };
    const auto input = noise (2000, 99u, 4.0f); // loud enough to drive the ladder into saturation

    for (const auto model : models)
    {
        for (const auto& s : settingsCases)
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << ": type " << s.type << ", cutoff " << s.cutoff
                                             << ", resonance " << s.resonance);
            // The filter is first driven hard at full resonance, so the bad values meet a memory
            // that is far from zero.
            auto filter = startedFilter (model, 48000.0, { 2, 500.0, 40.0, 0.0 });
            render (filter, input, 2400.0f, -0.7f);
            filter.updateTarget (s);
            // Cents and modulation are NaN as well, so settings and modulation are bad at the same
            // time. The start below then tries the same settings without a glide.
            auto out = render (filter, input, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::quiet_NaN());
            filter.start (s);
            const auto started = render (filter, input, std::numeric_limits<float>::infinity(), -1.0f);
            out.insert (out.end(), started.begin(), started.end());

            for (const auto y : out)
                ASSERT_TRUE (std::isfinite (y)) << y;
        }

        for (const auto x : inputs)
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << ": input " << x);
            auto filter = startedFilter (model, 48000.0, { 4, 3000.0, 40.0, 0.0 });
            render (filter, input);

            auto left = x;
            auto right = 0.25f;
            // The right channel gets an ordinary value, so a bad sample on the left must not spoil
            // its neighbour.
            filter.processStereo (left, right, 0.0f, 0.0f);
            EXPECT_TRUE (std::isfinite (left)) << left;
            EXPECT_TRUE (std::isfinite (right)) << right;

            // One bad sample could stay in the recursion and spoil what follows, so the next 2000
            // samples are checked as well.
            for (const auto y : render (filter, input))
                ASSERT_TRUE (std::isfinite (y)) << y;
        }
    }
}

TEST (VoiceFilter, NaNInputSilencesItsSampleAndTheFilterStartsOver)
{
    const auto input = noise (2000);

    for (const auto model : models)
    {
        for (const auto type : { 1, 2, 4, 6 })
        {
            SCOPED_TRACE (testing::Message() << nameOf (model) << " type " << type);
            const FilterSettings settings{ type, 2500.0, 15.0, 0.0 };
            auto filter = startedFilter (model, 48000.0, settings);
            render (filter, input);

            auto left = std::numeric_limits<float>::quiet_NaN();
            auto right = std::numeric_limits<float>::quiet_NaN();
            // Both channels are NaN, and both must come out as exactly zero rather than as the
            // last good value.
            filter.processStereo (left, right, 0.0f, 0.0f);
            EXPECT_EQ (left, 0.0f);
            EXPECT_EQ (right, 0.0f);

            auto fresh = startedFilter (model, 48000.0, settings);
            // Matching a fresh filter bit for bit shows that the whole memory was cleared,
            // including what the noise before the NaN had left in it.
            EXPECT_EQ (render (filter, input), render (fresh, input));
        }
    }
}

TEST (VoiceFilter, LadderRingsAtItsCutoffAtFullResonance)
{
    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (rate);
        auto filter = startedFilter (Model::ladder, rate, { 2, 1000.0, 40.0, 0.0 });
        std::vector<float> impulse ((size_t) samplesFor (1.0, rate), 0.0f);
        // A single sample sets the filter off; the rest of the second is silence, so whatever
        // sounds later comes from the filter itself.
        impulse[0] = 0.5f;
        const auto out = render (filter, impulse);

        // The first half is skipped, so both the level and the pitch are taken from at least half
        // a second after the impulse.
        const auto from = out.size() / 2;
        auto crossings = 0;
        auto peak = 0.0f;

        for (auto i = from + 1; i < out.size(); ++i)
        {
            // A crossing is a change of sign between neighbouring samples, with zero counted as
            // positive.
            crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;
            peak = std::max (peak, std::abs (out[i]));
        }

        // A decaying resonance would have died away by now. A peak above 0.3 after half a second
        // shows that the ladder keeps oscillating.
        EXPECT_GT (peak, 0.3f);
        // A tolerance of 50 crossings is 5 percent, so the pitch must lie between 950 and 1050 Hz.
        EXPECT_NEAR (crossings, 1000.0, 50.0); // half a second of a 1 kHz tone crosses zero 1000 times
    }
}

TEST (VoiceFilter, LadderAtFullResonanceStaysBounded)
{
    // tanh limits what enters the ladder and its feedback, and each stage averages its inputs.
    for (const auto type : { 1, 2, 3, 4, 5, 6 })
    {
        SCOPED_TRACE (type);
        auto filter = startedFilter (Model::ladder, 48000.0, { type, 700.0, 40.0, 0.0 });
        auto largest = 0.0f;

        for (const auto y : render (filter, noise (20000, 5u, 20.0f), 0.0f, 0.2f))
            largest = std::max (largest, std::abs (y));

        // The noise reaches 20 and the resonance is full, which would let a linear loop grow
        // without limit. The lower bound below rules out a filter that stays bounded by falling
        // silent.
        EXPECT_LT (largest, 200.0f);
        EXPECT_GT (largest, 0.1f);
    }
}

TEST (VoiceFilter, BlockAtRestMatchesSampleBySample)
{
    // A filter at rest runs its block form (several samples per step of the recursion) in whichever
    // form the voices take; under each the processor has, it must stay within rounding of the
    // per-sample form for every type, down to the lowest cutoff at full resonance, and a NaN or an
    // infinity in the middle of a block must silence only its own sample before the filter starts over.
    struct Case
    {
        std::int32_t type;
        double cutoffHz;
        double resonanceDb;
    };
    constexpr Case cases[] = { { 1, 2000.0, 3.0 },  { 2, 2000.0, 3.0 },   { 3, 500.0, 20.0 }, { 4, 500.0, 20.0 },
                               { 5, 8000.0, 10.0 }, { 6, 8000.0, 10.0 },  { 1, 20.0, 40.0 },  { 4, 20.0, 40.0 },
                               { 1, 19000.0, 0.0 }, { 3, 15000.0, 40.0 }, { 6, 100.0, 30.0 } };
    struct Fault
    {
        const char* name;
        bool inRight;
        size_t at;
        float value;
    };
    // The faults sit on an even and an odd sample and in different channels, so a form that
    // handles samples in pairs meets a fault at either place of a pair. Position 0 stands for no
    // fault.
    const Fault faults[] = { { "none", false, 0, 0.0f },
                             { "NaN at 2000 left", false, 2000, std::numeric_limits<float>::quiet_NaN() },
                             { "infinity at 2001 right", true, 2001, std::numeric_limits<float>::infinity() } };
    const auto input = noise (4096, 77u, 0.9f);
    const auto otherInput = noise (4096, 78u, 0.9f);

    for (const auto level : { VectorKernels::sse2, VectorKernels::avx, VectorKernels::avx2Fma, VectorKernels::avx512 })
    {
        // Levels that the processor lacks are skipped, because limiting the kernels to them would
        // only test a narrower level again.
        if (! test::processorTakes (level))
            continue;
        const test::VectorKernelsScope scope (level);
        for (const auto& c : cases)
        {
            for (const auto& fault : faults)
            {
                SCOPED_TRACE (testing::Message() << test::instructionSetsOf (level) << ", type " << c.type << ", "
                                                 << c.cutoffHz << " Hz, " << c.resonanceDb << " dB, fault "
                                                 << fault.name);
                const FilterSettings settings{ c.type, c.cutoffHz, c.resonanceDb, 0.0 };
                // This filter is the reference. It gets the same settings and input but takes the
                // path for single samples.
                auto perSample = startedFilter (Model::stateVariable, 48000.0, settings);
                auto block = startedFilter (Model::stateVariable, 48000.0, settings);

                auto expectedLeft = input, expectedRight = otherInput;
                auto left = input, right = otherInput;
                const auto isFaulty = fault.at > 0;
                // The same value goes into the input of both filters, so they have to silence it
                // and start over at the same sample.
                if (isFaulty)
                    (fault.inRight ? expectedRight : expectedLeft)[fault.at] =
                        (fault.inRight ? right : left)[fault.at] = fault.value;

                for (size_t i = 0; i < input.size(); ++i)
                    perSample.processStereo (expectedLeft[i], expectedRight[i], 0.0f, 0.0f);

                // Uneven block lengths, so runs start and end on odd samples.
                for (int start = 0, size = 1; start < (int) input.size(); start += size, size = size * 3 % 509 + 1)
                {
                    const auto count = std::min (size, (int) input.size() - start);
                    block.processStereoBlock (left.data() + start, right.data() + start, count, nullptr, 0.0f, 0.0f);
                }

                auto peak = 0.0f;
                for (const auto v : expectedLeft)
                    peak = std::max (peak, std::abs (v));
                // A silent reference would agree with a silent block form, so some output is
                // required before the two are compared.
                ASSERT_GT (peak, 0.0f);

                for (size_t i = 0; i < input.size(); ++i)
                {
                    // The tolerance grows with the peak, since rounding errors grow with a
                    // resonant signal: a peak of 10 allows 2e-4. Below a peak of 1 it stays at
                    // 2e-5.
                    ASSERT_NEAR (left[i], expectedLeft[i], 2.0e-5f * std::max (peak, 1.0f)) << i;
                    ASSERT_NEAR (right[i], expectedRight[i], 2.0e-5f * std::max (peak, 1.0f)) << i;
                }

                if (isFaulty)
                {
                    EXPECT_EQ ((fault.inRight ? right : left)[fault.at], 0.0f);
                    EXPECT_EQ ((fault.inRight ? expectedRight : expectedLeft)[fault.at], 0.0f);
                }
            }
        }
    }
}

TEST (VoiceFilter, BlockAtRestAgreesAcrossVectorKernels)
{
    // The block form at rest runs the block system's 128-bit, 256-bit, fused 256-bit or 512-bit form,
    // whichever the voices take: on the same notes, fed in uneven blocks (512-sample chunks, groups
    // cut at odd samples, both sections of the four-pole types), the 512-bit form must stay within
    // 1e-6 of the peak of the fused 256-bit one, or no further from it than the 128-bit form is, and a
    // NaN input must be silenced at the same sample by each. The 128- and plain 256-bit forms round
    // more often (a resonant band-pass at 100 Hz takes them about 2.3e-6 from the fused form), so they
    // get 3e-6.
    struct Case
    {
        std::int32_t type;
        double cutoffHz, resonanceDb;
    };
    constexpr Case cases[] = { { 1, 2000.0, 3.0 }, { 2, 500.0, 20.0 },  { 4, 20.0, 40.0 },
                               { 5, 100.0, 30.0 }, { 6, 8000.0, 10.0 }, { 3, 19500.0, 40.0 } };
    constexpr VectorKernels levels[] = { VectorKernels::sse2, VectorKernels::avx, VectorKernels::avx2Fma,
                                         VectorKernels::avx512 };
    // The fused 256-bit form is the yardstick for the others, so there is nothing to compare with
    // unless the processor has it.
    if (vectorKernels() < VectorKernels::avx2Fma)
        GTEST_SKIP() << "this processor has no fused multiply-add kernels (AVX2 and FMA) to compare with";
    const auto input = noise (3000, 91u, 0.9f);
    const auto otherInput = noise (3000, 92u, 0.5f);

    const auto render = [&] (VectorKernels level, const Case& c, bool withNaN)
    {
        // The scope lasts for one rendering, and the processor's widest kernels are back in use
        // when the function returns.
        const test::VectorKernelsScope scope (level);
        auto filter = startedFilter (Model::stateVariable, 48000.0, { c.type, c.cutoffHz, c.resonanceDb, 0.0 });
        std::vector<float> left = input, right = otherInput;
        if (withNaN)
            right[1500] = std::numeric_limits<float>::quiet_NaN();
        // The first block of 700 is longer than one chunk of 512 and has to be split; the next
        // ones are 93, 51 and 358 long.
        for (int start = 0, size = 700; start < (int) input.size(); start += size, size = size * 7 % 601 + 1)
        {
            const auto count = std::min (size, (int) input.size() - start);
            filter.processStereoBlock (left.data() + start, right.data() + start, count, nullptr, 0.0f, 0.0f);
        }
        return std::pair{ left, right };
    };

    for (const auto& c : cases)
        for (const auto withNaN : { false, true })
        {
            const auto [fusedLeft, fusedRight] = render (VectorKernels::avx2Fma, c, withNaN);
            auto peak = 0.0f;
            // The peak covers both channels, so the limits below are relative to the loudest
            // sample of the whole reference.
            for (size_t i = 0; i < input.size(); ++i)
                peak = std::max ({ peak, std::abs (fusedLeft[i]), std::abs (fusedRight[i]) });
            ASSERT_GT (peak, 0.0f);
            const auto distanceFromFused = [&] (const std::pair<std::vector<float>, std::vector<float>>& render)
            {
                auto largest = 0.0f;
                for (size_t i = 0; i < input.size(); ++i)
                    largest = std::max ({ largest, std::abs (render.first[i] - fusedLeft[i]),
                                          std::abs (render.second[i] - fusedRight[i]) });
                return largest;
            };
            // The distance of the 128-bit form is kept as an allowance: where rounding alone moves
            // that form further than 1e-6 of the peak, the 512-bit form may be as far off.
            const auto narrowDistance = distanceFromFused (render (VectorKernels::sse2, c, withNaN));

            for (const auto level : levels)
            {
                {
                    // This scope closes before render opens its own. Leaving a scope returns to
                    // the widest kernels and not to the level set before, so the two should not
                    // overlap.
                    const test::VectorKernelsScope scope (level);
                    if (vectorKernels() != level)
                        continue; // the processor has nothing this wide
                }
                SCOPED_TRACE (testing::Message() << "type " << c.type << ", " << c.cutoffHz << " Hz, " << c.resonanceDb
                                                 << " dB, kernels " << (int) level << (withNaN ? ", NaN at 1500" : ""));
                const auto rendered = render (level, c, withNaN);
                if (level == VectorKernels::avx512)
                    EXPECT_LE (distanceFromFused (rendered), std::max (1.0e-6f * peak, narrowDistance));
                else
                    EXPECT_LE (distanceFromFused (rendered), 3.0e-6f * peak);
                if (withNaN)
                    EXPECT_EQ (rendered.second[1500], 0.0f);
            }
        }
}

TEST (VoiceFilter, RenderingDoesNotAllocate)
{
    for (const auto model : models)
    {
        SCOPED_TRACE (nameOf (model));
        auto filter = startedFilter (model, 48000.0, { 2, 1000.0, 10.0, 0.0 });
        auto left = 0.1f, right = -0.1f;
        // The filter runs once before the probes exist, so one-time work on the first call is not
        // counted.
        filter.processStereo (left, right, 0.0f, 0.0f); // warm-up

        test::AllocationProbe probe;
        test::LockProbe locks;
        auto sum = 0.0f;

        for (int note = 0; note < 4; ++note)
        {
            // The notes go through types 1 to 4 and the changes below through types 6 down to 3,
            // so starts, glides and type changes all happen under the probes.
            filter.start ({ note + 1, 500.0 + 400.0 * note, 12.0, 1200.0 });

            for (int i = 0; i < 3000; ++i)
            {
                left = right = std::sin (0.05f * (float) i);
                // Offset and modulation change with every sample, which makes the cutoff move
                // continuously instead of resting on a cached value.
                filter.processStereo (left, right, (float) (i % 1200), std::sin (0.001f * (float) i));
                sum += left + right;

                if (i == 1000)
                {
                    const FilterSettings changed{ 6 - note, 3000.0, 20.0, 0.0 };

                    // The settings are compared before the update, so an unchanged target would
                    // not be given again.
                    if (! filter.hasSettings (changed))
                        filter.updateTarget (changed);
                }
            }

            filter.updateTarget ({ 0, 3000.0, 20.0, 0.0 });

            // The loop relies on the fade-out reaching its end and making the filter inactive; at
            // 48 kHz this takes about 2900 samples.
            while (filter.isActive())
                filter.processStereo (left, right, 0.0f, 0.0f);

            filter.reset();
        }

        EXPECT_EQ (probe.getAllocationCount(), 0);
        EXPECT_EQ (probe.getFreeCount(), 0);
        EXPECT_EQ (locks.getLockCount(), 0);
        // Adding up the output gives one value that turns NaN or infinite if a sample ever did.
        EXPECT_TRUE (std::isfinite (sum));
    }
}
} // namespace
} // namespace velmora::engine

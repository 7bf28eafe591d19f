#include "engine/voice/SvfBlockSystem.h"
#include "engine/voice/VoiceFilter.h"

#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 512;

struct StereoBlock
{
    std::array<float, blockFrames> left{}, right{};
    std::array<float, blockFrames> cents{}; // a filter envelope sweeping over the block
};

StereoBlock makeBlock (bool isSweeping)
{
    StereoBlock block;

    for (int i = 0; i < blockFrames; ++i)
    {
        block.left[(size_t) i] = 0.5f * std::sin (0.031f * (float) i) + 0.2f * std::sin (0.47f * (float) i);
        block.right[(size_t) i] = 0.5f * std::sin (0.029f * (float) i) - 0.2f * std::sin (0.53f * (float) i);
        block.cents[(size_t) i] = isSweeping ? 2400.0f * (1.0f - (float) i / blockFrames) : 0.0f;
    }

    return block;
}

/** JUCE's trapezoidal state-variable low-pass, one per channel: the plainest filter of the same kind. */
struct JuceReference
{
    juce::dsp::StateVariableTPTFilter<float> filter;

    JuceReference()
    {
        filter.prepare ({ sampleRate, (juce::uint32) blockFrames, 2 });
        filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filter.setCutoffFrequency (1000.0f);
        filter.setResonance (2.0f);
    }

    void render (const StereoBlock& in, StereoBlock& out) noexcept
    {
        for (int i = 0; i < blockFrames; ++i)
        {
            out.left[(size_t) i] = filter.processSample (0, in.left[(size_t) i]);
            out.right[(size_t) i] = filter.processSample (1, in.right[(size_t) i]);
        }

        benchmark::DoNotOptimize (out.left.data());
        benchmark::DoNotOptimize (out.right.data());
        benchmark::ClobberMemory();
    }
};

void renderVoiceFilter (velmora::engine::VoiceFilter& filter, const StereoBlock& in, StereoBlock& out) noexcept
{
    for (int i = 0; i < blockFrames; ++i)
    {
        auto left = in.left[(size_t) i];
        auto right = in.right[(size_t) i];
        filter.processStereo (left, right, in.cents[(size_t) i], 0.0f);
        out.left[(size_t) i] = left;
        out.right[(size_t) i] = right;
    }

    benchmark::DoNotOptimize (out.left.data());
    benchmark::DoNotOptimize (out.right.data());
    benchmark::ClobberMemory();
}

void BM_VoiceFilterPerStereoSample (benchmark::State& state)
{
    const auto isLadder = state.range (0) != 0;
    const auto type = (int) state.range (1);
    const auto in = makeBlock (state.range (2) != 0);
    StereoBlock out;

    velmora::engine::VoiceFilter filter;
    filter.setLadderModel (isLadder);
    filter.prepare (sampleRate);
    filter.start ({ type, 1000.0, 12.0, 2400.0 });
    JuceReference reference;
    const auto referenceIn = makeBlock (false);
    velmora::bench::PairedTiming timing (state);

    for (auto _ : state)
    {
        timing.reference ([&] { reference.render (referenceIn, out); });
        timing.measure ([&] { renderVoiceFilter (filter, in, out); });
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
    state.counters["timesJuceSvf"] = timing.ratio(); // cost of one stereo sample in JUCE SVF samples
}
BENCHMARK (BM_VoiceFilterPerStereoSample)
    ->ArgNames ({ "ladder", "type", "sweep" })
    ->ArgsProduct ({ { 0, 1 }, { 1, 2 }, { 0, 1 } })
    ->UseManualTime();

/** One trapezoidal section at rest over a block, in the given form of the block system, against the
    128-bit form in the same iterations: form 0 the widest the processor has (512 bits with AVX-512),
    1 the plain 256-bit form, 2 the 256-bit form with fused multiply-adds, 3 that form stopping before
    a group with a non-finite output (runWhileFinite(), as a fully mixed filter at rest runs it). A form
    the processor lacks falls back as run() does. timesNarrowForm: the form's time over the 128-bit one's. */
void BM_SvfBlockForm (benchmark::State& state)
{
    using velmora::engine::SvfBlockSystem;
    constexpr SvfBlockSystem::Form forms[]{ SvfBlockSystem::Form::widest, SvfBlockSystem::Form::wideUnfused,
                                            SvfBlockSystem::Form::wideFused, SvfBlockSystem::Form::wideFused };
    const auto form = forms[state.range (0)];
    const auto isWhileFinite = state.range (0) == 3 && SvfBlockSystem::hasFusedForm();
    if (state.range (0) == 3 && ! isWhileFinite)
        state.SetLabel ("this processor has no fused 256-bit form: run() in the widest it has instead");
    const auto in = makeBlock (false);
    StereoBlock out;
    const auto g = std::tan (3.14159265f * 1000.0f / (float) sampleRate);
    const auto k = 1.0f / (0.707f + 15.493f * 12.0f / 40.0f);
    const auto a1 = 1.0f / (1.0f + g * (g + k));
    SvfBlockSystem system;
    system.build ({ k, a1, g * a1, g * g * a1, 1 });
    float l[2]{}, r[2]{};
    velmora::bench::PairedTiming timing (state);

    const auto filterBlock = [&] (SvfBlockSystem::Form f, bool whileFinite)
    {
        out.left = in.left;
        out.right = in.right;
        if (whileFinite)
            system.runWhileFinite (out.left.data(), out.right.data(), blockFrames, l, r, f);
        else
            system.run (out.left.data(), out.right.data(), blockFrames, l, r, f);
        benchmark::DoNotOptimize (out.left.data());
        benchmark::DoNotOptimize (out.right.data());
        benchmark::ClobberMemory();
    };

    for (auto _ : state)
    {
        timing.reference ([&] { filterBlock (SvfBlockSystem::Form::narrow, false); });
        timing.measure ([&] { filterBlock (form, isWhileFinite); });
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
    state.counters["timesNarrowForm"] = timing.ratio();
    state.counters["nsPerStereoSample"] =
        1.0e9 * timing.getMeasuredSeconds() / (double) (state.iterations() * blockFrames);
}
BENCHMARK (BM_SvfBlockForm)->ArgName ("form")->DenseRange (0, 3)->UseManualTime();

void BM_JuceStateVariableReference (benchmark::State& state)
{
    JuceReference reference;
    const auto in = makeBlock (false);
    StereoBlock out;

    for (auto _ : state)
        reference.render (in, out);

    state.SetItemsProcessed (state.iterations() * blockFrames);
}
BENCHMARK (BM_JuceStateVariableReference);
} // namespace

#include "engine/voice/FlexEnvelope.h"
#include "engine/voice/ProcessorFeatures.h"

#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int heldFrames = 4096;    // attack, both decays and some sustain
constexpr int releaseFrames = 2048; // the release runs to its end
constexpr int framesPerNote = heldFrames + releaseFrames;

/** The cheapest envelope there is: a clamped linear ramp, one add and one compare per sample. */
class LinearRamp
{
public:
    void start (float newIncrement) noexcept
    {
        level = 0.0f;
        increment = newIncrement;
    }

    void enterRelease (float newIncrement) noexcept { increment = -newIncrement; }

    float processSample() noexcept
    {
        level = std::clamp (level + increment, 0.0f, 1.0f);
        return level;
    }

private:
    float level = 0.0f;
    float increment = 0.0f;
};

velmora::FlexEnvelopeSettings noteSettings (bool isShaped)
{
    velmora::FlexEnvelopeSettings settings{ .attack = 0.01,
                                            .attackShape = 2.0,
                                            .decay1 = 0.02,
                                            .decay1Shape = -5.0,
                                            .sustain1 = 0.7,
                                            .decay2 = 0.04,
                                            .decay2Shape = -3.0,
                                            .sustain2 = 0.5,
                                            .release = 0.04,
                                            .releaseShape = -5.0 };

    if (! isShaped)
        settings.attackShape = settings.decay1Shape = settings.decay2Shape = settings.releaseShape = 0.0;

    return settings;
}

/** One note through every stage into a buffer, as a voice renders it. */
template <typename Envelope, typename Start, typename Release>
void renderNote (Envelope& envelope, std::array<float, framesPerNote>& out, Start&& start, Release&& release)
{
    start (envelope);

    for (int i = 0; i < heldFrames; ++i)
        out[(size_t) i] = envelope.processSample();

    release (envelope);

    for (int i = heldFrames; i < framesPerNote; ++i)
        out[(size_t) i] = envelope.processSample();

    benchmark::DoNotOptimize (out.data());
    benchmark::ClobberMemory();
}

void renderRampNote (LinearRamp& ramp, std::array<float, framesPerNote>& out)
{
    renderNote (
        ramp, out, [] (LinearRamp& r) { r.start (1.0f / 480.0f); },
        [] (LinearRamp& r) { r.enterRelease (1.0f / 1920.0f); });
}

void BM_FlexEnvelopePerSample (benchmark::State& state)
{
    const auto settings = noteSettings (state.range (0) != 0);
    velmora::engine::FlexEnvelope envelope;
    envelope.prepare (sampleRate);
    std::array<float, framesPerNote> out{};
    LinearRamp ramp;
    velmora::bench::PairedTiming timing (state);

    for (auto _ : state)
    {
        timing.reference ([&] { renderRampNote (ramp, out); });
        timing.measure (
            [&]
            {
                renderNote (
                    envelope, out, [&] (velmora::engine::FlexEnvelope& e) { e.start (settings); },
                    [&] (velmora::engine::FlexEnvelope& e) { e.enterRelease (settings.release); });
            });
    }

    state.SetItemsProcessed (state.iterations() * framesPerNote);
    state.counters["timesLinearRamp"] = timing.ratio(); // cost of one envelope sample in ramp samples
}
BENCHMARK (BM_FlexEnvelopePerSample)->ArgName ("shaped")->Arg (0)->Arg (1)->UseManualTime();

/** One shaped note as the general voice path renders it: chunks of 128 levels that stop where the
    release ends. */
void renderNoteInBlocks (velmora::engine::FlexEnvelope& envelope, const velmora::FlexEnvelopeSettings& settings,
                         std::array<float, framesPerNote>& out)
{
    constexpr int chunk = 128;
    envelope.start (settings);
    for (int i = 0; i < heldFrames; i += chunk)
        envelope.processBlockUntilEnded (out.data() + i, std::min (chunk, heldFrames - i), 0.0001f);

    envelope.enterRelease (settings.release);
    for (int i = heldFrames; i < framesPerNote; i += chunk)
        if (envelope.processBlockUntilEnded (out.data() + i, std::min (chunk, framesPerNote - i), 0.0001f) < chunk)
            break;

    benchmark::DoNotOptimize (out.data());
    benchmark::ClobberMemory();
}

/** The block form with the kernels held to the argument (1 AVX, 2 AVX2 with FMA, 3 AVX-512), against
    the 128-bit kernels on the same notes in the same iterations. A processor without the kernels asked
    for runs the widest it has, which the label and the kernelsTaken counter name. */
void BM_FlexEnvelopeBlocks (benchmark::State& state)
{
    using velmora::engine::VectorKernels;
    const auto asked = static_cast<VectorKernels> (state.range (0));
    velmora::engine::limitVectorKernels (asked);
    const auto kernels = velmora::engine::vectorKernels();
    if (kernels != asked)
        state.SetLabel ("this processor lacks these kernels: its widest taken instead");
    state.counters["kernelsTaken"] = static_cast<double> (kernels);

    const auto settings = noteSettings (true);
    velmora::engine::FlexEnvelope envelope;
    envelope.prepare (sampleRate);
    std::array<float, framesPerNote> out{};
    velmora::bench::PairedTiming timing (state);

    for (auto _ : state)
    {
        velmora::engine::limitVectorKernels (VectorKernels::sse2);
        timing.reference ([&] { renderNoteInBlocks (envelope, settings, out); });
        velmora::engine::limitVectorKernels (kernels);
        timing.measure ([&] { renderNoteInBlocks (envelope, settings, out); });
    }
    velmora::engine::restoreVectorKernels();

    state.SetItemsProcessed (state.iterations() * framesPerNote);
    state.counters["timesSse2Kernels"] = timing.ratio();
    state.counters["nsPerSample"] = 1.0e9 * timing.getMeasuredSeconds() / (double) (state.iterations() * framesPerNote);
}
BENCHMARK (BM_FlexEnvelopeBlocks)->ArgName ("kernels")->Arg (1)->Arg (2)->Arg (3)->UseManualTime();

void BM_LinearRampReference (benchmark::State& state)
{
    LinearRamp ramp;
    std::array<float, framesPerNote> out{};

    for (auto _ : state)
        renderRampNote (ramp, out);

    state.SetItemsProcessed (state.iterations() * framesPerNote);
}
BENCHMARK (BM_LinearRampReference);
} // namespace

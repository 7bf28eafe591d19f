#include "engine/voice/SamplerVoice.h"

#include "tests/engine/voice/VectorKernelsScope.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"
#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace velmora::engine
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 512;
constexpr int numBlocks = 30;
constexpr int voicesPerCase = 8;
constexpr float samplePeak = 0.5f;
constexpr float fullScale = voicesPerCase * samplePeak;

struct VectorCase
{
    const char* name;
    int note; // the region's key centre is 60
    SampleInterpolationMode interpolation;
    std::function<void (sfz::EffectiveRegion&)> setUp;
    std::function<void (VoiceStartModifiers&)> setUpGroup = {};
    int sampleChannels = 2;
    bool splitAtEvents = false; // each block rendered in uneven parts, as the events of a score split it
    std::function<std::shared_ptr<const SampleData>()> sample = {}; // a sine of 2 s when not given
};

/** Where the parts of a block split by events start: uneven, one part of a single sample. */
constexpr int eventOffsets[]{ 0, 37, 38, 301, blockFrames };

/** Renders a few voices of one region, started at spread positions and velocities, with the kernels
    held to the given set; returns the summed output, both channels one after the other. While it
    renders it counts allocations and locks on this thread. */
std::vector<float> renderVoices (const VectorCase& c, VectorKernels kernels, std::int64_t& allocations,
                                 std::int64_t& locks)
{
    const test::VectorKernelsScope scope (kernels);
    auto region = test::makePlaybackRegion (
        c.sample ? c.sample() : test::makeSineSample (331.0, 96000, c.sampleChannels, sampleRate, samplePeak));
    region.region.loopEnabled = true;
    region.region.loopStart = 100;
    region.region.loopEnd = 96000;
    c.setUp (region.region);
    const auto instrument = test::makeInstrument ({ region });
    VoiceStartModifiers modifiers;
    if (c.setUpGroup)
        c.setUpGroup (modifiers);

    std::vector<SamplerVoice> voices (voicesPerCase);
    for (size_t v = 0; v < voices.size(); ++v)
    {
        voices[v].prepare (sampleRate);
        voices[v].start (instrument, 0, c.note, 40 + 10 * (int) v, v + 1, modifiers, false, 1.0f, false);
        voices[v].position = (double) (v * 1237);
    }

    juce::AudioBuffer<float> output (2, numBlocks * blockFrames);
    output.clear();
    const MidiModulationState midi;
    const test::AllocationProbe allocationProbe;
    const test::LockProbe lockProbe;
    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == numBlocks / 2)
            for (auto& voice : voices)
                voice.stop();
        for (auto& voice : voices)
        {
            if (! c.splitAtEvents)
            {
                voice.render (output, nullptr, b * blockFrames, blockFrames, {}, midi, c.interpolation);
                continue;
            }
            for (size_t e = 0; e + 1 < std::size (eventOffsets); ++e)
                voice.render (output, nullptr, b * blockFrames + eventOffsets[e], eventOffsets[e + 1] - eventOffsets[e],
                              {}, midi, c.interpolation);
        }
    }
    allocations = allocationProbe.getAllocationCount() + allocationProbe.getFreeCount();
    locks = lockProbe.getLockCount();

    std::vector<float> samples (output.getReadPointer (0), output.getReadPointer (0) + output.getNumSamples());
    samples.insert (samples.end(), output.getReadPointer (1), output.getReadPointer (1) + output.getNumSamples());
    return samples;
}

/** Both kernels render the case's voices: the fused ones (of the given level) within 1e-6 of the full
    scale of the voices' sum (a filter that takes most of the signal away leaves the roundings of the
    reads and envelopes before it as they were), neither allocating nor locking. */
void expectFusedRendersAsNarrow (const VectorCase& c, VectorKernels fusedKernels)
{
    std::int64_t narrowAllocations = 0, narrowLocks = 0, fusedAllocations = 0, fusedLocks = 0;
    const auto narrow = renderVoices (c, VectorKernels::sse2, narrowAllocations, narrowLocks);
    const auto fused = renderVoices (c, fusedKernels, fusedAllocations, fusedLocks);
    ASSERT_EQ (narrow.size(), fused.size());

    auto peak = 0.0f, worst = 0.0f;
    for (size_t i = 0; i < narrow.size(); ++i)
    {
        peak = std::max (peak, std::abs (narrow[i]));
        worst = std::max (worst, std::abs (fused[i] - narrow[i]));
    }
    EXPECT_GT (peak, 0.02f);
    EXPECT_LE (worst, 1.0e-6f * fullScale);
    EXPECT_EQ (narrowAllocations + fusedAllocations, 0);
    EXPECT_EQ (narrowLocks + fusedLocks, 0);
}

/** The fused kernel levels: the 256-bit kernels with fused multiply-adds, and the 512-bit ones where
    a kernel has them. */
class FusedVectorPaths : public testing::TestWithParam<VectorKernels>
{
protected:
    void SetUp() override
    {
        if (! test::processorTakes (GetParam()))
            GTEST_SKIP() << "this processor has no " << test::instructionSetsOf (GetParam());
    }
};

// The fused kernels (filter, interpolation, envelope, mix) render the same voices as the 128-bit
// ones to within 1e-6 of the signal's peak, on every render path, with every filter type, cutoffs
// still and moving, group filters, mono samples and blocks split by events, without allocating or
// locking on either.
TEST_P (FusedVectorPaths, KernelsRenderAsTheNarrowOnes)
{

    const auto filtered = [] (int type, double cutoff, double resonance)
    {
        return [=] (sfz::EffectiveRegion& r)
        {
            r.filters[0].type = type;
            r.filters[0].cutoff = cutoff;
            r.filters[0].resonance = resonance;
            r.ampEnvelope.attack = 0.004;
            r.ampEnvelope.decay1 = 0.3;
            r.ampEnvelope.sustain1 = 0.4;
            r.ampEnvelope.sustain2 = 0.4;
            r.ampEnvelope.release = 0.05;
            r.pan = -25.0;
        };
    };

    // The same filter with a filter envelope moving its cutoff (attack, decay, then a held sustain).
    const auto withEnvelope = [&] (int type, double cutoff, double resonance)
    {
        return [=] (sfz::EffectiveRegion& r)
        {
            filtered (type, cutoff, resonance) (r);
            r.filters[0].depth = 2400.0;
            r.filterEnvelopes[0].attack = 0.01;
            r.filterEnvelopes[0].decay1 = 0.08;
            r.filterEnvelopes[0].sustain1 = 0.3;
            r.filterEnvelopes[0].sustain2 = 0.3;
        };
    };
    // A group low-pass under the region's filter, its cutoff moved by LFO 2 from block to block.
    const auto groupFilterWithLfo = [] (VoiceStartModifiers& m)
    {
        m.filters[0] = { 1, 3000.0, 6.0, 0.0 };
        m.lfos[1].frequency = 3.0f;
        m.filterMatrices[0].routes[0] = { modulation_source::lfo2, ModulationDestination::filter1Cutoff, 0.5 };
    };

    const VectorCase cases[]{
        { "unity rate, low-pass, cubic", 60, SampleInterpolationMode::high, filtered (1, 1800.0, 6.0) },
        { "unity rate, four-pole low-pass, linear", 60, SampleInterpolationMode::normal, filtered (2, 900.0, 3.0) },
        { "a semitone up, band-pass, cubic", 61, SampleInterpolationMode::high, filtered (5, 2500.0, 12.0) },
        { "a fifth down, high-pass, linear", 53, SampleInterpolationMode::normal, filtered (3, 400.0, 0.0) },
        { "a tone up, four-pole high-pass, cubic", 62, SampleInterpolationMode::high, filtered (4, 700.0, 9.0) },
        { "a tone down, four-pole band-pass, linear", 58, SampleInterpolationMode::normal, filtered (6, 1200.0, 20.0) },
        { "a filter envelope moving the low-pass", 61, SampleInterpolationMode::high, withEnvelope (1, 600.0, 9.0) },
        { "a filter envelope moving the four-pole band-pass", 60, SampleInterpolationMode::normal,
          withEnvelope (6, 900.0, 3.0) },
        { "an LFO moving a group low-pass after the region's", 61, SampleInterpolationMode::high,
          filtered (3, 300.0, 3.0), groupFilterWithLfo },
        { "a mono sample, low-pass", 63, SampleInterpolationMode::high, filtered (1, 1500.0, 12.0), {}, 1 },
        { "blocks split by events, low-pass",
          61,
          SampleInterpolationMode::high,
          filtered (1, 1100.0, 6.0),
          {},
          2,
          true },
        { "blocks split by events, an enveloped four-pole low-pass",
          60,
          SampleInterpolationMode::normal,
          withEnvelope (2, 800.0, 6.0),
          {},
          2,
          true },
        { "an octave up with no filter, cubic", 72, SampleInterpolationMode::high,
          [] (sfz::EffectiveRegion& r) { r.ampEnvelope.attack = 0.02; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectFusedRendersAsNarrow (c, GetParam());
    }
}

// The fused interpolation at pitched rates renders the same voices as the 128-bit reads to within
// 1e-6 of the signal's peak: both modes (with the 256-bit kernels the linear one has only the fused
// filter and mix), rates below 1, near 1, between 1 and 2, at 2 and above (gathered frames), a
// loop that wraps and a sample that ends inside blocks, stereo and mono, preloaded and paged (one
// page missing), on the block path and (filtered) the general path, without allocating or locking.
TEST_P (FusedVectorPaths, InterpolationRendersAsTheNarrowOne)
{

    struct SampleForm
    {
        const char* name;
        int channels;
        bool paged;
    };
    struct LoopForm
    {
        const char* name;
        bool loop;
        int loopStart, loopEnd;
    };
    const SampleForm samples[]{ { "stereo", 2, false }, { "mono", 1, false }, { "paged stereo", 2, true } };
    const LoopForm loops[]{ { "long loop", true, 100, 96000 }, { "wrapping loop", true, 2000, 2600 },
                            { "one-shot ending", false, 0, 0 } };
    constexpr int frames = 24000; // the one-shots end within the render at every rate here

    for (const auto mode : { SampleInterpolationMode::normal, SampleInterpolationMode::high })
        for (const auto note : { 53, 61, 70, 72, 79 })
            for (const auto& form : samples)
                for (const auto& loop : loops)
                    for (const auto filtered : { false, true })
                    {
                        const auto name = juce::String (sampleInterpolationModeText (mode)) + ", note " +
                                          juce::String (note) + ", " + form.name + ", " + loop.name +
                                          (filtered ? ", filtered" : "");
                        const VectorCase c{
                            .name = name.toRawUTF8(),
                            .note = note,
                            .interpolation = mode,
                            .setUp = [&] (sfz::EffectiveRegion& r)
                            {
                                r.loopEnabled = loop.loop;
                                r.loopStart = loop.loopStart;
                                r.loopEnd = loop.loopEnd;
                                r.ampEnvelope.attack = 0.003;
                                r.ampEnvelope.release = 0.05;
                                if (filtered)
                                {
                                    r.filters[0].type = 1;
                                    r.filters[0].cutoff = 3000.0;
                                    r.filters[0].resonance = 2.0;
                                    r.pan = 20.0;
                                }
                            },
                            .sample = [&]() -> std::shared_ptr<const SampleData>
                            {
                                juce::AudioBuffer<float> audio (form.channels, frames);
                                for (int ch = 0; ch < form.channels; ++ch)
                                    for (int f = 0; f < frames; ++f)
                                        audio.setSample (ch, f,
                                                         samplePeak * (float) std::sin (0.0433 * f + 0.7 * ch) *
                                                             (0.6f + 0.4f * (float) std::sin (0.0017 * f)));
                                if (form.paged)
                                    return std::make_shared<test::PagedTestSampleData> (std::move (audio), 4096,
                                                                                        std::set<int>{ 3 });
                                return std::make_shared<ImportedSampleData> (juce::File ("/fused.wav"),
                                                                             std::move (audio), sampleRate);
                            } };

                        SCOPED_TRACE (c.name);
                        expectFusedRendersAsNarrow (c, GetParam());
                    }
}

INSTANTIATE_TEST_SUITE_P (SamplerVoiceVectorPaths, FusedVectorPaths,
                          testing::Values (VectorKernels::avx2Fma, VectorKernels::avx512),
                          [] (const testing::TestParamInfo<VectorKernels>& info)
                          { return info.param == VectorKernels::avx512 ? "avx512" : "avx2Fma"; });
} // namespace
} // namespace velmora::engine

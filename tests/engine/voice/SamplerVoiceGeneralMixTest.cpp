#include "engine/voice/SamplerVoice.h"

#include "tests/engine/voice/VectorKernelsScope.h"
#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace velmora::engine
{
namespace
{
constexpr double mixRate = 48000.0;
constexpr int mixBlock = 512;
constexpr int mixBlocks = 24;
constexpr int mixVoices = 6;
constexpr float mixFullScale = mixVoices * 0.5f;

struct MixCase
{
    const char* name;
    std::function<void (sfz::EffectiveRegion&)> setUp;
    bool sends = false;
    bool expressionMoves = false; // the channel gains glide to a new target every few blocks
    bool unevenParts = false;     // each block rendered in parts that are not multiples of sixteen
};

/** The outputs and the two send buses of a few voices on the general path, both channels of each one
    after the other; the voices are released half way and their releases end inside the render. */
std::vector<float> renderMix (const MixCase& c, VectorKernels kernels)
{
    const test::VectorKernelsScope scope (kernels);
    auto region = test::makePlaybackRegion (test::makeSineSample (317.0, 96000, 2, mixRate, 0.5f));
    region.region.loopEnabled = true;
    region.region.loopStart = 100;
    region.region.loopEnd = 96000;
    region.region.ampEnvelope.attack = 0.003;
    region.region.ampEnvelope.decay1 = 0.05;
    region.region.ampEnvelope.sustain1 = 0.5;
    region.region.ampEnvelope.sustain2 = 0.5;
    region.region.ampEnvelope.release = 0.0137;
    region.region.pan = 20.0;
    c.setUp (region.region);
    const auto instrument = test::makeInstrument ({ region });

    VoiceStartModifiers modifiers;
    if (c.sends)
        modifiers.sendLevels = { 0.4f, 0.0f, 0.0f, 0.8f };

    std::vector<SamplerVoice> voices (mixVoices);
    for (size_t v = 0; v < voices.size(); ++v)
    {
        voices[v].prepare (mixRate);
        voices[v].start (instrument, 0, 60 + (int) v % 3, 50 + 12 * (int) v, v + 1, modifiers, false, 1.0f, false);
        voices[v].position = (double) (v * 1931);
    }

    const auto frames = mixBlocks * mixBlock;
    juce::AudioBuffer<float> output (2, frames), first (2, frames), last (2, frames);
    output.clear();
    first.clear();
    last.clear();
    juce::AudioBuffer<float>* sends[4]{ &first, nullptr, nullptr, &last };
    MidiModulationState midi;
    constexpr int parts[]{ 0, 29, 30, 203, 461, mixBlock };

    for (int b = 0; b < mixBlocks; ++b)
    {
        if (b == mixBlocks / 2)
            for (auto& voice : voices)
                voice.stop();
        if (c.expressionMoves && b % 3 == 1)
        {
            midi.expression = b % 2 == 0 ? 0.35f : 0.9f;
            midi.advanceRevision();
        }
        for (auto& voice : voices)
        {
            if (! c.unevenParts)
            {
                voice.render (output, sends, b * mixBlock, mixBlock, {}, midi, SampleInterpolationMode::high);
                continue;
            }
            for (size_t p = 0; p + 1 < std::size (parts); ++p)
                voice.render (output, sends, b * mixBlock + parts[p], parts[p + 1] - parts[p], {}, midi,
                              SampleInterpolationMode::high);
        }
    }

    for (const auto& voice : voices)
        EXPECT_FALSE (voice.active) << "every release ended inside the render";

    std::vector<float> samples;
    for (const auto* buffer : { &output, &first, &last })
        for (int ch = 0; ch < 2; ++ch)
            samples.insert (samples.end(), buffer->getReadPointer (ch), buffer->getReadPointer (ch) + frames);
    return samples;
}

// The general path's gain stage with the 512-bit kernels renders the voices as with the 256-bit fused
// and the 128-bit ones, to within 1e-6 of the full scale of their sum, outputs and sends alike: levels
// per sample and settled, gains fixed and gliding, sends active, blocks in uneven parts, releases that
// end inside a chunk.
TEST (SamplerVoiceGeneralMix, WideGainStageRendersAsTheNarrowerOnes)
{
    if (! test::processorTakes (VectorKernels::avx512))
        GTEST_SKIP() << "this processor has no AVX-512";

    const auto lowPass = [] (sfz::EffectiveRegion& r)
    {
        r.filters[0].type = 1;
        r.filters[0].cutoff = 1500.0;
        r.filters[0].resonance = 6.0;
    };
    const MixCase cases[]{
        { "a low-pass", lowPass },
        { "a low-pass with sends", lowPass, true },
        { "sends without a filter", [] (sfz::EffectiveRegion&) {}, true },
        { "gains gliding under a low-pass", lowPass, false, true },
        { "gains gliding with sends, in uneven parts", lowPass, true, true, true },
        { "a low-pass in uneven parts", lowPass, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto wide = renderMix (c, VectorKernels::avx512);
        auto peak = 0.0f;
        for (const auto value : wide)
            peak = std::max (peak, std::abs (value));
        EXPECT_GT (peak, 0.05f);

        for (const auto kernels : { VectorKernels::sse2, VectorKernels::avx2Fma })
        {
            SCOPED_TRACE (testing::Message() << "against kernels " << (int) kernels);
            const auto narrower = renderMix (c, kernels);
            ASSERT_EQ (narrower.size(), wide.size());
            auto worst = 0.0f;
            for (size_t i = 0; i < wide.size(); ++i)
                worst = std::max (worst, std::abs (wide[i] - narrower[i]));
            EXPECT_LE (worst, 1.0e-6f * mixFullScale);
        }
    }
}
} // namespace
} // namespace velmora::engine

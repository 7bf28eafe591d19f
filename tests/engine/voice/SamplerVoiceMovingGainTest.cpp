#include "engine/voice/SamplerVoice.h"

#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::engine
{
namespace
{
constexpr double rate = 48000.0;
using Path = SamplerVoice::RenderPath;
using Mode = SampleInterpolationMode;

const std::shared_ptr<const GroupPlaybackState> noState;

struct VoiceFixture
{
    VoiceFixture (PlaybackRegion region, Path path) : instrument (test::makeInstrument ({ std::move (region) }))
    {
        voice.prepare (rate);
        voice.fastestPath = path;
        voice.start (instrument, 0, 60, 100, 1, {}, false, 1.0f, false);
    }

    std::shared_ptr<const PlaybackInstrument> instrument;
    SamplerVoice voice;
};

/** A long stereo sample of constant 1, so that the output shows the voice's gain directly. */
std::shared_ptr<const SampleData> onesSample()
{
    return test::makeGeneratedSample (100000, 2, rate, [] (int, int) { return 1.0f; });
}

// What a moving gain or pitch does on the block path is what the general path does with it, sample for
// sample: the expression and the bend change at every call, as an LFO on the volume and one on the pitch
// move them, with the voice's equaliser, its envelope's attack and a sample that ends inside a call.
TEST (SamplerVoiceMovingGain, BlockPathRendersWhatTheGeneralPathRenders)
{
    struct Case
    {
        const char* name;
        bool gainMoves;
        bool pitchMoves;
        bool equalised;
        int sampleFrames; // a one-shot sample that ends inside the render when short
        int blockSize;
        Mode mode;
    };
    const Case cases[] = {
        { "a moving gain", true, false, false, 40000, 512, Mode::high },
        { "a moving gain in odd calls", true, false, false, 40000, 7, Mode::high },
        { "a moving gain, linear reads", true, false, false, 40000, 256, Mode::normal },
        { "a moving pitch", false, true, false, 40000, 512, Mode::high },
        { "both, equalised", true, true, true, 40000, 512, Mode::high },
        { "both, equalised, linear reads in odd calls", true, true, true, 40000, 100, Mode::normal },
        { "both, ending inside a call", true, true, false, 7001, 512, Mode::high },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto region = test::makePlaybackRegion (test::makeSineSample (331.0, c.sampleFrames));
        if (c.equalised)
            region.region.play.eqBands[1] = { 1000.0, 1.0, -12.0 };

        VoiceFixture block (region, Path::block), general (region, Path::general);
        constexpr int numSamples = 24000;
        juce::AudioBuffer<float> outputs[2] = { { 2, numSamples }, { 2, numSamples } };
        outputs[0].clear();
        outputs[1].clear();
        MidiModulationState midi;

        for (int start = 0, call = 0; start < numSamples; start += c.blockSize, ++call)
        {
            if (c.gainMoves)
                midi.expression = 0.6f + 0.35f * (float) std::sin (0.07 * call);
            if (c.pitchMoves)
                midi.pitchBend = 0.1f * (float) std::sin (0.05 * call);
            midi.advanceRevision();

            const auto n = std::min (c.blockSize, numSamples - start);
            block.voice.render (outputs[0], nullptr, start, n, noState, midi, c.mode);
            general.voice.render (outputs[1], nullptr, start, n, noState, midi, c.mode);
        }

        EXPECT_EQ (block.voice.getRenderCounts().generalRenders, 0u);
        EXPECT_EQ (general.voice.getRenderCounts().generalRenders, general.voice.getRenderCounts().renderCalls);
        EXPECT_EQ (block.voice.active, c.sampleFrames > numSamples);
        EXPECT_EQ (general.voice.active, block.voice.active);
        EXPECT_GT (outputs[0].getMagnitude (0, 0, numSamples), 0.1f);

        auto mismatches = 0, first = -1;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (outputs[0].getSample (ch, i) != outputs[1].getSample (ch, i))
                {
                    first = first < 0 ? i : first;
                    ++mismatches;
                }
        EXPECT_EQ (mismatches, 0) << "first at sample " << first;
    }
}

// A new gain is reached along the one-pole curve of the smoothing: sample j after the change is at
// target + (start - target) * pole^(j + 1), however the calls split the samples.
TEST (SamplerVoiceMovingGain, GainFollowsTheSmoothingCurve)
{
    const auto pole = 1.0 - (double) (float) (1.0 - std::exp (-1.0 / (0.006 * rate)));

    for (const auto path : { Path::block, Path::general })
        for (const auto blockSize : { 512, 64, 7 })
        {
            SCOPED_TRACE (testing::Message() << "path " << (int) path << ", calls of " << blockSize);
            VoiceFixture fixture (test::makePlaybackRegion (onesSample()), path);
            MidiModulationState midi;
            const auto render = [&] (int numSamples)
            {
                juce::AudioBuffer<float> output (2, numSamples);
                output.clear();
                for (int start = 0; start < numSamples; start += blockSize)
                    fixture.voice.render (output, nullptr, start, std::min (blockSize, numSamples - start), noState,
                                          midi, Mode::normal);
                return output;
            };

            const auto settled = render (4096);
            ASSERT_EQ (settled.getSample (0, 4095), 1.0f);

            midi.expression = 0.25f;
            midi.advanceRevision();
            const auto moving = render (2048);
            auto worst = 0.0;
            for (int j = 0; j < moving.getNumSamples(); ++j)
            {
                const auto expected = 0.25 + 0.75 * std::pow (pole, j + 1);
                worst = std::max (worst, std::abs ((double) moving.getSample (0, j) - expected));
            }
            EXPECT_LT (worst, 1.0e-6);
            EXPECT_LT (moving.getSample (0, 0), 1.0f);

            // Once within 1e-6 of the target, where the gains count as unchanged, the gain holds.
            const auto after = render (4096);
            EXPECT_NEAR (after.getSample (0, 4095), 0.25f, 1.0e-6f);
        }
}
} // namespace
} // namespace velmora::engine

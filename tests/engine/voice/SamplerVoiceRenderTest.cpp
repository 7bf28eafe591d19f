#include "engine/voice/SamplerVoice.h"

#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"
#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace velmora::engine
{
namespace
{
constexpr double rate = 48000.0;
constexpr int attackSamples = 48; // every envelope attack lasts at least 1 ms
using Path = SamplerVoice::RenderPath;
using Mode = SampleInterpolationMode;

const std::shared_ptr<const GroupPlaybackState> noState;

/** Renders a voice in blocks into a fresh buffer; sends, when given, receive the same blocks. */
juce::AudioBuffer<float> renderVoice (SamplerVoice& voice, int numSamples, int blockSize,
                                      const std::shared_ptr<const GroupPlaybackState>& state = noState,
                                      Mode mode = Mode::normal, int numChannels = 2,
                                      juce::AudioBuffer<float>* const* sends = nullptr)
{
    juce::AudioBuffer<float> output (numChannels, numSamples);
    output.clear();
    const MidiModulationState midi;

    for (int start = 0; start < numSamples; start += blockSize)
        voice.render (output, sends, start, std::min (blockSize, numSamples - start), state, midi, mode);

    return output;
}

PlaybackRegion loopedRegion (std::shared_ptr<const SampleData> sample, int loopStart, int loopEnd)
{
    auto region = test::makePlaybackRegion (std::move (sample));
    region.region.loopEnabled = true;
    region.region.loopStart = loopStart;
    region.region.loopEnd = loopEnd;
    return region;
}

/** A long stereo sample of constant 1, so that the output shows the voice's gain directly. */
std::shared_ptr<const SampleData> onesSample()
{
    juce::AudioBuffer<float> ones (2, 200000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 200000);
    return std::make_shared<ImportedSampleData> (juce::File ("/ones.wav"), ones, rate);
}

struct VoiceFixture
{
    explicit VoiceFixture (PlaybackRegion region, double sampleRate = rate)
        : instrument (test::makeInstrument ({ std::move (region) }))
    {
        voice.prepare (sampleRate);
    }

    void start (int note = 60, VoiceStartModifiers modifiers = {})
    {
        voice.start (instrument, 0, note, 100, 1, modifiers, false, 1.0f, false);
    }

    std::shared_ptr<const PlaybackInstrument> instrument;
    SamplerVoice voice;
};

TEST (SamplerVoiceRender, AFifthUpSoundsAFifthUpAndLoopsWithoutAStep)
{
    // 48 periods of a 480 Hz sine looped from frame 100: the looped output is the unbroken sine.
    const auto sample = test::makeSineSample (480.0, 5000);
    const auto ratio = std::exp2 (7.0 / 12.0);

    for (const auto mode : { Mode::normal, Mode::high })
    {
        SCOPED_TRACE (sampleInterpolationModeText (mode));
        VoiceFixture fixture (loopedRegion (sample, 100, 4900));
        fixture.start (67);
        const auto output = renderVoice (fixture.voice, 48000, 512, noState, mode);

        const auto hz = test::estimateHz (output.getReadPointer (0), output.getNumSamples(), rate);
        EXPECT_NEAR (1200.0 * std::log2 (hz / (480.0 * ratio)), 0.0, 2.0);

        const auto tolerance = mode == Mode::normal ? 2.0e-3f : 2.0e-4f;
        auto worst = 0.0f;
        for (int i = attackSamples; i < output.getNumSamples(); ++i)
        {
            const auto expected =
                0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 480.0 * i * ratio / rate);
            worst = std::max (worst, std::abs (output.getSample (0, i) - expected));
            ASSERT_NEAR (output.getSample (1, i), -output.getSample (0, i), 1.0e-6f) << i;
        }
        EXPECT_LT (worst, tolerance);
        EXPECT_TRUE (fixture.voice.active);
    }
}

TEST (SamplerVoiceRender, OneShotSoundsUntilTwoFramesBeforeItsEndOnEveryPathAndBlockSize)
{
    const auto sample = test::makeRampSample (1000);

    for (const auto path : { Path::copying, Path::block, Path::general })
        for (const auto blockSize : { 1, 7, 64, 256, 1024 })
        {
            SCOPED_TRACE (testing::Message() << "path " << (int) path << ", blocks of " << blockSize);
            VoiceFixture fixture (test::makePlaybackRegion (sample));
            fixture.voice.fastestPath = path;
            fixture.start();

            juce::AudioBuffer<float> output (2, 1100);
            output.clear();
            const MidiModulationState midi;
            int endedInBlockStartingAt = -1;
            for (int start = 0; start < 1100; start += blockSize)
            {
                const auto count = std::min (blockSize, 1100 - start);
                fixture.voice.render (output, nullptr, start, count, noState, midi, Mode::normal);
                if (! fixture.voice.active && endedInBlockStartingAt < 0)
                    endedInBlockStartingAt = start;
            }

            for (int i = 1; i < 1100; ++i)
            {
                const auto expected = i < 998 ? (float) i / 1000.0f : 0.0f;
                if (i < attackSamples)
                    ASSERT_GT (output.getSample (0, i), 0.0f) << i;
                else
                    ASSERT_EQ (output.getSample (0, i), expected) << i;
                ASSERT_EQ (output.getSample (1, i), -output.getSample (0, i)) << i;
            }

            EXPECT_FALSE (fixture.voice.active);
            EXPECT_EQ (fixture.voice.regionIndex, -1);
            EXPECT_LE (endedInBlockStartingAt, 998);
            EXPECT_GT (endedInBlockStartingAt + blockSize, 998) << "reset in the call that reaches frame 998";
        }
}

// A region's "end" is the last frame it plays, on every path and sample kind, looped or not; a
// one-shot voice never loops. The ramp sample is nonzero from frame 1, so the last sounding output
// sample shows where the voice stopped (two frames before its end, as at a sample's own end).
TEST (SamplerVoiceRender, EndAndOneShotBoundWhatPlaysOnEveryPath)
{
    constexpr int length = 4000;
    const auto preloaded = test::makeRampSample (length);
    juce::AudioBuffer<float> audio (2, length);
    for (int c = 0; c < 2; ++c)
        audio.copyFrom (c, 0, preloaded->getBuffer(), c, 0, length);
    const std::shared_ptr<const SampleData> paged =
        std::make_shared<test::PagedTestSampleData> (audio, 256, std::set<int>{});

    constexpr int forever = -1; // still sounding at the end of the render
    struct Case
    {
        const char* name;
        std::optional<std::int64_t> end;
        std::int64_t offset;
        int loopStart, loopEnd; // loopEnd 0: no loop
        bool oneShotRegion;
        int trigger;
        int lastSounding; // the last output sample that sounds; forever, or -2 for none
    };
    const Case cases[] = {
        { "end 999 stops after 1000 frames", 999, 0, 0, 0, false, 0, 997 },
        { "a loop past the end is never reached", 999, 0, 0, 4000, false, 0, 997 },
        { "a loop that ends at the end keeps looping", 999, 0, 100, 1000, false, 0, forever },
        { "end past the sample plays the whole sample", 99999, 0, 0, 0, false, 0, length - 3 },
        { "end with an offset", 999, 500, 0, 0, false, 0, 497 },
        { "end below the offset silences the region", 400, 500, 0, 0, false, 0, -2 },
        { "a negative end silences the region", -1, 0, 0, 0, false, 0, -2 },
        { "a one-shot loop mode never loops", std::nullopt, 0, 100, 1000, true, 4, length - 3 },
        { "a one-shot trigger never loops", std::nullopt, 0, 100, 1000, false, 4, length - 3 },
        { "a one-shot stops at its end", 999, 0, 100, 1000, false, 4, 997 },
    };

    constexpr int numSamples = 6000;
    for (const auto& c : cases)
        for (const auto& sample : { preloaded, paged })
            for (const auto path : { Path::copying, Path::block, Path::general })
                for (const auto mode : { Mode::normal, Mode::high })
                {
                    SCOPED_TRACE (testing::Message()
                                  << c.name << ", " << (sample == paged ? "paged" : "preloaded") << ", path "
                                  << (int) path << ", " << sampleInterpolationModeText (mode));
                    auto region = c.loopEnd > 0 ? loopedRegion (sample, c.loopStart, c.loopEnd)
                                                : test::makePlaybackRegion (sample);
                    region.region.end = c.end;
                    region.region.offset = c.offset;
                    region.region.oneShot = c.oneShotRegion;
                    VoiceFixture fixture (region);
                    fixture.voice.fastestPath = path;
                    VoiceStartModifiers modifiers;
                    modifiers.trigger = c.trigger;
                    fixture.start (60, modifiers);

                    const auto output = renderVoice (fixture.voice, numSamples, 256, noState, mode);
                    int last = -2;
                    for (int i = 0; i < numSamples; ++i)
                        if (output.getSample (0, i) != 0.0f)
                            last = i;

                    if (c.lastSounding == forever)
                    {
                        EXPECT_EQ (last, numSamples - 1);
                        EXPECT_TRUE (fixture.voice.active);
                    }
                    else
                    {
                        EXPECT_EQ (last, c.lastSounding);
                        EXPECT_FALSE (fixture.voice.active);
                    }
                }
}

TEST (SamplerVoiceRender, LoopWrapsWithTheOvershoot)
{
    // Loop 100..200 (loop_end 199): from 199.5, one step lands on 100.5. The right channel is
    // the frame number, so the output reads back the position the voice played.
    const auto sample =
        test::makeGeneratedSample (300, 2, rate, [] (int c, int f) { return c == 0 ? 0.0f : (float) f; });

    for (const auto path : { Path::block, Path::general })
    {
        VoiceFixture fixture (loopedRegion (sample, 100, 200));
        fixture.voice.fastestPath = path;
        fixture.start();
        renderVoice (fixture.voice, attackSamples, attackSamples);
        fixture.voice.position = 195.5;
        const auto output = renderVoice (fixture.voice, 12, 5);

        const float expected[]{ 195.5f, 196.5f, 197.5f, 198.5f, 149.5f /* 199 then 100 */, 100.5f, 101.5f, 102.5f,
                                103.5f, 104.5f, 105.5f, 106.5f };
        for (int i = 0; i < 12; ++i)
            EXPECT_FLOAT_EQ (output.getSample (1, i), expected[i]) << "path " << (int) path << " sample " << i;
        EXPECT_DOUBLE_EQ (fixture.voice.position, 107.5);
    }

    // The copying path chunks at loopEnd: 198, 199, then 100 again.
    VoiceFixture copying (loopedRegion (sample, 100, 200));
    copying.start();
    renderVoice (copying.voice, attackSamples, attackSamples);
    copying.voice.position = 198.0;
    const auto copied = renderVoice (copying.voice, 4, 4);
    EXPECT_EQ (copied.getSample (1, 0), 198.0f);
    EXPECT_EQ (copied.getSample (1, 1), 199.0f);
    EXPECT_EQ (copied.getSample (1, 2), 100.0f);
    EXPECT_EQ (copied.getSample (1, 3), 101.0f);
    EXPECT_DOUBLE_EQ (copying.voice.position, 102.0);

    // A loop past the sample's end, or of one frame, plays the sample once.
    for (const auto& [loopStart, loopEnd] : { std::pair{ 100, 301 }, std::pair{ 100, 101 } })
    {
        VoiceFixture once (loopedRegion (sample, loopStart, loopEnd));
        once.start();
        renderVoice (once.voice, 400, 64);
        EXPECT_FALSE (once.voice.active);
    }
}

TEST (SamplerVoiceRender, PathsAgreeOnTheSameInput)
{
    // Looped so that the copying path never declines; a start offset inside the output buffer
    // catches offset faults of the kernels.
    const auto preloaded = test::makeSineSample (333.0, 3000);
    juce::AudioBuffer<float> audio (2, 3000);
    for (int c = 0; c < 2; ++c)
        audio.copyFrom (c, 0, preloaded->getBuffer(), c, 0, 3000);
    const std::shared_ptr<const SampleData> paged =
        std::make_shared<test::PagedTestSampleData> (audio, 256, std::set<int>{});

    // Hard pans leave one channel silent, which the paths skip on their own ways. The region's
    // equaliser takes the voice off the copying path, and the others apply it alike.
    for (const auto mode : { Mode::normal, Mode::high })
        for (const auto note : { 60, 61 })
            for (const auto pan : { 40.0, -100.0, 100.0 })
                for (const auto eqGainDb : { 0.0, -9.0 })
                {
                    SCOPED_TRACE (testing::Message() << sampleInterpolationModeText (mode) << ", note " << note
                                                     << ", pan " << pan << ", equaliser " << eqGainDb << " dB");
                    std::vector<juce::AudioBuffer<float>> outputs;
                    for (const auto& sample : { preloaded, paged })
                        for (const auto path : { Path::copying, Path::block, Path::general })
                        {
                            auto region = loopedRegion (sample, 500, 2500);
                            region.region.play.eqBands[1] = { 333.0, 1.0, eqGainDb };
                            VoiceFixture fixture (region);
                            fixture.voice.fastestPath = path;
                            VoiceStartModifiers modifiers;
                            modifiers.volumeDb = -3.0;
                            modifiers.pan = pan;
                            fixture.start (note, modifiers);

                            juce::AudioBuffer<float> output (2, 6000);
                            output.clear();
                            const MidiModulationState midi;
                            for (int start = 3; start + 500 <= 6000; start += 500)
                                fixture.voice.render (output, nullptr, start, 500, noState, midi, mode);
                            outputs.push_back (output);
                        }

                    // Paths 0..2 read the preloaded sample, 3..5 the paged one.
                    EXPECT_GT (outputs[0].getMagnitude (pan > 0.0 ? 1 : 0, 0, 6000), eqGainDb == 0.0 ? 0.2f : 0.1f);
                    for (size_t p = 1; p < outputs.size(); ++p)
                        for (int c = 0; c < 2; ++c)
                            for (int i = 0; i < 6000; ++i)
                                ASSERT_NEAR (outputs[p].getSample (c, i), outputs[0].getSample (c, i), 1.0e-6f)
                                    << "run " << p << " channel " << c << " sample " << i;
                }
}

/** A sine of whole 16-bit steps as a plain float sample and as one kept as 16-bit values. */
std::pair<std::shared_ptr<const SampleData>, std::shared_ptr<const SampleData>> floatAndCompactSine (int numChannels,
                                                                                                        int numFrames)
{
    juce::AudioBuffer<float> values (numChannels, numFrames);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            values.setSample (c, i, std::round (30000.0f * std::sin (0.013f * (float) i * (float) (c + 1))) / 32768.0f);

    auto audio = SampleAudio::allocate (numChannels, numFrames);
    for (int c = 0; c < numChannels; ++c)
        audio.buffer.copyFrom (c, 0, values, c, 0, numFrames);
    EXPECT_TRUE (audio.compactWhereExact());
    return { std::make_shared<ImportedSampleData> (juce::File ("/sine.wav"), values, rate),
             std::make_shared<SampleData> (juce::File ("/sine.wav"), std::move (audio), rate) };
}

TEST (SamplerVoiceRender, CompactSamplePlaysAsItsFloatsOnEveryPath)
{
    // The same audio held as floats and as 16-bit values: every path, rate and read form gives the
    // same output to the bit, through a loop's wraps, a one-shot's end and a filtered, enveloped voice.
    struct Case
    {
        const char* name;
        int channels;
        bool looped;
        bool filtered;
    };
    const Case cases[]{ { "stereo loop", 2, true, false },
                        { "mono loop", 1, true, false },
                        { "stereo one-shot", 2, false, false },
                        { "filtered stereo loop", 2, true, true } };

    for (const auto& c : cases)
    {
        const auto [floats, compact] = floatAndCompactSine (c.channels, 3000);
        ASSERT_TRUE (compact->getCompactChannels());
        ASSERT_EQ (compact->getBuffer().getNumSamples(), 0);

        for (const auto mode : { Mode::normal, Mode::high })
            // An octave and a half up, the wide reads' frames lie too far apart for one window.
            for (const auto note : { 60, 61, 55, 72, 79 })
                for (const auto path : { Path::copying, Path::block, Path::general })
                {
                    SCOPED_TRACE (testing::Message() << c.name << ", " << sampleInterpolationModeText (mode)
                                                     << ", note " << note << ", path " << (int) path);
                    std::vector<juce::AudioBuffer<float>> outputs;
                    for (const auto& sample : { floats, compact })
                    {
                        auto region = c.looped ? loopedRegion (sample, 500, 2500) : test::makePlaybackRegion (sample);
                        if (c.filtered)
                            region.region.filters[0] = { 1, 1500.0, 6.0, 0.0 };
                        VoiceFixture fixture (region);
                        fixture.voice.fastestPath = path;
                        VoiceStartModifiers modifiers;
                        modifiers.volumeDb = -3.0;
                        modifiers.pan = 30.0;
                        fixture.start (note, modifiers);
                        outputs.push_back (renderVoice (fixture.voice, 7000, 333, noState, mode));
                    }

                    EXPECT_GT (outputs[0].getMagnitude (0, 0, 2000), 0.1f);
                    for (int ch = 0; ch < 2; ++ch)
                        ASSERT_EQ (std::memcmp (outputs[0].getReadPointer (ch), outputs[1].getReadPointer (ch),
                                                sizeof (float) * 7000),
                                   0)
                            << "channel " << ch;
                }
    }
}

TEST (SamplerVoiceRender, GeneralPathMatchesTheSampleBySampleForm)
{
    // A filtered, enveloped voice at a fractional rate against the parts run one sample at a time, in
    // blocks of every kind of size the general path meets: one pass of its filters, two passes, passes
    // of uneven chunks and short calls; the note-off splits the block it falls in, as an event does,
    // and the voice ends inside a pass.
    const auto sample = test::makeSineSample (700.0, 20000);
    auto region = test::makePlaybackRegion (sample);
    region.region.filters[0] = { 1, 2000.0, 3.0, 0.0 };
    auto& amp = region.region.ampEnvelope;
    amp.attack = 0.005;
    amp.decay1 = 0.05;
    amp.sustain1 = 0.4;
    amp.sustain2 = 0.4;
    amp.release = 0.02;
    constexpr int length = 8000, noteOff = 4100;

    for (const auto blockSize : { 512, 1024, 300, 37 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        VoiceFixture fixture (region);
        VoiceStartModifiers modifiers;
        modifiers.pan = -30.0;
        fixture.start (61, modifiers);
        const auto gainLeft = fixture.voice.gainLeft;
        const auto gainRight = fixture.voice.gainRight;

        juce::AudioBuffer<float> output (2, length);
        output.clear();
        const MidiModulationState midi;
        for (int start = 0; start < length;)
        {
            if (start == noteOff)
                fixture.voice.stop();
            auto count = std::min (blockSize, length - start);
            if (start < noteOff && start + count > noteOff)
                count = noteOff - start;
            fixture.voice.render (output, nullptr, start, count, noState, midi, Mode::normal);
            start += count;
        }

        FlexEnvelope envelope;
        envelope.prepare (rate);
        envelope.start (amp);
        VoiceFilter filter;
        filter.setLadderModel (false);
        filter.prepare (rate);
        filter.start (region.region.filters[0]);
        const auto* source = sample->getBuffer().getArrayOfReadPointers();
        const auto step = std::exp2 (1.0 / 12.0);
        auto position = 0.0;
        auto ended = false;

        for (int i = 0; i < length; ++i)
        {
            if (i == noteOff)
                envelope.enterRelease (0.02);

            float expectedLeft = 0.0f, expectedRight = 0.0f;
            if (! ended)
            {
                const auto frame = (int) position;
                const auto f = (float) (position - frame);
                auto left = source[0][frame] + (source[0][frame + 1] - source[0][frame]) * f;
                auto right = source[1][frame] + (source[1][frame + 1] - source[1][frame]) * f;
                const auto level = envelope.processSample();
                filter.processStereo (left, right, 0.0f, 0.0f);
                expectedLeft = left * gainLeft * level;
                expectedRight = right * gainRight * level;
                position += step;
                ended = envelope.isReleasing() && envelope.getLevel() <= 0.0001f;
            }

            ASSERT_NEAR (output.getSample (0, i), expectedLeft, 1.0e-5f) << i;
            ASSERT_NEAR (output.getSample (1, i), expectedRight, 1.0e-5f) << i;
        }

        EXPECT_TRUE (ended);
        EXPECT_FALSE (fixture.voice.active);
    }
}

TEST (SamplerVoiceRender, PagedSampleReadsOneSpanPerPageAndMissingPagesAsSilence)
{
    juce::AudioBuffer<float> audio (2, 4096);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, 4096);

    for (const auto path : { Path::copying, Path::general })
    {
        SCOPED_TRACE ((int) path);
        auto sample = std::make_shared<test::PagedTestSampleData> (audio, 256, std::set<int>{ 2 });
        VoiceFixture fixture (test::makePlaybackRegion (sample));
        fixture.voice.fastestPath = path;
        fixture.start();
        renderVoice (fixture.voice, attackSamples, attackSamples);
        fixture.voice.position = 0.0;

        const auto output = renderVoice (fixture.voice, 1024, 1024);
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (output.getSample (0, i), (i >= 512 && i < 768) ? 0.0f : 0.5f) << i;
        EXPECT_DOUBLE_EQ (fixture.voice.position, 1024.0) << "the position runs on through the missing page";

        // Without missing pages a block takes one span per page it crosses.
        sample->spanRequests = 0;
        renderVoice (fixture.voice, 1024, 1024);
        EXPECT_LE (sample->spanRequests, 6);
    }
}

TEST (SamplerVoiceRender, ReleaseAndShortFadeEndTheVoiceOnTime)
{
    juce::AudioBuffer<float> ones (1, 100000);
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 100000);
    const std::shared_ptr<const SampleData> sample =
        std::make_shared<ImportedSampleData> (juce::File ("/ones.wav"), ones, rate);

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const auto shortFade : { false, true })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << (shortFade ? " short fade" : " release"));
            auto region = test::makePlaybackRegion (sample);
            region.region.ampEnvelope.release = shortFade ? 2.0 : 0.01;
            region.region.ampEnvelope.releaseShape = 0.0;
            VoiceFixture fixture (region, sampleRate);
            fixture.start();
            renderVoice (fixture.voice, 1000, 256);

            if (shortFade)
                fixture.voice.stopWithShortFade();
            else
                fixture.voice.stop();

            const auto length = (int) std::round (0.01 * sampleRate);
            const auto output = renderVoice (fixture.voice, length + 100, 64);
            EXPECT_GT (output.getSample (0, 0), 0.99f);
            EXPECT_NEAR (output.getSample (0, length / 2), 0.5f, 0.01f);
            EXPECT_GT (output.getSample (0, length - 3), 0.0f);
            for (int i = length; i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (0, i), 0.0f) << i;
            EXPECT_FALSE (fixture.voice.active);
        }
}

TEST (SamplerVoiceRender, GroupEditReachesASoundingVoiceButNotAShortFadingOne)
{
    const auto sample = onesSample();

    const auto before = GroupPlaybackStateEditor::withGroupSettings (nullptr, "Group 1", {});
    GroupRuntimeSettings edited;
    edited.volumeDb = 20.0 * std::log10 (0.5);
    const auto quieter = GroupPlaybackStateEditor::withGroupSettings (before, "GROUP 1", edited);
    GroupRuntimeSettings newEnvelope;
    newEnvelope.ampEnvelopeOverride = true;
    newEnvelope.ampEnvelope.sustain1 = 0.5;
    newEnvelope.ampEnvelope.sustain2 = 0.5;
    const auto lowerSustain = GroupPlaybackStateEditor::withGroupSettings (before, "Group 1", newEnvelope);

    {
        VoiceFixture fixture (test::makePlaybackRegion (sample));
        fixture.start();
        EXPECT_EQ (renderVoice (fixture.voice, 256, 256, before).getSample (0, 255), 1.0f);

        // A 6 ms one-pole toward the new gain.
        const auto output = renderVoice (fixture.voice, 4800, 256, quieter);
        const auto coefficient = 1.0 - std::exp (-1.0 / (0.006 * rate));
        for (const auto i : { 0, 100, 287, 1000 })
            EXPECT_NEAR (output.getSample (0, i), 0.5 + 0.5 * std::pow (1.0 - coefficient, i + 1), 1.0e-4) << i;
        EXPECT_NEAR (output.getSample (0, 4799), 0.5f, 1.0e-5f);
    }

    {
        VoiceFixture fixture (test::makePlaybackRegion (sample));
        fixture.start();
        renderVoice (fixture.voice, 256, 256, before);

        // The envelope glides to its new sustain over 15 ms (720 samples).
        const auto output = renderVoice (fixture.voice, 2048, 256, lowerSustain);
        EXPECT_GT (output.getSample (0, 100), 0.5f);
        EXPECT_LT (output.getSample (0, 600), 0.99f);
        EXPECT_NEAR (output.getSample (0, 800), 0.5f, 1.0e-4f);
        EXPECT_NEAR (output.getSample (0, 2047), 0.5f, 1.0e-5f);
    }

    {
        auto region = test::makePlaybackRegion (sample);
        region.region.ampEnvelope.release = 1.0;
        VoiceFixture fixture (region);
        VoiceFixture reference (region);
        for (auto* f : { &fixture, &reference })
        {
            f->start();
            renderVoice (f->voice, 256, 256, before);
            f->voice.stopWithShortFade();
        }

        const auto faded = renderVoice (fixture.voice, 600, 64, quieter);
        const auto expected = renderVoice (reference.voice, 600, 64, before);
        EXPECT_GT (faded.getSample (0, 0), 0.5f);
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ (faded.getSample (0, i), expected.getSample (0, i)) << i;
    }
}

TEST (SamplerVoiceRender, ChangesBetweenCallsReachAVoiceOnItsFastestPath)
{
    // A voice that has settled on the copying path keeps last call's control-rate results only while
    // nothing they depend on moves: a MIDI change, a new release-trigger gain or a new snapshot must
    // reach it in its next call.
    const auto sample = onesSample();
    const auto state = GroupPlaybackStateEditor::withGroupSettings (nullptr, "Group 1", {});
    GroupRuntimeSettings quieter;
    quieter.volumeDb = 20.0 * std::log10 (0.5);
    const auto quieterState = GroupPlaybackStateEditor::withGroupSettings (state, "Group 1", quieter);

    enum class Change
    {
        expression,
        pitchBend,
        releaseTriggerGain,
        snapshot
    };
    const struct
    {
        const char* name;
        Change change;
        float level;    // the level the output settles at
        double advance; // source frames per output sample afterwards
    } cases[] = {
        { "expression to half", Change::expression, 0.5f, 1.0 },
        { "a whole-tone bend up", Change::pitchBend, 1.0f, std::exp2 (2.0 / 12.0) },
        { "release-trigger gain to half", Change::releaseTriggerGain, 0.5f, 1.0 },
        { "a quieter snapshot", Change::snapshot, 0.5f, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceFixture fixture (test::makePlaybackRegion (sample));
        fixture.start();
        MidiModulationState midi;
        auto current = state;
        juce::AudioBuffer<float> output (2, 512);
        const auto renderBlocks = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                output.clear();
                fixture.voice.render (output, nullptr, 0, 512, current, midi, Mode::normal);
            }
        };

        renderBlocks (4);
        ASSERT_EQ (output.getSample (0, 511), 1.0f);

        switch (c.change)
        {
            case Change::expression:
                midi.expression = 0.5f;
                midi.advanceRevision();
                break;
            case Change::pitchBend:
                midi.pitchBend = 1.0f;
                midi.advanceRevision();
                break;
            case Change::releaseTriggerGain:
                fixture.voice.releaseTriggerGain = 0.5f;
                break;
            case Change::snapshot:
                current = quieterState;
                break;
        }

        const auto before = fixture.voice.position;
        renderBlocks (1);
        EXPECT_NEAR (fixture.voice.position - before, 512.0 * c.advance, 1.0e-6);
        renderBlocks (20); // the 6 ms gain smoothing has long settled
        EXPECT_NEAR (output.getSample (0, 511), c.level, 1.0e-4f);
    }
}

// A snapshot whose group routes LFO 1 into the volume reaches a voice that started without routes:
// from its next call the level moves with the LFO, while a snapshot with the start's routes and
// another volume keeps it steady at the new level.
TEST (SamplerVoiceRender, SnapshotWithNewRoutesReachesASoundingVoice)
{
    const auto sample = onesSample();
    const auto plain = GroupPlaybackStateEditor::withGroupSettings (nullptr, "Group 1", {});
    GroupRuntimeSettings tremolo;
    tremolo.lfos[0].frequency = 20.0f;
    tremolo.ampMatrix.routes[0] = { modulation_source::lfo1, ModulationDestination::volume, 0.5 };
    const auto routed = GroupPlaybackStateEditor::withGroupSettings (plain, "Group 1", tremolo);
    GroupRuntimeSettings quieter;
    quieter.volumeDb = 20.0 * std::log10 (0.5);
    const auto quiet = GroupPlaybackStateEditor::withGroupSettings (plain, "Group 1", quieter);

    const auto spreadAfterSwitch = [&] (const std::shared_ptr<const GroupPlaybackState>& next, float& last)
    {
        VoiceFixture fixture (test::makePlaybackRegion (sample));
        fixture.start();
        renderVoice (fixture.voice, 4 * 512, 512, plain);
        const auto output = renderVoice (fixture.voice, 40 * 512, 512, next);
        auto low = output.getSample (0, 20 * 512), high = low;
        for (int i = 20 * 512; i < 40 * 512; ++i)
        {
            low = std::min (low, output.getSample (0, i));
            high = std::max (high, output.getSample (0, i));
        }
        last = output.getSample (0, 40 * 512 - 1);
        return high - low;
    };

    auto last = 0.0f;
    EXPECT_GT (spreadAfterSwitch (routed, last), 0.1f);
    EXPECT_EQ (spreadAfterSwitch (quiet, last), 0.0f);
    EXPECT_NEAR (last, 0.5f, 1.0e-4f);
}

TEST (SamplerVoiceRender, SendsAndOneChannelOutputs)
{
    auto region = loopedRegion (test::makeSineSample (480.0, 2000), 0, 2000);
    VoiceFixture fixture (region);
    VoiceStartModifiers modifiers;
    modifiers.sendLevels = { 0.5f, 0.0001f, 0.0f, 1.0f };
    fixture.start (60, modifiers);

    juce::AudioBuffer<float> buses[4];
    juce::AudioBuffer<float>* sends[4]{ &buses[0], &buses[1], nullptr, &buses[3] };
    for (auto& bus : buses)
    {
        bus.setSize (2, 256);
        bus.clear();
    }

    const auto output = renderVoice (fixture.voice, 256, 256, noState, Mode::normal, 1, sends);
    EXPECT_EQ (output.getNumChannels(), 1);
    EXPECT_EQ (buses[1].getMagnitude (0, 256), 0.0f) << "a level of exactly 0.0001 adds nothing";
    for (int i = 0; i < 256; ++i)
    {
        const auto left = output.getSample (0, i);
        ASSERT_FLOAT_EQ (buses[0].getSample (0, i), 0.5f * left);
        ASSERT_FLOAT_EQ (buses[0].getSample (1, i), -0.5f * left) << "sends take both channels";
        ASSERT_FLOAT_EQ (buses[3].getSample (1, i), -left);
    }
    EXPECT_GT (output.getMagnitude (0, 256), 0.4f);
}

TEST (SamplerVoiceRender, BrokenRegionsResetAndIdleVoicesWriteNothing)
{
    auto region = test::makePlaybackRegion (test::makeRampSample (1000));
    VoiceFixture fixture (region);
    fixture.start();
    auto noSample = region;
    noSample.sampleData = nullptr;
    fixture.voice.instrument = test::makeInstrument ({ noSample });

    const auto output = renderVoice (fixture.voice, 64, 64);
    EXPECT_FALSE (fixture.voice.active);
    EXPECT_EQ (output.getMagnitude (0, 0, 64), 0.0f);

    const auto idle = renderVoice (fixture.voice, 64, 64);
    EXPECT_EQ (idle.getMagnitude (0, 0, 64), 0.0f);
}

TEST (SamplerVoiceRender, SteadyStateAllocatesAndFreesNothing)
{
    const auto preloaded = test::makeSineSample (220.0, 48000);
    juce::AudioBuffer<float> audio (2, 48000);
    for (int c = 0; c < 2; ++c)
        audio.copyFrom (c, 0, preloaded->getBuffer(), c, 0, 48000);
    const std::shared_ptr<const SampleData> paged =
        std::make_shared<test::PagedTestSampleData> (audio, 4096, std::set<int>{ 3 });

    auto plain = test::makePlaybackRegion (preloaded);
    auto filtered = loopedRegion (preloaded, 0, 48000);
    filtered.region.filters[0].type = 1;
    filtered.region.filters[0].cutoff = 2000.0;
    filtered.region.ampEnvelope.attack = 0.01;
    filtered.region.ampEnvelope.release = 0.2;
    auto streamed = test::makePlaybackRegion (paged);
    // A sample kept as 16-bit values, filtered and looped, as most loaded instruments play.
    auto compact = loopedRegion (floatAndCompactSine (2, 3000).second, 100, 2900);
    compact.region.filters[0] = { 1, 1500.0, 6.0, 0.0 };
    const auto instrument = test::makeInstrument ({ plain, filtered, streamed, compact });
    // The group's LFOs on the pitch, volume, pan and a filter's cutoff, which blocks after a voice's
    // first follow through its LFO plan.
    GroupRuntimeSettings group;
    group.lfos[0].frequency = 4.0f;
    group.lfos[1].frequency = 6.0f;
    group.lfos[2].frequency = 5.0f;
    group.pitchMatrix.routes[0] = { modulation_source::lfo3, ModulationDestination::pitch, 0.02 };
    group.ampMatrix.routes[0] = { modulation_source::lfo1, ModulationDestination::volume, 0.2 };
    group.ampMatrix.routes[1] = { modulation_source::lfo3, ModulationDestination::pan, 0.3 };
    group.filters[0] = { 1, 1200.0, 3.0, 0.0 };
    group.filterMatrices[0].routes[0] = { modulation_source::lfo2, ModulationDestination::filter1Cutoff, 0.4 };
    const auto state = GroupPlaybackStateEditor::withGroupSettings (nullptr, "Group 1", group);

    std::vector<SamplerVoice> voices (160);
    for (auto& voice : voices)
        voice.prepare (rate);

    VoiceStartModifiers modifiers;
    modifiers.lfos[3].frequency = 3.0f;
    modifiers.pitchMatrix.routes[0] = { modulation_source::lfo4, ModulationDestination::pitch, 0.1 };
    modifiers.sendLevels[0] = 0.3f;

    juce::AudioBuffer<float> output (2, 512);
    juce::AudioBuffer<float> bus (2, 512);
    juce::AudioBuffer<float>* sends[4]{ &bus, nullptr, nullptr, nullptr };
    MidiModulationState midi;

    const auto startAll = [&]
    {
        for (size_t v = 0; v < voices.size(); ++v)
            voices[v].start (instrument, (int) (v % 4), 40 + (int) (v % 40), 100, v + 1,
                             v % 4 == 0 ? modifiers : VoiceStartModifiers{}, false, 1.0f, v % 5 == 0);
    };
    const auto renderAll = [&] (Mode mode)
    {
        for (auto& voice : voices)
            voice.render (output, sends, 0, 512, state, midi, mode);
    };

    startAll();
    renderAll (Mode::normal);

    test::AllocationProbe probe;
    test::LockProbe locks;
    for (int round = 0; round < 3; ++round)
    {
        startAll();
        renderAll (Mode::normal);
        renderAll (Mode::normal);
        midi.pitchBend = 0.1f * (float) round;
        midi.advanceRevision();
        renderAll (Mode::high);
        for (size_t v = 0; v < voices.size(); ++v)
        {
            if (v % 3 == 0)
                voices[v].stop();
            else if (v % 3 == 1)
                voices[v].stopWithShortFade();
            else
                voices[v].stopWithEnvelopeRelease();
        }
        renderAll (Mode::normal);
        for (auto& voice : voices)
            voice.reset();
    }

    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
    EXPECT_EQ (locks.getLockCount(), 0);
    std::uint64_t lfoFollows = 0;
    for (const auto& voice : voices)
        lfoFollows += voice.getRenderCounts().lfoFollows;
    EXPECT_GT (lfoFollows, 0u);
}
} // namespace
} // namespace velmora::engine

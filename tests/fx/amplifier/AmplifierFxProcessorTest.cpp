#include "fx/amplifier/AmplifierFxProcessor.h"
#include "fx/amplifier/AmplifierModelIndex.h"
#include "fx/engine/FxPreparationWorker.h"
#include "fx/engine/FxRackProcessor.h"

#include "tests/support/AllocationProbe.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace velmora::fx
{
namespace
{
using ::testing::HasSubstr;

constexpr const char* modelFiles[]{ "1. Clean Combo.nam", "2. Crunch Stack.nam",   "3. Overdrive Stack.nam",
                                    "2. Crunch Lead.nam", "3. Overdrive Lead.nam", "4. Dist Stack.nam" };

/** A one-tap linear model: the output is the input times the gain, so levels can be asserted exactly. */
juce::String linearModel (float gain, const juce::String& metadata = "{}")
{
    return R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 1, "bias": false},
               "metadata": )" +
           metadata + R"(, "weights": [)" + juce::String (gain, 6) + "]}";
}

/** A "NAM models" folder of six linear models with gains 0.1, 0.2 ... 0.6, found through the override
    variable while it lives. */
struct ModelsFolder
{
    explicit ModelsFolder (bool withSpeakers = false)
    {
        for (int i = 0; i < 6; ++i)
            folder.writeText (juce::String ("NAM models/") + modelFiles[i],
                              linearModel (0.1f * static_cast<float> (i + 1)));
        if (withSpeakers)
            writeSpeaker ("Speaker Room.wav");
    }

    void writeSpeaker (const char* name) const
    {
        test::TestWavSpec spec;
        spec.numFrames = 64;
        spec.waveform = test::TestWaveform::impulse;
        test::writeTestWav (folder, juce::String ("NAM models/") + name, spec);
    }

    juce::File models() const { return folder.getFolder().getChildFile ("NAM models"); }

    test::TempFolder folder;
    test::ScopedEnvironment environment{ { "VELMORA_NAM_MODELS",
                                           folder.getFolder().getChildFile ("NAM models").getFullPathName() } };
};

FxParameterValues paramsFor (float model, float driveDb = 0.0f, float outputDb = 0.0f)
{
    FxParameterValues params{};
    params[0] = model;
    params[1] = driveDb;
    params[5] = outputDb;
    return params;
}

juce::AudioBuffer<float> constantBuffer (int channels, int samples, float left, float right)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), c == 0 ? left : right, samples);
    return buffer;
}

bool buffersEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}

TEST (AmplifierModelIndex, RoundsAndClampsTheModelParameter)
{
    const struct
    {
        float p0;
        int index;
    } cases[]{ { 2.5f, 3 }, { 4.49f, 4 },          { 2.4f, 2 },     { -1.0f, 0 },    { 7.0f, 5 },
               { 0.5f, 1 }, { std::nanf (""), 0 }, { INFINITY, 0 }, { -INFINITY, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (modelIndexFor (c.p0), c.index) << c.p0;
}

TEST (AmplifierFxProcessor, MetadataGainBecomesALevelCorrection)
{
    const struct
    {
        const char* metadata;
        float db;
    } cases[]{ { R"({"gain": 2.0})", -6.0206f }, { R"({"gain": 0.25})", 12.0f }, { R"({"gain": 10})", -12.0f },
               { R"({"gain": "2.0"})", 0.0f },   { R"({"gain": 0})", 0.0f },     { R"({"gain": -3})", 0.0f },
               { R"({"name": "x"})", 0.0f },     { R"([2.0])", 0.0f },           { "null", 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (AmplifierFxProcessor::metadataGainDb (nlohmann::json::parse (c.metadata)), c.db, 1.0e-3)
            << c.metadata;
}

TEST (AmplifierFxProcessor, LoadsTheModelItsParameterSelectsWithItsTrim)
{
    ModelsFolder folder;
    folder.folder.writeText ("NAM models/3. Overdrive Stack.nam", linearModel (0.3f, R"({"gain": 2.0})"));

    const struct
    {
        float p0;
        int index;
        float trimDb;
    } cases[]{ { 0.0f, 0, 3.0f }, { 1.2f, 1, 3.0f },  { 2.0f, 2, -6.0206f },
               { 2.5f, 3, 0.0f }, { 4.49f, 4, 0.0f }, { 9.0f, 5, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.p0);
        AmplifierFxProcessor amp;
        amp.prepare (48000.0, 64, 2);
        amp.prepareParameters (paramsFor (c.p0));
        ASSERT_TRUE (amp.isModelReady());
        EXPECT_EQ (amp.getLoadedModelIndex(), c.index);
        EXPECT_NEAR (amp.getOutputTrimDb(), c.trimDb, 1.0e-3);

        // Past the first blocks' ramps the level is the model's gain times the trim.
        const auto params = paramsFor (c.p0);
        juce::AudioBuffer<float> buffer;
        for (int block = 0; block < 20; ++block)
        {
            buffer = constantBuffer (2, 64, 0.5f, 0.5f);
            amp.process (buffer, params);
        }
        const float expected = 0.5f * 0.1f * static_cast<float> (c.index + 1) * std::pow (10.0f, c.trimDb / 20.0f);
        EXPECT_NEAR (buffer.getSample (0, 63), expected, 1.0e-4);
    }
}

TEST (AmplifierFxProcessor, StereoInputLeavesAsIdenticalChannelsOfTheMonoSum)
{
    ModelsFolder folder;
    AmplifierFxProcessor amp;
    amp.prepare (48000.0, 64, 2);
    amp.prepareParameters (paramsFor (2.0f));

    juce::AudioBuffer<float> buffer;
    for (int block = 0; block < 4; ++block)
    {
        buffer = constantBuffer (2, 64, 0.8f, -0.2f);
        amp.process (buffer, paramsFor (2.0f));
    }
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
        EXPECT_NEAR (buffer.getSample (0, i), 0.3f * 0.3f, 1.0e-4);
    }
}

TEST (AmplifierFxProcessor, FirstBlockAfterResetRampsOverTenMilliseconds)
{
    ModelsFolder folder;
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        AmplifierFxProcessor amp;
        amp.prepare (rate, 1, 1);
        amp.prepareParameters (paramsFor (2.0f)); // no trim
        const int rampLength = static_cast<int> (std::floor (rate * 0.01));

        // +6.02 dB input: the gain ramps from 1 to 2, one step per sample.
        const auto params = paramsFor (2.0f, 20.0f * std::log10 (2.0f));
        std::vector<float> out;
        for (int i = 0; i < rampLength + 20; ++i)
        {
            auto buffer = constantBuffer (1, 1, 0.5f, 0.0f);
            amp.process (buffer, params);
            out.push_back (buffer.getSample (0, 0));
        }
        const float unity = 0.5f * 0.3f;
        EXPECT_NEAR (out[0], unity, 1.0e-5);
        EXPECT_NEAR (out[static_cast<std::size_t> (rampLength / 2)],
                     unity * (1.0f + 0.5f * (rampLength / 2) * 2.0f / rampLength), 1.0e-4);
        EXPECT_LT (out[static_cast<std::size_t> (rampLength - 1)], 2.0f * unity - 1.0e-4f);
        for (std::size_t i = static_cast<std::size_t> (rampLength); i < out.size(); ++i)
            EXPECT_NEAR (out[i], 2.0f * unity, 1.0e-5) << i;
    }
}

TEST (AmplifierFxProcessor, OutputBelowMinus100DbIsSilence)
{
    ModelsFolder folder;
    AmplifierFxProcessor amp;
    amp.prepare (48000.0, 64, 1);
    amp.prepareParameters (paramsFor (2.0f));
    juce::AudioBuffer<float> buffer;
    for (int block = 0; block < 20; ++block)
    {
        buffer = constantBuffer (1, 64, 0.5f, 0.0f);
        amp.process (buffer, paramsFor (2.0f, 0.0f, -100.0f));
    }
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST (AmplifierFxProcessor, LeavesTheBufferUntouchedWhenItCannotProcess)
{
    ModelsFolder folder;
    AmplifierFxProcessor amp;
    amp.prepare (48000.0, 64, 2);

    auto untouched = [&] (AmplifierFxProcessor& processor, int samples, float p0)
    {
        auto buffer = constantBuffer (2, samples, 0.25f, -0.5f);
        processor.process (buffer, paramsFor (p0));
        auto expected = constantBuffer (2, samples, 0.25f, -0.5f);
        return buffersEqual (buffer, expected);
    };

    EXPECT_TRUE (untouched (amp, 64, 0.0f)) << "no model loaded";
    amp.prepareParameters (paramsFor (1.0f));
    EXPECT_TRUE (untouched (amp, 64, 2.0f)) << "another model's parameters";
    EXPECT_TRUE (untouched (amp, 65, 1.0f)) << "more frames than prepared";
    EXPECT_FALSE (untouched (amp, 64, 1.0f)) << "its own model";
}

TEST (AmplifierFxProcessor, ModelFailuresThrowAndLeaveNoModel)
{
    ModelsFolder folder;
    folder.folder.writeText ("NAM models/2. Crunch Stack.nam",
                             "{\"version\": \"0.5.4\", \"architecture\": \"Linear\"}");
    folder.models().getChildFile ("3. Overdrive Stack.nam").deleteFile();

    const struct
    {
        float p0;
        const char* error;
    } cases[]{ { 1.0f, "missing field 'config'" }, { 2.0f, "NAM model file is missing" } };
    for (const auto& c : cases)
    {
        AmplifierFxProcessor amp;
        amp.prepare (48000.0, 64, 2);
        try
        {
            amp.prepareParameters (paramsFor (c.p0));
            ADD_FAILURE() << "loaded";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_THAT (e.what(), HasSubstr (c.error));
        }
        EXPECT_FALSE (amp.isModelReady());
        EXPECT_EQ (amp.getOutputTrimDb(), 0.0f);

        auto buffer = constantBuffer (2, 64, 0.25f, -0.5f);
        amp.process (buffer, paramsFor (c.p0));
        EXPECT_EQ (buffer.getSample (0, 10), 0.25f);
        EXPECT_EQ (buffer.getSample (1, 10), -0.5f);
    }
}

TEST (AmplifierFxProcessor, AMissingSpeakerLeavesOnlyItsModelsWithoutOne)
{
    ModelsFolder folder (true); // "Speaker Room.wav" only
    AmplifierFxProcessor amp;
    amp.prepare (48000.0, 64, 2);
    EXPECT_TRUE (amp.hasSpeakerFor (0));
    for (int model = 1; model < 6; ++model)
        EXPECT_FALSE (amp.hasSpeakerFor (model)) << model;

    // Without its speaker model 2 is the bare model.
    amp.prepareParameters (paramsFor (2.0f));
    juce::AudioBuffer<float> buffer;
    for (int block = 0; block < 10; ++block)
    {
        buffer = constantBuffer (2, 64, 0.5f, 0.5f);
        amp.process (buffer, paramsFor (2.0f));
    }
    EXPECT_NEAR (buffer.getSample (0, 63), 0.15f, 1.0e-4);

    folder.writeSpeaker ("Speaker Close.wav");
    amp.prepare (48000.0, 64, 2);
    for (int model = 0; model < 6; ++model)
        EXPECT_TRUE (amp.hasSpeakerFor (model)) << model;
}

TEST (AmplifierFxProcessor, BundleWalkFindsTheResourcesOfAnEnclosingBundle)
{
    test::TempFolder folder;
    const auto root = folder.getFolder();
    folder.writeText ("Velmora.vst3/Contents/x86_64-linux/Velmora.so", "binary");
    folder.writeText ("Velmora.vst3/Contents/Resources/NAM models/1. Clean Combo.nam", "{}");
    folder.writeText ("Plain/bin/velmora", "binary");
    folder.writeText ("Deep.app/Contents/Resources/NAM models/x", "{}");
    folder.writeText ("Deep.app/a/b/c/d/e/f/g/h/velmora", "binary");

    // Executable, its folder, "Contents", then the bundle: found on the fourth path examined.
    EXPECT_EQ (AmplifierFxProcessor::findBundleModelsDirectory (
                   root.getChildFile ("Velmora.vst3/Contents/x86_64-linux/Velmora.so")),
               root.getChildFile ("Velmora.vst3/Contents/Resources/NAM models"));
    EXPECT_EQ (AmplifierFxProcessor::findBundleModelsDirectory (root.getChildFile ("Plain/bin/velmora")), juce::File());
    // The bundle is the tenth path up: beyond the eight examined.
    EXPECT_EQ (AmplifierFxProcessor::findBundleModelsDirectory (root.getChildFile ("Deep.app/a/b/c/d/e/f/g/h/velmora")),
               juce::File());
    EXPECT_EQ (AmplifierFxProcessor::findBundleModelsDirectory (root.getChildFile ("absent/velmora")), juce::File());
}

TEST (AmplifierFxProcessor, ProcessDoesNotAllocateInSteadyState)
{
    ModelsFolder folder (true);
    folder.writeSpeaker ("Speaker Close.wav");
    AmplifierFxProcessor amp;
    amp.prepare (48000.0, 512, 2);
    amp.prepareParameters (paramsFor (1.0f));
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 10; ++block)
        amp.process (buffer, paramsFor (1.0f, 3.0f, -3.0f));

    const test::AllocationProbe probe;
    for (int block = 0; block < 10; ++block)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f * static_cast<float> (block), 512);
        amp.process (buffer, paramsFor (1.0f, static_cast<float> (block), -3.0f));
    }
    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
}

// JUCE's convolution loader thread wakes every 10 ms while it lives. The spare amplifiers waiting in the
// worker's pool hold no speaker convolution, so the thread runs only while a slot holds an amplifier:
// the worker makes the speakers when it hands a spare over (the slot then plays it as a freshly prepared
// amplifier plays, speaker and all), and they go again when the slot gives the amplifier back.
TEST (AmplifierFxProcessor, TheLoaderThreadRunsOnlyWhileASlotHoldsAnAmplifier)
{
    // Model 0 plays through "Speaker Room.wav", here a ramp that spreads each input sample over 64.
    ModelsFolder folder;
    test::TestWavSpec ramp;
    ramp.numFrames = 64;
    test::writeTestWav (folder.folder, "NAM models/Speaker Room.wav", ramp);
    auto worker = std::make_shared<FxPreparationWorker> (&FxPreparationWorker::createProcessor, false);
    const auto settle = [&]
    {
        for (int i = 0; i < 1000 && worker->runPass(); ++i)
        {
        }
    };
    FxRackProcessor rack (worker);
    rack.prepare (48000.0, 512, 2);
    settle();
    EXPECT_FALSE (AmplifierFxProcessor::isConvolutionLoaderRunning()) << "the pool's spare amplifiers";

    FxSlotState slot;
    slot.type = EffectType::amplifier;
    slot.params = paramsFor (0.0f);
    rack.setSlotState (0, slot);
    juce::AudioBuffer<float> buffer (2, 512);
    rack.processInsert (buffer); // the slot asks; the worker hands a spare over in its next pass
    settle();
    EXPECT_TRUE (AmplifierFxProcessor::isConvolutionLoaderRunning()) << "an amplifier offered to a slot";

    auto fresh = std::make_unique<AmplifierFxProcessor>();
    fresh->prepare (48000.0, 512, 2);
    fresh->prepareParameters (paramsFor (0.0f));
    juce::AudioBuffer<float> expected (2, 512);
    auto impulse = 0.5f;
    for (int block = 0; block < 6; ++block, impulse = 0.0f)
    {
        for (auto* b : { &buffer, &expected })
        {
            b->clear();
            for (int c = 0; c < 2; ++c)
                b->setSample (c, 100, impulse);
            b->setSample (0, 300, 0.25f);
        }
        rack.processInsert (buffer);
        fresh->process (expected, paramsFor (0.0f));
        if (block == 0)
            EXPECT_NE (buffer.getSample (0, 130), 0.0f) << "the impulse at 100 rings through the speaker";
        // The slot fades its amplifier in over its first 10 ms; after that it plays as the fresh one.
        if (block >= 1)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_NEAR (buffer.getSample (c, i), expected.getSample (c, i), 1.0e-6f)
                        << "block " << block << ", sample " << i;
    }
    fresh.reset();

    slot.type = EffectType::none;
    rack.setSlotState (0, slot);
    rack.processInsert (buffer); // the slot gives the amplifier up
    settle();
    EXPECT_FALSE (AmplifierFxProcessor::isConvolutionLoaderRunning()) << "the amplifier is back in the pool";
}

TEST (AmplifierFxProcessor, EveryShippedModelLoadsAndPlays)
{
    // No override: the development build finds the generated models in the source tree.
    test::ScopedEnvironment environment{ { "VELMORA_NAM_MODELS", std::nullopt } };
    const auto folder = AmplifierFxProcessor::findNamModelsDirectory();
    if (! folder.isDirectory())
        GTEST_SKIP() << "no NAM models folder in this build";

    for (int model = 0; model < 6; ++model)
    {
        SCOPED_TRACE (model);
        AmplifierFxProcessor amp;
        amp.prepare (48000.0, 512, 2);
        EXPECT_TRUE (amp.hasSpeakerFor (model));
        amp.prepareParameters (paramsFor (static_cast<float> (model)));
        ASSERT_TRUE (amp.isModelReady());

        juce::AudioBuffer<float> buffer (2, 512);
        float peak = 0.0f;
        for (int block = 0; block < 40; ++block)
        {
            for (int i = 0; i < 512; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i,
                                      0.4f * std::sin (2.0f * 3.14159265f * 220.0f *
                                                       static_cast<float> (block * 512 + i) / 48000.0f));
            amp.process (buffer, paramsFor (static_cast<float> (model)));
            if (block >= 20)
                peak = std::max (peak, buffer.getMagnitude (0, 512));
        }
        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_GT (peak, 0.01f);
        EXPECT_LT (peak, 4.0f);
    }
}
} // namespace
} // namespace velmora::fx

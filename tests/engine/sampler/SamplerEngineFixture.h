#pragma once

#include "engine/sampler/SamplerEngine.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test
{
/** A sampler engine on a private sample pool (no pool thread) with its temporary folder in a fresh
    folder, and helpers that write SFZ files with their WAV samples and play the engine as the audio
    callback would. */
struct SamplerEngineFixture
{
    explicit SamplerEngineFixture (engine::SamplerEngine::BuildFunction build = {})
    {
        engine::SamplerEngine::Options options;
        options.pool = &pool;
        options.temporaryRoot = temp.getFolder().getChildFile ("Temp");
        options.build = std::move (build);
        engine = std::make_unique<engine::SamplerEngine> (std::move (options));
        engine->voiceManager.prepare (48000.0, blockSize);
    }

    /** A one-second mono sine at 48 kHz, long enough to keep a voice sounding through a test. */
    juce::File writeSample (const juce::String& name, int numFrames = 48000) const
    {
        TestWavSpec spec;
        spec.numFrames = numFrames;
        spec.waveform = TestWaveform::sine;
        return writeTestWav (temp, name, spec);
    }

    /** The SFZ text as a file, with every "sampleN.wav" it names written beside it. */
    juce::File writeSfz (const juce::String& name, const juce::String& text, int numSampleFiles = 0) const
    {
        for (int i = 0; i < numSampleFiles; ++i)
            writeSample ("sample" + juce::String (i) + ".wav");

        return temp.writeText (name, text);
    }

    std::shared_ptr<engine::PreparedSfzLoad> prepare (const juce::File& file,
                                                      InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone,
                                                      const engine::LoadProgressCallback& progress = {})
    {
        error.clear();
        warnings.clear();
        return engine->prepareSfzLoad (file, mode, &error, &warnings, progress, {}, {});
    }

    /** Prepares and activates the file; fails the test when the load fails. */
    void load (const juce::File& file, InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone)
    {
        auto prepared = prepare (file, mode);
        ASSERT_NE (prepared, nullptr) << error;
        engine->activatePreparedSfzLoad (prepared, true);
    }

    void noteOn (int note, int velocity = 100)
    {
        engine->voiceManager.noteOn (engine->getInstrument(), engine->getPlaybackState(), note, velocity);
    }

    /** Plays the audio thread's part for the blocks; returns the voices still active. */
    int renderBlocks (int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i)
        {
            engine->beginAudioBlock();
            output.clear();
            const auto state = engine->getPlaybackState();
            engine->voiceManager.renderActiveVoices (output, nullptr, 0, blockSize, state, {});
            engine->voiceManager.advanceSampleClock (blockSize);
        }

        return engine->voiceManager.getActiveVoiceCount();
    }

    static constexpr int blockSize = 256;

    TempFolder temp;
    engine::SharedSamplePool pool{ engine::SharedSamplePool::ThreadMode::steppedByCaller };
    std::unique_ptr<engine::SamplerEngine> engine;
    juce::AudioBuffer<float> output{ 2, blockSize };
    juce::String error, warnings;
};
} // namespace velmora::test

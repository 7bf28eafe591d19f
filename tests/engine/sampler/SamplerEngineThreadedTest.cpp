#include "engine/sampler/SamplerEngine.h"

#include "tests/engine/sampler/SamplerEngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora::engine
{
namespace
{
// The audio thread's part runs without pause while a loader thread prepares loads and the message
// thread activates them, rebuilds, republishes settings and changes the loading profile. Under
// ThreadSanitizer this shows that the snapshots, the slots, the sample store and the voice reset hand
// over without a data race; everywhere it shows that nothing crashes or deadlocks.
TEST (SamplerEngineThreaded, LoadsRebuildsAndSettersRunBesideTheAudioThread)
{
    test::SamplerEngineFixture f;
    auto& engine = *f.engine;
    const auto tone = f.writeSfz ("tone.sfz",
                                  "<group> group_label=Lead\n<region> sample=sample0.wav key=60\n"
                                  "<group> group_label=Pad\n<region> sample=sample1.wav key=61\n",
                                  2);
    const auto drums = f.writeSfz ("drums.sfz", "<group>\n<region> sample=sample0.wav key=60\n"
                                                "<region> sample=sample1.wav key=61\n");
    f.load (tone);
    engine.setAudioProcessingActive (true);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> output (2, test::SamplerEngineFixture::blockSize);

            for (int note = 60; ! stop.load(); note = note == 60 ? 61 : 60)
            {
                engine.beginAudioBlock();
                const auto instrument = engine.getInstrument();
                const auto state = engine.getPlaybackState();
                output.clear();
                engine.voiceManager.noteOn (instrument, state, note, 100);
                engine.voiceManager.renderActiveVoices (output, nullptr, 0, output.getNumSamples(), state, {});
                engine.voiceManager.noteOff (instrument, state, note, 0);
                engine.voiceManager.advanceSampleClock (output.getNumSamples());
                blocks.fetch_add (1);
            }
        });

    constexpr int numLoads = 12;
    std::atomic<int> prepared{ 0 };

    std::thread loader (
        [&]
        {
            for (int i = 0; i < numLoads; ++i)
            {
                const auto drumMode = i % 3 == 2;
                juce::String error;
                auto load = engine.prepareSfzLoad (
                    drumMode ? drums : tone, drumMode ? InstrumentPlaybackMode::drums : InstrumentPlaybackMode::tone,
                    &error, nullptr, [] (const LoadProgress&) {}, {}, {});
                EXPECT_NE (load, nullptr) << error;
                engine.pendingSfzLoad.exchange (std::move (load)).reset(); // an unclaimed load is dropped here
                prepared.fetch_add (1);
            }
        });

    for (int step = 0; prepared.load() < numLoads || step < 2 * numLoads; ++step)
    {
        if (auto load = engine.pendingSfzLoad.exchange ({}))
            engine.activatePreparedSfzLoad (std::move (load), step % 2 == 0);

        juce::String error;
        EXPECT_TRUE (engine.rebuildInstrumentFromCurrentDocument (engine.getPlaybackMode(), &error, step % 3 == 0,
                                                                  engine.getInstrument()))
            << error;

        GroupRuntimeSettings settings;
        settings.volumeDb = -0.5 * step;
        EXPECT_TRUE (engine.setGlobalRuntimeSettings (settings, &error)) << error;
        engine.setPlaybackMode (engine.getPlaybackMode());

        if (step % 8 == 4)
            EXPECT_TRUE (engine.setSampleLoadingProfile (
                profileForMode (step % 16 == 4 ? SampleLoadingMode::fullLoad : SampleLoadingMode::fastDisk), &error))
                << error;

        for (int region = 0; engine.triggeredRegionQueue.pop (region);)
            EXPECT_GE (region, 0);

        engine.collectRetiredSnapshots();
    }

    loader.join();

    // Let the audio thread carry out what was asked last before it stops.
    while (engine.isVoiceResetPending())
        std::this_thread::yield();

    stop.store (true);
    audio.join();
    engine.setAudioProcessingActive (false);

    EXPECT_GT (blocks.load(), 0);
    engine.clearInstrument();
    engine.collectRetiredSnapshots();
    EXPECT_EQ (engine.getNumRetainedSnapshots(), 0u);
    EXPECT_EQ (engine.voiceManager.getActiveVoiceCount(), 0);
}
} // namespace
} // namespace velmora::engine

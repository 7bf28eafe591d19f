#include "engine/sampler/SamplerEngine.h"

#include "sfz/document/SfzParser.h"
#include "tests/engine/sampler/SamplerEngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora::engine
{
namespace
{
// An import thread imports instrument after instrument while the audio thread plays and the message
// thread installs each import and edits settings. Under ThreadSanitizer this shows that an import
// touches nothing the other two threads use.
TEST (SamplerEngineImportThreaded, ImportsRunBesideTheAudioThreadAndMessageThreadEdits)
{
    test::SamplerEngineFixture f;
    auto& engine = *f.engine;
    f.load (f.writeSfz ("tone.sfz", "<group> group_label=Lead\n<region> sample=sample0.wav key=60\n", 1));
    engine.setAudioProcessingActive (true);

    const auto folder = f.temp.getFolder();
    const auto importer = [folder]
    {
        ForeignImport imported;
        imported.instrumentName = "Threaded";
        imported.document = sfz::SfzParser()
                                .parseText ("<group>\n<region> sample=m.wav key=60\n", folder.getChildFile ("i.ins"))
                                .document;
        juce::AudioBuffer<float> audio (1, 4800);
        audio.clear();
        audio.setSample (0, 10, 0.5f);
        imported.memorySamples.push_back ({ folder.getChildFile ("m.wav"), std::move (audio), 48000.0 });
        return imported;
    };

    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> output (2, test::SamplerEngineFixture::blockSize);
            while (! stop.load())
            {
                engine.beginAudioBlock();
                const auto instrument = engine.getInstrument();
                const auto state = engine.getPlaybackState();
                output.clear();
                engine.voiceManager.noteOn (instrument, state, 60, 100);
                engine.voiceManager.renderActiveVoices (output, nullptr, 0, output.getNumSamples(), state, {});
                engine.voiceManager.noteOff (instrument, state, 60, 0);
                engine.voiceManager.advanceSampleClock (output.getNumSamples());
            }
        });

    constexpr int numImports = 8;
    std::atomic<int> imported{ 0 };
    std::thread importThread (
        [&]
        {
            for (int i = 0; i < numImports; ++i)
            {
                std::shared_ptr<PreparedSfzLoad> prepared;
                juce::String error;
                EXPECT_TRUE (engine.loadForeignInstrument ("Reading", importer, prepared, &error, nullptr, nullptr,
                                                           [] (const LoadProgress&) {}))
                    << error;
                engine.pendingSfzLoad.exchange (std::move (prepared)).reset();
                imported.fetch_add (1);
            }
        });

    for (int step = 0; imported.load() < numImports || step < numImports; ++step)
    {
        if (auto load = engine.pendingSfzLoad.exchange ({}))
            engine.activatePreparedSfzLoad (std::move (load), true);

        auto settings = engine.globalSettings;
        settings.volumeDb = -(double) (step % 6);
        juce::String error;
        engine.setGlobalRuntimeSettings (settings, &error);
        engine.collectRetiredSnapshots();
        std::this_thread::yield();
    }

    importThread.join();
    stop.store (true);
    audio.join();
    engine.setAudioProcessingActive (false);
    engine.collectRetiredSnapshots();
    EXPECT_EQ (engine.getInstrument()->regions.size(), 1u);
}
} // namespace
} // namespace velmora::engine

#include "engine/instrument/SharedSamplePool.h"
#include "settings/interface/UiSettings.h"
#include "tests/plugin/processor/VelmoraAudioProcessorFixture.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/VoiceFixtures.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
/** Processors that share a private pool, stepped by the test, with their temporary folders in the
    test's configuration folder. */
class VelmoraAudioProcessorEngine : public VelmoraAudioProcessorTest
{
protected:
    std::unique_ptr<VelmoraAudioProcessor> makeProcessorOnPool()
    {
        VelmoraAudioProcessor::Options options;
        options.pool = &pool;
        options.temporaryRoot = root.getChildFile ("Temp");
        return std::make_unique<VelmoraAudioProcessor> (options);
    }

    static void storeInterfaceSettings (const std::function<void (ui_settings::Settings&)>& change)
    {
        auto settings = ui_settings::load();
        change (settings);
        ui_settings::save (settings);
    }

    engine::SharedSamplePool pool{ engine::SharedSamplePool::ThreadMode::steppedByCaller };
};

std::vector<std::uint32_t> lfoSeedsOf (VelmoraAudioProcessor& processor)
{
    std::vector<std::uint32_t> seeds;
    const auto* voices = processor.getEngine().voiceManager.getVoices();
    for (int v = 0; v < engine::VoiceManager::numVoices; ++v)
        for (const auto& lfo : voices[v].lfos)
            seeds.push_back (lfo.getRandomState());
    return seeds;
}

/** Publishes a one-region instrument (a sine on every key) into the processor's engine. */
void publishSine (VelmoraAudioProcessor& processor)
{
    auto region = velmora::test::makePlaybackRegion (velmora::test::makeSineSample (440.0, 48000));
    region.region.keyLow = 0;
    region.region.keyHigh = 127;
    processor.getEngine().publishInstrument (velmora::test::makeInstrument ({ region }));
}

int activeVoicesOf (VelmoraAudioProcessor& processor)
{
    return processor.getEngine().voiceManager.getActiveVoiceCount();
}
} // namespace

TEST_F (VelmoraAudioProcessorEngine, TwoProcessorsShareOneSessionAndOnePoolAndOnlyTheFirstSetsTheCache)
{
    storeInterfaceSettings ([] (auto& s) { s.sampleCacheEnabled = true; });
    auto first = makeProcessorOnPool();
    EXPECT_TRUE (pool.isSampleCacheEnabled());

    storeInterfaceSettings ([] (auto& s) { s.sampleCacheEnabled = false; });
    auto second = makeProcessorOnPool();
    EXPECT_TRUE (pool.isSampleCacheEnabled()) << "the second processor's setting does not reach the pool";

    EXPECT_EQ (pool.getUserCount(), 2);
    EXPECT_NE (first->getEngine().temporarySampleSession, nullptr);
    EXPECT_EQ (first->getEngine().temporarySampleSession, second->getEngine().temporarySampleSession);
    EXPECT_EQ (&first->getSamplePool(), &second->getSamplePool());

    second.reset();
    EXPECT_EQ (pool.getUserCount(), 1);
    first.reset();
    EXPECT_EQ (pool.getUserCount(), 0);
}

TEST_F (VelmoraAudioProcessorEngine, StoredPreferencesReachTheEngineAndThePool)
{
    struct Case
    {
        const char* name;
        engine::SampleLoadingMode loading;
        engine::LibraryPreloadMode preload;
        engine::SampleInterpolationMode interpolation;
    };
    const Case cases[] = {
        { "fast disk, the engine's own start", engine::SampleLoadingMode::fastDisk,
          engine::LibraryPreloadMode::sampleStarts, engine::SampleInterpolationMode::high },
        { "slow disk", engine::SampleLoadingMode::slowDisk, engine::LibraryPreloadMode::fullLibrary,
          engine::SampleInterpolationMode::normal },
        { "full load", engine::SampleLoadingMode::fullLoad, engine::LibraryPreloadMode::off,
          engine::SampleInterpolationMode::high },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        storeInterfaceSettings (
            [&] (auto& s)
            {
                s.sampleLoading = c.loading;
                s.libraryPreload = c.preload;
                s.sampleInterpolation = c.interpolation;
            });

        const auto processor = makeProcessorOnPool();
        const auto profile = engine::profileForMode (c.loading);
        EXPECT_EQ (processor->getSampleLoadingMode(), c.loading);
        EXPECT_EQ (processor->getEngine().sampleStore.getLoadingProfile(), profile);
        EXPECT_EQ (processor->getLibraryPreloadMode(), c.preload);
        EXPECT_EQ (processor->getSampleInterpolationMode(), c.interpolation);
        EXPECT_EQ (processor->getEngine().voiceManager.getSampleInterpolationMode(), c.interpolation);

        // The preload request is refreshed even when the profile did not change.
        const auto request = pool.getLibraryPreloadRequest();
        EXPECT_EQ (request.mode, c.preload);
        EXPECT_EQ (request.profile.mode, c.loading);
        EXPECT_EQ (pool.getQuillonHostManifest(), juce::File());

        // Asking for the mode in use again changes nothing and succeeds.
        const auto generation = pool.getPreloadGeneration();
        EXPECT_TRUE (processor->setSampleLoadingMode (c.loading, nullptr));
        EXPECT_EQ (pool.getPreloadGeneration(), generation);
    }
}

TEST_F (VelmoraAudioProcessorEngine, AModeOutsideTheThreeLoadsInFullAndThePreloadFollowsTheSetter)
{
    const auto processor = makeProcessorOnPool();
    juce::String error;
    EXPECT_TRUE (processor->setSampleLoadingMode (static_cast<engine::SampleLoadingMode> (7), &error));
    EXPECT_EQ (processor->getSampleLoadingMode(), engine::SampleLoadingMode::fullLoad);
    EXPECT_EQ (pool.getLibraryPreloadRequest().profile.mode, engine::SampleLoadingMode::fullLoad);

    const auto generation = pool.getPreloadGeneration();
    processor->setLibraryPreloadMode (engine::LibraryPreloadMode::fullLibrary);
    EXPECT_EQ (pool.getLibraryPreloadRequest().mode, engine::LibraryPreloadMode::fullLibrary);
    EXPECT_EQ (pool.getPreloadGeneration(), generation + 1);
    processor->setLibraryPreloadMode (engine::LibraryPreloadMode::fullLibrary);
    EXPECT_EQ (pool.getPreloadGeneration(), generation + 1);
}

TEST_F (VelmoraAudioProcessorEngine, FullPreparationPreparesVoicesBuffersAndKeepsTheLfoSeeds)
{
    const auto processor = makeProcessorOnPool();
    processor->prepareToPlay (48000.0, 512);
    const auto seeds = lfoSeedsOf (*processor);
    EXPECT_EQ (std::count (seeds.begin(), seeds.end(), 0u), 0);

    processor->prepareToPlay (0.0, 0);
    auto& engine = processor->getEngine();
    EXPECT_EQ (engine.voiceManager.getSampleRate(), 44100.0);
    EXPECT_EQ (engine.sendBufferSamples, 1);
    EXPECT_EQ (engine.sendBufferChannels, 2);
    EXPECT_EQ (processor->getPreparedBlockSize(), 0);

    processor->prepareToPlay (96000.0, 128);
    EXPECT_EQ (engine.voiceManager.getSampleRate(), 96000.0);
    EXPECT_EQ (lfoSeedsOf (*processor), seeds);

    // Another processor's voices draw new seeds.
    const auto other = makeProcessorOnPool();
    other->prepareToPlay (48000.0, 512);
    const auto otherSeeds = lfoSeedsOf (*other);
    EXPECT_EQ (std::find_first_of (otherSeeds.begin(), otherSeeds.end(), seeds.begin(), seeds.end()), otherSeeds.end());
}

TEST_F (VelmoraAudioProcessorEngine, CheapPreparationAndReleaseSilenceTheVoicesWithoutAllocating)
{
    const auto processor = makeProcessorOnPool();
    publishSine (*processor);
    processor->prepareToPlay (48000.0, 256);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    play (*processor, midi);
    ASSERT_EQ (activeVoicesOf (*processor), 1);

    {
        velmora::test::AllocationProbe probe;
        processor->prepareToPlay (48000.0, 256);
        EXPECT_EQ (probe.getAllocationCount(), 0);
        EXPECT_EQ (probe.getFreeCount(), 0);
    }
    EXPECT_EQ (activeVoicesOf (*processor), 0);
    EXPECT_EQ (processor->getEngine().voiceManager.getActiveNoteCount(), 0);

    play (*processor, midi);
    ASSERT_EQ (activeVoicesOf (*processor), 1);
    processor->releaseResources();
    EXPECT_EQ (activeVoicesOf (*processor), 0);
    EXPECT_EQ (processor->getPreparedSampleRate(), 48000.0);
}

TEST_F (VelmoraAudioProcessorEngine, MidiIsPlayedAtItsSampleWithoutAllocating)
{
    const auto processor = makeProcessorOnPool();
    publishSine (*processor);
    processor->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 100);
    midi.addEvent (juce::MidiMessage::pitchWheel (16, 12000), 120);

    processor->processBlock (buffer, midi); // warm-up
    processor->prepareToPlay (48000.0, 256);

    velmora::test::AllocationProbe probe;
    processor->processBlock (buffer, midi);
    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);

    EXPECT_EQ (buffer.getMagnitude (0, 0, 100), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 100, 20), 0.0f);
    EXPECT_GT (processor->getEngine().voiceManager.getMidiState().pitchBend, 0.0f);
}
} // namespace velmora::plugin::test

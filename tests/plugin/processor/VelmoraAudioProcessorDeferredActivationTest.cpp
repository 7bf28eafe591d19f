#include "engine/state/PluginStateSerializer.h"
#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/AllocationProbe.h"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

namespace velmora::plugin::test
{
namespace
{
using Phase = DeferredSwapFade::Phase;

class VelmoraAudioProcessorDeferredActivation : public VelmoraAudioProcessorRender
{
protected:
    /** Renders blocks until the published instrument changes; the 1-based block it changed in, or 0. The
        allocations and frees of every processBlock are added up. */
    int blocksUntilSwap (VelmoraAudioProcessor& processor, int blockSize, int maxBlocks = 200,
                         const juce::MidiBuffer& firstBlockMidi = {})
    {
        const auto before = processor.getEngine().getInstrument();
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        for (int block = 1; block <= maxBlocks; ++block)
        {
            auto midi = block == 1 ? firstBlockMidi : juce::MidiBuffer();
            {
                velmora::test::AllocationProbe probe;
                processor.processBlock (buffer, midi);
                audioThreadAllocations += probe.getAllocationCount();
                audioThreadFrees += probe.getFreeCount();
            }
            if (processor.getEngine().getInstrument() != before)
                return block;
        }
        return 0;
    }

    /** The instrument of the load waiting in the engine. */
    static std::shared_ptr<const engine::PlaybackInstrument> pendingInstrumentOf (VelmoraAudioProcessor& processor)
    {
        const auto pending = processor.getEngine().pendingSfzLoad.load();
        return pending != nullptr ? pending->instrument : nullptr;
    }

    std::int64_t audioThreadAllocations = 0, audioThreadFrees = 0;
};

TEST_F (VelmoraAudioProcessorDeferredActivation, ALoadSwapsInTheBlockWhereTheTenMillisecondFadeOutEnds)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        int swapBlock;
        int fadeLength;
    };
    const Case cases[] = {
        { 44100.0, 64, 7, 441 },  { 48000.0, 64, 8, 480 }, { 48000.0, 480, 1, 480 },
        { 44100.0, 440, 2, 441 }, { 0.0, 64, 7, 441 }, // a host reporting no rate: 441
    };
    const auto file = writeInstrument ("next");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, blocks of " << c.blockSize);
        auto processor = makePrepared (c.sampleRate, c.blockSize);
        ASSERT_TRUE (prepareDeferred (*processor, file)) << error;
        const auto expected = pendingInstrumentOf (*processor);
        ASSERT_NE (expected, nullptr);

        EXPECT_EQ (blocksUntilSwap (*processor, c.blockSize), c.swapBlock);
        EXPECT_EQ (processor->getEngine().getInstrument(), expected);
        EXPECT_FALSE (processor->isDeferredSfzLoadPending());

        // The fade-in starts with the next block, from silence.
        const auto& fade = processor->getDeferredSwapFade();
        EXPECT_EQ (fade.getPhase(), Phase::fadingIn);
        EXPECT_EQ (fade.getGain(), 0.0f);
        EXPECT_EQ (fade.getSamplesLeft(), c.fadeLength);
        int fadeInBlocks = 0;
        while (fade.getPhase() != Phase::idle && fadeInBlocks < 100)
        {
            render (*processor, c.blockSize);
            ++fadeInBlocks;
        }
        EXPECT_EQ (fadeInBlocks, (c.fadeLength + c.blockSize - 1) / c.blockSize);
        EXPECT_EQ (fade.getGain(), 1.0f);
    }
    EXPECT_EQ (audioThreadAllocations, 0);
    EXPECT_EQ (audioThreadFrees, 0) << "nothing the swap replaced is freed on the audio thread";
}

TEST_F (VelmoraAudioProcessorDeferredActivation, AHeldKeyOrTheSustainPedalHoldsTheSwapBack)
{
    auto processor = makePrepared (48000.0, 256);
    publishConstant (*processor, 0.5f); // the pedal holds sounding notes only
    ASSERT_TRUE (prepareDeferred (*processor, writeInstrument ("next"))) << error;

    EXPECT_EQ (blocksUntilSwap (*processor, 256, 20, midiOf ({ { 0, noteOn() } })), 0) << "a key is held";
    EXPECT_EQ (processor->getDeferredSwapFade().getPhase(), Phase::idle);

    EXPECT_EQ (blocksUntilSwap (*processor, 256, 20, midiOf ({ { 0, pedal (true) }, { 10, noteOff() } })), 0)
        << "the note is held by the pedal";
    EXPECT_TRUE (processor->isDeferredSfzLoadPending());

    EXPECT_EQ (blocksUntilSwap (*processor, 256, 20, midiOf ({ { 0, pedal (false) } })), 2)
        << "pedal up: the 480-sample fade ends in the second block";
}

TEST_F (VelmoraAudioProcessorDeferredActivation, AKeyFiveMillisecondsIntoTheFadeTurnsItBackOver240Samples)
{
    auto processor = makePrepared (48000.0, 240);
    ASSERT_TRUE (prepareDeferred (*processor, writeInstrument ("next"))) << error;
    const auto before = processor->getEngine().getInstrument();
    const auto& fade = processor->getDeferredSwapFade();

    render (*processor, 240);
    EXPECT_EQ (fade.getPhase(), Phase::fadingOut);
    EXPECT_NEAR (fade.getGain(), 0.5f, 1e-6f);

    render (*processor, 240, midiOf ({ { 120, noteOn() } }));
    EXPECT_EQ (fade.getPhase(), Phase::idle) << "back at full gain after max (1, round (480 x 0.5)) samples";
    EXPECT_EQ (fade.getGain(), 1.0f);
    EXPECT_EQ (processor->getEngine().getInstrument(), before);
    EXPECT_TRUE (processor->isDeferredSfzLoadPending()) << "the load waits for the next quiet moment";

    EXPECT_EQ (blocksUntilSwap (*processor, 240, 20, midiOf ({ { 0, noteOff() } })), 2);
}

TEST_F (VelmoraAudioProcessorDeferredActivation, OfTwoQuickLoadsTheSecondWins)
{
    auto processor = makePrepared (48000.0, 512);
    const auto first = writeInstrument ("first");
    const auto second = writeInstrument ("second");
    ASSERT_TRUE (prepareDeferred (*processor, first)) << error;
    const std::weak_ptr<const engine::PlaybackInstrument> firstInstrument = pendingInstrumentOf (*processor);
    ASSERT_TRUE (prepareDeferred (*processor, second)) << error;
    const auto secondInstrument = pendingInstrumentOf (*processor);

    EXPECT_EQ (blocksUntilSwap (*processor, 512), 1);
    EXPECT_EQ (processor->getEngine().getInstrument(), secondInstrument);
    EXPECT_TRUE (processor->consumeDeferredSfzActivationFlag());
    EXPECT_EQ (processor->getEngine().document.sourceFile, second);

    processor->getEngine().collectRetiredSnapshots();
    EXPECT_TRUE (firstInstrument.expired()) << "the replaced load is released off the audio thread";
}

TEST_F (VelmoraAudioProcessorDeferredActivation, TheMessageThreadTakesTheSwappedInLoadOverOnce)
{
    auto processor = makePrepared (48000.0, 512);
    publishConstant (*processor, 0.5f);
    const std::weak_ptr<const engine::PlaybackInstrument> old = processor->getEngine().getInstrument();
    auto& engine = processor->getEngine();
    const auto file = writeInstrument ("next");

    EXPECT_FALSE (processor->consumeDeferredSfzActivationFlag());
    ASSERT_TRUE (prepareDeferred (*processor, file)) << error;
    EXPECT_FALSE (processor->consumeDeferredSfzActivationFlag()) << "nothing swapped yet";
    EXPECT_TRUE (processor->isDeferredSfzLoadPending());
    EXPECT_EQ (engine.document.sourceFile, juce::File());

    ASSERT_EQ (blocksUntilSwap (*processor, 512), 1);
    EXPECT_TRUE (processor->deferredSfzActivationFlag.load());
    EXPECT_EQ (engine.document.sourceFile, juce::File()) << "the audio thread leaves the document alone";
    engine.collectRetiredSnapshots();
    EXPECT_FALSE (old.expired()) << "the replaced instrument rides with the load to the message thread";

    EXPECT_TRUE (processor->consumeDeferredSfzActivationFlag());
    EXPECT_EQ (engine.document.sourceFile, file);
    EXPECT_FALSE (engine.useModeDefaults);
    EXPECT_FALSE (processor->consumeDeferredSfzActivationFlag());

    engine.collectRetiredSnapshots();
    EXPECT_TRUE (old.expired());
    EXPECT_EQ (audioThreadFrees, 0);
}

// The document must never part from the instrument that plays: an untaken swap survives a failed
// preparation, and an edit takes it over before it works on the document.
TEST_F (VelmoraAudioProcessorDeferredActivation, AnUntakenSwapSurvivesAFailedLoadAndEditsTakeItOverFirst)
{
    auto processor = makePrepared (48000.0, 512);
    auto& engine = processor->getEngine();
    const auto file = writeInstrument ("next");
    ASSERT_TRUE (prepareDeferred (*processor, file)) << error;
    ASSERT_EQ (blocksUntilSwap (*processor, 512), 1);

    EXPECT_FALSE (prepareDeferred (*processor, files.getFolder().getChildFile ("missing.sfz")));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_TRUE (processor->consumeDeferredSfzActivationFlag()) << "the failed load left the flag alone";
    EXPECT_EQ (engine.document.sourceFile, file);

    const auto other = writeInstrument ("other");
    ASSERT_TRUE (prepareDeferred (*processor, other)) << error;
    ASSERT_EQ (blocksUntilSwap (*processor, 512), 2) << "after the first swap's fade-in";
    engine.setPlaybackMode (InstrumentPlaybackMode::drums); // an edit before the editor's timer came by
    EXPECT_EQ (engine.document.sourceFile, other);
    EXPECT_TRUE (processor->consumeDeferredSfzActivationFlag()) << "the swap is still reported once";
    EXPECT_FALSE (processor->consumeDeferredSfzActivationFlag());
}

TEST_F (VelmoraAudioProcessorDeferredActivation, ASaveBeforeTheTakeoverSavesTheSwappedInInstrument)
{
    auto processor = makePrepared (48000.0, 512);
    const auto file = writeInstrument ("next");
    ASSERT_TRUE (prepareDeferred (*processor, file)) << error;
    ASSERT_EQ (blocksUntilSwap (*processor, 512), 1);

    // The host saves before the editor's timer has come by: the state names the instrument that plays.
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto saved =
        engine::PluginStateSerializer::readFromData (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->sfzFile, file);
    EXPECT_TRUE (saved->sfzDocumentText.contains ("next")) << saved->sfzDocumentText;
    EXPECT_TRUE (processor->consumeDeferredSfzActivationFlag()) << "the editor still hears of the swap";
}

TEST_F (VelmoraAudioProcessorDeferredActivation, TwoSwapsBeforeATakeoverFreeNothingOnTheAudioThread)
{
    auto processor = makePrepared (48000.0, 128);
    publishConstant (*processor, 0.5f);
    auto& engine = processor->getEngine();
    const std::weak_ptr<const engine::PlaybackInstrument> original = engine.getInstrument();

    ASSERT_TRUE (prepareDeferred (*processor, writeInstrument ("first"))) << error;
    const std::weak_ptr<const engine::PlaybackInstrument> first = pendingInstrumentOf (*processor);
    ASSERT_EQ (blocksUntilSwap (*processor, 128, 20, midiOf ({ { 0, noteOn() }, { 64, noteOff() } })), 4);
    for (int i = 0; i < 4; ++i) // the fade-in
        blocksUntilSwap (*processor, 128, 1);

    const auto second = writeInstrument ("second");
    ASSERT_TRUE (prepareDeferred (*processor, second)) << error;
    ASSERT_EQ (blocksUntilSwap (*processor, 128), 4);

    EXPECT_EQ (audioThreadAllocations, 0);
    EXPECT_EQ (audioThreadFrees, 0);
    engine.collectRetiredSnapshots();
    EXPECT_FALSE (original.expired());
    EXPECT_FALSE (first.expired());

    EXPECT_TRUE (processor->consumeDeferredSfzActivationFlag());
    EXPECT_EQ (engine.document.sourceFile, second) << "the takeover moves the newest document";
    engine.collectRetiredSnapshots();
    EXPECT_TRUE (original.expired());
    EXPECT_TRUE (first.expired());
}

// A device that never calls back would keep a load waiting forever: the editor activates it directly.
TEST_F (VelmoraAudioProcessorDeferredActivation, WithoutAudioCallbacksTheWaitingLoadIsActivatedDirectly)
{
    auto processor = makePrepared (48000.0, 512);
    auto& engine = processor->getEngine();
    const auto file = writeInstrument ("next");
    EXPECT_TRUE (processor->hasAudioCallbackStalled()) << "no callback ran yet";
    EXPECT_FALSE (processor->activatePendingSfzLoadDirectly()) << "nothing waits";

    ASSERT_TRUE (prepareDeferred (*processor, file)) << error;
    const auto expected = pendingInstrumentOf (*processor);
    EXPECT_TRUE (processor->activatePendingSfzLoadDirectly());
    EXPECT_EQ (engine.getInstrument(), expected);
    EXPECT_EQ (engine.document.sourceFile, file);
    EXPECT_FALSE (processor->isDeferredSfzLoadPending());

    // While callbacks run (a key held), the swap is the audio thread's.
    render (*processor, 512, midiOf ({ { 0, noteOn() } }));
    ASSERT_TRUE (prepareDeferred (*processor, writeInstrument ("other"))) << error;
    render (*processor, 512);
    EXPECT_FALSE (processor->hasAudioCallbackStalled());
    EXPECT_FALSE (processor->activatePendingSfzLoadDirectly());
    EXPECT_TRUE (processor->isDeferredSfzLoadPending());

    std::this_thread::sleep_for (std::chrono::milliseconds (VelmoraAudioProcessor::audioCallbackStallMs + 50));
    EXPECT_TRUE (processor->hasAudioCallbackStalled());
    EXPECT_TRUE (processor->activatePendingSfzLoadDirectly());
    EXPECT_EQ (engine.document.sourceFile.getFileName(), "other.sfz");

    processor->releaseResources();
    EXPECT_TRUE (processor->hasAudioCallbackStalled()) << "released audio never calls back";
}
} // namespace
} // namespace velmora::plugin::test

#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/AllocationProbe.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace velmora::plugin::test
{
namespace
{
using VelmoraAudioProcessorCallback = VelmoraAudioProcessorRender;

int firstNonZero (const juce::AudioBuffer<float>& buffer, int channel)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample (channel, i) != 0.0f)
            return i;
    return -1;
}

void expectIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, int offset = 0)
{
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (c, offset + i), expected.getSample (c, i)) << "channel " << c << ", " << i;
}

/** Runs the worker until it has nothing left to build. */
void settleEffects (fx::FxPreparationWorker& worker)
{
    for (int i = 0; i < 1000 && worker.runPass(); ++i)
    {
    }
}

TEST_F (VelmoraAudioProcessorCallback, ANoteOnAt100Of512StartsOnItsSampleAsInTwoBlocks)
{
    auto whole = makePrepared (48000.0, 512);
    publishConstant (*whole, 0.5f);
    const auto output = render (*whole, 512, midiOf ({ { 100, noteOn() } }));

    EXPECT_EQ (firstNonZero (output, 0), 100) << "samples 0 to 99 are rendered before the note starts";
    EXPECT_EQ (firstNonZero (output, 1), 100);

    // The same as a block that ends at the event and one that starts with it.
    auto split = makePrepared (48000.0, 512);
    publishConstant (*split, 0.5f);
    const auto before = render (*split, 100);
    const auto after = render (*split, 412, midiOf ({ { 0, noteOn() } }));
    expectIdentical (output, before);
    expectIdentical (output, after, 100);
}

TEST_F (VelmoraAudioProcessorCallback, EventPositionsAreLimitedToTheBlock)
{
    struct Case
    {
        const char* name;
        std::vector<int> positions; // of note-ons of keys 60, 64, ...
        int firstSounding;          // -1: silent block
        int heldAfter;
    };
    const Case cases[] = {
        { "no MIDI", {}, -1, 0 },
        { "two notes on one sample", { 200, 200 }, 200, 2 },
        { "a negative position plays from the start", { -30 }, 0, 1 },
        { "a position beyond the block is applied at its end", { 700 }, -1, 1 },
        { "the last sample", { 511 }, 511, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makePrepared (48000.0, 512);
        publishConstant (*processor, 0.25f);
        juce::MidiBuffer midi;
        for (size_t i = 0; i < c.positions.size(); ++i)
            midi.addEvent (noteOn (60 + 4 * (int) i), c.positions[i]);

        const auto output = render (*processor, 512, midi);
        EXPECT_EQ (firstNonZero (output, 0), c.firstSounding);
        EXPECT_EQ (processor->getEngine().voiceManager.getActiveNoteCount(), c.heldAfter);
        EXPECT_EQ (processor->consumeMidiActivityFlag(), ! c.positions.empty());
    }

    // Two notes on one sample both start there: twice the one note's level.
    auto one = makePrepared (48000.0, 512);
    auto two = makePrepared (48000.0, 512);
    publishConstant (*one, 0.25f);
    publishConstant (*two, 0.25f);
    const auto single = render (*one, 512, midiOf ({ { 200, noteOn (60) } }));
    const auto both = render (*two, 512, midiOf ({ { 200, noteOn (60) }, { 200, noteOn (64) } }));
    EXPECT_NEAR (both.getSample (0, 300), 2.0f * single.getSample (0, 300), 1e-5f);
    EXPECT_GT (single.getSample (0, 300), 0.0f);
}

// A host block longer than prepared is rendered in chunks of the prepared size: the same samples as the
// host sending those chunks itself, with nothing allocated and no buffer grown.
TEST_F (VelmoraAudioProcessorCallback, ALongHostBlockRendersAsChunksOfThePreparedSize)
{
    auto chunked = makePrepared (48000.0, 256);
    auto reference = makePrepared (48000.0, 256);
    for (auto* p : { chunked.get(), reference.get() })
    {
        publishConstant (*p, 0.5f);
        p->getFxEngine().getSendRack().setSlotEffectType (0, fx::EffectType::delay);
        p->getFxEngine().getSendRack().setSlotAmount (0, 0.5f);
    }
    settleEffects (*worker);
    render (*chunked, 256);
    render (*reference, 256);

    juce::AudioBuffer<float> output (2, 1000);
    auto midi = midiOf ({ { 300, noteOn (60) }, { 900, noteOn (67) }, { 2000, noteOff (60) } });
    {
        velmora::test::AllocationProbe probe;
        chunked->processBlock (output, midi);
        EXPECT_EQ (probe.getAllocationCount(), 0);
        EXPECT_EQ (probe.getFreeCount(), 0);
    }
    EXPECT_EQ (chunked->getEngine().sendBufferSamples, 256) << "the send buses keep their prepared size";
    EXPECT_EQ (firstNonZero (output, 0), 300);
    EXPECT_EQ (chunked->getEngine().voiceManager.getActiveNoteCount(), 1) << "the note-off beyond the block applied";

    const std::vector<std::pair<int, juce::MidiBuffer>> chunks = {
        { 256, {} },
        { 256, midiOf ({ { 44, noteOn (60) } }) },
        { 256, {} },
        { 232, midiOf ({ { 132, noteOn (67) }, { 1232, noteOff (60) } }) },
    };
    int offset = 0;
    for (const auto& [length, events] : chunks)
    {
        SCOPED_TRACE (offset);
        expectIdentical (output, render (*reference, length, events), offset);
        offset += length;
    }
}

TEST_F (VelmoraAudioProcessorCallback, OutputTrimAndBalancePan)
{
    struct Case
    {
        const char* name;
        int numChannels;
        double volumeDb, pan;
        float left, right; // expected factor against the untrimmed output
    };
    const Case cases[] = {
        { "0 dB, centre: untouched", 2, 0.0, 0.0, 1.0f, 1.0f },
        { "-96 dB is silence", 2, -96.0, 0.0, 0.0f, 0.0f },
        { "-6.02 dB halves", 2, 20.0 * std::log10 (0.5), 0.0, 0.5f, 0.5f },
        { "pan +100 silences the left", 2, 0.0, 100.0, 0.0f, 1.0f },
        { "pan -50 halves the right", 2, 0.0, -50.0, 1.0f, 0.5f },
        { "pan and volume together", 2, 20.0 * std::log10 (0.5), 50.0, 0.25f, 0.5f },
        { "mono ignores pan", 1, 0.0, 100.0, 1.0f, 1.0f },
        { "mono takes the volume", 1, -96.0, -100.0, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto reference = makePrepared (48000.0, 512, c.numChannels);
        auto trimmed = makePrepared (48000.0, 512, c.numChannels);
        trimmed->setOutputTrim (c.volumeDb, c.pan);
        trimmed->prepareToPlay (48000.0, 512); // the trim starts at its value, without a ramp
        publishConstant (*reference, 0.5f);
        publishConstant (*trimmed, 0.5f);

        const auto expected = render (*reference, 512, midiOf ({ { 0, noteOn() } }));
        const auto actual = render (*trimmed, 512, midiOf ({ { 0, noteOn() } }));
        ASSERT_EQ (actual.getNumChannels(), c.numChannels);
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_FLOAT_EQ (actual.getSample (0, i), expected.getSample (0, i) * c.left) << i;
            if (c.numChannels > 1)
                ASSERT_FLOAT_EQ (actual.getSample (1, i), expected.getSample (1, i) * c.right) << i;
        }
        if (c.left == 1.0f && c.right == 1.0f)
            expectIdentical (actual, expected);
    }
}

TEST_F (VelmoraAudioProcessorCallback, ATrimChangeRampsOver20Milliseconds)
{
    auto processor = makePrepared (48000.0, 1024);
    publishConstant (*processor, 0.5f);
    render (*processor, 1024, midiOf ({ { 0, noteOn() } }));

    processor->setOutputTrim (-96.0, 0.0);
    const auto output = render (*processor, 1024);
    const auto rampLength = VelmoraAudioProcessor::getOutputTrimRampLength (48000.0);
    ASSERT_EQ (rampLength, 960);
    for (int i = 1; i < rampLength - 1; ++i)
        ASSERT_LT (std::abs (output.getSample (0, i)), std::abs (output.getSample (0, i - 1))) << i;
    for (int i = rampLength - 1; i < 1024; ++i)
        ASSERT_EQ (output.getSample (0, i), 0.0f) << i;
}

TEST_F (VelmoraAudioProcessorCallback, NoSampleLeavesNonFiniteOrBeyondTwo)
{
    struct Case
    {
        const char* name;
        float value;
        float left, right;
    };
    const Case cases[] = {
        { "+5 x gain becomes 2", 5000.0f, 2.0f, -2.0f },
        { "NaN becomes 0", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f },
        { "infinity becomes 0", std::numeric_limits<float>::infinity(), 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makePrepared (48000.0, 256);
        publishConstant (*processor, c.value);
        const auto output = render (*processor, 256, midiOf ({ { 10, noteOn() } }));
        for (int i = 10; i < 256; ++i)
        {
            ASSERT_EQ (output.getSample (0, i), c.left) << i;
            ASSERT_EQ (output.getSample (1, i), c.right) << i;
        }
    }
}

TEST_F (VelmoraAudioProcessorCallback, MetersJumpUpAndFall30DecibelsASecond)
{
    for (const int numChannels : { 2, 1 })
    {
        SCOPED_TRACE (numChannels);
        auto processor = makePrepared (48000.0, 480, numChannels);
        EXPECT_EQ (processor->getOutputPeakDb (0), -60.0f);

        publishConstant (*processor, 5000.0f); // held at the output limit of 2
        render (*processor, 480, midiOf ({ { 0, noteOn() } }));
        const auto limitDb = 20.0f * std::log10 (2.0f);
        EXPECT_NEAR (processor->getOutputPeakDb (0), limitDb, 1e-4f);
        EXPECT_NEAR (processor->getOutputPeakDb (1), limitDb, 1e-4f) << "mono shows the same on both";

        render (*processor, 480, midiOf ({ { 0, juce::MidiMessage::allSoundOff (1) } })); // 10 ms fade
        auto previous = processor->getOutputPeakDb (0);
        for (int block = 0; block < 10; ++block)
        {
            const auto output = render (*processor, 480);
            ASSERT_EQ (output.getMagnitude (0, 0, 480), 0.0f);
            EXPECT_NEAR (processor->getOutputPeakDb (0), previous - 0.3f, 1e-4f) << "10 ms fall 0.3 dB";
            previous = processor->getOutputPeakDb (0);
        }
        for (int block = 0; block < 300; ++block)
            render (*processor, 480);
        EXPECT_EQ (processor->getOutputPeakDb (0), -60.0f);
        EXPECT_EQ (processor->getOutputPeakDb (1), -60.0f);
        EXPECT_GT (processor->getCpuLoadPercent(), 0.0f);
    }
}

// The meters take the block's largest magnitude wherever in the block it lies: sound that starts only
// in the block's last few samples (the last of several lanes, a group of four after them, a single
// sample at the end) still shows at the output limit.
TEST_F (VelmoraAudioProcessorCallback, MetersSeeSoundInAnyPartOfTheBlock)
{
    struct Case
    {
        int blockSize, noteOnAt;
    };
    const Case cases[] = { { 16, 12 }, { 32, 28 }, { 20, 16 }, { 18, 17 }, { 3, 2 }, { 64, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.blockSize << " samples, note at " << c.noteOnAt);
        auto processor = makePrepared (48000.0, c.blockSize);
        publishConstant (*processor, 5000.0f);
        const auto output = render (*processor, c.blockSize, midiOf ({ { c.noteOnAt, noteOn() } }));
        ASSERT_EQ (output.getSample (0, c.noteOnAt), 2.0f);
        ASSERT_EQ (firstNonZero (output, 0), c.noteOnAt);
        EXPECT_NEAR (processor->getOutputPeakDb (0), 20.0f * std::log10 (2.0f), 1e-4f);
        EXPECT_NEAR (processor->getOutputPeakDb (1), 20.0f * std::log10 (2.0f), 1e-4f);
    }
}

// Offline rendering waits for an effect that is still being prepared and renders with it.
TEST_F (VelmoraAudioProcessorCallback, AnOfflineBlockWaitsUntilTheEffectIsReady)
{
    auto processor = makePrepared (48000.0, 256);
    processor->setNonRealtime (true);
    auto& fx = processor->getFxEngine();
    fx.getMasterRack().setSlotEffectType (0, fx::EffectType::eq);
    ASSERT_TRUE (fx.isPreparationPending());

    std::atomic<bool> finished{ false };
    std::thread audio (
        [&]
        {
            render (*processor, 256);
            finished = true;
        });

    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_FALSE (finished.load()) << "the block waits while the effect has no processor";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! finished && std::chrono::steady_clock::now() < deadline)
    {
        worker->runPass();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    audio.join();
    EXPECT_TRUE (finished.load());
    EXPECT_FALSE (fx.isPreparationPending()) << "the block took the prepared effect into use";
}

TEST_F (VelmoraAudioProcessorCallback, AnOfflineWaitThatGaveUpIsNotRepeatedForTheSameRequests)
{
    auto processor = makePrepared (48000.0, 256);
    processor->setNonRealtime (true);
    auto& fx = processor->getFxEngine();
    fx.getMasterRack().setSlotEffectType (0, fx::EffectType::eq);
    fx.offlineGenerationStamp = fx.getConfigurationGenerationSum(); // as a wait that timed out leaves it

    const auto start = std::chrono::steady_clock::now();
    render (*processor, 256);
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));
    EXPECT_TRUE (fx.isPreparationPending());

    // Realtime rendering never waits.
    processor->setNonRealtime (false);
    fx.getMasterRack().setSlotEffectType (1, fx::EffectType::compressor);
    render (*processor, 256);
    EXPECT_TRUE (fx.isPreparationPending());
}

// In steady state, with group, master and send effects running and MIDI arriving, a block neither
// allocates nor frees.
TEST_F (VelmoraAudioProcessorCallback, ABlockAllocatesAndFreesNothing)
{
    auto processor = makePrepared (48000.0, 512);
    publishConstant (*processor, 0.5f);
    auto& fx = processor->getFxEngine();
    fx.getGroupRack().setSlotEffectType (0, fx::EffectType::compressor);
    fx.getMasterRack().setSlotEffectType (0, fx::EffectType::eq);
    fx.getSendRack().setSlotEffectType (0, fx::EffectType::reverb);
    fx.getSendRack().setSlotAmount (0, 0.5f);
    settleEffects (*worker);
    ASSERT_FALSE (fx.isPreparationPending());

    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<juce::MidiBuffer> blocks;
    for (int b = 0; b < 40; ++b)
        blocks.push_back (midiOf ({ { b * 7, noteOn (40 + b) },
                                    { 300, juce::MidiMessage::controllerEvent (1, 1, b) },
                                    { 400, noteOff (40 + b) } }));
    for (int b = 0; b < 10; ++b)
        processor->processBlock (buffer, blocks[(size_t) b]);
    processor->setOutputTrim (-3.0, 20.0); // a trim ramp under way too

    velmora::test::AllocationProbe probe;
    for (int b = 10; b < 40; ++b)
        processor->processBlock (buffer, blocks[(size_t) b]);
    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
}
} // namespace
} // namespace velmora::plugin::test

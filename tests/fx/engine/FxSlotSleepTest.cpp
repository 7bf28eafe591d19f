// A slot running the product's own effects on silence: it stops running its effect once the output has
// stayed silent for the effect's hold, plays exactly what the effect plays until then, wakes at the next
// sound on its first frame whatever the block size, and a restart leaves the effect as a fresh one.
#include "fx/engine/FxProcessorFactory.h"
#include "fx/engine/FxRackProcessor.h"

#include "tests/fx/FxRenderFixture.h"
#include "tests/fx/engine/FxTestEffects.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace velmora::fx
{
namespace
{
constexpr double rate = 48000.0;

FxSlotState slotOf (EffectType type, std::initializer_list<std::pair<int, float>> changes = {})
{
    FxSlotState slot;
    slot.type = type;
    slot.amount = 1.0f;
    slot.params = test::valuesWith (type, changes);
    return slot;
}

/** One insert slot on the product's effects, its processor prepared. */
struct SleepFixture
{
    std::shared_ptr<FxPreparationWorker> worker = std::make_shared<FxPreparationWorker> (createFxProcessor, false);
    std::unique_ptr<FxRackProcessor> rack = std::make_unique<FxRackProcessor> (worker);

    explicit SleepFixture (const FxSlotState& state)
    {
        rack->prepare (rate, 512, 2);
        rack->setSlotState (0, state);
        test::settle (*worker); // the first block takes the processor into use
    }
    ~SleepFixture()
    {
        rack.reset();
        test::settle (*worker);
    }

    FxSlotProcessor& slot() { return rack->getSlot (0); }
};

/** Stereo noise of numFrames frames, then silence up to totalFrames. */
juce::AudioBuffer<float> burstThenSilence (int noiseFrames, int totalFrames, juce::int64 seed)
{
    juce::AudioBuffer<float> input (2, totalFrames);
    input.clear();
    const auto noise = test::makeNoise (2, noiseFrames, seed);
    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, 0, noise, c, 0, noiseFrames);
    return input;
}

/** Runs the buffer through the slot in blocks, in place; returns the frame at whose block's end the slot
    first slept, or -1. */
int runThroughSlot (FxSlotProcessor& slot, juce::AudioBuffer<float>& buffer, int blockSize)
{
    auto asleepAt = -1;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, length);
        slot.processProtected (block, false);
        if (asleepAt < 0 && slot.isAsleep())
            asleepAt = start + length;
    }
    return asleepAt;
}

int lastFrameAbove (const juce::AudioBuffer<float>& buffer, float level)
{
    auto last = -1;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = buffer.getNumSamples() - 1; i > last; --i)
            if (std::abs (buffer.getSample (c, i)) > level)
            {
                last = i;
                break;
            }
    return last;
}

struct Case
{
    const char* name;
    FxSlotState slot;
};

const Case cases[]{
    { "reverb", slotOf (EffectType::reverb) },
    { "delay", slotOf (EffectType::delay, { { 0, 300.0f }, { 2, 40.0f } }) },
    { "chorus", slotOf (EffectType::chorus) },
    { "phaser", slotOf (EffectType::phaser) },
    { "eq", slotOf (EffectType::eq, { { 2, 6.0f } }) },
    { "compressor", slotOf (EffectType::compressor, { { 4, 6.0f } }) },
};

// Fed silence after a sound, each effect plays sample for sample what it plays running on, and stops
// running within the hold after its output died, plus one block; the hold is no longer than the
// longest silence it can leave before an echo and a tenth of a second.
TEST (FxSlotSleep, AnEffectOnSilenceStopsWithinItsHoldAndPlaysAsBeforeUntilThen)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SleepFixture f (c.slot);
        // The default reverb takes about ten seconds to fall below -120 dB.
        const auto totalFrames = (int) (14.0 * rate);
        const auto input = burstThenSilence ((int) (0.25 * rate), totalFrames, 7);

        // The effect as it runs on: a processor of its own, prepared as the worker prepares one.
        auto reference = input;
        auto effect = createFxProcessor (c.slot.type);
        effect->prepare (rate, 512, 2);
        effect->prepareParameters (c.slot.params);
        effect->reset();
        test::renderInBlocks (*effect, reference, c.slot.params, 512);

        auto played = input;
        const auto asleepAt = runThroughSlot (f.slot(), played, 512);
        ASSERT_GT (asleepAt, 0) << "never slept";

        const auto died = lastFrameAbove (reference, FxSlotProcessor::silenceLevel) + 1;
        const auto holdFrames = FxSlotProcessor::sleepHoldSeconds (c.slot) * rate;
        EXPECT_LE (asleepAt, died + holdFrames + 512);
        EXPECT_LE (FxSlotProcessor::sleepHoldSeconds (c.slot), 4.2);

        auto largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < asleepAt; ++i)
                largest = std::max (largest, std::abs (played.getSample (ch, i) - reference.getSample (ch, i)));
        EXPECT_LT (largest, 1.0e-6f);
        EXPECT_LE (played.getMagnitude (asleepAt, totalFrames - asleepAt), FxSlotProcessor::silenceLevel);

        // The next sound wakes it.
        // The next sound wakes it (a wet-only delay and reverb answer after their delay and predelay).
        auto again = test::makeNoise (2, 16384, 11);
        runThroughSlot (f.slot(), again, 512);
        EXPECT_FALSE (f.slot().isAsleep());
        EXPECT_GT (again.getMagnitude (0, 16384), 0.01f);
    }
}

// Where a host's blocks begin plays no part: a sound, a silence long enough to sleep and a second sound
// play the same in blocks of 100 and of 1000 frames, the sleep and the wake landing on the same frames.
TEST (FxSlotSleep, SleepAndWakeLandOnTheSameFramesAtEveryBlockSize)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto soundFrames = (int) (0.2 * rate);
        const auto totalFrames = (int) (14.0 * rate);
        auto input = burstThenSilence (soundFrames, totalFrames, 3);
        const auto second = test::makeNoise (2, soundFrames, 5);
        const auto secondAt = (int) (13.0 * rate) + 37;
        for (int ch = 0; ch < 2; ++ch)
            input.copyFrom (ch, secondAt, second, ch, 0, soundFrames);

        std::vector<juce::AudioBuffer<float>> outputs;
        for (const auto blockSize : { 100, 1000 })
        {
            SleepFixture f (c.slot);
            auto played = input;
            EXPECT_GT (runThroughSlot (f.slot(), played, blockSize), 0);
            outputs.push_back (played);
        }

        auto largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < totalFrames; ++i)
                largest = std::max (largest, std::abs (outputs[0].getSample (ch, i) - outputs[1].getSample (ch, i)));
        EXPECT_LT (largest, 1.0e-5f * std::max (1.0f, outputs[0].getMagnitude (0, totalFrames)));
        EXPECT_GT (outputs[0].getMagnitude (secondAt, totalFrames - secondAt), 0.01f);
    }
}

// A restart, as a playback start asks, leaves a modulating reverb and a delay where a fresh one starts: an
// impulse after it plays what a newly prepared effect plays, however long it ran before.
TEST (FxSlotSleep, ARestartPlaysAsAFreshEffect)
{
    for (const auto& c : { cases[0], cases[1] })
    {
        SCOPED_TRACE (c.name);
        SleepFixture f (c.slot);
        auto before = test::makeNoise (2, (int) (1.3 * rate), 9);
        runThroughSlot (f.slot(), before, 512);

        f.slot().restartFromAudio();
        auto played = test::makeImpulse (2, (int) (1.0 * rate), 10, 0.8f);
        auto fresh = played;
        runThroughSlot (f.slot(), played, 512);

        auto effect = createFxProcessor (c.slot.type);
        effect->prepare (rate, 512, 2);
        effect->prepareParameters (c.slot.params);
        effect->reset();
        test::renderInBlocks (*effect, fresh, c.slot.params, 512);

        auto largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < played.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (played.getSample (ch, i) - fresh.getSample (ch, i)));
        EXPECT_LT (largest, 1.0e-6f);
        EXPECT_GT (fresh.getMagnitude (1000, played.getNumSamples() - 1000), 1.0e-3f);
    }
}

// New settings wake a sleeping slot: the effect they bring starts its own hold instead of inheriting the
// sleep of the one before it (an effect that sounds on silence would otherwise never be heard).
TEST (FxSlotSleep, NewSettingsWakeASleepingSlot)
{
    SleepFixture f (cases[0].slot);
    auto input = burstThenSilence ((int) (0.2 * rate), (int) (12.0 * rate), 11);
    ASSERT_GE (runThroughSlot (f.slot(), input, 512), 0);
    ASSERT_TRUE (f.slot().isAsleep());

    f.rack->setSlotState (0, cases[1].slot);
    test::settle (*f.worker);
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    f.slot().processProtected (silence, false);
    EXPECT_FALSE (f.slot().isAsleep());
}

TEST (FxSlotSleep, SleepingWakingAndRestartingDoNotAllocate)
{
    SleepFixture f (cases[0].slot);
    const auto sound = test::makeNoise (2, 512, 1);
    juce::AudioBuffer<float> silence (2, 512), block (2, 512);

    const velmora::test::AllocationProbe probe;
    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < 1200; ++i)
        {
            silence.clear();
            f.slot().processProtected (silence, false);
        }
        EXPECT_TRUE (f.slot().isAsleep());
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, sound, ch, 0, 512);
        f.slot().processProtected (block, false);
        f.slot().restartFromAudio();
    }
    EXPECT_EQ (probe.getAllocationCount(), 0);
}
} // namespace
} // namespace velmora::fx

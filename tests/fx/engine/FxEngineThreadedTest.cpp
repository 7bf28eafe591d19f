#include "fx/engine/FxEngine.h"

#include "tests/fx/engine/FxTestEffects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace velmora::fx
{
namespace
{
using test::EffectCensus;
using test::TestEffect;

/** Waits, yielding, until the condition holds; false if it never did within a generous number of turns. */
template <typename Condition>
bool eventually (Condition&& condition)
{
    for (int turn = 0; turn < 2000000; ++turn)
    {
        if (condition())
            return true;
        std::this_thread::yield();
    }
    return condition();
}

FxSlotState slotOf (EffectType type, float p0 = 0.0f)
{
    FxSlotState slot;
    slot.type = type;
    slot.params[0] = p0;
    return slot;
}

TEST (FxSlotHandOverThreaded, SetterFlipsTypesWhileTheAudioThreadRenders)
{
    EffectCensus census;
    auto worker = test::makeTestWorker (census, {}, true);
    {
        FxRackProcessor rack (worker);
        rack.prepare (48000.0, 512, 2);
        std::atomic<bool> stop{ false }, watching{ false };
        std::atomic<int> oddSamples{ 0 }, watchedBlocks{ 0 }, gapSamples{ 0 };
        std::atomic<float> lastOutput{ 0.0f };

        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 256);
                while (! stop.load())
                {
                    buffer.clear();
                    rack.releaseInactiveFromAudio();
                    rack.processInsert (buffer);
                    // Dry (0), the sum of at most four effects' marks, some faded: never anything else.
                    for (int i = 0; i < 256; ++i)
                        if (const float v = buffer.getSample (0, i); ! (v >= 0.0f && v <= 4.0f * 15.0f))
                            ++oddSamples;
                    lastOutput.store (buffer.getSample (0, 0));
                    if (watching.load())
                    {
                        // Four EQs (3 each) in steady state: every sample, every block.
                        for (int i = 0; i < 256; ++i)
                            if (buffer.getSample (0, i) != 12.0f)
                                ++gapSamples;
                        ++watchedBlocks;
                    }
                }
            });

        const EffectType cycle[]{ EffectType::eq,   EffectType::delay,     EffectType::amplifier,
                                  EffectType::none, EffectType::amplifier, EffectType::chorus };
        for (int i = 0; i < 3000; ++i)
        {
            rack.setSlotState (i % 4, slotOf (cycle[i % 6], static_cast<float> (i % 6)));
            if (i % 7 == 0)
                rack.setSlotEffectType ((i + 1) % 4, cycle[(i + 3) % 6]);
            std::this_thread::yield();
        }

        // A final state; the audio thread takes it into use.
        for (int slot = 0; slot < 4; ++slot)
            rack.setSlotState (slot, slotOf (EffectType::eq));
        EXPECT_TRUE (eventually ([&] { return ! rack.isPreparationPending(); }));
        EXPECT_TRUE (eventually (
            [&]
            {
                for (int slot = 0; slot < 4; ++slot)
                {
                    const auto* active = rack.getSlot (slot).getState().active.load();
                    if (active == nullptr || effectTypeOfKey (active->key.load()) != EffectType::eq)
                        return false;
                }
                return true;
            }));
        EXPECT_TRUE (eventually ([&] { return lastOutput.load() == 12.0f; }));
        // The worker keeps running its passes (spares, trimming) while the slots play on without a gap.
        watching.store (true);
        EXPECT_TRUE (eventually ([&] { return watchedBlocks.load() >= 200; }));
        stop.store (true);
        audio.join();
        EXPECT_EQ (oddSamples.load(), 0);
        EXPECT_EQ (gapSamples.load(), 0);
    }
    worker.reset();
    EXPECT_EQ (census.alive.load(), 0);
}

// The worker sleeps until it is given work: a slot change after a long quiet spell is built, and a
// record the audio thread still marked when its slot went is collected once the mark goes, though
// nobody posts then.
TEST (FxPreparationWorkerThreaded, ASleepingWorkerTakesWorkWhenItArrives)
{
    EffectCensus census;
    auto worker = test::makeTestWorker (census, {}, true, FxPreparationWorker::Spares::none);
    std::shared_ptr<FxSlotAsyncState> held;
    {
        FxRackProcessor rack (worker);
        rack.prepare (48000.0, 512, 2);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_EQ (census.built.load(), 0) << "nothing wanted, nothing built";

        rack.setSlotState (0, slotOf (EffectType::phaser));
        ASSERT_TRUE (eventually ([&] { return ! rack.isPreparationPending(); })) << "the change woke the worker";
        EXPECT_EQ (census.built.load(), 1);

        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        rack.processInsert (buffer);
        ASSERT_NE (rack.getSlot (0).getState().active.load(), nullptr) << "the slot took its processor";

        // The audio thread is inside the slot as the rack goes.
        held = rack.getSlot (0).getSharedState();
        held->markActive();
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (worker->getNumRegisteredSlots(), 1u) << "the marked record waits";

    held->clearMark();
    EXPECT_TRUE (eventually ([&] { return worker->getNumRegisteredSlots() == 0; }))
        << "collected once the mark went";
    held.reset();
    worker.reset();
    EXPECT_EQ (census.alive.load(), 0);
}

TEST (FxPreparationWorkerThreaded, AFailedBuildSettlesTheSlot)
{
    EffectCensus census;
    auto worker = test::makeTestWorker (census, { EffectType::phaser }, true);
    {
        FxRackProcessor rack (worker);
        rack.prepare (44100.0, 512, 2);
        rack.setSlotState (0, slotOf (EffectType::phaser));
        EXPECT_TRUE (eventually ([&] { return ! rack.isPreparationPending(); }));
        const auto& state = rack.getSlot (0).getState();
        EXPECT_EQ (state.settledGeneration.load(), state.generation.load());
        EXPECT_EQ (state.active.load(), nullptr);
    }
    worker.reset();
    EXPECT_EQ (census.alive.load(), 0);
}

TEST (FxEngineTeardownThreaded, EngineDestroyedWhileTheWorkerPreparesForIt)
{
    EffectCensus census;
    std::promise<void> building, release;
    auto releaseFuture = release.get_future().share();
    std::atomic<bool> blockNext{ true };
    std::thread::id workerThread;

    auto worker = std::make_shared<FxPreparationWorker> (
        [&] (EffectType type) -> std::unique_ptr<FxProcessor>
        {
            workerThread = std::this_thread::get_id();
            if (type == EffectType::reverb && blockNext.exchange (false))
            {
                building.set_value();
                releaseFuture.wait();
            }
            return std::make_unique<TestEffect> (census, type);
        },
        true);

    auto engine = std::make_unique<FxEngine> (worker);
    engine->prepare (96000.0, 512, 2);
    FxState state;
    state.slots[8].type = EffectType::reverb;
    engine->setState (state);

    building.get_future().wait(); // the worker is building the master slot's reverb
    engine.reset();
    release.set_value();

    // The reverb goes to the pool (or is destroyed), never into the dead slot; the states leave.
    EXPECT_TRUE (eventually ([&] { return worker->getNumRegisteredSlots() == 0; }));
    worker.reset();

    EXPECT_EQ (census.alive.load(), 0);
    const std::lock_guard lock (census.mutex);
    EXPECT_EQ (census.destroyedOn.size(), static_cast<std::size_t> (census.built.load()));
    for (const auto& id : census.destroyedOn)
        EXPECT_EQ (id, workerThread);
}
} // namespace
} // namespace velmora::fx

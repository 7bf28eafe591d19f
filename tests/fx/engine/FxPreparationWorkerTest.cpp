#include "fx/engine/FxRackProcessor.h"

#include "tests/fx/engine/FxTestEffects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::fx
{
namespace
{
using test::EffectCensus;

FxSlotState slotOf (EffectType type, float p0 = 0.0f)
{
    FxSlotState slot;
    slot.type = type;
    slot.params[0] = p0;
    return slot;
}

int availableRecords (const FxPreparationWorker& worker, std::uint64_t key)
{
    int count = 0;
    for (auto* record = worker.getHead().load(); record != nullptr; record = record->next)
        if (record->key.load() == key && record->owner.load() == PreparedFx::available)
            ++count;
    return count;
}

TEST (FxPreparationWorker, ConfigureNumbersTheSampleRates)
{
    EffectCensus census;
    auto worker = test::makeTestWorker (census);
    for (const double bad : { 0.0, -1.0, static_cast<double> (INFINITY), std::nan ("") })
        EXPECT_EQ (worker->configure (bad), 0u) << bad;
    EXPECT_TRUE (worker->getFormats().empty());

    EXPECT_EQ (worker->configure (44100.0), 1u);
    EXPECT_EQ (worker->configure (48000.0), 2u);
    EXPECT_EQ (worker->configure (44100.0), 1u);
    ASSERT_EQ (worker->getFormats().size(), 2u);
    EXPECT_EQ (worker->getFormats()[1].sampleRate, 48000.0);
}

TEST (FxPreparationWorker, BuildsOtherEffectsBeforeAmplifiers)
{
    EffectCensus census;
    auto worker = test::makeTestWorker (census);
    {
        FxRackProcessor rack (worker);
        rack.prepare (48000.0, 512, 2);
        rack.setSlotState (0, slotOf (EffectType::amplifier));
        rack.setSlotState (1, slotOf (EffectType::eq));
        worker->runPass();
        worker->runPass();
        ASSERT_GE (census.buildOrder.size(), 2u);
        EXPECT_EQ (census.buildOrder[0], EffectType::eq);
        EXPECT_EQ (census.buildOrder[1], EffectType::amplifier);
    }
    while (worker->runPass())
    {
    }
}

TEST (FxPreparationWorker, AFailedBuildIsLoggedOnceAndSettlesItsSlots)
{
    EffectCensus census;
    auto worker = test::makeTestWorker (census, { EffectType::phaser });
    const test::CountingLogger logger ("SFZ FX preparation failed; retaining a compatible active effect");
    FxRackProcessor rack (worker);
    rack.prepare (48000.0, 512, 2);
    rack.setSlotState (0, slotOf (EffectType::phaser));
    rack.setSlotState (1, slotOf (EffectType::phaser));
    EXPECT_TRUE (rack.isPreparationPending());

    for (int pass = 0; pass < 100; ++pass)
        worker->runPass();
    EXPECT_EQ (logger.count(), 1);
    EXPECT_TRUE (logger.last().contains ("Unknown SFZ effect"));
    EXPECT_FALSE (rack.isPreparationPending());

    // A new state tries again (and fails again, once more in the log).
    rack.setSlotState (0, slotOf (EffectType::phaser));
    EXPECT_TRUE (rack.isPreparationPending());
    worker->runPass();
    EXPECT_EQ (logger.count(), 2);
}

TEST (FxPreparationWorker, KeepsSparesForTheFormatInUseOnly)
{
    EffectCensus census;
    auto worker = test::makeTestWorker (census);
    worker->configure (44100.0);
    while (worker->runPass())
    {
    }
    EXPECT_EQ (availableRecords (*worker, makeEffectKey (1, EffectType::eq, 0.0f)), 8);
    EXPECT_EQ (availableRecords (*worker, makeEffectKey (1, EffectType::compressor, 0.0f)), 8);
    EXPECT_EQ (availableRecords (*worker, makeEffectKey (1, EffectType::reverb, 0.0f)), 1);
    for (int model = 0; model < 6; ++model)
        EXPECT_EQ (availableRecords (*worker, makeEffectKey (1, EffectType::amplifier, static_cast<float> (model))), 1);
    const int spares = census.alive.load();
    EXPECT_EQ (spares, 8 + 8 + 4 + 6);

    worker->configure (48000.0);
    while (worker->runPass())
    {
    }
    EXPECT_EQ (availableRecords (*worker, makeEffectKey (1, EffectType::eq, 0.0f)), 0);
    EXPECT_EQ (availableRecords (*worker, makeEffectKey (2, EffectType::eq, 0.0f)), 8);
    EXPECT_EQ (census.alive.load(), spares);
}

TEST (FxPreparationWorker, WithoutSparesBuildsOnlyWhatTheSlotsWant)
{
    EffectCensus census;
    auto worker = test::makeTestWorker (census, {}, false, FxPreparationWorker::Spares::none);
    {
        FxRackProcessor rack (worker);
        rack.prepare (48000.0, 512, 2);
        test::settle (*worker);
        EXPECT_TRUE (census.buildOrder.empty());
        EXPECT_EQ (census.alive.load(), 0);

        rack.setSlotState (0, slotOf (EffectType::delay));
        rack.setSlotState (1, slotOf (EffectType::amplifier, 2.0f));
        test::settle (*worker);
        ASSERT_EQ (census.buildOrder.size(), 2u);
        EXPECT_EQ (census.buildOrder[0], EffectType::delay);
        EXPECT_EQ (census.buildOrder[1], EffectType::amplifier);
        EXPECT_EQ (census.alive.load(), 2);
        EXPECT_EQ (availableRecords (*worker, makeEffectKey (1, EffectType::delay, 0.0f)), 0); // handed to the slot
    }
    test::settle (*worker);
}

TEST (FxPreparationWorker, ADestroyedSlotLeavesOnceTheAudioThreadLetsGo)
{
    EffectCensus census;
    auto worker = test::makeTestWorker (census);
    auto rack = std::make_unique<FxRackProcessor> (worker);
    rack->prepare (48000.0, 512, 2);
    rack->setSlotState (0, slotOf (EffectType::delay));
    while (worker->runPass())
    {
    }
    juce::AudioBuffer<float> buffer (2, 64);
    rack->processInsert (buffer);
    auto state = rack->getSlot (0).getSharedState();
    auto* active = state->active.load();
    ASSERT_NE (active, nullptr);

    // The audio thread is still using the active processor when the slot dies.
    state->inUse.store (active);
    rack.reset();
    for (int pass = 0; pass < 5; ++pass)
        worker->runPass();
    EXPECT_EQ (worker->getNumRegisteredSlots(), 1u);
    EXPECT_NE (active->owner.load(), PreparedFx::retired);

    state->inUse.store (nullptr);
    worker->runPass();
    worker->runPass();
    EXPECT_EQ (worker->getNumRegisteredSlots(), 0u);
}
} // namespace
} // namespace velmora::fx

#include "fx/engine/FxRackProcessor.h"

#include "tests/fx/engine/FxTestEffects.h"
#include "tests/support/AllocationProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace velmora::fx
{
namespace
{
using test::EffectCensus;
using test::filled;
using test::settle;
using test::TestEffect;

/** Runs worker passes until one does no work (the spares are cheap test effects). */
FxSlotState slotOf (EffectType type, float amount = 1.0f, bool enabled = true, float p0 = 0.0f)
{
    FxSlotState slot;
    slot.type = type;
    slot.amount = amount;
    slot.enabled = enabled;
    slot.params[0] = p0;
    return slot;
}

TestEffect* activeEffect (const FxSlotProcessor& slot)
{
    auto* record = slot.getState().active.load();
    return record != nullptr ? dynamic_cast<TestEffect*> (record->processor.get()) : nullptr;
}

struct Fixture
{
    EffectCensus census;
    std::shared_ptr<FxPreparationWorker> worker;
    std::unique_ptr<FxRackProcessor> rack;

    explicit Fixture (std::vector<EffectType> failing = {}, double rate = 48000.0)
        : worker (test::makeTestWorker (census, std::move (failing))), rack (std::make_unique<FxRackProcessor> (worker))
    {
        rack->prepare (rate, 512, 2);
    }
    ~Fixture()
    {
        rack.reset();
        settle (*worker);
    }

    FxSlotProcessor& slot() { return rack->getSlot (0); }

    /** Sets slot 0, lets the worker prepare, and adopts with one block. */
    void use (const FxSlotState& state, bool sendMode = false)
    {
        rack->setSlotState (0, state);
        settle (*worker);
        auto buffer = filled (2, 64, 0.0f);
        slot().processProtected (buffer, sendMode);
    }
};

TEST (FxEffectKey, NamesFormatTypeAndModel)
{
    const struct
    {
        std::uint32_t format;
        EffectType type;
        float p0;
        std::uint64_t key;
    } cases[]{ { 1, EffectType::eq, 0.0f, 280 },
               { 2, EffectType::amplifier, 2.5f, 571 },
               { 2, EffectType::amplifier, 2.4f, 570 },
               { 2, EffectType::amplifier, 7.0f, 573 },
               { 2, EffectType::amplifier, INFINITY, 568 },
               { 1, EffectType::none, 0.0f, 0 },
               { 0, EffectType::eq, 0.0f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (makeEffectKey (c.format, c.type, c.p0), c.key) << static_cast<int> (c.type) << " " << c.p0;
    EXPECT_TRUE (isAmplifierKey (571));
    EXPECT_FALSE (isAmplifierKey (280));
}

TEST (FxSlotAsyncState, SnapshotDuringAnUpdateIsInvalid)
{
    FxSlotAsyncState state;
    state.type.store (EffectType::eq);
    state.formatId.store (1);
    EXPECT_TRUE (state.snapshot().valid);
    EXPECT_EQ (state.snapshot().key, 280u);

    state.updating.store (1);
    const auto s = state.snapshot();
    EXPECT_FALSE (s.valid);
    EXPECT_EQ (s.key, 0u);
}

TEST (FxSlotAsyncState, ClaimTakesOnlyAnAvailableRecordOfTheKey)
{
    PreparedFx owned, wrongKey, free;
    owned.key = wrongKey.key = free.key = 280;
    wrongKey.key = 281;
    owned.owner = 12345;
    wrongKey.owner = free.owner = PreparedFx::available;
    owned.next = &wrongKey;
    wrongKey.next = &free;
    std::atomic<PreparedFx*> head{ &owned };

    EXPECT_EQ (claimPreparedFx (head, 280, 777), &free);
    EXPECT_EQ (free.owner.load(), 777u);
    EXPECT_EQ (claimPreparedFx (head, 280, 778), nullptr);
    EXPECT_EQ (claimPreparedFx (head, 0, 778), nullptr);
}

TEST (FxSlotAsyncState, ReleaseReturnsPendingAndRetiresActive)
{
    FxSlotAsyncState state;
    PreparedFx pending, active;
    pending.owner = active.owner = state.ownerWord();
    state.pending = &pending;
    state.active = &active;
    state.fadeGain = state.fadeTarget = 1.0f;
    state.fadeConfigured = true;

    state.releasePreparedEffects();
    EXPECT_EQ (pending.owner.load(), PreparedFx::available);
    EXPECT_EQ (active.owner.load(), PreparedFx::retired);
    EXPECT_EQ (state.active.load(), nullptr);
    EXPECT_EQ (state.fadeGain, 0.0f);
    EXPECT_FALSE (state.fadeConfigured);
}

TEST (FxSlotProcessor, SendAndInsertModes)
{
    // The test EQ adds 3 to every sample; the input is 1.
    const struct
    {
        const char* name;
        EffectType type;
        bool enabled;
        float amount;
        bool sendMode;
        float expected;
        bool cleared;
    } cases[]{
        { "insert without effect", EffectType::none, true, 1.0f, false, 1.0f, false },
        { "send without effect", EffectType::none, true, 1.0f, true, 0.0f, true },
        { "disabled insert", EffectType::eq, false, 1.0f, false, 1.0f, false },
        { "disabled send", EffectType::eq, false, 1.0f, true, 0.0f, true },
        { "send at amount 0.00005", EffectType::eq, true, 0.00005f, true, 0.0f, true },
        { "send at half amount", EffectType::eq, true, 0.5f, true, 2.0f, false },
        { "send at amount 0.9995", EffectType::eq, true, 0.9995f, true, 4.0f, false },
        { "insert", EffectType::eq, true, 0.0f, false, 4.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        f.use (slotOf (c.type, c.amount, c.enabled), c.sendMode);
        auto buffer = filled (2, 100, 1.0f);
        f.slot().processProtected (buffer, c.sendMode);
        EXPECT_FLOAT_EQ (buffer.getSample (1, 99), c.expected);
        EXPECT_EQ (buffer.hasBeenCleared(), c.cleared);
    }
}

TEST (FxSlotProcessor, DisabledSlotKeepsItsProcessor)
{
    Fixture f;
    f.use (slotOf (EffectType::eq));
    auto* effect = activeEffect (f.slot());
    ASSERT_NE (effect, nullptr);
    f.rack->setSlotEnabled (0, false);
    auto buffer = filled (1, 16, 1.0f);
    f.slot().processProtected (buffer, false);
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    f.rack->setSlotEnabled (0, true);
    f.slot().processProtected (buffer, false);
    EXPECT_EQ (buffer.getSample (0, 0), 4.0f);
    EXPECT_EQ (activeEffect (f.slot()), effect);
}

TEST (FxSlotProcessor, LongBuffersAreProcessedInChunksOf512)
{
    Fixture f;
    f.use (slotOf (EffectType::eq));
    auto* effect = activeEffect (f.slot());
    ASSERT_NE (effect, nullptr);
    effect->chunks.clear();
    effect->recordsChunks = true;
    auto buffer = filled (2, 1300, 0.0f);
    f.slot().processProtected (buffer, false);
    EXPECT_THAT (effect->chunks, ::testing::ElementsAre (512, 512, 276));
}

TEST (FxSlotProcessor, MoreThanTwoChannelsNeverReachAProcessor)
{
    Fixture f;
    f.use (slotOf (EffectType::eq));
    auto buffer = filled (3, 64, 1.0f);
    f.slot().processProtected (buffer, false);
    EXPECT_EQ (buffer.getSample (2, 10), 1.0f); // the insert stays dry

    f.use (slotOf (EffectType::amplifier));
    for (int block = 0; block < 20; ++block)
    {
        buffer = filled (3, 64, 1.0f);
        f.slot().processProtected (buffer, false);
    }
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f); // the amplifier returns silence
}

/** The amplifier slot's output over blocks of 64 after a change, minus the input of 1. */
std::vector<float> amplifierOutput (Fixture& f, int blocks, bool runWorker)
{
    std::vector<float> out;
    for (int block = 0; block < blocks; ++block)
    {
        if (runWorker)
            f.worker->runPass();
        auto buffer = filled (1, 64, 0.0f);
        f.slot().processProtected (buffer, false);
        for (int i = 0; i < 64; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    return out;
}

TEST (FxSlotProcessor, AmplifierModelChangeFadesOutWaitsAndFadesIn)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        Fixture f ({}, rate);
        const int fade = static_cast<int> (std::floor (rate * 0.01));
        f.use (slotOf (EffectType::amplifier, 1.0f, true, 1.0f));
        auto settled = amplifierOutput (f, 20, false);
        EXPECT_FLOAT_EQ (settled.back(), 11.0f); // model 1, at full level

        // Model 2 is wanted (a spare of it is ready, which the worker hands over: an amplifier is never
        // claimed from the pool by the audio thread): the old model fades out with its own index, stays
        // silent to the end of the call, and model 2 fades in from the next call on.
        f.rack->setSlotState (0, slotOf (EffectType::amplifier, 1.0f, true, 2.0f));
        std::vector<float> out;
        for (int block = 0; block < 4; ++block)
        {
            auto buffer = filled (1, 512, 0.0f);
            f.slot().processProtected (buffer, false);
            if (block == 0)
            {
                EXPECT_EQ (activeEffect (f.slot())->lastParam0, 1.0f);
                settle (*f.worker);
            }
            for (int i = 0; i < 512; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        EXPECT_GT (out[static_cast<std::size_t> (fade / 2)], 3.0f);
        EXPECT_LT (out[static_cast<std::size_t> (fade / 2)], 8.0f);
        EXPECT_EQ (out[static_cast<std::size_t> (fade)], 0.0f);
        EXPECT_EQ (out[511], 0.0f);
        EXPECT_NEAR (out[static_cast<std::size_t> (512 + fade / 2)], 6.0f, 0.2f);
        EXPECT_FLOAT_EQ (out.back(), 12.0f);
    }
}

TEST (FxSlotProcessor, FailedAmplifierModelFadesTheOldOneBackIn)
{
    EffectCensus census;
    bool failNext = false;
    auto worker = std::make_shared<FxPreparationWorker> (
        [&] (EffectType type) -> std::unique_ptr<FxProcessor>
        {
            if (failNext && type == EffectType::amplifier)
                throw std::runtime_error ("NAM model file is missing");
            return std::make_unique<TestEffect> (census, type);
        },
        false);
    {
        FxRackProcessor rack (worker);
        rack.prepare (48000.0, 512, 2);
        rack.setSlotState (0, slotOf (EffectType::amplifier, 1.0f, true, 1.0f));
        settle (*worker);
        auto buffer = filled (1, 64, 0.0f);
        for (int block = 0; block < 20; ++block)
            rack.getSlot (0).processProtected (buffer, false);

        // Drain the spare models, so the next model must be built, and fail.
        failNext = true;
        rack.setSlotState (0, slotOf (EffectType::amplifier, 1.0f, true, 4.0f));
        for (auto* record = worker->getHead().load(); record != nullptr; record = record->next)
            if (record->key.load() == makeEffectKey (1, EffectType::amplifier, 4.0f))
                record->owner.store (PreparedFx::heldByWorker);
        const test::CountingLogger logger ("SFZ FX preparation failed; retaining a compatible active effect");
        std::vector<float> out;
        for (int block = 0; block < 30; ++block)
        {
            buffer = filled (1, 64, 0.0f);
            rack.getSlot (0).processProtected (buffer, false);
            out.push_back (buffer.getSample (0, 63));
            worker->runPass();
        }
        EXPECT_EQ (logger.count(), 1);
        EXPECT_THAT (logger.last().toStdString(), ::testing::HasSubstr ("NAM model file is missing"));
        EXPECT_FALSE (rack.isPreparationPending());
        EXPECT_LT (*std::min_element (out.begin(), out.end()), 11.0f); // it started to fade out
        EXPECT_FLOAT_EQ (out.back(), 11.0f);                           // and came back
    }
    settle (*worker);
}

TEST (FxSlotProcessor, AmplifierWithoutAnyModelPassesItsInputDry)
{
    Fixture f ({ EffectType::amplifier });
    f.use (slotOf (EffectType::amplifier));
    EXPECT_FALSE (f.rack->isPreparationPending());
    auto buffer = filled (2, 64, 0.25f);
    f.slot().processProtected (buffer, false);
    EXPECT_EQ (buffer.getSample (1, 63), 0.25f);
}

TEST (FxSlotProcessor, ThrowingProcessIsGivenUpAndLoggedOnce)
{
    Fixture f;
    f.use (slotOf (EffectType::eq));
    activeEffect (f.slot())->throwOnProcess = true;

    const test::CountingLogger logger ("effect processing failed");
    auto buffer = filled (1, 64, 1.0f);
    f.slot().processProtected (buffer, false);
    EXPECT_EQ (f.slot().getState().active.load(), nullptr);
    auto* failed = activeEffect (f.slot());
    EXPECT_EQ (failed, nullptr);
    buffer = filled (1, 64, 1.0f);
    f.slot().processProtected (buffer, false);
    EXPECT_EQ (buffer.getSample (0, 0), 4.0f); // a spare EQ from the pool carries on
    settle (*f.worker);
    EXPECT_EQ (logger.count(), 1);

    // The processor that threw is destroyed, never handed to another slot.
    for (auto* record = f.worker->getHead().load(); record != nullptr; record = record->next)
    {
        if (auto* effect = dynamic_cast<TestEffect*> (record->processor.get()))
        {
            EXPECT_FALSE (effect->throwOnProcess);
        }
    }
}

TEST (FxSlotProcessor, OfflineActivation)
{
    Fixture f;
    EXPECT_TRUE (f.slot().activatePreparedForOffline()); // no effect

    f.rack->setSlotState (0, slotOf (EffectType::eq, 1.0f, false));
    EXPECT_TRUE (f.slot().activatePreparedForOffline()); // disabled

    f.rack->setSlotState (0, slotOf (EffectType::delay));
    EXPECT_FALSE (f.slot().activatePreparedForOffline()); // nothing prepared yet
    settle (*f.worker);
    EXPECT_TRUE (f.slot().activatePreparedForOffline());
    EXPECT_NE (activeEffect (f.slot()), nullptr);

    Fixture failing ({ EffectType::amplifier });
    failing.rack->setSlotState (0, slotOf (EffectType::amplifier));
    EXPECT_FALSE (failing.slot().activatePreparedForOffline());
    settle (*failing.worker);
    EXPECT_TRUE (failing.slot().activatePreparedForOffline()); // settled: renders with what it has
}

TEST (FxSlotProcessor, SteadyStateProcessingDoesNotAllocate)
{
    Fixture f;
    f.use (slotOf (EffectType::eq));
    f.rack->setSlotState (1, slotOf (EffectType::amplifier));
    settle (*f.worker);
    auto buffer = filled (2, 1024, 0.5f);
    for (int block = 0; block < 4; ++block)
        f.rack->processInsert (buffer);

    const velmora::test::AllocationProbe probe;
    for (int block = 0; block < 20; ++block)
    {
        f.rack->releaseInactiveFromAudio();
        f.rack->processInsert (buffer);
        f.rack->setSlotAmount (0, 0.5f);
    }
    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
}
} // namespace
} // namespace velmora::fx

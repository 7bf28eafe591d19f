#include "fx/engine/FxRackProcessor.h"

#include "tests/fx/engine/FxTestEffects.h"

#include <gtest/gtest.h>

namespace velmora::fx
{
namespace
{
using test::EffectCensus;

FxSlotState slotOf (EffectType type, float p0 = 0.0f, float p1 = 0.0f, float amount = 0.5f, bool enabled = true)
{
    FxSlotState slot;
    slot.type = type;
    slot.params[0] = p0;
    slot.params[1] = p1;
    slot.amount = amount;
    slot.enabled = enabled;
    return slot;
}

struct RackFixture
{
    EffectCensus census;
    std::shared_ptr<FxPreparationWorker> worker = test::makeTestWorker (census);
    std::unique_ptr<FxRackProcessor> rack = std::make_unique<FxRackProcessor> (worker);

    ~RackFixture()
    {
        rack.reset();
        while (worker->runPass())
        {
        }
    }

    std::uint64_t generation() const { return rack->getSlot (0).getState().generation.load(); }
};

TEST (FxRackProcessor, GenerationAdvancesOnlyWhenAnotherProcessorIsNeeded)
{
    const struct
    {
        const char* name;
        FxSlotState before, after;
        bool advances;
    } cases[]{
        { "same type, other parameters", slotOf (EffectType::eq, 0.0f, 1.0f), slotOf (EffectType::eq, 3.0f, 5.0f),
          false },
        { "amount and enabled", slotOf (EffectType::delay), slotOf (EffectType::delay, 0.0f, 0.0f, 0.9f, false),
          false },
        { "other type", slotOf (EffectType::eq), slotOf (EffectType::delay), true },
        { "amplifier within one model", slotOf (EffectType::amplifier, 1.2f), slotOf (EffectType::amplifier, 1.4f),
          false },
        { "amplifier to the next model", slotOf (EffectType::amplifier, 1.4f), slotOf (EffectType::amplifier, 1.6f),
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RackFixture f;
        f.rack->setSlotState (0, c.before);
        const auto before = f.generation();
        f.rack->setSlotState (0, c.after);
        EXPECT_EQ (f.generation(), before + (c.advances ? 1 : 0));
        EXPECT_EQ (f.rack->getSlotState (0), c.after);

        f.rack->setSlotParameterValues (0, c.before.params);
        const bool modelBack = c.after.type == EffectType::amplifier && c.advances;
        EXPECT_EQ (f.generation(), before + (c.advances ? 1 : 0) + (modelBack ? 1 : 0));
    }
}

TEST (FxRackProcessor, OnlySetSlotStateRetriesASettledSlot)
{
    RackFixture f;
    f.rack->setSlotState (0, slotOf (EffectType::eq));
    auto& state = f.rack->getSlot (0).getState();
    state.settledGeneration.store (state.generation.load());

    const auto settled = f.generation();
    f.rack->setSlotParameterValues (0, slotOf (EffectType::eq).params);
    EXPECT_EQ (f.generation(), settled);
    f.rack->setSlotState (0, slotOf (EffectType::eq));
    EXPECT_EQ (f.generation(), settled + 1);
}

TEST (FxRackProcessor, SingleFieldSetters)
{
    RackFixture f;
    const auto start = f.generation();
    f.rack->setSlotEffectType (0, EffectType::chorus);
    f.rack->setSlotEffectType (0, EffectType::chorus);
    EXPECT_EQ (f.generation(), start + 1);

    f.rack->setSlotAmount (0, 3.0f);
    EXPECT_EQ (f.rack->getSlotState (0).amount, 1.0f);
    f.rack->setSlotAmount (0, -1.0f);
    EXPECT_EQ (f.rack->getSlotState (0).amount, 0.0f);
    f.rack->setSlotEnabled (0, false);
    EXPECT_FALSE (f.rack->getSlotState (0).enabled);
    f.rack->setSlotEffectType (7, EffectType::eq); // ignored
    EXPECT_EQ (f.generation(), start + 1);
}

TEST (FxRackProcessor, PrepareKeepsProcessorsAtTheSameRateAndReleasesThemAtAnother)
{
    RackFixture f;
    f.rack->prepare (48000.0, 512, 2);
    f.rack->setSlotState (0, slotOf (EffectType::eq));
    while (f.worker->runPass())
    {
    }
    juce::AudioBuffer<float> buffer (2, 64);
    f.rack->processInsert (buffer);
    auto* active = f.rack->getSlot (0).getState().active.load();
    ASSERT_NE (active, nullptr);

    const auto before = f.generation();
    f.rack->prepare (48000.0, 256, 1);
    f.rack->prepare (48000.0, 512, 2);
    EXPECT_EQ (f.generation(), before + 2);
    EXPECT_EQ (f.rack->getSlot (0).getState().active.load(), active);

    f.rack->prepare (44100.0, 512, 2);
    EXPECT_EQ (f.rack->getSlot (0).getState().active.load(), nullptr);
    EXPECT_EQ (active->owner.load(), PreparedFx::retired);
}

TEST (FxRackProcessor, WithoutAFormatEveryEffectIsPending)
{
    RackFixture f;
    f.rack->prepare (0.0, 512, 2);
    f.rack->setSlotState (0, slotOf (EffectType::eq));
    f.rack->setSlotState (1, slotOf (EffectType::delay, 0.0f, 0.0f, 0.5f, false));
    EXPECT_EQ (f.rack->getSlot (0).getState().snapshot().key, 0u);
    for (int pass = 0; pass < 5; ++pass)
        f.worker->runPass();
    EXPECT_TRUE (f.rack->isPreparationPending());

    f.rack->setSlotState (0, slotOf (EffectType::none));
    EXPECT_FALSE (f.rack->isPreparationPending()); // disabled slots and empty slots do not count
}
} // namespace
} // namespace velmora::fx

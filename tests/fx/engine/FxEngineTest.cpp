/*
 * Checks how FxEngine routes audio through its send, group and master racks, and how racks for
 * named groups are found, reused and bounded. The test effects add a fixed amount to the signal,
 * so an output value tells which rack ran. State set on the engine leads to processors built by
 * the preparation worker; settle gives the worker its turn, and the next process call takes the
 * result into use. Tests that check a steady value therefore set state, settle, process once and
 * measure on the second call.
 */
#include "fx/engine/FxEngine.h"

#include "tests/fx/engine/FxTestEffects.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

namespace velmora::fx
{
namespace
{
using test::EffectCensus;
using test::filled;
using test::settle;

FxSlotState slotOf (EffectType type, float amount = 1.0f, bool enabled = true)
{
    FxSlotState slot;
    slot.type = type;
    slot.amount = amount;
    slot.enabled = enabled;
    return slot;
}

// FxState holds the slots of three racks in a row: 0 to 3 for the sends, 4 to 7 for the group
// rack, 8 to 11 for the master. A group's effects therefore start at 4.
FxState groupStateWith (EffectType first, EffectType second = EffectType::none)
{
    FxState state;
    state.slots[4] = slotOf (first);
    state.slots[5] = slotOf (second);
    return state;
}

// The census is declared first so that it is destroyed last, after the worker that was made with
// it. The destructor drops the engine before settling, so that the worker can still collect the
// slots the engine leaves behind.
struct EngineFixture
{
    EffectCensus census;
    std::shared_ptr<FxPreparationWorker> worker = test::makeTestWorker (census);
    std::unique_ptr<FxEngine> engine = std::make_unique<FxEngine> (worker);

    EngineFixture() { engine->prepare (48000.0, 512, 2); }
    ~EngineFixture()
    {
        engine.reset();
        settle (*worker);
    }
};

TEST (FxEngine, GroupNameHashAndBucket)
{
    EXPECT_EQ (FxEngine::groupNameHash ("A"), 65u);
    EXPECT_EQ (FxEngine::groupBucket ("A"), 65);
    // Each step multiplies by 31 and adds the code point: 97 x 31 + 98 = 3105. Bucket 33 is what
    // remains after taking off 3072, and bucket 65 for "A" means there are more than 65 buckets.
    EXPECT_EQ (FxEngine::groupNameHash ("ab"), 3105u);
    EXPECT_EQ (FxEngine::groupBucket ("ab"), 33);
    EXPECT_EQ (FxEngine::groupBucket (""), 0);
    // Code points, not bytes: U+00E9 is one step of the hash.
    EXPECT_EQ (FxEngine::groupNameHash (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))), 0xe9u);
}

TEST (FxEngine, ProcessSendsMixesOnlyActiveSends)
{
    EngineFixture f;
    std::array<juce::AudioBuffer<float>, 4> sends{ filled (2, 64, 1.0f), filled (2, 64, 1.0f), filled (0, 0, 0.0f),
                                                   filled (2, 64, 1.0f) };
    auto main = filled (2, 64, 0.5f);

    // No active send: nothing is touched.
    f.engine->processSends (main, sends);
    EXPECT_EQ (main.getSample (0, 0), 0.5f);
    EXPECT_EQ (sends[0].getSample (0, 0), 1.0f);

    FxState state;
    state.slots[1] = slotOf (EffectType::delay, 0.5f); // the test delay adds 2
    f.engine->setState (state);
    settle (*f.worker);
    f.engine->processSends (main, sends);
    f.engine->processSends (main, sends); // the first call took the processor into use

    // Once one send is active, the sends without an effect are cleared, unlike in the first call
    // above, which left them alone.
    EXPECT_TRUE (sends[0].hasBeenCleared());
    EXPECT_TRUE (sends[3].hasBeenCleared());
    // Sends are processed in place and not refilled here. The first call leaves (1 + 2) x 0.5 =
    // 1.5 in the buffer, and the second turns that into (1.5 + 2) x 0.5 = 1.75.
    EXPECT_FLOAT_EQ (sends[1].getSample (1, 10), (1.0f + 2.0f) * 0.5f * 0.5f + 2.0f * 0.5f);
    // Main: its own 0.5, plus what the send returned on each of the two calls.
    EXPECT_GT (main.getSample (0, 10), 0.5f);
    EXPECT_EQ (main.getSample (0, 10), main.getSample (1, 10));
}

TEST (FxEngine, GroupNamesAreTrimmedAndEmptyNamesMakeNoRack)
{
    EngineFixture f;
    GroupFxStateMap groups;
    groups[" Pad "] = groupStateWith (EffectType::eq);
    groups["Pad"] = groupStateWith (EffectType::delay);
    groups["   "] = groupStateWith (EffectType::chorus);
    f.engine->setGroupStates (groups);

    const auto states = f.engine->getGroupStates();
    ASSERT_EQ (states.size(), 1u);
    // "Pad" follows " Pad " in map order, so it wins.
    EXPECT_EQ (states.at ("Pad").slots[4].type, EffectType::delay);
    // Slot 0 belongs to the sends, so a group's state reports it as default.
    EXPECT_EQ (states.at ("Pad").slots[0], FxSlotState{});
    EXPECT_EQ (f.engine->findGroupEntry ("   "), nullptr);
    EXPECT_EQ (f.engine->findGroupEntry (""), nullptr);
}

TEST (FxEngine, GroupsWithoutAnActiveRackUseTheSharedGroupRack)
{
    EngineFixture f;
    FxState shared;
    shared.slots[4] = slotOf (EffectType::eq); // adds 3
    GroupFxStateMap groups;
    groups["Lead"] = groupStateWith (EffectType::chorus); // adds 5
    // Racks are reserved before the state is applied; the allocation test below relies on the same
    // order.
    f.engine->reserveGroupRacks (groups);
    f.engine->applyPreparedInstrumentState (shared, groups);
    settle (*f.worker);

    // The first call lets the slots take up their prepared processors; the second runs on a fresh
    // silent buffer, so its output is just the effects' sum.
    const auto run = [&] (const juce::String& group)
    {
        auto buffer = filled (1, 32, 0.0f);
        f.engine->processGroup (group, buffer);
        buffer = filled (1, 32, 0.0f);
        f.engine->processGroup (group, buffer);
        return buffer.getSample (0, 0);
    };
    // 5 and not 8: a group's own rack replaces the shared one and does not add to it.
    EXPECT_EQ (run ("Lead"), 5.0f);
    EXPECT_EQ (run ("Pad"), 3.0f);

    // setState with no groups makes every group rack inactive, with default slots.
    f.engine->setState (shared);
    // No settle is needed, as the shared slot keeps the type it already has. The entry for "Lead"
    // stays in place, inactive, which is why it can still be looked up below.
    EXPECT_EQ (run ("Lead"), 3.0f);
    EXPECT_TRUE (f.engine->getGroupStates().empty());
    EXPECT_EQ (f.engine->findGroupEntry ("Lead")->rack->getSlotState (0), FxSlotState{});
}

// A group's voices look for their rack under its own name first, then under its second name (a tone
// group's label); an inactive rack counts as none.
TEST (FxEngine, AGroupsRackIsFoundUnderItsNameThenItsSecondName)
{
    EngineFixture f;
    GroupFxStateMap groups;
    groups["__velmora_group_2"] = groupStateWith (EffectType::chorus); // adds 5
    groups["Lead"] = groupStateWith (EffectType::eq);                  // adds 3
    f.engine->setGroupStates (groups);
    settle (*f.worker);

    const auto run = [&] (const juce::String& group, const juce::String& second)
    {
        auto buffer = filled (1, 32, 0.0f);
        f.engine->processGroup (group, second, buffer);
        buffer = filled (1, 32, 0.0f);
        f.engine->processGroup (group, second, buffer);
        return buffer.getSample (0, 0);
    };
    EXPECT_EQ (run ("__velmora_group_2", "Lead"), 5.0f) << "its own rack wins";
    EXPECT_EQ (run ("__velmora_group_3", "Lead"), 3.0f) << "none of its own: the label's";
    EXPECT_EQ (run ("__velmora_group_3", "Pad"), 0.0f) << "neither: the shared group rack";
    EXPECT_EQ (run ("__velmora_group_3", {}), 0.0f);
    // 3 and not 6: a rack that matches under both names runs once.
    EXPECT_EQ (run ("Lead", "Lead"), 3.0f);

    // The new map leaves out the first group, which makes its rack inactive, so the search moves
    // on to the second name.
    f.engine->setGroupStates ({ { "Lead", groupStateWith (EffectType::eq) } });
    settle (*f.worker);
    EXPECT_EQ (run ("__velmora_group_2", "Lead"), 3.0f) << "an inactive rack is passed over";
}

TEST (FxEngine, EditingAGroupMakesItsRackActive)
{
    EngineFixture f;
    // A blank name has no rack of its own, so edits to it go to the shared group rack.
    EXPECT_EQ (f.engine->getGroupRackForEditing ("  ").get(), &f.engine->getGroupRack());

    auto rack = f.engine->getGroupRackForEditing (" Lead ");
    ASSERT_NE (rack, nullptr);
    // A rack counts its own slots from 0, so this is the place that slots[4] has in an FxState.
    rack->setSlotState (0, slotOf (EffectType::chorus)); // adds 5
    settle (*f.worker);
    auto buffer = filled (1, 32, 0.0f);
    f.engine->processGroup ("Lead", buffer);
    buffer = filled (1, 32, 0.0f);
    f.engine->processGroup ("Lead", buffer);
    EXPECT_EQ (buffer.getSample (0, 31), 5.0f);
    // Asking for the rack was enough to make the group active; no group state was set.
    EXPECT_EQ (f.engine->getGroupStates().count ("Lead"), 1u);
    EXPECT_EQ (f.engine->getGroupRackForEditing ("Lead"), rack);
}

TEST (FxEngine, ReservingGroupsRaisesSpareCountsAndNeverLowersThem)
{
    EngineFixture f;
    GroupFxStateMap groups;
    for (int i = 0; i < 10; ++i)
        groups["Group " + juce::String (i)] = groupStateWith (EffectType::compressor, EffectType::compressor);
    f.engine->reserveGroupRacks (groups);
    // Ten groups with two compressors each ask for 20 spares. The smaller request below needs one,
    // and the count stays at 20.
    EXPECT_EQ (f.worker->getFormats()[0].compressorSpareCount, 20);
    EXPECT_EQ (f.worker->getFormats()[0].eqSpareCount, 8);

    GroupFxStateMap fewer;
    fewer["One"] = groupStateWith (EffectType::compressor);
    f.engine->reserveGroupRacks (fewer);
    EXPECT_EQ (f.worker->getFormats()[0].compressorSpareCount, 20);
}

TEST (FxEngine, RequestResetAdvancesEverySlotOnce)
{
    EngineFixture f;
    GroupFxStateMap groups;
    groups["Pad"] = groupStateWith (EffectType::eq);
    f.engine->setGroupStates (groups);
    auto& rack = *f.engine->findGroupEntry ("Pad")->rack;

    std::vector<FxSlotAsyncState*> states;
    // Four racks of four slots give 16 states, covering the fixed racks and a named group's.
    for (auto* r : { &f.engine->getSendRack(), &f.engine->getGroupRack(), &f.engine->getMasterRack(), &rack })
        for (int i = 0; i < 4; ++i)
            states.push_back (&r->getSlot (i).getState());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> before;
    for (auto* s : states)
        before.emplace_back (s->generation.load(), s->resetSerial.load());

    f.engine->requestReset();
    for (std::size_t i = 0; i < states.size(); ++i)
    {
        // Exactly one step: a slot reached twice by the same request would show two.
        EXPECT_EQ (states[i]->generation.load(), before[i].first + 1);
        EXPECT_EQ (states[i]->resetSerial.load(), before[i].second + 1);
    }
}

TEST (FxEngine, GroupRacksAreReusedAndBounded)
{
    EngineFixture f;
    // One group at a time, as instruments with different group names are loaded in turn.
    for (int i = 0; i < 600; ++i)
    {
        GroupFxStateMap groups;
        groups["Group " + juce::String (i)] = groupStateWith (EffectType::eq);
        // The worker gets no turn inside this loop, so reuse must not depend on one of its passes.
        // Two racks of four slots on top of the fixed twelve make the 20 expected below.
        f.engine->setGroupStates (groups);
    }
    settle (*f.worker);
    // Twelve fixed slots and two racks handed on between the groups (a group is reserved while the one
    // before it is still active).
    EXPECT_EQ (f.worker->getNumRegisteredSlots(), 20u);
    EXPECT_EQ (f.engine->getGroupStates().size(), 1u);

    // Many groups at once stop at the bound; the rest use the shared group rack.
    GroupFxStateMap many;
    for (int i = 0; i < 300; ++i)
        many["Many " + juce::String (i)] = groupStateWith (EffectType::eq);
    f.engine->setGroupStates (many);
    EXPECT_LE (f.engine->getGroupStates().size(), static_cast<std::size_t> (FxEngine::maxGroupRacks));
    EXPECT_LE (f.worker->getNumRegisteredSlots(), 12u + 4u * FxEngine::maxGroupRacks);
}

TEST (FxEngine, AnEngineWithoutGroupsDestroysTwelveSlots)
{
    EffectCensus census;
    auto worker = test::makeTestWorker (census);
    {
        FxEngine engine (worker);
        EXPECT_EQ (worker->getNumRegisteredSlots(), 12u);
    }
    // The destroyed engine's slots leave the register in a worker pass, so the test runs one
    // before counting.
    worker->runPass();
    EXPECT_EQ (worker->getNumRegisteredSlots(), 0u);
}

TEST (FxEngine, SteadyStateProcessingDoesNotAllocate)
{
    EngineFixture f;
    FxState state;
    state.slots[0] = slotOf (EffectType::reverb, 0.3f);
    state.slots[4] = slotOf (EffectType::eq);
    state.slots[8] = slotOf (EffectType::compressor);
    GroupFxStateMap groups;
    groups["Pad"] = groupStateWith (EffectType::chorus);
    f.engine->reserveGroupRacks (groups);
    f.engine->applyPreparedInstrumentState (state, groups);
    settle (*f.worker);

    std::array<juce::AudioBuffer<float>, 4> sends{ filled (2, 512, 0.1f), filled (2, 512, 0.0f), filled (2, 512, 0.0f),
                                                   filled (2, 512, 0.0f) };
    auto main = filled (2, 512, 0.1f);
    // The names are built up front because creating a juce::String from text allocates, which
    // would count against the probe.
    const juce::String pad ("Pad"), other ("Other");
    const auto block = [&]
    {
        f.engine->processGroup (pad, main);
        f.engine->processGroup (other, main);
        f.engine->getMasterRack().processInsert (main);
        f.engine->processSends (main, sends);
    };
    // These blocks take the prepared processors into use, so that first-use work is over before
    // the probe starts.
    for (int i = 0; i < 3; ++i)
        block();

    const velmora::test::AllocationProbe probe;
    for (int i = 0; i < 20; ++i)
    {
        block();
        // Applying the same state again and requesting a reset are held to the same rule as
        // rendering: neither may allocate or free, and nor may the block that follows.
        f.engine->applyPreparedInstrumentState (state, groups);
        f.engine->requestReset();
    }
    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
}
} // namespace
} // namespace velmora::fx

#include "fx/FxEchoGap.h"
#include "fx/FxTail.h"

#include "fx/FxSlotDefaults.h"

#include <gtest/gtest.h>

namespace velmora::fx
{
namespace
{
FxSlotState slotOf (EffectType type, std::initializer_list<std::pair<int, float>> values = {}, bool enabled = true)
{
    FxSlotState slot;
    slot.type = type;
    slot.enabled = enabled;
    slot.params = getDefaultParameterValues (type);
    for (const auto& [index, value] : values)
        slot.params[(std::size_t) index] = value;
    return slot;
}

FxSlotState withAmount (FxSlotState slot, float amount)
{
    slot.amount = amount;
    return slot;
}

// What one slot can leave silent before its echo, taken as its effect plays it.
TEST (FxEchoGap, EachEffectsLongestSilence)
{
    struct Case
    {
        const char* name;
        FxSlotState slot;
        double seconds;
    };
    const Case cases[]{
        { "a delay: time, stereo difference and modulation",
          slotOf (EffectType::delay, { { 0, 700.0f }, { 1, 10.0f }, { 4, 0.5f } }), 0.72 },
        { "a delay past its longest time", slotOf (EffectType::delay, { { 0, 9000.0f }, { 1, 30.0f }, { 4, 1.0f } }),
          4.05 },
        { "a reverb's predelay", slotOf (EffectType::reverb, { { 0, 500.0f } }), 0.5 },
        { "a chorus's delay and depth", slotOf (EffectType::chorus, { { 1, 8.0f }, { 2, 50.0f } }), 0.058 },
        { "a compressor", slotOf (EffectType::compressor), 0.0 },
        { "a disabled delay", slotOf (EffectType::delay, {}, false), 0.0 },
        { "an empty slot", slotOf (EffectType::none), 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (longestEchoGapSeconds (c.slot), c.seconds, 1.0e-6);
    }
}

// Effects in series add their silences; of the groups' own racks only the longest counts, as a sound
// goes through one of them.
TEST (FxEchoGap, TheRacksInSeriesAddUp)
{
    const auto delay = slotOf (EffectType::delay, { { 0, 1000.0f }, { 1, 0.0f }, { 4, 0.0f } });
    const auto reverb = slotOf (EffectType::reverb, { { 0, 250.0f } });

    FxState state;
    state.slots[(std::size_t) FxState::slotIndex (RackType::master, 0)] = delay;
    state.slots[(std::size_t) FxState::slotIndex (RackType::master, 3)] = delay;
    state.slots[(std::size_t) FxState::slotIndex (RackType::send, 1)] = reverb;
    EXPECT_NEAR (longestEchoGapSeconds (state, {}), 2.25, 1.0e-6);

    FxState shortGroup, longGroup;
    shortGroup.slots[(std::size_t) FxState::slotIndex (RackType::group, 0)] = reverb;
    longGroup.slots[(std::size_t) FxState::slotIndex (RackType::group, 2)] = delay;
    // A group entry's master slots are not its own.
    longGroup.slots[(std::size_t) FxState::slotIndex (RackType::master, 0)] = delay;
    EXPECT_NEAR (longestEchoGapSeconds (state, { { "Short", shortGroup }, { "Long", longGroup } }), 3.25, 1.0e-6);
    EXPECT_EQ (longestEchoGapSeconds (FxState{}, {}), 0.0);
}
TEST (FxTail, EachEffectRingsAsLongAsItsSettingsLetIt)
{
    struct Case
    {
        const char* name;
        FxSlotState slot;
        double seconds;
    };
    const Case cases[]{
        { "reverb: predelay, three times its time and a second",
          slotOf (EffectType::reverb, { { 0, 100.0f }, { 1, 2.0f } }), 7.1 },
        { "dry reverb", slotOf (EffectType::reverb, { { 5, 0.0f } }), 0.0 },
        // 50 % feedback takes 20 repeats to fall 120 dB; each is 400 ms and its 10 ms stereo difference.
        { "delay", slotOf (EffectType::delay, { { 0, 400.0f }, { 1, 10.0f }, { 2, 50.0f }, { 4, 0.0f } }), 0.41 * 21 },
        { "delay without feedback",
          slotOf (EffectType::delay, { { 0, 400.0f }, { 1, 0.0f }, { 2, 0.0f }, { 4, 0.0f } }), 0.4 },
        { "chorus", slotOf (EffectType::chorus, { { 1, 2.0f }, { 2, 8.0f } }), 0.01 },
        { "compressor", slotOf (EffectType::compressor), 0.0 },
        { "disabled", slotOf (EffectType::reverb, {}, false), 0.0 },
        { "none", FxSlotState{}, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (longestTailSeconds (c.slot), c.seconds, 1.0e-4);
    }
}

// Effects in series add their tails; a send that returns nothing adds none; of the groups, the one with
// the longest chain counts.
TEST (FxTail, TailsAddUpAlongTheLongestChain)
{
    FxState state;
    state.slots[0] = withAmount (slotOf (EffectType::reverb, { { 0, 0.0f }, { 1, 1.0f } }), 0.5f);
    state.slots[1] = withAmount (slotOf (EffectType::reverb, { { 0, 0.0f }, { 1, 4.0f } }), 0.0f);
    state.slots[8] = slotOf (EffectType::delay, { { 0, 100.0f }, { 1, 0.0f }, { 2, 0.0f }, { 4, 0.0f } });

    GroupFxStateMap groups;
    EXPECT_NEAR (longestTailSeconds (state, groups), 4.1, 1.0e-4);
    EXPECT_FALSE (hasGroupEffects (groups));

    groups["Short"].slots[4] = slotOf (EffectType::reverb, { { 0, 0.0f }, { 1, 0.5f } });
    groups["Long"].slots[4] = slotOf (EffectType::reverb, { { 0, 0.0f }, { 1, 2.0f } });
    EXPECT_NEAR (longestTailSeconds (state, groups), 11.1, 1.0e-4);
    EXPECT_TRUE (hasGroupEffects (groups));
}
} // namespace
} // namespace velmora::fx

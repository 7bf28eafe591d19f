#include "fx/FxState.h"
#include "fx/EffectType.h"
#include "fx/FxProcessor.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace velmora::fx
{
namespace
{
static_assert (! std::is_copy_constructible_v<FxProcessor> && ! std::is_copy_assignable_v<FxProcessor>);
static_assert (std::has_virtual_destructor_v<FxProcessor>);

TEST (FxState, DefaultHoldsTwelveEmptyEnabledSlots)
{
    const FxState state;
    ASSERT_EQ (state.slots.size(), 12u);

    for (const auto& slot : state.slots)
    {
        EXPECT_EQ (slot.type, EffectType::none);
        EXPECT_TRUE (slot.enabled);
        EXPECT_EQ (slot.amount, 0.0f);
        ASSERT_EQ (slot.params.size(), 25u);
        for (auto value : slot.params)
            EXPECT_EQ (value, 0.0f);
    }
}

TEST (FxState, SlotIndexIsRackTimesFourPlusSlot)
{
    struct Case
    {
        RackType rack;
        int slotInRack;
        int index;
    };

    // Slot numbers as the user sees them are 1-based: group slot 3 is slot index 2 of the group rack.
    const Case cases[]{ { RackType::send, 0, 0 },  { RackType::send, 3, 3 },   { RackType::group, 0, 4 },
                        { RackType::group, 2, 6 }, { RackType::master, 0, 8 }, { RackType::master, 3, 11 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (FxState::slotIndex (c.rack, c.slotInRack), c.index);
    }
}

TEST (FxState, CopiesAreIndependentValues)
{
    FxState original;
    auto& slot = original.slots[FxState::slotIndex (RackType::master, 1)];
    slot.type = EffectType::delay;
    slot.enabled = false;
    slot.amount = 0.5f;
    slot.params[24] = 3.0f;

    auto copy = original;
    EXPECT_EQ (copy, original);

    copy.slots[9].params[24] = 4.0f;
    EXPECT_NE (copy, original);
    EXPECT_EQ (original.slots[9].params[24], 3.0f);
}

TEST (EffectType, StoredValuesAndMenuOrder)
{
    EXPECT_EQ (static_cast<std::uint32_t> (EffectType::reverb), 1u);
    EXPECT_EQ (static_cast<std::uint32_t> (EffectType::eq), 3u);
    EXPECT_EQ (static_cast<std::uint32_t> (EffectType::amplifier), 7u);
    EXPECT_EQ (static_cast<std::uint32_t> (RackType::master), 2u);

    ASSERT_EQ (kEffectMenuOrder.size(), 8u);
    EXPECT_EQ (kEffectMenuOrder.front(), EffectType::none);
    for (std::size_t i = 0; i < kEffectMenuOrder.size(); ++i)
        EXPECT_EQ (static_cast<std::size_t> (kEffectMenuOrder[i]), i);
}

TEST (EffectType, NamesRoundTripAndUnknownNamesReadAsNone)
{
    const char* names[]{ "none", "reverb", "delay", "eq", "phaser", "chorus", "compressor", "amplifier" };

    for (auto type : kEffectMenuOrder)
    {
        const auto* name = names[static_cast<std::size_t> (type)];
        SCOPED_TRACE (name);
        EXPECT_STREQ (getEffectTypeName (type), name);
        EXPECT_EQ (parseEffectTypeName (name), type);
        EXPECT_EQ (parseEffectTypeName (juce::String (name).toUpperCase()), type);
    }

    EXPECT_STREQ (getEffectTypeName (static_cast<EffectType> (8)), "none");
    EXPECT_STREQ (getEffectTypeName (static_cast<EffectType> (0xffffffffu)), "none");

    for (const char* text : { "", "reverbs", " delay", "equaliser", "7" })
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (parseEffectTypeName (text), EffectType::none);
    }
}
} // namespace
} // namespace velmora::fx

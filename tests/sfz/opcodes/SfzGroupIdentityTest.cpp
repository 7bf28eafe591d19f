#include "sfz/opcodes/SfzGroupIdentity.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::sfz_group_identity
{
namespace
{
TEST (SfzGroupIdentity, GetGroupIndexReadsOnlyRuntimeIdentities)
{
    struct Case
    {
        const char* name;
        int index;
    };

    const Case cases[]{
        { "__velmora_group_3", 3 },
        { "  __velmora_group_12\t", 12 },
        { "__velmora_group_007", 7 },
        { "__velmora_group_12 ", 12 },
        { "__velmora_group_123456789", 123456789 },
        { "__velmora_group_1234567890", 1234567890 },
        { "__velmora_group_0000000005", 5 },
        { "__velmora_gro", 0 },
        { "__velmora_group_", 0 },
        { "__velmora_group_0", 0 },
        { "__velmora_group_3a", 0 },
        { "__velmora_group_ 3", 0 },
        { "__velmora_group_-3", 0 },
        { "__velmora_group_+3", 0 },
        { "__VELMORA_GROUP_3", 0 },
        { "x__velmora_group_3", 0 },
        { "Group 3", 0 },
        { "", 0 },
        // Too long for an int: saturated, so it names no block of a real document.
        { "__velmora_group_99999999999999999999999", std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getGroupIndex (c.name), c.index) << c.name;
}

// The identity of the regions before the first group header: the prefix and zeros, nothing else.
TEST (SfzGroupIdentity, BeforeFirstGroupIsTheOrdinalZero)
{
    for (const auto* name : { "__velmora_group_0", " __velmora_group_00\t" })
        EXPECT_TRUE (isBeforeFirstGroup (name)) << name;

    for (const auto* name : { "__velmora_group_", "__velmora_group_01", "__velmora_group_0a", "__VELMORA_GROUP_0",
                              "Group 0", "Group 1", "" })
        EXPECT_FALSE (isBeforeFirstGroup (name)) << name;

    EXPECT_EQ (juce::String (beforeFirstGroupId), "__velmora_group_0");
}
} // namespace
} // namespace velmora::sfz_group_identity

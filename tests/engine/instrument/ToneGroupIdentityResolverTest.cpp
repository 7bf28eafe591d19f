/*
 * Checks how a tone group is recognised again after an instrument changes, so that a group which
 * was switched off stays off. The first test pins the names by which a group is addressed at run
 * time. The table then gives an old structure, its disabled names and a new structure to
 * carryDisabledGroups, which adds to a list passed in by reference, and compares that list with
 * the expected one. Each row isolates one rule of matching groups or of adding names.
 */
#include "engine/instrument/ToneGroupIdentityResolver.h"

#include "tests/support/InstrumentStructureBuilders.h"
#include "tests/support/TestCaseName.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using test::namedToneGroup;

InstrumentStructure structureOf (std::vector<ToneGroupStructure> groups)
{
    InstrumentStructure structure;
    structure.toneGroups = std::move (groups);
    return structure;
}

TEST (ToneGroupIdentityResolver, RuntimeTargetsAreTheNamesOrTheNumberedIdentity)
{
    EXPECT_EQ (ToneGroupIdentityResolver::runtimeTargetsFor (namedToneGroup ("A", "", 3, { "x", "y" })),
               juce::StringArray ({ "x", "y" }));
    // Without runtime names the target is built from the group's number, here 3; a number of 0
    // gives no target at all.
    EXPECT_EQ (ToneGroupIdentityResolver::runtimeTargetsFor (namedToneGroup ("A", "", 3, {})),
               juce::StringArray ({ "__velmora_group_3" }));
    EXPECT_TRUE (ToneGroupIdentityResolver::runtimeTargetsFor (namedToneGroup ("A", "", 0, {})).isEmpty());
}

struct CarryCase
{
    const char* name;
    std::vector<ToneGroupStructure> previous;
    // Names switched off in the previous structure, either runtime names or the numbered identity.
    juce::StringArray previousDisabled;
    std::vector<ToneGroupStructure> next;
    // What the output list holds before the call, to show that names are added to it and do not
    // replace it.
    juce::StringArray alreadyDisabled;
    juce::StringArray expected;
};

class CarryDisabledGroups : public ::testing::TestWithParam<CarryCase>
{
};

TEST_P (CarryDisabledGroups, PassesTheSwitchedOffStateToTheMatchingGroup)
{
    const auto& c = GetParam();
    // The call changes its last argument and the parameter is const, so it works on a copy.
    auto disabled = c.alreadyDisabled;
    ToneGroupIdentityResolver::carryDisabledGroups (structureOf (c.next), structureOf (c.previous), c.previousDisabled,
                                                    disabled);
    EXPECT_EQ (disabled, c.expected);
}

// The first row also shows that old disabled names are compared without regard to case: LEAD marks
// the group whose runtime name is lead. In the second row both old groups share the new one's
// name, but just the second also shares pad_rt; taking the first would look up other, which is not
// disabled, and carry nothing over.
const CarryCase carryCases[] = {
    { "renamed group with the same label and a shared runtime name stays disabled",
      { namedToneGroup ("Old Name", "lead", 1, { "lead" }) },
      { "LEAD" },
      { namedToneGroup ("New Name", "lead", 1, { "lead" }) },
      {},
      { "lead" } },
    { "strong match wins over an earlier weak one",
      { namedToneGroup ("Pad", "a", 1, { "other" }), namedToneGroup ("Pad", "b", 2, { "pad_rt" }) },
      { "pad_rt" },
      { namedToneGroup ("Pad", "c", 1, { "pad_rt" }) },
      {},
      { "pad_rt" } },
    { "two previous groups of one name match two new ones in order and a third finds none",
      { namedToneGroup ("Pad", "", 1, { "p1" }), namedToneGroup ("Pad", "", 2, { "p2" }) },
      { "p2" },
      { namedToneGroup ("Pad", "", 1, { "n1" }), namedToneGroup ("Pad", "", 2, { "n2" }),
        namedToneGroup ("Pad", "", 3, { "n3" }) },
      {},
      { "n2" } },
    { "disabled under its synthetic name passes to a group with runtime names",
      { namedToneGroup ("Keys", "", 2, {}) },
      { "__velmora_group_2" },
      { namedToneGroup ("Keys", "", 2, { "keys_rt" }) },
      {},
      { "keys_rt" } },
    { "disabled under its synthetic name gives nothing to a group without runtime names",
      { namedToneGroup ("Keys", "", 2, {}) },
      { "__velmora_group_2" },
      { namedToneGroup ("Keys", "", 2, {}) },
      {},
      {} },
    { "a name already listed is not added twice, case-sensitively",
      { namedToneGroup ("Lead", "", 1, { "lead" }) },
      { "lead" },
      { namedToneGroup ("Lead", "", 1, { "lead", "Lead" }) },
      { "lead" },
      { "lead", "Lead" } },
    { "a group enabled before stays enabled",
      { namedToneGroup ("Lead", "", 1, { "lead" }) },
      { "pad" },
      { namedToneGroup ("Lead", "", 1, { "lead" }) },
      {},
      {} },
    { "no name or label in common finds no partner",
      { namedToneGroup ("Lead", "l", 1, { "lead" }) },
      { "lead" },
      { namedToneGroup ("Bass", "b", 1, { "lead" }) },
      {},
      {} },
    { "empty names never match each other",
      { namedToneGroup ("", "", 1, { "x" }) },
      { "x" },
      { namedToneGroup ("", "", 1, { "x" }) },
      {},
      {} },
};

INSTANTIATE_TEST_SUITE_P (Table, CarryDisabledGroups, ::testing::ValuesIn (carryCases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });
} // namespace
} // namespace velmora::engine

#include "ui/models/ToneRuntimeTargetResolver.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using ui::ToneRuntimeTargetResolver;

ToneGroupStructure group (int id, const juce::String& name, const juce::String& label, juce::StringArray runtimeNames)
{
    ToneGroupStructure g;
    g.sourceIndex = id;
    g.name = name;
    g.sourceLabel = label;
    g.runtimeGroupNames = std::move (runtimeNames);
    return g;
}

InstrumentStructure fixture()
{
    InstrumentStructure s;
    s.toneGroups = { group (1, "Pad", "", { "PadL", "PadR" }),
                     group (2, "Lead", "lead", {}),
                     group (3, "Group 3", "", {}),
                     group (4, "Keys", "", { "__velmora_group_4" }),
                     group (5, "Strings", "", { "StringsA" }),
                     group (6, "Strings", "", { "StringsB" }) };
    return s;
}

struct Case
{
    int id;
    const char* name;
    juce::StringArray expected;
};

TEST (ToneRuntimeTargetResolver, FindsTheGroupByAgreeingIdAndNameElseByNameElseById)
{
    const auto structure = fixture();
    const Case cases[] = {
        { 1, "Pad ", { "PadL", "PadR" } },        // trimmed
        { 2, "", { "lead" } },                    // empty name: the id decides; label stands in for no runtime names
        { 2, "Pad", { "PadL", "PadR" } },         // the name beats a disagreeing id
        { 7, "Lead", { "lead" } },                // no group has the id: by name
        { 7, "", {} },                            // neither id nor name
        { 2, "Bass", { "lead" } },                // the name is nowhere: the id after all
        { 2, "LEAD", { "lead" } },                // label matched without case
        { 3, "Group 3", { "Group 3" } },          // no runtime names, no label: the shown name
        { 4, "Keys", { "__velmora_group_4" } },   // a synthetic identity passes through as it is
        { 6, "Strings", { "StringsB" } },         // agreeing id and name win over an earlier namesake
        { 9, "strings", { "StringsA" } },         // by name the first in structure order
        { 9, "   ", {} },                         // a blank name does not search by name
    };
    for (const auto& c : cases)
        EXPECT_EQ (ToneRuntimeTargetResolver::getRuntimeTargets (structure, c.id, c.name), c.expected)
            << "id " << c.id << " name '" << c.name << "'";
}

TEST (ToneRuntimeTargetResolver, AnEmptyStructureHasNoTargets)
{
    EXPECT_TRUE (ToneRuntimeTargetResolver::getRuntimeTargets ({}, 1, "Pad").isEmpty());
}
} // namespace
} // namespace velmora::test

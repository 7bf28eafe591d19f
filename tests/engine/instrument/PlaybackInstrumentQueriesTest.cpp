/*
 * Checks how a tone group's name or label is turned into the runtime group names it stands for,
 * and how an instrument's runtime names are listed. A table drives the first part: one fixed
 * instrument, a query per row and the names expected back. The second part is a plain test on
 * untidy names.
 */
#include "engine/instrument/PlaybackInstrumentQueries.h"

#include "tests/support/InstrumentStructureBuilders.h"
#include "tests/support/TestCaseName.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using test::namedToneGroup;

std::shared_ptr<const PlaybackInstrument> instrumentOfGroups (std::vector<ToneGroupStructure> groups)
{
    auto instrument = std::make_shared<PlaybackInstrument>();
    instrument->structure.toneGroups = std::move (groups);
    return instrument;
}

struct ResolveCase
{
    const char* name;
    const char* query;
    bool withInstrument;
    juce::StringArray expected;
};

class ResolveToneRuntimeTargets : public ::testing::TestWithParam<ResolveCase>
{
};

TEST_P (ResolveToneRuntimeTargets, NamesTheRuntimeGroupsOfAToneGroup)
{
    const auto& c = GetParam();
    // The arguments are the two names a query may match, the number used for a synthetic identity
    // and the runtime labels. Two groups are named Strings, so that query must stop at the first
    // and not add Late.
    const auto instrument =
        c.withInstrument ? instrumentOfGroups ({ namedToneGroup ("Strings", "strings_a", 1, { "Violins", "Cellos" }),
                                                 namedToneGroup ("Pads", "Pad Label", 4, {}),
                                                 namedToneGroup ("Keys", "Keys Label", 0, {}),
                                                 namedToneGroup ("Brass", "Brass Label", 2, { "Brass Runtime" }),
                                                 namedToneGroup ("Strings", "second", 5, { "Late" }) })
                         : nullptr;

    EXPECT_EQ (PlaybackInstrumentQueries::resolveToneRuntimeTargets (instrument, c.query), c.expected);
}

// The answer comes from the labels, else from a number above 0, else from the trimmed query: pads
// has no labels but number 4 and gives __velmora_group_4, while Keys has number 0 and gives Keys.
// A synthetic identity needs no matching group; none here has number 3.
const ResolveCase resolveCases[] = {
    { "blank name gives nothing", "   ", true, {} },
    { "synthetic identity gives itself", "__velmora_group_3", true, { "__velmora_group_3" } },
    { "synthetic identity trimmed", "  __velmora_group_3 ", true, { "__velmora_group_3" } },
    { "no instrument gives the trimmed name", " Strings ", false, { "Strings" } },
    { "second name match gives both labels in order", "strings_a", true, { "Violins", "Cellos" } },
    { "first of two equal names wins", "Strings", true, { "Violins", "Cellos" } },
    { "names differing in case match", "bRASS label", true, { "Brass Runtime" } },
    { "query is trimmed before matching", "  pads ", true, { "__velmora_group_4" } },
    { "no labels and number 0 gives the trimmed name", " Keys", true, { "Keys" } },
    { "unknown name gives itself", "Choir", true, { "Choir" } },
};

// GoogleTest needs parameter names that are unique and free of spaces, so the row names are
// converted and must stay distinct.
INSTANTIATE_TEST_SUITE_P (Table, ResolveToneRuntimeTargets, ::testing::ValuesIn (resolveCases),
                          [] (const auto& info) { return test::makeTestCaseName (info.param.name); });

TEST (PlaybackInstrumentQueries, RuntimeGroupNamesDropBlankEntriesAndTrimTheRest)
{
    PlaybackInstrument instrument;
    instrument.groupNames = { "", "  Lead ", "   ", "Pad", "\t" };

    EXPECT_EQ (PlaybackInstrumentQueries::getRuntimeGroupNames (instrument), juce::StringArray ({ "Lead", "Pad" }));
}
} // namespace
} // namespace velmora::engine

#include "ui/models/GroupActionIndexModel.h"
#include "ui/models/GroupSelectionModel.h"
#include "ui/models/GroupsPanelIndexModel.h"

#include "tests/support/InstrumentStructureBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace velmora::test
{
namespace
{
using ui::GroupActionIndexModel;
using ui::GroupSelectionModel;
using ui::GroupsPanelIndexModel;

TEST (GroupActionIndexModel, NormaliseIndicesDropsOutOfRangeSortsAndDedupes)
{
    EXPECT_EQ (GroupActionIndexModel::normaliseIndices ({ 5, -1, 2, 2, 9, 0 }, 6), (std::vector<int>{ 0, 2, 5 }));
    EXPECT_TRUE (GroupActionIndexModel::normaliseIndices ({ 0, 1 }, 0).empty());
}

TEST (GroupActionIndexModel, StripDuplicateSuffix)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Kick Copy", "Kick" },
        { "  Kick 2 Copy ", "Kick" },
        { "kick COPY", "kick" },
        { "Kick x3", "Kick" },
        { "Kick x", "Kick" },
        { "Kick X3", "Kick X3" }, // the x is case-sensitive
        { "Snare Vel 1-64", "Snare" },
        { "Snare vel 1-64", "Snare" },
        { "Snare Vel 5-", "Snare" },
        { "Snare Vel -5", "Snare Vel -5" },
        { "Snare Vel 1-64 2", "Snare Vel 1-64" },
        { "Tom 1", "Tom 1" },
        { "Tom 01", "Tom 01" },
        { "Tom 2", "Tom" },
        { "Tom 10", "Tom" },
        { "Copy", "Copy" },
        { "808", "808" },
        { "", "" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (GroupActionIndexModel::stripDuplicateSuffix (name), juce::String (expected)) << "'" << name << "'";
}

TEST (GroupActionIndexModel, MakeDuplicateNameTakesTheFirstFreeNumber)
{
    const std::set<juce::String> taken{ "Kick 2", "Kick 3" };
    const auto isTaken = [&taken] (const juce::String& name) { return taken.contains (name); };
    EXPECT_EQ (GroupActionIndexModel::makeDuplicateName ("Kick 2", isTaken), "Kick 4");
    EXPECT_EQ (GroupActionIndexModel::makeDuplicateName ("", isTaken), "Group 2");
    EXPECT_EQ (GroupActionIndexModel::makeDuplicateName ("Pad", {}), "Pad 2");
    EXPECT_EQ (GroupActionIndexModel::makeDuplicateName ("Pad Copy", [] (const juce::String&) { return true; }), "Pad 2");
}

TEST (GroupSelectionModel, NormaliseRepairsTheSelection)
{
    struct Case
    {
        const char* name;
        GroupSelectionModel::State state, expected;
    };
    const Case cases[] = {
        { "out of range, unsorted, focus outside the selection", { 2, 9, { 7, 1, 3, 1 } }, { 3, 3, { 1, 3 } } },
        { "no focus drops everything", { -1, 2, { 0, 1 } }, { -1, -1, {} } },
        { "focus beyond the rows drops everything", { 4, 2, { 0, 1 } }, { -1, -1, {} } },
        { "empty selection takes the focus", { 2, 0, {} }, { 2, 0, { 2 } } },
        { "a valid state is kept", { 1, 3, { 1, 3 } }, { 1, 3, { 1, 3 } } },
    };
    for (const auto& c : cases)
    {
        auto state = c.state;
        GroupSelectionModel::normalise (state, 4);
        EXPECT_EQ (state, c.expected) << c.name;
    }
}

TEST (GroupsPanelIndexModel, SelectedRowsGiveTheirEditGroups)
{
    const std::vector<GroupsPanelIndexModel::RowView> rows{
        { 4, false, 0 }, // group 4
        { 11, true, 4 }, // its lane
        { 0, false, 0 }, // a row without a group
        { 7, true, 0 },  // a lane without a parent counts as itself
        { 2, false, 0 },
    };
    EXPECT_EQ (GroupsPanelIndexModel::getSelectedGroupIds (rows, { 1, 0 }), (std::vector<int>{ 4 }));
    EXPECT_TRUE (GroupsPanelIndexModel::getSelectedGroupIds (rows, { 2 }).empty());
    EXPECT_EQ (GroupsPanelIndexModel::getSelectedGroupIds (rows, { 4, 3, 1, -1, 5 }), (std::vector<int>{ 2, 4, 7 }));
}

TEST (GroupsPanelIndexModel, LanesAreListedBySmallestRegionWithEmptyLanesLast)
{
    std::vector<RoundRobinLane> lanes{ sequentialLane (1, 3, {}), sequentialLane (2, 3, { 5 }),
                                       sequentialLane (3, 3, { 7, 3 }), randomLane (0, 1, {}) };
    lanes[0].name = "empty A";
    lanes[3].name = "empty B";
    std::stable_sort (lanes.begin(), lanes.end(), &GroupsPanelIndexModel::roundRobinLaneComesBefore);
    std::vector<juce::String> names;
    for (const auto& lane : lanes)
        names.push_back (lane.name.isEmpty() ? juce::String (lane.position) : lane.name);
    EXPECT_EQ (names, (std::vector<juce::String>{ "3", "2", "empty A", "empty B" }));
}
} // namespace
} // namespace velmora::test

/*
 * Checks how tone groups are linked into a round-robin family, how a member's position is changed
 * afterwards, and how a region block is matched to its edit row. Linking gives each member a
 * single lane with a position, length, kind, name and random range, and a link id shared by the
 * family, and copies the position into the rows of the lane's regions. Small builders make the
 * structures, and most tests compare the result with a copy taken before the call. Block ordinals
 * and row indexes agree in the builder's structures, while the last two tests pull them apart.
 */
#include "sfz/structure/InstrumentStructure.h"
#include "tests/support/InstrumentStructureBuilders.h"
#include "tests/support/TestCaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace velmora
{
namespace
{
// Rows carry a sentinel round-robin position, so a row that linking should not touch is seen untouched.
constexpr int untouchedRowPosition = 7;

using test::regionRefs;

// The regions sit directly in the group, with no lane and no link id.
ToneGroupStructure plainGroup (const char* name, int sourceIndex, std::initializer_list<std::uint32_t> regions)
{
    return test::toneGroup (name, sourceIndex, regions);
}

// The regions sit only in the one sequential lane; the group's own region list stays empty.
// Position and length are taken as given, so a test can build a family with ties or odd lengths.
ToneGroupStructure linkedGroup (const char* name, int sourceIndex, int position, int length,
                                std::initializer_list<std::uint32_t> regions, const char* linkId)
{
    return test::toneGroup (name, sourceIndex, {}, { test::sequentialLane (position, length, regions) }, linkId);
}

// One row per region block, in block order (every block names a sample).
InstrumentStructure toneStructure (std::vector<ToneGroupStructure> groups, int numRegions)
{
    InstrumentStructure structure;
    structure.toneGroups = std::move (groups);
    for (int i = 0; i < numRegions; ++i)
    {
        RegionEditState row;
        row.regionIndex = i;
        row.regionBlockIndex = i;
        row.roundRobinPosition = untouchedRowPosition;
        row.samplePath = "r" + juce::String (i) + ".wav";
        structure.regions.push_back (row);
    }
    return structure;
}

// The pointer refers into the given structure and is null when no group has the name. If names
// repeat, the first match is returned.
const ToneGroupStructure* findGroup (const InstrumentStructure& structure, const juce::String& name)
{
    for (const auto& group : structure.toneGroups)
        if (group.name == name)
            return &group;
    return nullptr;
}

// A fresh id is 32 lowercase hexadecimal digits without separators, which short test ids such as
// "fam" can't match.
bool isNewLinkId (const juce::String& id)
{
    return id.length() == 32 && id.containsOnly ("0123456789abcdef");
}

// The selection names groups by sourceIndex, not by their place in the vector. Positions must list
// the whole resulting family, including members pulled in without being selected, because the test
// takes the family size from it.
struct LinkCase
{
    const char* name;
    std::function<InstrumentStructure()> make;
    std::vector<int> selected;
    RoundRobinKind kind;
    bool linked;
    // Group name to the lane position it must end with, for every member; empty when linking fails.
    std::map<juce::String, int> positions;
    // "new" for a freshly made id, otherwise the id the family must keep.
    const char* linkId;
};

std::vector<LinkCase> getLinkCases()
{
    return {
        { "two unlaned groups",
          [] {
              // The simplest link: both groups have their regions moved into new lanes, A with the
              // random range 0 to 0.5 and B with 0.5 to 1.
              return toneStructure ({ plainGroup ("A", 1, { 0, 1 }), plainGroup ("B", 2, { 2 }) }, 3);
          },
          { 1, 2 },
          RoundRobinKind::sequential,
          true,
          { { "A", 1 }, { "B", 2 } },
          "new" },
        { "one of a family plus a new group joins the whole family in tone-group order",
          []
          {
              // Selecting F1 brings in F2 and F3 through their shared id. As a newcomer is
              // present, the old positions 3, 1 and 2 are dropped and the order in the vector
              // decides, whatever the order of the selection.
              return toneStructure ({ linkedGroup ("F3", 1, 3, 3, { 0 }, "fam"), plainGroup ("New", 2, { 1 }),
                                      linkedGroup ("F1", 3, 1, 3, { 2 }, "fam"),
                                      linkedGroup ("F2", 4, 2, 3, { 3 }, "fam") },
                                    4);
          },
          { 3, 2 },
          RoundRobinKind::sequential,
          true,
          { { "F3", 1 }, { "New", 2 }, { "F1", 3 }, { "F2", 4 } },
          "fam" },
        { "relinking a whole family keeps its order by position and turns it random",
          []
          {
              // Only F1 is selected, yet all three are relinked. Without a newcomer the old
              // positions decide, so F1, F2, F3 come out as 1, 2, 3 although F3 is first in the
              // vector.
              return toneStructure ({ linkedGroup ("F3", 1, 3, 3, { 0 }, "fam"),
                                      linkedGroup ("F1", 2, 1, 3, { 1 }, "fam"),
                                      linkedGroup ("F2", 3, 2, 3, { 2 }, "fam") },
                                    3);
          },
          { 2 },
          RoundRobinKind::random,
          true,
          { { "F1", 1 }, { "F2", 2 }, { "F3", 3 } },
          "fam" },
        { "equal positions keep tone-group order",
          []
          {
              // Y and Z both claim position 1. Y comes first in the vector and keeps the lead, Z
              // gets 2, and X moves from 2 to 3, so the result has no duplicates.
              return toneStructure ({ linkedGroup ("X", 1, 2, 2, { 0 }, "fam"),
                                      linkedGroup ("Y", 2, 1, 2, { 1 }, "fam"),
                                      linkedGroup ("Z", 3, 1, 2, { 2 }, "fam") },
                                    3);
          },
          { 1, 2, 3 },
          RoundRobinKind::sequential,
          true,
          { { "Y", 1 }, { "Z", 2 }, { "X", 3 } },
          "fam" },
        { "a lane-less member carrying the id goes after the positioned ones",
          []
          {
              // The orphan is first in the vector and has no position to sort by, so it must end
              // up third, behind P1 and P2.
              auto orphan = plainGroup ("Orphan", 1, { 0 });
              orphan.linkId = "fam";
              return toneStructure (
                  { orphan, linkedGroup ("P2", 2, 2, 2, { 1 }, "fam"), linkedGroup ("P1", 3, 1, 2, { 2 }, "fam") }, 3);
          },
          { 1 },
          RoundRobinKind::sequential,
          true,
          { { "P1", 1 }, { "P2", 2 }, { "Orphan", 3 } },
          "fam" },
        { "two families selected together get a new id",
          []
          {
              // A2 and B1 each bring in the rest of their family. Neither old id can stand for all
              // four, so a new one is made and vector order sets the positions.
              return toneStructure (
                  { linkedGroup ("A2", 1, 2, 2, { 0 }, "one"), linkedGroup ("B1", 2, 1, 2, { 1 }, "two"),
                    linkedGroup ("A1", 3, 1, 2, { 2 }, "one"), linkedGroup ("B2", 4, 2, 2, { 3 }, "two") },
                  4);
          },
          { 1, 2 },
          RoundRobinKind::sequential,
          true,
          { { "A2", 1 }, { "B1", 2 }, { "A1", 3 }, { "B2", 4 } },
          "new" },
        { "a single linked group alone is refreshed under its id",
          [] {
              // An existing id is enough for a group to link alone. Position 4 of 9 is refreshed
              // to 1 of 1, which gives the random range 0 to 1.
              return toneStructure ({ linkedGroup ("Solo", 1, 4, 9, { 0 }, "fam"), plainGroup ("Other", 2, { 1 }) }, 2);
          },
          { 1 },
          RoundRobinKind::random,
          true,
          { { "Solo", 1 } },
          "fam" },
        { "a group with two lanes fails",
          []
          {
              // The second lane is a copy of the first with region 2 in place of region 1. Linking
              // needs one lane per member, so the call is refused even though A alone would
              // qualify.
              auto twoLanes = linkedGroup ("Two", 2, 1, 2, { 1 }, "");
              twoLanes.lanes.push_back (twoLanes.lanes.front());
              twoLanes.lanes.back().regions = regionRefs ({ 2 });
              return toneStructure ({ plainGroup ("A", 1, { 0 }), twoLanes }, 3);
          },
          { 1, 2 },
          RoundRobinKind::sequential,
          false,
          {},
          "" },
        { "a lane beside unlaned regions fails",
          []
          {
              // Region 1 is in the lane and region 2 directly in the group, so no single list
              // holds all of the group's regions.
              auto mixed = linkedGroup ("Mixed", 2, 1, 1, { 1 }, "");
              mixed.regions = regionRefs ({ 2 });
              return toneStructure ({ plainGroup ("A", 1, { 0 }), mixed }, 3);
          },
          { 1, 2 },
          RoundRobinKind::sequential,
          false,
          {},
          "" },
        { "a group without regions fails",
          [] {
              return toneStructure ({ plainGroup ("A", 1, { 0 }), plainGroup ("Empty", 2, {}) }, 1);
          },
          { 1, 2 },
          RoundRobinKind::sequential,
          false,
          {},
          "" },
        { "an empty single lane fails",
          [] {
              // Unlike the case before, this group does have a lane, but the lane holds no
              // regions.
              return toneStructure ({ plainGroup ("A", 1, { 0 }), linkedGroup ("Hollow", 2, 1, 1, {}, "") }, 1);
          },
          { 1, 2 },
          RoundRobinKind::sequential,
          false,
          {},
          "" },
        { "a single group without an id does not link",
          [] {
              // B is there but not selected, and A has no id that could bring in others, so a
              // family of one would be all that is left.
              return toneStructure ({ plainGroup ("A", 1, { 0 }), plainGroup ("B", 2, { 1 }) }, 2);
          },
          { 1 },
          RoundRobinKind::sequential,
          false,
          {},
          "" },
        { "nothing selected",
          [] { return toneStructure ({ plainGroup ("A", 1, { 0 }) }, 1); },
          {},
          RoundRobinKind::sequential,
          false,
          {},
          "" },
        { "drum mode never links",
          []
          {
              // These groups and this selection would link in tone mode, so the mode alone causes
              // the refusal.
              auto structure = toneStructure ({ plainGroup ("A", 1, { 0 }), plainGroup ("B", 2, { 1 }) }, 2);
              structure.mode = InstrumentPlaybackMode::drums;
              return structure;
          },
          { 1, 2 },
          RoundRobinKind::sequential,
          false,
          {},
          "" },
    };
}

// Names the case instead of dumping its bytes in test listings and failures.
void PrintTo (const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

// One test body serves both outcomes, picked by the linked flag of the case.
class InstrumentStructureLinkTest : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P (InstrumentStructureLinkTest, LinksFamilyOrChangesNothing)
{
    const auto& c = GetParam();
    // The case is built once and copied, so before and structure start out equal and any later
    // difference comes from linking.
    const auto before = c.make();
    auto structure = before;

    // Fatal on a mismatch, because the checks below assume the outcome the case names.
    ASSERT_EQ (structure.linkToneGroups (c.selected, c.kind), c.linked);

    if (! c.linked)
    {
        // Refusal is all or nothing: valid groups in the selection must not have been changed
        // before an invalid one was found.
        EXPECT_EQ (structure, before);
        return;
    }

    const auto n = static_cast<int> (c.positions.size());
    juce::String familyId;

    // The map runs in order of name, not of position, so the checks must not rely on the order in
    // which members are visited.
    for (const auto& [name, position] : c.positions)
    {
        SCOPED_TRACE (name);
        const auto* group = findGroup (structure, name);
        const auto* original = findGroup (before, name);
        ASSERT_NE (group, nullptr);
        // The lane is read right below, so an unexpected lane count ends the test here.
        ASSERT_EQ (group->lanes.size(), 1u);
        EXPECT_TRUE (group->regions.empty());

        const auto& lane = group->lanes.front();
        EXPECT_EQ (lane.position, position);
        EXPECT_EQ (lane.length, n);
        EXPECT_EQ (lane.kind, c.kind);
        EXPECT_EQ (lane.name, "RR" + juce::String (position));
        // The family shares the span from 0 to 1 equally. With four members, position 2 covers
        // 0.25 to 0.5. The range is set for sequential families as well as random ones.
        EXPECT_DOUBLE_EQ (lane.randomLow, (position - 1) / static_cast<double> (n));
        EXPECT_DOUBLE_EQ (lane.randomHigh, position / static_cast<double> (n));

        // The lane holds the group's regions, whether they were unlaned or already in its lane.
        const auto& expectedRegions = original->lanes.empty() ? original->regions : original->lanes.front().regions;
        EXPECT_EQ (lane.regions, expectedRegions);
        // A lane made from unlaned regions takes its source index and label from the group.
        if (original->lanes.empty())
        {
            EXPECT_EQ (lane.sourceIndex, original->sourceIndex);
            EXPECT_EQ (lane.sourceLabel, original->sourceLabel);
        }

        // The region reference can index the rows directly here because toneStructure makes one
        // row for each block.
        for (const auto& ref : lane.regions)
            EXPECT_EQ (structure.regions[ref.regionIndex].roundRobinPosition, position);

        // The first member visited supplies the id that the others are compared with.
        if (familyId.isEmpty())
            familyId = group->linkId;
        EXPECT_EQ (group->linkId, familyId);
    }

    if (juce::String (c.linkId) == "new")
        EXPECT_TRUE (isNewLinkId (familyId)) << familyId;
    else
        EXPECT_EQ (familyId, juce::String (c.linkId));

    // Non-members and their rows stay as they were.
    for (std::size_t i = 0; i < structure.toneGroups.size(); ++i)
    {
        // In the single linked group case this covers "Other", whose row must still hold the
        // sentinel 7.
        if (c.positions.count (structure.toneGroups[i].name) == 0)
        {
            EXPECT_EQ (structure.toneGroups[i], before.toneGroups[i]);
            for (const auto& ref : structure.toneGroups[i].regions)
                EXPECT_EQ (structure.regions[ref.regionIndex].roundRobinPosition, untouchedRowPosition);
        }
    }
}

// The test framework needs unique names without spaces or punctuation, so the readable case names
// are converted first.
INSTANTIATE_TEST_SUITE_P (InstrumentStructure, InstrumentStructureLinkTest, ::testing::ValuesIn (getLinkCases()),
                          [] (const ::testing::TestParamInfo<LinkCase>& testParam)
                          { return test::makeTestCaseName (testParam.param.name); });

// The second structure is copied before either is linked. Equal input must still give different
// ids, so an id can't be derived from the groups' content.
TEST (InstrumentStructure, NewFamiliesGetDistinctIds)
{
    auto first = toneStructure ({ plainGroup ("A", 1, { 0 }), plainGroup ("B", 2, { 1 }) }, 2);
    auto second = first;
    ASSERT_TRUE (first.linkToneGroups ({ 1, 2 }, RoundRobinKind::sequential));
    ASSERT_TRUE (second.linkToneGroups ({ 1, 2 }, RoundRobinKind::sequential));
    EXPECT_NE (first.toneGroups[0].linkId, second.toneGroups[0].linkId);
}

// A family of four groups A, B, C, D at positions 1 to 4, holding regions 0 to 3.
InstrumentStructure familyOfFour()
{
    // Free belongs to no family and holds region 4, which gives the tests a region that exists but
    // can't be moved.
    return toneStructure ({ linkedGroup ("A", 1, 1, 4, { 0 }, "fam"), linkedGroup ("B", 2, 2, 4, { 1 }, "fam"),
                            linkedGroup ("C", 3, 3, 4, { 2 }, "fam"), linkedGroup ("D", 4, 4, 4, { 3 }, "fam"),
                            plainGroup ("Free", 5, { 4 }) },
                          5);
}

TEST (InstrumentStructure, SetLinkedPositionSwapsWithTheLaneThatHeldIt)
{
    // The region selects the lane that holds it, and requested is the position wanted before
    // clamping.
    struct Case
    {
        const char* name;
        int region;
        int requested;
        bool found;
        int positions[4]; // of A, B, C, D afterwards
    };

    // In the first case A moves from 1 to 3 and C, which held 3, takes 1, giving 3, 2, 1, 4. A
    // request for 9 is cut to 4, so A swaps with D. Asking for the position already held still
    // counts as found.
    const Case cases[]{
        { "1 to 3 swaps with the third", 0, 3, true, { 3, 2, 1, 4 } },
        { "9 is clamped to the family size", 0, 9, true, { 4, 2, 3, 1 } },
        { "0 becomes 1", 2, 0, true, { 3, 2, 1, 4 } },
        { "the same position changes nothing", 1, 2, true, { 1, 2, 3, 4 } },
        { "a region of no linked group", 4, 1, false, { 1, 2, 3, 4 } },
        { "a region no group holds", 17, 1, false, { 1, 2, 3, 4 } },
        { "a negative region", -1, 1, false, { 1, 2, 3, 4 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = familyOfFour();
        auto structure = before;

        ASSERT_EQ (structure.setLinkedToneRoundRobinPosition (c.region, c.requested), c.found);
        if (! c.found)
        {
            EXPECT_EQ (structure, before);
            continue;
        }

        // All four lanes are checked, not just the two that swapped, as names, ranges and rows
        // must agree with the positions across the family.
        for (int g = 0; g < 4; ++g)
        {
            const auto& lane = structure.toneGroups[static_cast<std::size_t> (g)].lanes.front();
            const auto p = c.positions[g];
            EXPECT_EQ (lane.position, p);
            EXPECT_EQ (lane.length, 4);
            EXPECT_EQ (lane.name, "RR" + juce::String (p));
            EXPECT_DOUBLE_EQ (lane.randomLow, (p - 1) / 4.0);
            EXPECT_DOUBLE_EQ (lane.randomHigh, p / 4.0);
            EXPECT_EQ (structure.regions[static_cast<std::size_t> (g)].roundRobinPosition, p);
        }

        EXPECT_EQ (structure.toneGroups[4], before.toneGroups[4]);
        EXPECT_EQ (structure.regions[4].roundRobinPosition, untouchedRowPosition);
    }
}

TEST (InstrumentStructure, SetLinkedPositionTakesTheFoundLanesKindForTheFamily)
{
    auto structure = familyOfFour();
    // Only C's lane is random while the other three are sequential. The call goes through region
    // 2, which C holds, so C's kind must win over both the first lane and the majority.
    structure.toneGroups[2].lanes.front().kind = RoundRobinKind::random;

    ASSERT_TRUE (structure.setLinkedToneRoundRobinPosition (2, 1));
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ (structure.toneGroups[static_cast<std::size_t> (g)].lanes.front().kind, RoundRobinKind::random);
}

TEST (InstrumentStructure, LaneLengthBelowOneFromElsewhereGivesFiniteRanges)
{
    // A structure not made by linking may carry a length of 0; dividing by it would give infinite or NaN
    // random ranges, which the document writer would then save.
    auto structure =
        toneStructure ({ linkedGroup ("A", 1, 1, 0, { 0 }, "fam"), linkedGroup ("B", 2, 2, 0, { 1 }, "fam") }, 2);

    // Region 1 is in B. The length of 0 is raised to 1 before use, so the request for 5 is cut to
    // 1.
    ASSERT_TRUE (structure.setLinkedToneRoundRobinPosition (1, 5));
    for (const auto& group : structure.toneGroups)
    {
        // Both lanes are checked, since the lane that was not asked for is rewritten with the same
        // length.
        const auto& lane = group.lanes.front();
        EXPECT_EQ (lane.length, 1);
        EXPECT_TRUE (std::isfinite (lane.randomLow) && std::isfinite (lane.randomHigh));
    }
    EXPECT_EQ (structure.toneGroups[1].lanes.front().position, 1);
}

TEST (InstrumentStructure, FindRegionRowUsesTheBlockOrdinal)
{
    // Blocks 1 and 3 name no sample, so the rows describe blocks 0, 2, 4 and 5.
    InstrumentStructure structure;
    // Block ordinal and row index drift apart after each skipped block: block 2 is row 1 and block
    // 5 is row 3.
    for (int block : { 0, 2, 4, 5 })
    {
        RegionEditState row;
        row.regionIndex = static_cast<int> (structure.regions.size());
        row.regionBlockIndex = block;
        structure.regions.push_back (row);
    }

    struct Case
    {
        std::uint32_t block;
        int row;
    };
    // Blocks 1 and 3 have no row and must give -1 rather than a neighbour. The value 4000000000
    // does not fit a 32-bit signed int, so it must not wrap to a number that matches a row.
    for (const auto& c : { Case{ 0, 0 }, Case{ 1, -1 }, Case{ 2, 1 }, Case{ 3, -1 }, Case{ 4, 2 }, Case{ 5, 3 },
                           Case{ 6, -1 }, Case{ 4000000000u, -1 } })
    {
        SCOPED_TRACE (c.block);
        EXPECT_EQ (structure.findRegionRow (RegionRef{ c.block }), c.row);
    }

    // Rows built in memory carry no block ordinal and answer for their own position.
    auto inMemory = structure;
    // An ordinal of -1 marks a row without a block. The reference is then taken as a position, so
    // 3 finds the last of the four rows and 4 is out of range.
    for (auto& row : inMemory.regions)
        row.regionBlockIndex = -1;
    EXPECT_EQ (inMemory.findRegionRow (RegionRef{ 3 }), 3);
    EXPECT_EQ (inMemory.findRegionRow (RegionRef{ 4 }), -1);

    // Rows out of document order are still found.
    auto shuffled = structure;
    // After the swap, block 0 is in the last row and block 5 in the first. The result is the row's
    // place in the vector, not its stored regionIndex, which moved with it.
    std::swap (shuffled.regions[0], shuffled.regions[3]);
    EXPECT_EQ (shuffled.findRegionRow (RegionRef{ 0 }), 3);
    EXPECT_EQ (shuffled.findRegionRow (RegionRef{ 5 }), 0);
}

TEST (InstrumentStructure, LinkingUpdatesTheRowsOfTheLinkedBlocksPastASampleLessRegion)
{
    // Region blocks: 0 g1.wav, 1 without a sample, 2 g2.wav, 3 g3.wav. The compiler leaves block 1 out of
    // the rows, so block 2 is row 1 and block 3 is row 2.
    InstrumentStructure structure;
    structure.toneGroups = { plainGroup ("G1", 1, { 0 }), plainGroup ("G2", 2, { 2 }), plainGroup ("G3", 3, { 3 }) };
    for (int block : { 0, 2, 3 })
    {
        RegionEditState row;
        row.regionIndex = static_cast<int> (structure.regions.size());
        row.regionBlockIndex = block;
        row.roundRobinPosition = untouchedRowPosition;
        structure.regions.push_back (row);
    }

    // Using block ordinals as row indexes would write G2's position into row 2 and reach past the
    // three rows for G3.
    ASSERT_TRUE (structure.linkToneGroups ({ 2, 3 }, RoundRobinKind::sequential));
    EXPECT_EQ (structure.regions[0].roundRobinPosition, untouchedRowPosition);
    EXPECT_EQ (structure.regions[1].roundRobinPosition, 1);
    EXPECT_EQ (structure.regions[2].roundRobinPosition, 2);

    // The argument is a block ordinal too: block 3 is G3 in row 2. It moves from 2 to 1, and G2 in
    // row 1 takes 2 in exchange.
    ASSERT_TRUE (structure.setLinkedToneRoundRobinPosition (3, 1));
    EXPECT_EQ (structure.regions[0].roundRobinPosition, untouchedRowPosition);
    EXPECT_EQ (structure.regions[1].roundRobinPosition, 2);
    EXPECT_EQ (structure.regions[2].roundRobinPosition, 1);
}
} // namespace
} // namespace velmora

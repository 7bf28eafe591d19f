#include "ui/models/RegionEditStructureUpdater.h"

#include "tests/support/InstrumentStructureBuilders.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using ui::RegionEditStructureUpdater;

RoundRobinLane rr (int position, int length, std::initializer_list<std::uint32_t> regions)
{
    auto lane = sequentialLane (position, length, regions);
    lane.name = "RR" + juce::String (position);
    return lane;
}

juce::String describeRefs (const std::vector<RegionRef>& refs)
{
    juce::StringArray parts;
    for (const auto ref : refs)
        parts.add (juce::String ((int) ref.regionIndex));
    return "[" + parts.joinIntoString (",") + "]";
}

/** "regions [4] | RR1 seq 1/2 [5] | ..." */
template <typename Owner>
juce::String describe (const Owner& owner)
{
    auto text = "regions " + describeRefs (owner.regions);
    for (const auto& lane : owner.lanes)
    {
        const auto kind = lane.kind == RoundRobinKind::sequential ? "seq" : (lane.kind == RoundRobinKind::random ? "rand" : "none");
        text << " | " << (lane.name.isEmpty() ? "-" : lane.name) << " " << kind << " " << lane.position << "/" << lane.length << " "
             << describeRefs (lane.regions);
    }
    return text;
}

/** A structure of the given mode with rows 0..count-1, each at round-robin position 1. */
InstrumentStructure withRows (InstrumentPlaybackMode mode, int count)
{
    InstrumentStructure s;
    s.mode = mode;
    for (int i = 0; i < count; ++i)
    {
        RegionEditState row;
        row.regionIndex = i;
        row.regionBlockIndex = i;
        s.regions.push_back (row);
    }
    return s;
}

RegionEditState edited (const InstrumentStructure& s, int region, int position)
{
    auto row = s.regions[(size_t) region];
    row.roundRobinPosition = position;
    return row;
}

bool apply (InstrumentStructure& s, std::vector<RegionEditState> rows, bool drums = false, const juce::String& name = {})
{
    return RegionEditStructureUpdater::applyEdits (s, rows, drums, name);
}

InstrumentStructure toneWith (ToneGroupStructure group, int rows = 8)
{
    auto s = withRows (InstrumentPlaybackMode::tone, rows);
    s.toneGroups.push_back (std::move (group));
    return s;
}

InstrumentStructure drumWith (std::vector<RoundRobinLane> lanes, std::initializer_list<std::uint32_t> regions)
{
    auto s = withRows (InstrumentPlaybackMode::drums, 8);
    DrumLayerStructure layer;
    layer.regions = regionRefs (regions);
    layer.lanes = std::move (lanes);
    DrumNoteStructure note;
    note.note = 38;
    note.layers.push_back (std::move (layer));
    s.drumNotes.push_back (std::move (note));
    return s;
}

TEST (RegionEditStructureUpdater, APositionThatStillCountsAsOneOnlyCopiesTheRow)
{
    auto s = toneWith (toneGroup ("Pad", 1, { 4, 5 }));
    s.regions[5].roundRobinPosition = 0;
    auto row = edited (s, 5, 1);
    row.name = "renamed";
    const auto before = s.toneGroups;
    EXPECT_FALSE (apply (s, { row }));
    EXPECT_EQ (s.regions[5].name, "renamed");
    EXPECT_EQ (s.toneGroups, before);
}

TEST (RegionEditStructureUpdater, ToneGroupsMoveRegionsBetweenLanes)
{
    struct Case
    {
        const char* name;
        ToneGroupStructure group;
        int region, oldPosition, position;
        const char* expected;
    };
    const Case cases[] = {
        { "a second position makes lanes 1 and 2", toneGroup ("Pad", 1, { 4, 5 }), 5, 1, 2,
          "regions [] | RR1 seq 1/2 [4] | RR2 seq 2/2 [5]" },
        { "back to position 1 folds the lone lane", toneGroup ("Pad", 1, {}, { rr (1, 2, { 4 }), rr (2, 2, { 5 }) }), 5, 2, 1,
          "regions [4,5]" },
        { "a missing lane goes in position order", toneGroup ("Pad", 1, {}, { rr (1, 3, { 1, 2 }), rr (3, 3, { 3 }) }), 2, 1, 2,
          "regions [] | RR1 seq 1/3 [1] | RR2 seq 2/3 [2] | RR3 seq 3/3 [3]" },
        { "a random lane keeps its place and length", toneGroup ("Pad", 1, {}, { randomLane (0.0, 1.0, { 1, 2 }) }), 2, 1, 2,
          "regions [] | - rand 0/0 [1] | RR2 seq 2/2 [2]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = toneWith (c.group);
        s.regions[(size_t) c.region].roundRobinPosition = c.oldPosition;
        EXPECT_TRUE (apply (s, { edited (s, c.region, c.position) }));
        EXPECT_EQ (describe (s.toneGroups[0]), juce::String (c.expected));
        EXPECT_EQ (s.regions[(size_t) c.region].roundRobinPosition, c.position);
    }
}

TEST (RegionEditStructureUpdater, DrumLayersAppendLanesAndNeverFold)
{
    struct Case
    {
        const char* name;
        std::vector<RoundRobinLane> lanes;
        std::initializer_list<std::uint32_t> regions;
        int region, oldPosition, position;
        const char* expected;
    };
    const Case cases[] = {
        { "an emptied lane goes, the new one is appended", { rr (2, 2, { 1 }), rr (1, 2, { 2 }) }, {}, 2, 1, 3,
          "regions [] | RR2 seq 2/3 [1] | RR3 seq 3/3 [2]" },
        { "without lanes position 1 stays in the layer", {}, { 3 }, 3, 3, 1, "regions [3]" },
        { "position 1 joins the first lane below 2", { rr (2, 2, { 1 }), rr (1, 2, { 4 }) }, { 3 }, 3, 3, 1,
          "regions [] | RR2 seq 2/2 [1] | RR1 seq 1/2 [4,3]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = drumWith (c.lanes, c.regions);
        s.regions[(size_t) c.region].roundRobinPosition = c.oldPosition;
        EXPECT_TRUE (apply (s, { edited (s, c.region, c.position) }, true));
        EXPECT_EQ (describe (s.drumNotes[0].layers[0]), juce::String (c.expected));
    }
}

TEST (RegionEditStructureUpdater, LinkedFamiliesAreRearrangedByTheStructure)
{
    auto s = withRows (InstrumentPlaybackMode::tone, 4);
    s.toneGroups = { linkedToneGroup ("A", 1, rr (1, 2, { 0 }), "family"), linkedToneGroup ("B", 2, rr (2, 2, { 1 }), "family") };
    EXPECT_TRUE (apply (s, { edited (s, 0, 2) }));
    EXPECT_EQ (describe (s.toneGroups[0]), "regions [] | RR2 seq 2/2 [0]");
    EXPECT_EQ (describe (s.toneGroups[1]), "regions [] | RR1 seq 1/2 [1]");
    EXPECT_EQ (s.regions[1].roundRobinPosition, 1);
}

TEST (RegionEditStructureUpdater, AnUnplacedRegionGoesToTheNamedGroup)
{
    auto s = withRows (InstrumentPlaybackMode::tone, 8);
    s.toneGroups = { toneGroup ("Lead", 1, { 1 }), toneGroup ("Pad", 2, { 2 }) };
    EXPECT_FALSE (apply (s, { edited (s, 6, 2) }, false, "Strings"));
    EXPECT_EQ (describe (s.toneGroups[1]), "regions [2]");

    EXPECT_TRUE (apply (s, { edited (s, 6, 3) }, false, "pad"));
    EXPECT_EQ (describe (s.toneGroups[1]), "regions [] | RR1 seq 1/3 [2] | RR3 seq 3/3 [6]");
    EXPECT_EQ (describe (s.toneGroups[0]), "regions [1]");
}

TEST (RegionEditStructureUpdater, RowsForOneRegionApplyInOrder)
{
    auto s = toneWith (toneGroup ("Pad", 1, { 4, 5 }));
    auto first = edited (s, 5, 2);
    first.name = "first";
    auto second = edited (s, 5, 3);
    second.name = "second";
    EXPECT_TRUE (apply (s, { first, second }));
    EXPECT_EQ (s.regions[5].name, "second");
    EXPECT_EQ (s.regions[5].roundRobinPosition, 3);
    EXPECT_EQ (describe (s.toneGroups[0]), "regions [] | RR1 seq 1/3 [4] | RR3 seq 3/3 [5]");
}

TEST (RegionEditStructureUpdater, FindOrCreateSequenceLaneNamesAndOrdersLanes)
{
    auto group = toneGroup ("Pad", 1, {}, { sequentialLane (1, 1, { 1 }), randomLane (0.0, 1.0, { 2 }), rr (4, 4, { 3 }) });
    auto& first = RegionEditStructureUpdater::findOrCreateSequenceLane (group, 0);
    EXPECT_EQ (first.name, "RR1"); // an unnamed lane gets its name
    auto& third = RegionEditStructureUpdater::findOrCreateSequenceLane (group, 3);
    third.regions.push_back (RegionRef{ 7 });
    EXPECT_EQ (describe (group), "regions [] | RR1 seq 1/4 [1] | - rand 0/0 [2] | RR3 seq 3/4 [7] | RR4 seq 4/4 [3]");
}
} // namespace
} // namespace velmora::test

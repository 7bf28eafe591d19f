/*
 * Checks InstrumentStructure and its parts as plain values: the numbers behind two enums, the
 * starting values and the independence of copies. The static_asserts settle the type rules at
 * compile time, before a test can run. makeLinkedToneStructure builds one filled tone instrument,
 * which the copy test edits at several depths and then compares with its source.
 */
#include "sfz/structure/InstrumentStructure.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace velmora
{
namespace
{
// Stored and compared by number (saved plug-in state, the round-robin writer).
static_assert (static_cast<int> (InstrumentPlaybackMode::tone) == 0);
static_assert (static_cast<int> (InstrumentPlaybackMode::drums) == 1);
static_assert (static_cast<int> (RoundRobinKind::sequential) == 1);
static_assert (static_cast<int> (RoundRobinKind::random) == 2);
static_assert (std::is_same_v<decltype (RegionRef::regionIndex), std::uint32_t>);
// A growing std::vector moves its elements only if the move can't throw; otherwise it copies these
// nested structures in full.
static_assert (std::is_nothrow_move_constructible_v<InstrumentStructure>);

InstrumentStructure makeLinkedToneStructure()
{
    InstrumentStructure structure;
    structure.microtuning.cents[1] = 12.5;
    structure.microtuning.degreeCents = { 0.0, 701.955, 1200.0 };

    ToneGroupStructure group;
    group.name = "Strings";
    group.sourceLabel = "strings";
    group.sourceIndex = 1;
    group.runtimeGroupNames.add ("__velmora_group_1");
    group.linkId = "0123456789abcdef0123456789abcdef";

    RoundRobinLane lane;
    lane.name = "RR1";
    lane.position = 1;
    lane.length = 2;
    // These numbers match the regionBlockIndex values of the rows below, 0 and 2, not their
    // regionIndex values, 0 and 1.
    lane.regions = { RegionRef{ 0 }, RegionRef{ 2 } };
    group.lanes.push_back (lane);
    structure.toneGroups.push_back (group);

    for (int row = 0; row < 2; ++row)
    {
        RegionEditState state;
        state.regionIndex = row;
        state.regionBlockIndex = row * 2; // a sample-less region block sits between the two
        state.name = "Region " + juce::String (row + 1);
        state.samplePath = "/samples/r" + juce::String (row + 1) + ".wav";
        structure.regions.push_back (state);
    }
    return structure;
}

TEST (InstrumentStructure, DefaultIsAnEmptyToneInstrumentWithANeutralScale)
{
    const InstrumentStructure structure;

    EXPECT_EQ (structure.mode, InstrumentPlaybackMode::tone);
    EXPECT_TRUE (structure.toneGroups.empty());
    EXPECT_TRUE (structure.drumNotes.empty());
    EXPECT_TRUE (structure.regions.empty());

    const auto& scale = structure.microtuning;
    EXPECT_EQ (scale.key, 60);
    EXPECT_FALSE (scale.active);
    EXPECT_FALSE (scale.noteCentsEnabled);
    EXPECT_TRUE (scale.degreeCents.empty());
    for (double cents : scale.cents)
        EXPECT_EQ (cents, 0.0);
    for (double cents : scale.noteCents)
        EXPECT_EQ (cents, 0.0);
}

TEST (InstrumentStructure, NewPartsStartWithTheirNeutralValues)
{
    const RoundRobinLane lane;
    EXPECT_EQ (lane.randomLow, 0.0); // a lane made from scratch covers the whole random range
    EXPECT_EQ (lane.randomHigh, 1.0);
    EXPECT_EQ (lane.sourceIndex, 0);
    EXPECT_TRUE (lane.regions.empty());

    const DrumNoteStructure note;
    // The default range covers every MIDI note-on velocity; 0 is left out because MIDI reads a
    // note-on with velocity 0 as a note-off.
    EXPECT_EQ (note.velocityLow, 1);
    EXPECT_EQ (note.velocityHigh, 127);
    EXPECT_FALSE (note.roundRobinTranslated);

    const RegionEditState row;
    EXPECT_EQ (row.ccController, -1); // no CC condition
    // 0 can't stand for "unset" here, because makeLinkedToneStructure uses it as a real block
    // index.
    EXPECT_EQ (row.regionBlockIndex, -1);
    EXPECT_EQ (row.ccCrossfade, CcCrossfadeSettings{});
    EXPECT_FALSE (row.sampleMissing);

    EXPECT_TRUE (ToneGroupStructure{}.linkId.isEmpty());
    EXPECT_EQ (DrumLayerStructure{}.sourceIndex, 0);
}

TEST (InstrumentStructure, EditingACopyLeavesTheSourceUnchanged)
{
    const auto source = makeLinkedToneStructure();
    const auto snapshot = source;
    auto copy = source;

    // The edits reach nested vectors, a StringArray, strings and a fixed array, since each kind of
    // storage copies in its own way.
    copy.toneGroups[0].lanes[0].regions.push_back (RegionRef{ 3 });
    copy.toneGroups[0].lanes[0].name = "RR2";
    copy.toneGroups[0].runtimeGroupNames.set (0, "renamed");
    copy.toneGroups[0].linkId.clear();
    copy.regions[1].name = "Edited";
    copy.regions[1].roundRobinPosition = 2;
    copy.microtuning.degreeCents.push_back (1900.0);
    copy.microtuning.cents[1] = 0.0;

    EXPECT_EQ (source, snapshot);
    EXPECT_NE (copy, source);
    // Storage shared by all three objects would change the snapshot along with the source, so
    // literal values are checked too: the copy now has three refs and four degrees, the source
    // still two and three.
    EXPECT_EQ (source.toneGroups[0].lanes[0].regions.size(), 2u);
    EXPECT_EQ (source.regions[1].name, "Region 2");
    EXPECT_EQ (source.microtuning.degreeCents.size(), 3u);
}
} // namespace
} // namespace velmora

/*
 * Covers linking group headers that share a brevont_rr_family value, and deciding whether region
 * edits move a round robin position. The linking test builds documents with five group headers and
 * compares both the result flag and a summary of the links. The second test keeps one instrument
 * with two regions and varies the playback mode and the edits.
 */
#include "engine/editing/LegacyRoundRobinFamilies.h"
#include "tests/support/SfzTextFixture.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
// Gives one word per group header, so the place in the string is the header's number. A header
// counts as linked when brevont_rr_group has any value; the value itself does not show.
juce::String groupLinks (const sfz::SfzDocument& document)
{
    juce::StringArray links;
    for (const auto& block : document.blocks)
        if (block.type == sfz::SfzHeaderType::group)
            links.add (block.getLastOpcodeValue ("brevont_rr_group").isNotEmpty()
                           ? "linked@" + block.getLastOpcodeValue ("seq_position")
                           : "-");
    return links.joinIntoString (" ");
}

TEST (LegacyRoundRobinFamilies, FamiliesOfOneStepPerGroupAtOneToNAreLinked)
{
    // Positions must run from 1 without a gap: 1 and 2 link although headers 2 and 5 are not
    // neighbours, while 1 and 3 leave a hole at 2. A lone header, or two headers naming the same
    // copy, stay unlinked.
    const struct
    {
        const char* name;
        const char* groups[5]; // opcodes of group headers 1 to 5, each followed by one region
        bool linked;
        const char* links;
    } cases[] = {
        { "groups 2 and 5 at positions 1 and 2",
          { "", "brevont_rr_family=f brevont_rr_copy=a seq_length=2 seq_position=1", "", "",
            "brevont_rr_family=f brevont_rr_copy=b seq_length=2 seq_position=2" },
          true,
          "- linked@1 - - linked@2" },
        { "positions 1 and 3",
          { "", "brevont_rr_family=f brevont_rr_copy=a seq_length=3 seq_position=1", "", "",
            "brevont_rr_family=f brevont_rr_copy=b seq_length=3 seq_position=3" },
          false,
          "- - - - -" },
        { "one header only", { "brevont_rr_family=f brevont_rr_copy=a", "", "", "", "" }, false, "- - - - -" },
        { "two headers with the same copy",
          { "brevont_rr_family=f brevont_rr_copy=a", "brevont_rr_family=f brevont_rr_copy=a", "", "", "" },
          false,
          "- - - - -" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String text;
        for (int g = 0; g < 5; ++g)
            text << "<group> group_label=G" << (g + 1) << " " << c.groups[g] << "\n<region> sample=s" << g
                 << ".wav key=60\n";

        auto document = test::parseSfzText (text);
        // Taken before the call because linkFamilies edits the document in place.
        const auto original = test::print (document);
        EXPECT_EQ (LegacyRoundRobinFamilies::linkFamilies (document), c.linked);
        EXPECT_EQ (groupLinks (document), c.links) << test::print (document);
        // A false result must mean an unchanged document; comparing the whole text also catches
        // changes to opcodes that groupLinks does not look at.
        if (! c.linked)
            EXPECT_EQ (test::print (document), original);
    }
}

TEST (LegacyRoundRobinFamilies, OnlyToneRoundRobinMovesCount)
{
    PlaybackInstrument instrument;
    instrument.structure.regions.resize (2);
    // Stored positions 0 and 2 are what the edits are measured against: 0 to 1 is no move, 2 to 3
    // is one.
    instrument.structure.regions[0].roundRobinPosition = 0;
    instrument.structure.regions[1].roundRobinPosition = 2;

    const auto edit = [] (int index, int position)
    {
        RegionEditState row;
        row.regionIndex = index;
        row.roundRobinPosition = position;
        return row;
    };

    // In the second case one real move is enough, even beside an edit that is none. Row 5 lies
    // past the two regions and is ignored. Drum mode gets the same 2 to 3 edit that counts in tone
    // mode.
    const struct
    {
        const char* name;
        InstrumentPlaybackMode mode;
        std::vector<RegionEditState> edits;
        bool changes;
    } cases[] = {
        { "0 to 1 counts as no move", InstrumentPlaybackMode::tone, { edit (0, 1) }, false },
        { "2 to 3", InstrumentPlaybackMode::tone, { edit (0, 1), edit (1, 3) }, true },
        { "past the last row", InstrumentPlaybackMode::tone, { edit (5, 4) }, false },
        { "drum mode never", InstrumentPlaybackMode::drums, { edit (1, 3) }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        instrument.structure.mode = c.mode;
        EXPECT_EQ (LegacyRoundRobinFamilies::changesRoundRobinPosition (&instrument, c.edits), c.changes);
    }
    // This edit would count in tone mode, so the false result comes from the null instrument
    // alone.
    EXPECT_FALSE (LegacyRoundRobinFamilies::changesRoundRobinPosition (nullptr, { edit (1, 3) }));
}
} // namespace
} // namespace velmora::engine

/*
 * Checks how an instrument's tone groups and their round-robin lanes become the rows of the groups
 * panel. The table test feeds structures to buildRows directly and compares all rows as one line
 * of text. The fixture tests go through panel.setToneStructure, where rows also get edit ids, a
 * selection and on/off switches. Several of them set a structure, change the selection or a
 * switch, then set a second structure and look at what carried over. Row indices refer to the
 * structure set last.
 */
#include "ui/groups/GroupsPanelToneStructureModel.h"

#include "tests/ui/groups/GroupsPanelFixture.h"

namespace velmora::ui::test
{
namespace
{
std::vector<RegionRef> regions (std::initializer_list<std::uint32_t> indices)
{
    std::vector<RegionRef> refs;
    for (auto i : indices)
        refs.push_back ({ i });
    return refs;
}

// Position 0 stands for a lane without a position, which buildRows then has to number. The kind is
// sequential unless a case says otherwise.
RoundRobinLane lane (juce::String name, int position, std::vector<RegionRef> refs,
                     RoundRobinKind kind = RoundRobinKind::sequential)
{
    RoundRobinLane l;
    l.name = name;
    l.position = position;
    l.kind = kind;
    l.regions = std::move (refs);
    return l;
}

// The id goes in as given and may be 0 or repeated in a test. Own regions are those outside the
// lanes, and a non-empty linkId makes the group a linked one.
ToneGroupStructure group (juce::String name, int id, std::vector<RegionRef> own = {}, std::vector<RoundRobinLane> lanes = {},
                          juce::String linkId = {})
{
    ToneGroupStructure g;
    g.name = name;
    g.sourceIndex = id;
    g.regions = std::move (own);
    g.lanes = std::move (lanes);
    g.linkId = linkId;
    return g;
}

InstrumentStructure structureOf (std::vector<ToneGroupStructure> groups)
{
    InstrumentStructure s;
    s.toneGroups = std::move (groups);
    return s;
}

/** "name@indent kind/position" per row, "#" for a badge. */
juce::String describe (const std::vector<GroupsPanelToneStructureModel::Row>& rows)
{
    juce::StringArray out;
    for (const auto& r : rows)
    {
        auto text = r.name + "@" + juce::String (r.indentLevel);
        if (r.roundRobinKind != RoundRobinKind::none)
            text << " " << (int) r.roundRobinKind << "/" << r.roundRobinPosition;
        // A lane also names the index of its parent row, so "Hat@1 1/1 ^0" is a lane one level in,
        // sequential, at position 1, under row 0.
        if (r.isLane)
            text << " ^" << r.parentRowIndex;
        out.add (text);
    }
    return out.joinIntoString ("|");
}

TEST (GroupsPanelToneStructureModel, StructuresGiveTheirRows)
{
    struct Case
    {
        const char* what;
        std::vector<ToneGroupStructure> groups;
        const char* rows;
    };
    // Kind 1 is sequential and 2 random. In the sorted Hat case the group's own region 5 becomes
    // an implicit lane at position 1, and ordering by regions 1, 5, 9 gives A, Hat, B although the
    // positions then read 2, 1, 3. In the first Tom case the order is region 1, region 3, then the
    // lane without regions, and the missing positions become 1, 2, 3. In the second, X comes
    // second and gets 3, since counting starts at 2.
    const Case cases[] = {
        { "a group without lanes", { group ("Kick", 1, regions ({ 0 })) }, "Kick@0" },
        { "a linked single-lane group is one row with the lane's kind and position",
          { group ("Snare", 1, {}, { lane ("RR", 3, regions ({ 2 })) }, "fam") }, "Snare@0 1/3" },
        { "a linked group with regions of its own keeps its lane rows",
          { group ("Snare", 1, regions ({ 0 }), { lane ("RR", 2, regions ({ 2 })) }, "fam") },
          "Snare@0|Snare@1 1/1 ^0|RR@1 1/2 ^0" },
        { "own regions and no first sequential lane add an implicit lane, sorted by region",
          { group ("Hat", 4, regions ({ 5 }), { lane ("B", 3, regions ({ 9 })), lane ("A", 2, regions ({ 1 })) }) },
          "Hat@0|A@1 1/2 ^0|Hat@1 1/1 ^0|B@1 1/3 ^0" },
        { "a first sequential lane already there: no implicit lane",
          { group ("Hat", 4, regions ({ 5 }), { lane ("One", 1, regions ({ 1 })) }) }, "Hat@0|One@1 1/1 ^0" },
        { "a random lane does not count as the first sequential one",
          { group ("Hat", 4, regions ({ 5 }), { lane ("R", 1, regions ({ 1 }), RoundRobinKind::random) }) },
          "Hat@0|R@1 2/1 ^0|Hat@1 1/1 ^0" },
        { "empty lanes last, empty labels take the group's name, missing positions count on",
          { group ("Tom", 2, {}, { lane ("", 0, {}), lane ("Low", 0, regions ({ 3 })), lane ("", 0, regions ({ 1 })) }) },
          "Tom@0|Tom@1 1/1 ^0|Low@1 1/2 ^0|Tom@1 1/3 ^0" },
        { "missing positions count from 2 when the group has regions of its own",
          { group ("Tom", 2, regions ({ 0 }), { lane ("First", 1, regions ({ 4 })), lane ("X", 0, regions ({ 6 })) }) },
          "Tom@0|First@1 1/1 ^0|X@1 1/3 ^0" },
        { "no tone groups", {}, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describe (GroupsPanelToneStructureModel::buildRows (structureOf (c.groups))), juce::String (c.rows))
            << c.what;
}

using GroupsPanelToneStructure = GroupsPanelFixture;

TEST_F (GroupsPanelToneStructure, RowsTakeTheStructureIdsAndLanesFreshOnes)
{
    // The highest id given is 5, so the lanes count on from there as 6 and 7 while the groups keep
    // 5, 2 and 3. Link has a link id, one lane and no regions of its own, so it folds into a
    // single row.
    panel.setToneStructure (structureOf ({ group ("Kick", 5, regions ({ 0 })),
                                           group ("Snare", 2, {}, { lane ("A", 1, regions ({ 1 })), lane ("B", 2, regions ({ 2 })) }),
                                           group ("Link", 3, {}, { lane ("RR", 2, regions ({ 3 })) }, "f") }));
    EXPECT_EQ (rowsText(), "Kick*|Snare|  A|  B|Link");
    EXPECT_EQ (row (0).editGroupId, 5);
    EXPECT_EQ (row (1).editGroupId, 2);
    EXPECT_EQ (row (2).editGroupId, 6);
    EXPECT_EQ (row (2).parentEditGroupId, 2);
    EXPECT_EQ (row (3).editGroupId, 7);
    // The badge belongs to the folded row, which has no lane row below it; lane A has its own row
    // and shows none.
    EXPECT_TRUE (row (4).showsBadge());
    EXPECT_FALSE (row (2).showsBadge());
    EXPECT_TRUE (reports.empty()); // a rebuild fires nothing
}

TEST_F (GroupsPanelToneStructure, RepeatedAndMissingIdsGetFreshIdsSoEveryRowStaysAddressable)
{
    // A keeps 4, the repeated 4 and the 0 are replaced, and D keeps 5. Fresh ids must start above
    // the highest id of the whole structure: counting on from 4 would give B the 5 that D holds
    // further down.
    panel.setToneStructure (structureOf ({ group ("A", 4), group ("B", 4), group ("C", 0), group ("D", 5) }));
    std::vector<int> ids;
    for (int i = 0; i < rowCount(); ++i)
        ids.push_back (row (i).editGroupId);
    EXPECT_EQ (ids, (std::vector<int> { 4, 6, 7, 5 }));
    panel.selectGroupsByIds ({ 6 }, 6);
    EXPECT_EQ (rowsText(), "A|B*|C|D");
}

TEST_F (GroupsPanelToneStructure, SwitchedOffGroupsAndTheSelectionSurviveARebuild)
{
    // Two groups share a name on purpose. Once all the ids change, a match by name alone could not
    // tell the switched-off Kick from the selected one.
    const auto twoKicks = structureOf ({ group ("Kick", 1), group ("Kick", 2), group ("Snare", 3) });
    panel.setToneStructure (twoKicks);
    panel.selectGroup (1);
    row (0).enabled = false;

    // Same names, other ids: the second "Kick" is selected again and the first stays off.
    panel.setToneStructure (structureOf ({ group ("Kick", 11), group ("Kick", 12), group ("Snare", 13) }));
    EXPECT_EQ (rowsText(), "Kick-|Kick*|Snare");
    EXPECT_FALSE (row (0).getEnableSwitch().getToggleState());

}

TEST_F (GroupsPanelToneStructure, ARenamedGroupKeepsItsSwitchByIdAndComesBackOnWithANewId)
{
    // The first rebuild keeps id 1 under a new name, so the switch stays off. The second changes
    // both id and name, which leaves nothing to match, and the row starts switched on.
    panel.setToneStructure (structureOf ({ group ("Kick", 1), group ("Snare", 2) }));
    panel.selectGroup (1);
    row (0).enabled = false;
    panel.setToneStructure (structureOf ({ group ("Boom", 1), group ("Snare", 2) }));
    EXPECT_EQ (rowsText(), "Boom-|Snare*");
    panel.setToneStructure (structureOf ({ group ("Bam", 5), group ("Snare", 2) }));
    EXPECT_EQ (rowsText(), "Bam|Snare*");
}

TEST_F (GroupsPanelToneStructure, ASelectedLaneIsFoundAgainAfterAGroupIsInsertedAbove)
{
    const auto hat = group ("Hat", 2, {}, { lane ("Open", 1, regions ({ 1 })), lane ("Closed", 2, regions ({ 2 })) });
    panel.setToneStructure (structureOf ({ hat }));
    // The rows are Hat, Open, Closed, so index 2 is the Closed lane.
    panel.selectGroup (2);
    const auto oldLaneId = row (2).editGroupId;
    panel.onSelectionChanged = nullptr;
    row (2).enabled = false; // a lane's own switch follows its group after a rebuild

    // Tom brings a lane with the same name and position as the selected one, and it comes first.
    // Matching by lane alone would pick row 2; only together with its group Hat does the lane lead
    // to row 5. The old id cannot help, as lane ids are handed out anew above the highest group
    // id, now 7.
    panel.setToneStructure (structureOf ({ group ("Kick", 1), group ("Tom", 7, {}, { lane ("Closed", 2, regions ({ 5 })) }), hat }));
    EXPECT_EQ (rowsText(), "Kick|Tom|  Closed|Hat|  Open|  Closed*");
    EXPECT_NE (row (5).editGroupId, oldLaneId);
    EXPECT_EQ (panel.getSelection().focusedIndex, 5);
    EXPECT_EQ (panel.getSelection().anchorIndex, 5);
}

TEST_F (GroupsPanelToneStructure, VanishedRowsDropOutOfTheSelection)
{
    panel.setToneStructure (structureOf ({ group ("A", 1), group ("B", 2), group ("C", 3), group ("D", 4) }));
    panel.selectGroupIndices ({ 0, 1, 2 }, 1); // current B
    panel.setToneStructure (structureOf ({ group ("A", 1), group ("C", 3), group ("D", 4) }));
    EXPECT_EQ (rowsText(), "A*|C*|D");
    EXPECT_EQ (panel.getSelection().focusedIndex, 1); // B is gone: the last selected is current

    panel.selectGroupIndices ({ 0, 1 }, 0); // current A, which stays
    panel.setToneStructure (structureOf ({ group ("A", 1), group ("C", 3), group ("D", 4) }));
    EXPECT_EQ (panel.getSelection().focusedIndex, 0);

    // Selects D, whose id and name are both missing from the next structure.
    panel.selectGroup (2);
    panel.setToneStructure (structureOf ({ group ("X", 8), group ("Y", 9) })); // nothing found: row 0
    EXPECT_EQ (rowsText(), "X*|Y");

    // With no rows there is no row 0 to fall back to, so the current index becomes -1.
    panel.setToneStructure (structureOf ({}));
    EXPECT_EQ (rowCount(), 0);
    EXPECT_TRUE (panel.getSelection().selectedIndices.empty());
    EXPECT_EQ (panel.getSelection().focusedIndex, -1);
}
} // namespace
} // namespace velmora::ui::test

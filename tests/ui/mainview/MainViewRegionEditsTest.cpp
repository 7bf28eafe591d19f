/*
 * Checks how regions are removed and edited, first on bare structures and then through a whole
 * view. The model tests hand over a structure, rows and a selection and get back either a changed
 * copy or nothing, so one input can serve several calls. The view tests load the same two-group
 * structure with publishing blocked, fire the editor panel's callbacks as a user action would, and
 * read from the recorder what was sent out. The recorder is cleared before the steps whose calls
 * are counted. A removal leaves the view's own structure alone until a new one arrives, while an
 * edit shows at once.
 */
#include "tests/ui/mainview/MainViewEditsFixture.h"

#include "ui/models/RegionReferenceRemovalModel.h"

namespace velmora::ui::test
{
namespace
{
using Model = RegionReferenceRemovalModel;
using velmora::test::layer;
using velmora::test::refs;

// Only regionIndex is filled in and the other fields keep their defaults. That is enough for
// Model::removeRegions in the cases below; where a row must match the loaded structure, the view
// tests take it from rows() instead.
std::vector<RegionEditState> rowsFor (std::initializer_list<int> indices)
{
    std::vector<RegionEditState> rows;
    for (const auto i : indices)
    {
        RegionEditState row;
        row.regionIndex = i;
        rows.push_back (row);
    }
    return rows;
}

/** Rows 0..5 of group 1 "Pad": own regions 0, 1; a sequential lane at 2 {2, 3}; a random lane {4};
    group 2 "Lead" owns row 5. */
InstrumentStructure padAndLead()
{
    auto s = velmora::test::withRows (InstrumentPlaybackMode::tone, 6);
    s.toneGroups = { velmora::test::toneGroup ("Pad", 1, { 0, 1 },
                                               { velmora::test::sequentialLane (2, 2, { 2, 3 }),
                                                 velmora::test::randomLane (0.0, 0.5, { 4 }) }),
                     velmora::test::toneGroup ("Lead", 2, { 5 }) };
    return s;
}

TEST (MainViewRegionEdits, RemovalTakesTheRowsOutOfTheListsTheSelectionCovers)
{
    const auto tone = padAndLead();
    Model::Selection group;
    group.groupId = 1;
    Model::Selection laneAtOne = group;
    laneAtOne.laneSelected = true;
    laneAtOne.laneKind = 1;
    laneAtOne.lanePosition = 1;
    Model::Selection laneAtTwo = laneAtOne;
    laneAtTwo.lanePosition = 2;
    Model::Selection byName;
    // Lower case against the group's "Pad", and groupId is left at its default, so the name has to
    // find the group.
    byName.groupName = "pad";

    struct Case
    {
        const char* what;
        Model::Selection selection;
        std::vector<RegionEditState> rows;
        bool removes;
        // own and lanes describe group 1 after the removal. They are read only when removes is
        // true, so the refused cases just fill them with {} and 0.
        std::vector<RegionRef> own;
        size_t lanes;
    };
    // In the first case rows 0 and 2 are asked for, but the selection covers only the own list {0,
    // 1}: it shrinks to {1}, and row 2 stays in its lane, so both lanes remain. In the group case
    // row 1 leaves the own list and row 4 empties the random lane, which is erased, leaving one
    // lane.
    const Case cases[] = {
        { "lane row at 1 of a group with its own regions takes the own list", laneAtOne, rowsFor ({ 0, 2 }), true,
          refs ({ 1 }), 2 },
        { "emptying a lane erases it and keeps the others' order", laneAtTwo, rowsFor ({ 2, 3 }), true, refs ({ 0, 1 }), 1 },
        { "the group row reaches its own list and every lane", group, rowsFor ({ 1, 4 }), true, refs ({ 0 }), 1 },
        { "found by name, ignoring case", byName, rowsFor ({ 0 }), true, refs ({ 1 }), 2 },
        { "a region of another group changes nothing", group, rowsFor ({ 5 }), false, {}, 0 },
        { "an index no list holds", group, rowsFor ({ 17 }), false, {}, 0 },
        { "no rows", group, {}, false, {}, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // tone is const and the result is a separate structure, so every case starts from the same
        // groups.
        const auto result = Model::removeRegions (tone, c.rows, c.selection);
        ASSERT_EQ (result.has_value(), c.removes);
        // An empty result means nothing was removed, so there is no structure to look into.
        if (! result)
            continue;
        EXPECT_EQ (result->toneGroups[0].regions, c.own);
        EXPECT_EQ (result->toneGroups[0].lanes.size(), c.lanes);
        EXPECT_EQ (result->toneGroups[1], tone.toneGroups[1]) << "other groups are never touched";
        EXPECT_EQ (result->toneGroups.size(), 2u) << "groups are never removed";
    }
}

TEST (MainViewRegionEdits, DrumRemovalKeepsWhatAnUnselectedLayerStillUses)
{
    // Note 38: layer 0 {0, 1} with a lane {2}; layer 1 {1}; the note's own list {0, 1} and lane {2}.
    auto kit = velmora::test::withRows (InstrumentPlaybackMode::drums, 4);
    auto note = velmora::test::drumNote (38, { layer ({ 0, 1 }, { velmora::test::lane (RoundRobinKind::sequential, 2, { 2 }) }),
                                               layer ({ 1 }) });
    // The note's own lists repeat what its layers use: 0 and 1 from the layers' regions, and 2
    // from the lane of layer 0. A removal has to keep both levels in step.
    note.regions = refs ({ 0, 1 });
    note.lanes = { velmora::test::lane (RoundRobinKind::sequential, 2, { 2 }) };
    kit.drumNotes = { note, velmora::test::drumNote (40, {}) };
    kit.drumNotes[1].regions = refs ({ 3 });

    Model::Selection layerZero;
    layerZero.drumMode = true;
    layerZero.notes = { 38 };
    layerZero.layers = { 0 };
    // Rows 1 and 2 both leave layer 0. The note's own list loses a row only when no layer uses it
    // any more: row 1 survives through layer 1, while row 2 has no user left and its lane goes.
    const auto removed = Model::removeRegions (kit, rowsFor ({ 1, 2 }), layerZero);
    ASSERT_TRUE (removed);
    const auto& n = removed->drumNotes[0];
    EXPECT_EQ (n.layers[0].regions, refs ({ 0 }));
    EXPECT_TRUE (n.layers[0].lanes.empty()) << "its emptied lane is erased";
    EXPECT_EQ (n.layers[1].regions, refs ({ 1 })) << "unselected layer untouched";
    EXPECT_EQ (n.regions, refs ({ 0, 1 })) << "row 1 is still used by layer 1";
    EXPECT_TRUE (n.lanes.empty()) << "row 2 no longer used by any layer";

    Model::Selection everyLayer = layerZero;
    // An empty layer list reaches every layer. Row 1 then leaves layers 0 and 1 alike, so the
    // note's own list drops it too and ends as {0}. The call starts from the unchanged kit, not
    // from the result above.
    everyLayer.layers.clear();
    const auto all = Model::removeRegions (kit, rowsFor ({ 1 }), everyLayer);
    ASSERT_TRUE (all);
    EXPECT_TRUE (all->drumNotes[0].layers[1].regions.empty());
    EXPECT_EQ (all->drumNotes[0].layers.size(), 2u) << "layers are never removed";
    EXPECT_EQ (all->drumNotes[0].regions, refs ({ 0 }));

    Model::Selection layerless = layerZero;
    // Note 40 has no layers, so its own list is edited directly, even though the copied selection
    // still names layer 0.
    layerless.notes = { 40 };
    const auto own = Model::removeRegions (kit, rowsFor ({ 3 }), layerless);
    ASSERT_TRUE (own);
    EXPECT_TRUE (own->drumNotes[1].regions.empty());
    EXPECT_FALSE (Model::removeRegions (kit, rowsFor ({ 3 }), layerZero)) << "note 40 is not selected";
}

TEST (MainViewRegionEdits, LaneRowsResolveBySortedPositionAndKind)
{
    using K = RoundRobinKind;
    // Lanes in structure order: random (low 0.5), sequential at 3, sequential without a position, random
    // (low 0.1). Sorted: seq-unset (as 1), seq 3, random 0.1, random 0.5.
    auto group = velmora::test::toneGroup ("G", 1, {},
                                           { velmora::test::randomLane (0.5, 1.0, { 0 }),
                                             velmora::test::sequentialLane (3, 3, { 1 }),
                                             velmora::test::sequentialLane (0, 3, { 2 }),
                                             velmora::test::randomLane (0.1, 0.5, { 3 }) });
    // Own regions take the first place in the order, which pushes a lane without a position one
    // place further down.
    auto withOwn = group;
    withOwn.regions = refs ({ 4 });

    struct Case
    {
        const char* what;
        const ToneGroupStructure* g;
        K kind;
        int position;
        // The flag says that the group's own list is meant; the number is the lane's index in
        // structure order, not in sorted order. A default target means that nothing matches.
        Model::LaneTarget expected;
    };
    // Without own regions the sorted places are: unset lane 1, sequential lane 2, random 0.1 at 3,
    // random 0.5 at 4. Random position 4 therefore gives structure index 0. Sequential 2 finds
    // nothing, because the lane in that place carries its own position 3 and answers to that
    // alone.
    const Case cases[] = {
        { "own list for sequential 1", &withOwn, K::sequential, 1, { true, -1 } },
        { "own list below 1 too", &withOwn, K::sequential, 0, { true, -1 } },
        { "unset lane counts its place: 1 without own regions", &group, K::sequential, 1, { false, 2 } },
        { "unset lane after the own list: 2", &withOwn, K::sequential, 2, { false, 2 } },
        { "own position wins", &group, K::sequential, 3, { false, 1 } },
        { "no sequential lane at 2", &group, K::sequential, 2, {} },
        { "random below 1: the first random lane by range", &group, K::random, 0, { false, 3 } },
        { "random by place: random lanes sort after sequential ones", &group, K::random, 4, { false, 0 } },
        { "no lane of the kind", &group, K::none, 1, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Model::resolveLaneIndex (*c.g, c.kind, c.position), c.expected) << c.what;
}

struct MainViewRegionEditsView : MainViewEditsTest
{
    void loadPadAndLead()
    {
        auto structure = padAndLead();
        // Each row gets a path of its own, so a row can later be made stale by changing just its
        // path.
        for (auto& row : structure.regions)
            row.samplePath = "/s/" + row.name + ".wav";
        // Publishing stays blocked through both the load and the selection, and the setter puts
        // the old value back when the function returns.
        const juce::ScopedValueSetter<bool> blocked (state().publishingBlocked, true);
        state().setImportedInstrumentStructure (structure);
        groups().selectGroupsByIds ({ 1 }, 1);
    }
    // Copies complete rows out of the view's current structure, so they agree with it in every
    // field. The indices are not checked and must exist in the structure.
    std::vector<RegionEditState> rows (std::initializer_list<int> indices)
    {
        std::vector<RegionEditState> r;
        for (const auto i : indices)
            r.push_back (state().instrumentStructure.regions[(size_t) i]);
        return r;
    }
};

TEST_F (MainViewRegionEditsView, ARemovalGoesToTheEditorOnlyWhileItsRowsStillNameTheirRegions)
{
    loadPadAndLead();
    const auto before = state().instrumentStructure;
    recorder->clear();
    view->getEditorPanel().onRemoveRegions (rows ({ 0 }));
    ASSERT_EQ (recorder->count ("onRegionsRemoved"), 1);
    EXPECT_EQ (recorder->last ("onRegionsRemoved").argument<InstrumentStructure> (0).toneGroups[0].regions, refs ({ 1 }));
    EXPECT_EQ (state().instrumentStructure, before) << "the view waits for the editor's structure";

    // The index is still valid; only the path differs, which is enough for the view to drop the
    // request.
    auto stale = rows ({ 1 });
    stale[0].samplePath = "/s/elsewhere.wav"; // the menu was opened on rows of an older structure
    recorder->clear();
    view->getEditorPanel().onRemoveRegionsAndDeleteSamples (stale);
    // Index 40 lies beyond the six loaded rows, so there is no region to compare with.
    view->getEditorPanel().onRemoveRegionsAndDeleteSamples (rowsFor ({ 40 }));
    view->getEditorPanel().onRemoveRegions (rows ({ 5 })); // Lead's region, Pad focused
    EXPECT_TRUE (recorder->getCalls().empty());

    // The same row 1 goes through once its path matches, which shows that the path alone stopped
    // it before.
    view->getEditorPanel().onRemoveRegionsAndDeleteSamples (rows ({ 1 }));
    EXPECT_EQ (recorder->count ("onRegionsRemovedWithSamples"), 1);
}

TEST_F (MainViewRegionEditsView, EditsAreSentEvenWithoutALaneChangeAndARefusalComesBackAsTheEnginesRows)
{
    loadPadAndLead();
    // Copied before the edit, so it can later play the part of the structure the engine still
    // holds.
    const auto engine = state().instrumentStructure;
    auto edited = rows ({ 0 })[0];
    edited.keyLow = 50;
    recorder->clear();
    view->getEditorPanel().onRegionEdited (edited);
    ASSERT_EQ (recorder->count ("onRegionEditStateChanged"), 1);
    EXPECT_EQ (state().instrumentStructure.regions[0].keyLow, 50) << "shown at once";

    // A lane change in tone mode rebuilds the groups list: row 0 moves into a new lane at 5.
    edited.roundRobinPosition = 5;
    const auto rowsBefore = groups().getGroupItems().size();
    // edited still carries keyLow 50 as well as the new position. The list callback is reported
    // under its own event, apart from the single-row one above.
    view->getEditorPanel().onRegionsEdited ({ edited });
    EXPECT_EQ (recorder->count ("onRegionEditStatesChanged"), 1);
    EXPECT_GT (groups().getGroupItems().size(), rowsBefore);
    EXPECT_EQ (state().selectedGroupId, 1);

    view->getEditorPanel().onRegionSelected (rows ({ 3 })[0]);
    EXPECT_EQ (view->getSelectedRegionIndex(), 3);

    // The engine refused: its structure comes back, and the table and the list show it.
    {
        // Blocked as during loading, so that taking the engine's structure does not count as
        // another edit to publish.
        const juce::ScopedValueSetter<bool> blocked (state().publishingBlocked, true);
        state().setImportedInstrumentStructure (engine);
    }
    EXPECT_EQ (state().instrumentStructure.regions, engine.regions);
    EXPECT_EQ (groups().getGroupItems().size(), rowsBefore);
    // Rows are looked up by their own regionIndex, so the check depends neither on the table's
    // order nor on it holding every region.
    for (const auto& row : view->getEditorPanel().getRegionEditTable().rows)
        EXPECT_EQ (row, engine.regions[(size_t) row.regionIndex]);

    view->getEditorPanel().onLocateMissingSamples();
    EXPECT_EQ (recorder->count ("onLocateMissingSamplesRequested"), 1);
}
} // namespace
} // namespace velmora::ui::test

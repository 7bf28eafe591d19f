#include "ui/models/DrumLayerStateStore.h"

#include "tests/support/InstrumentStructureBuilders.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using ui::DrumLayerStateStore;

DrumLayerStructure layer (const juce::String& name, std::initializer_list<std::uint32_t> regions,
                          std::vector<RoundRobinLane> lanes = {})
{
    DrumLayerStructure l;
    l.name = name;
    l.regions = regionRefs (regions);
    l.lanes = std::move (lanes);
    return l;
}

DrumNoteStructure note (int number, std::vector<DrumLayerStructure> layers)
{
    DrumNoteStructure n;
    n.note = number;
    n.layers = std::move (layers);
    return n;
}

std::vector<juce::String> layerNames (const DrumNoteStructure& n)
{
    std::vector<juce::String> names;
    for (const auto& l : n.layers)
        names.push_back (l.name);
    return names;
}

using Names = std::vector<juce::String>;

InstrumentStructure drums (std::vector<DrumNoteStructure> notes)
{
    InstrumentStructure s;
    s.mode = InstrumentPlaybackMode::drums;
    s.drumNotes = std::move (notes);
    return s;
}

RegionEditState ccRow (int region, int controller, int low, int high)
{
    RegionEditState row;
    row.regionIndex = region;
    row.ccController = controller;
    row.ccLow = low;
    row.ccHigh = high;
    return row;
}

TEST (DrumLayerStateStore, RestoreOrdersFindsLayersByTheirRegions)
{
    struct Case
    {
        const char* name;
        DrumNoteStructure remembered, rebuilt;
        Names expected;
    };
    const Case cases[] = {
        { "rebuilt lists B first",
          note (38, { layer ("A", { 4, 5 }), layer ("B", { 1, 2 }) }),
          note (38, { layer ("B", { 2, 1 }), layer ("A", { 5, 4 }) }),
          { "A", "B" } },
        { "new layers go last in their own order",
          note (38, { layer ("A", { 4, 5 }), layer ("B", { 1, 2 }) }),
          note (38, { layer ("D", { 9 }), layer ("B", { 1, 2 }), layer ("C", { 8 }), layer ("A", { 4 }) }),
          { "A", "B", "D", "C" } },
        { "a region held only in a lane",
          note (38, { layer ("L", {}, { sequentialLane (2, 2, { 7 }) }), layer ("A", { 4 }) }),
          note (38, { layer ("A", { 4 }), layer ("L", { 3 }, { sequentialLane (1, 2, { 7 }) }) }),
          { "L", "A" } },
        { "an empty record changes nothing",
          note (38, { layer ("E", {}), layer ("F", {}) }),
          note (38, { layer ("B", { 2 }), layer ("A", { 1 }) }),
          { "B", "A" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DrumLayerStateStore store;
        store.rememberOrder (38, c.remembered);
        auto structure = drums ({ c.rebuilt, note (40, { layer ("Y", { 30 }), layer ("X", { 20 }) }) });
        store.restoreOrders (structure);
        EXPECT_EQ (layerNames (structure.drumNotes[0]), c.expected);
        EXPECT_EQ (layerNames (structure.drumNotes[1]), (Names{ "Y", "X" })); // no record: untouched
    }
}

TEST (DrumLayerStateStore, CcRangesOfRowsWithTheTriggerOffAreRestored)
{
    DrumLayerStateStore store;
    store.rememberCcStates ({ ccRow (3, -1, 20, 90), ccRow (5, -1, 10, 30), ccRow (-1, -1, 1, 2) });
    store.rememberCcStates ({ ccRow (5, 11, 0, 127) }); // trigger on: forgotten
    EXPECT_EQ (store.ccStates.size(), 1u);

    std::vector<RegionEditState> rows{ ccRow (3, -1, 0, 127), ccRow (5, -1, 0, 127), ccRow (3, 64, 0, 127) };
    store.restoreCcStates (rows);
    EXPECT_EQ (rows[0], ccRow (3, -1, 20, 90));
    EXPECT_EQ (rows[1], ccRow (5, -1, 0, 127));
    EXPECT_EQ (rows[2], ccRow (3, 64, 0, 127)); // a row with its trigger on is never changed
}

TEST (DrumLayerStateStore, RememberSelectionSkipsInvalidIndices)
{
    const auto n = note (38, { layer ("A", { 4, 5 }), layer ("B", {}), layer ("C", { 1 }) });
    DrumLayerStateStore store;
    store.rememberSelection (n, { -1, 9 }, 9);
    EXPECT_TRUE (store.selectedIdentities.empty());
    EXPECT_EQ (store.focusedIdentity, -1);

    store.rememberSelection (n, { 2, 0 }, 0);
    EXPECT_EQ (store.selectedIdentities, (std::vector<int>{ 1, 4, 5 }));
    EXPECT_EQ (store.focusedIdentity, 4);
    store.rememberSelection (n, { 1 }, 1); // a layer without regions
    EXPECT_EQ (store.focusedIdentity, -1);
}

TEST (DrumLayerStateStore, RestoreSelectionFindsTheLayersAgain)
{
    DrumLayerStateStore store;
    store.rememberSelection (note (38, { layer ("A", { 4, 5 }), layer ("B", { 1 }), layer ("C", { 9 }) }), { 0, 1 }, 1);

    std::vector<int> selected{ 99 };
    int focused = 99;
    ASSERT_TRUE (store.restoreSelection (note (38, { layer ("C", { 9 }), layer ("A", { 5 }), layer ("B", { 1 }) }), selected, focused));
    EXPECT_EQ (selected, (std::vector<int>{ 1, 2 }));
    EXPECT_EQ (focused, 2);

    // The focused layer vanished: the first matching layer takes the focus.
    ASSERT_TRUE (store.restoreSelection (note (38, { layer ("C", { 9 }), layer ("A", { 4 }) }), selected, focused));
    EXPECT_EQ (selected, (std::vector<int>{ 1 }));
    EXPECT_EQ (focused, 1);

    // Nothing found: the outputs stay.
    EXPECT_FALSE (store.restoreSelection (note (38, { layer ("C", { 9 }) }), selected, focused));
    EXPECT_EQ (selected, (std::vector<int>{ 1 }));
    EXPECT_EQ (focused, 1);
}

TEST (DrumLayerStateStore, ATakenStructureConsumesOrdersAndSelectionButNotCcRanges)
{
    DrumLayerStateStore store;
    const auto n = note (38, { layer ("A", { 4 }), layer ("B", { 1 }) });
    store.rememberOrder (38, n);
    store.rememberSelection (n, { 0 }, 0);
    store.rememberCcStates ({ ccRow (4, -1, 20, 90) });

    auto first = drums ({ note (38, { layer ("B", { 1 }), layer ("A", { 4 }) }) });
    store.restoreOrders (first);
    EXPECT_EQ (layerNames (first.drumNotes[0]), (Names{ "A", "B" }));
    store.clearOrdersAndSelection();

    auto second = drums ({ note (38, { layer ("B", { 1 }), layer ("A", { 4 }) }) });
    store.restoreOrders (second);
    EXPECT_EQ (layerNames (second.drumNotes[0]), (Names{ "B", "A" }));
    std::vector<int> selected;
    int focused = -1;
    EXPECT_FALSE (store.restoreSelection (second.drumNotes[0], selected, focused));
    std::vector<RegionEditState> rows{ ccRow (4, -1, 0, 127) };
    store.restoreCcStates (rows);
    EXPECT_EQ (rows[0], ccRow (4, -1, 20, 90));

    store.clear();
    EXPECT_TRUE (store.ccStates.empty());
    EXPECT_EQ (store.focusedIdentity, -1);
}
} // namespace
} // namespace velmora::test

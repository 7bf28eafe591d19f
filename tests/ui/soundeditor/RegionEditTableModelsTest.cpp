/*
 * Checks the models behind the region table without creating the table itself: column geometry,
 * selection, sorting, value clean-up and resets, drags and cell texts. Most tests build rows from
 * a region index, run one static function on them and compare the result, often through a table of
 * named cases. Selection and fitted texts come back as new values, while sorting, resetting and
 * dragging change the rows they are given. Drags need an order: begin() stores the starting rows,
 * and apply() and changedRows() work from that record.
 */
#include "ui/soundeditor/RegionEditTableCellModel.h"
#include "ui/soundeditor/RegionEditTableDragModel.h"
#include "ui/soundeditor/RegionEditTableGeometry.h"
#include "ui/soundeditor/RegionEditTableSelectionModel.h"
#include "ui/soundeditor/RegionEditTableSortModel.h"
#include "ui/soundeditor/RegionEditTableValueModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::ui
{
namespace
{
using C = RegionEditColumn;

// Name and path are built from the index, so no two regions look alike; the remaining fields keep
// their defaults until a test sets them.
RegionEditState regionRow (int regionIndex)
{
    RegionEditState r;
    r.regionIndex = regionIndex;
    r.name = "Region " + juce::String (regionIndex);
    r.samplePath = "/samples/r" + juce::String (regionIndex) + ".wav";
    return r;
}

std::vector<RegionEditState> regionRows (std::initializer_list<int> indices)
{
    std::vector<RegionEditState> rows;
    for (auto i : indices)
        rows.push_back (regionRow (i));
    return rows;
}

// Reduces rows to their region indices, so that an order can be compared and printed as a short
// list.
std::vector<int> regionIndicesOf (const std::vector<RegionEditState>& rows)
{
    std::vector<int> indices;
    for (const auto& r : rows)
        indices.push_back (r.regionIndex);
    return indices;
}

// ---- geometry -----------------------------------------------------------------------------------

TEST (RegionEditTableGeometry, ColumnWidthsAreSharesOfTheWidthWithFloors)
{
    using W = std::array<int, 12>;
    // At 800 the shares add up to exactly the table's width. At 400 most columns would fall below
    // 40 and are held there, which brings the sum to 501, wider than the table; the clipping is
    // checked in the next test.
    EXPECT_EQ (RegionEditTableGeometry::columnWidths (800), (W { 111, 67, 55, 55, 51, 55, 57, 54, 61, 58, 61, 115 }));
    EXPECT_EQ (RegionEditTableGeometry::columnWidths (400), (W { 55, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 46 }));

    const auto& order = RegionEditTableGeometry::columns();
    EXPECT_EQ (order.front(), C::regionName);
    EXPECT_EQ (order[1], C::centerKey);
    EXPECT_EQ (order.back(), C::path);
}

TEST (RegionEditTableGeometry, ColumnFromXIncludesTheLeftEdgeAndExcludesTheRight)
{
    const juce::Rectangle<int> table (10, 10, 800, 200);
    // The table starts at x 10 and the name column is 111 wide, so it covers 10 to 120. The first
    // eleven widths add up to 685, which is where the path column begins.
    struct Case { int x; RegionEditColumn want; } cases[] = {
        { 9, C::none },           // left of the table
        { 10, C::regionName },    // its left edge
        { 120, C::regionName },   // the name column's last pixel
        { 121, C::centerKey },    // the name column's right edge starts the next column
        { 10 + 685, C::path },
        { 809, C::path },
        { 810, C::none },         // the table's right edge
    };
    for (const auto& c : cases)
        EXPECT_EQ (RegionEditTableGeometry::getColumnFromX (table, c.x), c.want) << "x " << c.x;

    // A narrow table clips its columns: the last pixel is in Offset, nothing lies past the edge.
    EXPECT_EQ (RegionEditTableGeometry::getColumnFromX ({ 0, 0, 400, 50 }, 399), C::offset);
    // At this width the name column and eight columns of 40 end at 375, so pixel 399 falls in the
    // tenth column.
    EXPECT_EQ (RegionEditTableGeometry::getColumnFromX ({ 0, 0, 400, 50 }, 400), C::none);
}

// ---- selection ----------------------------------------------------------------------------------

TEST (RegionEditTableSelectionModel, ClickShiftAndCommandSequence)
{
    using M = RegionEditTableSelectionModel;
    // A state holds the primary region index, the anchor as a row index, and the selected region
    // indices. Regions start at 40 so the two kinds of index cannot be confused: row 3 is region
    // 43.
    const auto rows = regionRows ({ 40, 41, 42, 43, 44 });
    const juce::ModifierKeys plain, shift (juce::ModifierKeys::shiftModifier),
        command (juce::ModifierKeys::commandModifier), both (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::commandModifier);

    auto s = M::selectRow ({}, rows, 3, plain);
    EXPECT_EQ (s, (M::State { 43, 3, { 43 } }));

    s = M::selectRow (s, rows, 1, shift);
    EXPECT_EQ (s, (M::State { 41, 3, { 41, 42, 43 } })) << "range in row order, anchor kept";

    // The range is built again from anchor row 3, so regions 41 and 42 from the previous
    // shift-click drop out.
    s = M::selectRow (s, rows, 4, both);
    EXPECT_EQ (s, (M::State { 44, 3, { 43, 44 } })) << "shift wins over command";

    s = M::selectRow (s, rows, 0, command);
    EXPECT_EQ (s, (M::State { 40, 0, { 43, 44, 40 } })) << "command appends and moves the anchor";

    // Row 3 is region 43, which is selected, so the click removes it. The anchor still moves to
    // the clicked row, but the primary has to be a region that remains selected.
    s = M::selectRow (s, rows, 3, command);
    EXPECT_EQ (s, (M::State { 44, 3, { 44, 40 } })) << "deselected click: the primary is the first selected";

    EXPECT_EQ (M::selectRow (s, rows, 5, plain), s) << "invalid row";
    EXPECT_EQ (M::selectRow (s, rows, -1, plain), s);

    // Command-click on the only selected row empties the selection.
    const auto only = M::selectRow ({}, rows, 2, plain);
    // With nothing left the primary becomes -1, while the anchor stays on the clicked row.
    EXPECT_EQ (M::selectRow (only, rows, 2, command), (M::State { -1, 2, {} }));

    // Shift without an anchor is a plain click.
    EXPECT_EQ (M::selectRow ({}, rows, 2, shift), (M::State { 42, 2, { 42 } }));
}

TEST (RegionEditTableSelectionModel, RemoveMissingSelectionsKeepsWhatTheRowsStillCarry)
{
    using M = RegionEditTableSelectionModel;
    // The anchor is checked against the number of rows, not against the regions. Anchor 4 becomes
    // -1 when three rows remain, while anchor 0 survives the loss of every selected region as long
    // as one row exists. A primary that the rows still carry is kept even if the selection lacked
    // it, and is then added to the selection.
    struct Case { const char* name; M::State state; std::vector<int> rowRegions; M::State want; } cases[] = {
        { "lost primary becomes the first remaining", { 41, 4, { 41, 43, 44 } }, { 40, 43, 44 }, { 43, -1, { 43, 44 } } },
        { "nothing lost", { 43, 1, { 41, 43 } }, { 41, 42, 43 }, { 43, 1, { 41, 43 } } },
        { "primary kept outside the selection is added", { 42, 0, { 41 } }, { 41, 42 }, { 42, 0, { 41, 42 } } },
        { "everything lost", { 41, 0, { 41 } }, { 50 }, { -1, 0, {} } },
        { "empty rows", { 41, 0, { 41 } }, {}, { -1, -1, {} } },
    };
    for (const auto& c : cases)
    {
        std::vector<RegionEditState> rows;
        for (auto i : c.rowRegions)
            rows.push_back (regionRow (i));
        EXPECT_EQ (M::removeMissingSelections (c.state, rows), c.want) << c.name;
    }
}

// ---- sorting ------------------------------------------------------------------------------------

TEST (RegionEditTableSortModel, EqualValuesFollowTheRegionIndexInTheSortDirection)
{
    // Regions 3 and 4 share pan 0, so their order shows the tie rule: descending puts 4 before 3,
    // ascending 3 before 4.
    auto rows = regionRows ({ 3, 1, 4, 2 });
    rows[0].pan = 0.0;
    rows[1].pan = -20.0;
    rows[2].pan = 0.0;
    rows[3].pan = 35.0;
    RegionEditTableSortModel::sortRows (rows, { C::panTrim, false });
    EXPECT_EQ (regionIndicesOf (rows), (std::vector<int> { 2, 4, 3, 1 }));
    // This sorts the result of the sort above, and the order comes out exactly reversed because
    // the tie rule turns round with the direction.
    RegionEditTableSortModel::sortRows (rows, { C::panTrim, true });
    EXPECT_EQ (regionIndicesOf (rows), (std::vector<int> { 1, 3, 4, 2 }));

    auto paths = regionRows ({ 7, 5, 6 });
    paths[0].samplePath = "/Kit/Snare.wav";
    paths[1].samplePath = "/kit/snare.WAV";
    paths[2].samplePath = "/kit/kick.wav";
    RegionEditTableSortModel::sortRows (paths, { C::path, true });
    // Regions 7 and 5 have the same path apart from case, so the lower index comes first even
    // though 7 was listed earlier.
    EXPECT_EQ (regionIndicesOf (paths), (std::vector<int> { 6, 5, 7 })) << "case-only differences tie";

    auto rr = regionRows ({ 1, 2, 3 });
    rr[0].roundRobinPosition = 2;
    rr[1].roundRobinPosition = 0; // reads 1, ties with region 3
    rr[2].roundRobinPosition = 1;
    RegionEditTableSortModel::sortRows (rr, { C::roundRobin, true });
    EXPECT_EQ (regionIndicesOf (rr), (std::vector<int> { 2, 3, 1 }));

    auto unsorted = regionRows ({ 3, 1, 2 });
    // A default state names no column to sort by, so the rows stay in the order they came in.
    RegionEditTableSortModel::sortRows (unsorted, {});
    EXPECT_EQ (regionIndicesOf (unsorted), (std::vector<int> { 3, 1, 2 }));
}

TEST (RegionEditTableSortModel, NotANumberSortsAfterEveryNumberAsAStrictWeakOrder)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    auto rows = regionRows ({ 0, 1, 2, 3, 4, 5 });
    // Regions 1 and 3 are not numbers, and infinity counts as a number. A plain < with ties broken
    // by index would put region 0 before 1 and 1 before 2, yet 5.0 is not before -3.0, so the
    // order would contradict itself.
    const double tunes[] = { 5.0, nan, -3.0, nan, std::numeric_limits<double>::infinity(), 1.0 };
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].tuneCents = tunes[i];

    for (const bool ascending : { true, false })
    {
        const RegionEditTableSortModel::State state { C::tuneTrim, ascending };
        const auto before = [&] (const RegionEditState& a, const RegionEditState& b)
        { return RegionEditTableSortModel::comesBefore (a, b, state); };
        // The axioms std::stable_sort relies on, over every pair and triple.
        for (const auto& a : rows)
        {
            // No row comes before itself, no two rows come before each other, and the order
            // carries over from pair to pair. std::stable_sort has undefined behaviour if its
            // comparison breaks such rules.
            EXPECT_FALSE (before (a, a));
            for (const auto& b : rows)
            {
                EXPECT_FALSE (before (a, b) && before (b, a));
                for (const auto& c : rows)
                    EXPECT_FALSE (before (a, b) && before (b, c) && ! before (a, c));
            }
        }
        auto sorted = rows;
        RegionEditTableSortModel::sortRows (sorted, state);
        // Turning the direction reverses the numbers and the tie between regions 1 and 3, but both
        // stay at the end. Descending is therefore not simply the ascending list read backwards.
        const auto want = ascending ? std::vector<int> { 2, 5, 0, 4, 1, 3 } : std::vector<int> { 4, 0, 5, 2, 3, 1 };
        EXPECT_EQ (regionIndicesOf (sorted), want) << (ascending ? "ascending" : "descending");
    }
}

TEST (RegionEditTableValueModel, NonFiniteTrimsBecomeZeroAndResetsFollowTheOtherEnd)
{
    auto row = regionRow (1);
    row.volumeDb = std::numeric_limits<double>::quiet_NaN();
    row.pan = -std::numeric_limits<double>::infinity();
    row.tuneCents = 12.5;
    // Each trim is judged by itself: NaN and infinity become 0, while the finite tune beside them
    // is kept.
    const auto clean = RegionEditTableValueModel::withFiniteTrims (row);
    EXPECT_EQ (clean.volumeDb, 0.0);
    EXPECT_EQ (clean.pan, 0.0);
    EXPECT_EQ (clean.tuneCents, 12.5);

    // The upper key and velocity reset to the lower end of the same row, so 48 drops to 36 and the
    // velocity to 20, and the range is never turned over. The CC range does not follow its lower
    // end: ccHigh goes back to 127. A CC number of -1 means that the row has no CC lane.
    struct Case { RegionEditColumn column; std::function<int (const RegionEditState&)> field; int want; } cases[] = {
        { C::centerKey, [] (const RegionEditState& r) { return r.keyCenter; }, 0 },
        { C::highKey, [] (const RegionEditState& r) { return r.keyHigh; }, 36 },
        { C::highVelocity, [] (const RegionEditState& r) { return r.velocityHigh; }, 20 },
        { C::roundRobin, [] (const RegionEditState& r) { return r.roundRobinPosition; }, 1 },
        { C::ccNumber, [] (const RegionEditState& r) { return r.ccController; }, -1 },
        { C::ccHigh, [] (const RegionEditState& r) { return r.ccHigh; }, 127 },
    };
    for (const auto& c : cases)
    {
        // Every field under test starts away from its reset value where it is set here, so those
        // cases pass only if reset() really writes it.
        auto r = regionRow (2);
        r.keyLow = 36;
        r.keyHigh = 48;
        r.velocityLow = 20;
        r.roundRobinPosition = 3;
        r.ccController = 64;
        r.ccHigh = 90;
        RegionEditTableValueModel::reset (r, c.column);
        EXPECT_EQ (c.field (r), c.want) << (int) c.column;
    }
}

// ---- drags --------------------------------------------------------------------------------------

TEST (RegionEditTableDragModel, MovesFromTheStartValueAndClampsTheLowerBoundFirst)
{
    struct Case
    {
        // Positive upPixels means an upward drag, which raises the value.
        const char* name;
        RegionEditColumn column;
        int upPixels;
        std::function<void (RegionEditState&)> setUp;
        std::function<double (const RegionEditState&)> field;
        double want;
    };
    const auto keyLow = [] (const RegionEditState& r) { return (double) r.keyLow; };
    const auto none = [] (RegionEditState&) {};
    // Whole-number columns move one step per 6 px and drop the remainder toward zero: 17 px gives
    // 2 steps and -7 px gives -1. An offset step is 100, so 12 px gives 200. Volume gains 1.0 dB
    // over 40 px, and pan moves 1 over 4 px. Limits apply to the result: round robin 125 plus 10
    // steps would be 135 and stops at 128.
    const Case cases[] = {
        { "low key +17 px", C::lowKey, 17, [] (RegionEditState& r) { r.keyLow = 40; }, keyLow, 42 },
        { "low key +5 px", C::lowKey, 5, [] (RegionEditState& r) { r.keyLow = 40; }, keyLow, 40 },
        { "low key -6 px", C::lowKey, -6, [] (RegionEditState& r) { r.keyLow = 40; }, keyLow, 39 },
        { "low key -7 px truncates toward zero", C::lowKey, -7, [] (RegionEditState& r) { r.keyLow = 40; }, keyLow, 39 },
        { "low key capped at the high key", C::lowKey, 600, [] (RegionEditState& r) { r.keyLow = 40; r.keyHigh = 50; }, keyLow, 50 },
        { "high key floored at the low key", C::highKey, -600, [] (RegionEditState& r) { r.keyLow = 40; r.keyHigh = 50; },
          [] (const RegionEditState& r) { return (double) r.keyHigh; }, 40 },
        { "low velocity floored at 1", C::lowVelocity, -60, [] (RegionEditState& r) { r.velocityLow = 5; },
          [] (const RegionEditState& r) { return (double) r.velocityLow; }, 1 },
        { "offset +12 px", C::offset, 12, none, [] (const RegionEditState& r) { return (double) r.offset; }, 200 },
        { "offset never below 0", C::offset, -60, none, [] (const RegionEditState& r) { return (double) r.offset; }, 0 },
        { "volume +40 px", C::volumeTrim, 40, none, [] (const RegionEditState& r) { return r.volumeDb; }, 1.0 },
        { "volume capped at 24", C::volumeTrim, 40, [] (RegionEditState& r) { r.volumeDb = 23.5; },
          [] (const RegionEditState& r) { return r.volumeDb; }, 24.0 },
        { "pan -4 px", C::panTrim, -4, none, [] (const RegionEditState& r) { return r.pan; }, -1.0 },
        { "tune floored at -1200", C::tuneTrim, -400, [] (RegionEditState& r) { r.tuneCents = -1150.0; },
          [] (const RegionEditState& r) { return r.tuneCents; }, -1200.0 },
        { "round robin capped at 128", C::roundRobin, 60, [] (RegionEditState& r) { r.roundRobinPosition = 125; },
          [] (const RegionEditState& r) { return (double) r.roundRobinPosition; }, 128 },
        { "cc number down to -1", C::ccNumber, -600, [] (RegionEditState& r) { r.ccController = 3; },
          [] (const RegionEditState& r) { return (double) r.ccController; }, -1 },
    };
    for (const auto& c : cases)
    {
        std::vector<RegionEditState> rows { regionRow (0), regionRow (1) };
        c.setUp (rows[1]);
        const auto untouched = rows[0];
        // Only row 1 is dragged, from y 500; row 0 is there to show that other rows are left
        // alone.
        const auto drag = RegionEditTableDragModel::begin (rows, { 1 }, c.column, 500);
        // Each call works from the values stored at the start, not from the previous call. For +17
        // px the halfway call moves 8 px and gives 41, and the full one gives 42. Adding the
        // second move to the first would give 43.
        RegionEditTableDragModel::apply (rows, drag, 500 - c.upPixels / 2); // halfway, then on
        RegionEditTableDragModel::apply (rows, drag, 500 - c.upPixels);
        EXPECT_DOUBLE_EQ (c.field (rows[1]), c.want) << c.name;
        EXPECT_EQ (rows[0], untouched) << c.name;

        // Returning to the starting height must restore the row completely, even after a limit was
        // hit on the way, and leave no change to report.
        RegionEditTableDragModel::apply (rows, drag, 500);
        EXPECT_EQ (rows[1], drag.rowsAtStart[0]) << c.name << ": back at the start";
        EXPECT_TRUE (RegionEditTableDragModel::changedRows (rows, drag).empty()) << c.name;
    }
}

TEST (RegionEditTableDragModel, RoundRobinBelowOneDragsFromOne)
{
    std::vector<RegionEditState> rows { regionRow (0) };
    rows[0].roundRobinPosition = 0;
    const auto drag = RegionEditTableDragModel::begin (rows, { 0 }, C::roundRobin, 100);
    // The stored 0 counts as 1, so the 6 px step up leads to 2, not 1. Back at the start the row
    // holds 1, the value the drag began from, rather than the stored 0.
    RegionEditTableDragModel::apply (rows, drag, 94);
    EXPECT_EQ (rows[0].roundRobinPosition, 2);
    RegionEditTableDragModel::apply (rows, drag, 100);
    EXPECT_EQ (rows[0].roundRobinPosition, 1);
}

TEST (RegionEditTableDragModel, InactiveDragsAndInvalidRowsChangeNothing)
{
    std::vector<RegionEditState> rows { regionRow (0), regionRow (1) };
    const auto start = rows;
    // A drag without rows and a drag on no column are both inactive, so even a move of 100 px has
    // no effect.
    RegionEditTableDragModel::apply (rows, RegionEditTableDragModel::begin (rows, {}, C::tuneTrim, 0), -100);
    RegionEditTableDragModel::apply (rows, RegionEditTableDragModel::begin (rows, { 0 }, C::none, 0), -100);
    EXPECT_EQ (rows, start);

    // Row 7 does not exist and is left out when the drag begins, so one row is stored.
    const auto drag = RegionEditTableDragModel::begin (rows, { 1, 7 }, C::tuneTrim, 0);
    EXPECT_EQ (drag.rowsAtStart.size(), 1u);
    rows.pop_back(); // the dragged row is gone
    // The drag still refers to row 1, which no longer exists; apply() has to pass over it and must
    // not write to the row that remains.
    RegionEditTableDragModel::apply (rows, drag, -100);
    EXPECT_EQ (rows[0], start[0]);
}

// ---- cell texts ---------------------------------------------------------------------------------

TEST (RegionEditTableCellModel, CompactCellTexts)
{
    struct Case { const char* name; std::function<void (RegionEditState&)> set; RegionEditColumn column; const char* want; };
    // Pan rounds to a whole number with halves going away from zero, so -0.5 reads 1L while -0.4
    // is still the centre. Volume and tune have one decimal, and a value that rounds to zero loses
    // its minus sign, as -0.025 does. Key names put note 60 at C4 and note 0 at C-1. A dash stands
    // for an offset of 0, and for the CC range when the row has no CC number, whatever ccLow
    // holds.
    const Case cases[] = {
        { "pan 0.4", [] (RegionEditState& r) { r.pan = 0.4; }, C::panTrim, "C" },
        { "pan -0.4", [] (RegionEditState& r) { r.pan = -0.4; }, C::panTrim, "C" },
        { "pan -0.5", [] (RegionEditState& r) { r.pan = -0.5; }, C::panTrim, "1L" },
        { "pan 25", [] (RegionEditState& r) { r.pan = 25.0; }, C::panTrim, "25R" },
        { "pan 99.6", [] (RegionEditState& r) { r.pan = 99.6; }, C::panTrim, "100R" },
        { "volume", [] (RegionEditState& r) { r.volumeDb = -3.5; }, C::volumeTrim, "-3.5dB" },
        { "volume a hair below 0", [] (RegionEditState& r) { r.volumeDb = -0.025; }, C::volumeTrim, "0.0dB" },
        { "tune", [] (RegionEditState& r) { r.tuneCents = 12.0; }, C::tuneTrim, "12.0c" },
        { "tune halves away", [] (RegionEditState& r) { r.tuneCents = -0.25; }, C::tuneTrim, "-0.3c" },
        { "centre key", [] (RegionEditState& r) { r.keyCenter = 60; }, C::centerKey, "C4" },
        { "low key 0", [] (RegionEditState& r) { r.keyLow = 0; }, C::lowKey, "C-1" },
        { "high key", [] (RegionEditState& r) { r.keyHigh = 61; }, C::highKey, "C#4" },
        { "velocity", [] (RegionEditState& r) { r.velocityLow = 7; }, C::lowVelocity, "7" },
        { "offset 0", [] (RegionEditState& r) { r.offset = 0; }, C::offset, "-" },
        { "offset", [] (RegionEditState& r) { r.offset = 1200; }, C::offset, "1200" },
        { "round robin 0 reads 1", [] (RegionEditState& r) { r.roundRobinPosition = 0; }, C::roundRobin, "1" },
        { "no cc lane", [] (RegionEditState& r) { r.ccController = -1; r.ccLow = 5; }, C::ccLow, "-" },
        { "cc number", [] (RegionEditState& r) { r.ccController = 64; }, C::ccNumber, "CC 64" },
        { "cc high", [] (RegionEditState& r) { r.ccController = 64; r.ccHigh = 90; }, C::ccHigh, "90" },
        { "missing sample", [] (RegionEditState& r) { r.sampleMissing = true; }, C::path, "Missing..." },
        { "path", [] (RegionEditState&) {}, C::path, "/samples/r1.wav" },
        { "name", [] (RegionEditState&) {}, C::regionName, "Region 1" },
        { "no column", [] (RegionEditState&) {}, C::none, "" },
    };
    for (const auto& c : cases)
    {
        // Each case starts from a fresh row, so one setter cannot affect the next.
        auto row = regionRow (1);
        c.set (row);
        EXPECT_EQ (RegionEditTableCellModel::cellText (row, c.column), juce::String (c.want)) << c.name;
    }
    EXPECT_EQ (RegionEditTableCellModel::headerText (C::regionName), "Region name");
    EXPECT_EQ (RegionEditTableCellModel::headerText (C::roundRobin), "Round Robin");
}
} // namespace
} // namespace velmora::ui

namespace velmora::ui
{
namespace
{
TEST (RegionEditTableCellModel, ALongPathLosesItsStartAndKeepsTheFileName)
{
    const juce::Font font (14.0f);
    const juce::String path = "Samples/Strings/Violins/Sustain/violin_sustain_C4_mf.wav";
    // Text widths depend on the font of the machine, so the limits below are shares of this
    // measured width and not fixed pixel counts.
    const auto whole = font.getStringWidthFloat (path);

    EXPECT_EQ (RegionEditTableCellModel::fitPathFromStart (path, font, whole + 1.0f), path) << "it fits: as it is";

    for (const float share : { 0.8f, 0.5f, 0.3f })
    {
        const auto width = whole * share;
        const auto fitted = RegionEditTableCellModel::fitPathFromStart (path, font, width);
        // Adds the fitted text to any failure message, since the share alone would not tell what
        // was cut.
        SCOPED_TRACE (fitted.toStdString());
        EXPECT_TRUE (fitted.startsWith ("...")) << "the start is cut";
        // The first three characters are the dots; the rest must be an unbroken end of the path.
        EXPECT_TRUE (path.endsWith (fitted.substring (3))) << "the end is kept";
        EXPECT_LE (font.getStringWidthFloat (fitted), width);
        // One character more would not fit: as much of the end as the width holds.
        EXPECT_GT (font.getStringWidthFloat ("..." + path.getLastCharacters (fitted.length() - 2)), width);
    }
    // The file name is 24 of the 56 characters, so it fits in half the width together with the
    // dots.
    EXPECT_TRUE (RegionEditTableCellModel::fitPathFromStart (path, font, whole * 0.5f).endsWith ("violin_sustain_C4_mf.wav"));
    // When not even the dots fit, the result is empty and not a cut-off set of dots.
    EXPECT_EQ (RegionEditTableCellModel::fitPathFromStart (path, font, 1.0f), "") << "no room at all";
}
} // namespace
} // namespace velmora::ui

/*
 * Provides the region table that the table tests share, filled with known rows and wired to record
 * its reports. Tests ask cell() or header() for a point, send a mouse event there, and then read
 * the recorded lists or the row order. The points are worked out from the table's current bounds,
 * metrics and scroll offset, so they must be asked for again after a resize or scroll.
 */
#pragma once

#include "ui/soundeditor/RegionEditTable.h"
#include "ui/soundeditor/RegionEditTableGeometry.h"

#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::ui::test
{
/** A region table 800 x 200 with ten rows (regions 100..109, keys rising from 36, tune 0) and every
    report recorded. */
struct RegionEditTableFixture : ::testing::Test
{
    RegionEditTable table;
    SyntheticMouse mouse;
    // One entry for each onRegionsEdited call, holding all the rows of that call.
    std::vector<std::vector<RegionEditState>> edits;
    std::vector<int> selected; // region index of each onRegionSelected

    static RegionEditState makeRow (int i)
    {
        RegionEditState r;
        // Starting at 100 keeps region indices apart from row indices, so a test that mixes them
        // up fails.
        r.regionIndex = 100 + i;
        r.name = "Piano C" + juce::String (i);
        r.keyCenter = 36 + i;
        r.keyLow = 36 + i;
        r.keyHigh = 48 + i;
        r.velocityLow = 1;
        r.velocityHigh = 127;
        r.samplePath = "/lib/piano/c" + juce::String (i) + ".wav";
        return r;
    }

    static std::vector<RegionEditState> makeRows (int count)
    {
        std::vector<RegionEditState> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back (makeRow (i));
        return rows;
    }

    RegionEditTableFixture()
    {
        table.setSize (800, 200);
        table.setRows (makeRows (10));
        // The callbacks are set after the rows, so nothing reported by the first fill ends up in
        // the lists.
        table.onRegionsEdited = [this] (const std::vector<RegionEditState>& r) { edits.push_back (r); };
        table.onRegionSelected = [this] (const RegionEditState& r) { selected.push_back (r.regionIndex); };
    }

    /** The centre of a shown column's cell in a visible row (row index, not region). */
    juce::Point<float> cell (RegionEditColumn column, int row) const
    {
        const auto t = table.getTableBounds();
        const auto m = table.getMetrics();
        const auto widths = RegionEditTableGeometry::columnWidths (t.getWidth());
        auto x = t.getX();
        for (std::size_t i = 0; i < widths.size(); ++i)
        {
            if (RegionEditTableGeometry::columns()[i] == column)
                break;
            x += widths[i];
        }
        // The column must be one of columns(), because its position is used as an index into the
        // widths.
        const auto i = (std::size_t) (std::find (RegionEditTableGeometry::columns().begin(),
                                                 RegionEditTableGeometry::columns().end(), column)
                                      - RegionEditTableGeometry::columns().begin());
        const auto y = t.getY() + m.headerHeight + row * m.rowHeight - table.scrollOffset + m.rowHeight / 2;
        return { (float) (x + widths[i] / 2), (float) y };
    }

    juce::Point<float> header (RegionEditColumn column) const
    {
        // Only the x of the cell is used, so scrolling does not move the header point.
        const auto p = cell (column, 0);
        return { p.x, (float) (table.getTableBounds().getY() + 10) };
    }

    std::vector<int> regionOrder() const
    {
        // Reads the table's rows as they stand now, so it shows the effect of a sort.
        std::vector<int> order;
        for (const auto& r : table.rows)
            order.push_back (r.regionIndex);
        return order;
    }
};
} // namespace velmora::ui::test

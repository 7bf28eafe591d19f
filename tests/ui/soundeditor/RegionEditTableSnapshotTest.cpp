/*
 * Renders the region table into images and checks pixels of them for fills, tints and text
 * colours. The helpers turn a column or a row into image coordinates from the table's current
 * bounds, metrics and scroll offset, so they have to be called after size, rows, scale and
 * selection are set. Fills are read at a single point, while text is judged by the nearest colour
 * found in an area, since no one pixel is sure to carry its full colour. The tests cover a filled
 * table, the doubled scale and a table without rows.
 */
#include "tests/ui/soundeditor/RegionEditTableFixture.h"
#include "tests/ui/support/Snapshot.h"

#include "ui/kit/Theme.h"

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using C = RegionEditColumn;

struct RegionEditTableSnapshot : RegionEditTableFixture
{
    /** The left edge of a shown column's cells. */
    int columnLeft (C column) const
    {
        const auto t = table.getTableBounds();
        const auto widths = RegionEditTableGeometry::columnWidths (t.getWidth());
        auto x = t.getX();
        // Stops with x at the left edge of the wanted column. A column missing from columns()
        // would add up all the widths and give the right end instead.
        for (std::size_t i = 0; i < widths.size() && RegionEditTableGeometry::columns()[i] != column; ++i)
            x += widths[i];
        return x;
    }

    int rowTop (int row) const
    {
        const auto m = table.getMetrics();
        // At scale 1 and unscrolled, row 2 starts at 10 + 30 + 2 * 26 = 92. Subtracting the scroll
        // offset keeps this true after a selection has scrolled the table.
        return m.padding + m.headerHeight + row * m.rowHeight - table.scrollOffset;
    }

    /** The pixel of the area closest to the colour, as "how near does the text come to it". */
    static juce::Colour closestIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour want)
    {
        juce::Colour best;
        int bestDistance = std::numeric_limits<int>::max();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const juce::Colour c (argbAt (image, x, y));
                // Sum of the channel differences, alpha left out: 0xDFA04D against 0xE0A04B gives
                // 1 + 0 + 2 = 3.
                const auto d = std::abs (c.getRed() - want.getRed()) + std::abs (c.getGreen() - want.getGreen())
                               + std::abs (c.getBlue() - want.getBlue());
                // The strict comparison keeps the first of equally near pixels. An empty area
                // leaves best as the default transparent black.
                if (d < bestDistance)
                {
                    bestDistance = d;
                    best = c;
                }
            }
        return best;
    }
};

TEST_F (RegionEditTableSnapshot, TenRowsShowZebraSelectionMissingSamplesAndTheSortedHeader)
{
    auto rows = makeRows (10);
    rows[3].sampleMissing = true;
    rows[1].volumeDb = -3.5;
    rows[1].pan = -25.0;
    rows[2].tuneCents = 12.0;
    rows[4].offset = 4410;
    rows[5].name = "A region name far too long for its column";
    table.setSize (820, 300);
    table.setRows (rows);
    table.sortState = { C::tuneTrim, false };
    // sortState was assigned directly, so the rows are handed over again to be put in that order.
    table.setRows (rows);
    table.setSingleSelection (0); // region 102 sorts first: tune descending
    ASSERT_EQ (table.rows[0].regionIndex, 102);
    const auto image = snapshot (table, "rows");

    const auto at = [&image] (int x, int y) { return juce::Colour (argbAt (image, x, y)); };
    const auto offsetX = columnLeft (C::offset) + 3;
    // Row 0 is selected, rows 1 and 2 show the zebra.
    const auto selectedFill = juce::Colour (0xFF0E0E0E).overlaidWith (Theme::accentOrange.withAlpha ((juce::uint8) 0x57));
    EXPECT_TRUE (nearlyEqual (at (offsetX, rowTop (0) + 3), selectedFill)) << hexArgb (at (offsetX, rowTop (0) + 3).getARGB());
    EXPECT_EQ (at (offsetX, rowTop (1) + 3), juce::Colour (0xFF1A1A1A)) << hexArgb (at (offsetX, rowTop (1) + 3).getARGB());
    EXPECT_EQ (at (offsetX, rowTop (2) + 3), juce::Colour (0xFF141414)) << hexArgb (at (offsetX, rowTop (2) + 3).getARGB());

    // The missing sample's row draws its texts in amber; a row with its sample does not.
    const auto missingRow = (int) (std::find_if (table.rows.begin(), table.rows.end(), [] (const RegionEditState& r) { return r.sampleMissing; })
                                   - table.rows.begin());
    const juce::Rectangle<int> pathCell (columnLeft (C::path), rowTop (missingRow), 80, 26);
    const juce::Colour amber (0xFFDFA04D);
    EXPECT_TRUE (nearlyEqual (closestIn (image, pathCell, amber), amber, 12)) << hexArgb (closestIn (image, pathCell, amber).getARGB());
    // Any row but the missing one will do, as long as it is not row 0, whose selection fill would
    // change the colours.
    const auto otherRow = missingRow == 4 ? 5 : 4;
    EXPECT_FALSE (nearlyEqual (closestIn (image, pathCell.withY (rowTop (otherRow)), amber), amber, 40));

    // The sorted column's header is tinted, the others are plain.
    const auto headerY = table.getMetrics().padding + 3;
    const auto tint = juce::Colour (0xFF181818).overlaidWith (Theme::accentOrange.withAlpha ((juce::uint8) 0x1F));
    EXPECT_TRUE (nearlyEqual (at (columnLeft (C::tuneTrim) + 3, headerY), tint)) << hexArgb (at (columnLeft (C::tuneTrim) + 3, headerY).getARGB());
    EXPECT_EQ (at (columnLeft (C::offset) + 3, headerY), juce::Colour (0xFF181818));
    // The trim headers are red.
    const juce::Rectangle<int> volumeHeader (columnLeft (C::volumeTrim), headerY, 50, 24);
    const juce::Colour trimRed (0xFFE05A5A);
    EXPECT_TRUE (nearlyEqual (closestIn (image, volumeHeader, trimRed), trimRed, 40));

    // Ten rows need 260 pixels, but the body has only 300 - 2 * 10 - 30 = 250.
    EXPECT_TRUE (table.getScrollBar().isVisible());
}

TEST_F (RegionEditTableSnapshot, DoubleScaleDoublesTheBandsAndKeepsTheFrame)
{
    table.setSize (1400, 400);
    table.sortState = { C::regionName, true };
    table.setRows (makeRows (10));
    table.setUiScale (2.0f);
    table.setSingleSelection (1);
    const auto image = snapshot (table, "scale2");
    const auto m = table.getMetrics();
    ASSERT_EQ (m.headerHeight, 60);
    ASSERT_EQ (m.rowHeight, 52);
    const auto x = columnLeft (C::offset) + 4;
    EXPECT_EQ (juce::Colour (argbAt (image, x, m.padding + m.headerHeight - 2)), juce::Colour (0xFF181818));
    EXPECT_EQ (juce::Colour (argbAt (image, x, rowTop (0) + 4)), juce::Colour (0xFF141414));
    // Row 0 spans 80 to 132 here, so this reads y = 130. With rows still 26 high that point would
    // lie in row 1, which is selected and has another fill.
    EXPECT_EQ (juce::Colour (argbAt (image, x, rowTop (0) + m.rowHeight - 2)), juce::Colour (0xFF141414)) << "rows 52 high";
    const auto selectedFill = juce::Colour (0xFF0E0E0E).overlaidWith (Theme::accentOrange.withAlpha ((juce::uint8) 0x57));
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (image, x, rowTop (1) + 4)), selectedFill));
    EXPECT_EQ (table.getScrollBar().getWidth(), 16);
}

TEST_F (RegionEditTableSnapshot, EmptyTableSaysSo)
{
    table.setRows ({});
    const auto image = snapshot (table, "empty");
    const auto m = table.getMetrics();
    // The body below the header, inset by 8 on each side so that no frame pixel can pass for text.
    const juce::Rectangle<int> textArea (m.padding + 8, m.padding + m.headerHeight + 8, 780 - 16, 200 - 2 * m.padding - m.headerHeight - 16);
    const auto want = juce::Colour (0xFF0E0E0E).overlaidWith (Theme::interfaceText.withAlpha ((juce::uint8) 0x73));
    EXPECT_TRUE (nearlyEqual (closestIn (image, textArea, want), want, 8)) << hexArgb (closestIn (image, textArea, want).getARGB());
    // Centred: the left quarter of the body is bare.
    const juce::Colour bare (argbAt (image, 100, textArea.getCentreY()));
    EXPECT_EQ (bare, juce::Colour (0xFF0E0E0E));
    EXPECT_FALSE (table.getScrollBar().isVisible());
    EXPECT_EQ (juce::Colour (argbAt (image, 400, m.padding + 3)), juce::Colour (0xFF181818)) << "the header stays";
}
} // namespace
} // namespace velmora::ui::test

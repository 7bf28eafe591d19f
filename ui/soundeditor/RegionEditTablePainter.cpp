// Painting of the region table: frame, header with the sort marker, the empty-table text, the rows.

#include "ui/soundeditor/RegionEditTable.h"

#include "ui/kit/TableStyle.h"
#include "ui/kit/Theme.h"
#include "ui/soundeditor/RegionEditTableCellModel.h"
#include "ui/soundeditor/RegionEditTableGeometry.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
using brevont::ui::TableStyle;
using brevont::ui::Theme;

const juce::Colour background { 0xFF0E0E0E };
const juce::Colour headerFill { 0xFF181818 };
const juce::Colour trimHeaderText { 0xFFE05A5A };
const juce::Colour evenRow { 0xFF141414 };
const juce::Colour oddRow { 0xFF1A1A1A };
const juce::Colour missingSampleText { 0xFFDFA04D };

// Marks the columns whose captions use the red header colour; their cells keep the normal text
// colour.
bool isTrimColumn (RegionEditColumn column)
{
    return column == RegionEditColumn::volumeTrim || column == RegionEditColumn::panTrim
           || column == RegionEditColumn::tuneTrim;
}
} // namespace

// Paints from back to front: the frame over the whole component, then the header, then either the
// empty text or the rows. The order matters because later layers cover earlier ones.
void RegionEditTable::paint (juce::Graphics& g)
{
    const auto m = getMetrics();
    const auto corner = 6.0f * uiScale;
    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), corner);
    g.setColour (juce::Colours::black);
    // The outline is centred on its path, so the half-pixel inset puts a one-pixel stroke exactly
    // on the outermost pixels instead of cutting half of it off.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f, corner,
                            std::max (1.0f, uiScale));

    const auto table = getTableBounds();
    // With no room for a table only the frame is drawn, and the width arithmetic below never sees
    // an empty area.
    if (table.getHeight() == 0 || table.getWidth() < 1)
        return;

    paintHeader (g, table.getWidth());

    if (rows.empty())
    {
        g.setFont (TableStyle::font (uiScale, true));
        // The cast selects the 0 to 255 overload of withAlpha; a bare int would be ambiguous
        // between it and the float one. 0x73 is 115 of 255, about 45 percent.
        g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0x73));
        // Leaves 8 pixels above and below the text. With a height of 200, padding 8 and a header
        // of 24 the area is 200 - 16 - 24 - 16 = 144; the outer limit stops it going negative in a
        // small component.
        const auto areaHeight = std::max (std::max (getHeight() - 2 * m.padding, 16) - m.headerHeight - 16, 0);
        g.drawText (getEmptyText(),
                    juce::Rectangle<int> (m.padding + 8, m.padding + m.headerHeight + 8,
                                          std::max (table.getWidth(), 16) - 16, areaHeight),
                    juce::Justification::centred, false);
        return;
    }

    paintRows (g, table.getWidth());
}

juce::String RegionEditTable::getEmptyText() const
{
    return rows.empty() ? "No regions in this context" : juce::String();
}

void RegionEditTable::paintHeader (juce::Graphics& g, int tableWidth)
{
    const auto m = getMetrics();
    const auto h0 = getTableBounds().getHeight();
    g.setColour (headerFill);
    // The fill is cut to the table height, so a table shorter than its header does not get a bar
    // running into the padding.
    g.fillRect (m.padding, m.padding, tableWidth, std::min (m.headerHeight, h0));
    g.setFont (TableStyle::font (uiScale, true));

    const auto widths = RegionEditTableGeometry::columnWidths (tableWidth);
    const auto& columns = RegionEditTableGeometry::columns();
    auto x = m.padding;
    for (std::size_t i = 0; i < columns.size(); ++i)
    {
        const auto column = columns[i];
        const auto w = widths[i];
        // The shown columns never include none, so a sort state without a column highlights
        // nothing.
        const auto sorted = sortState.column == column;
        if (sorted)
        {
            g.setColour (Theme::accentOrange.withAlpha ((juce::uint8) 0x1F));
            // Starts one pixel in because the previous column's divider already sits at x and
            // would be tinted.
            g.fillRect (x + 1, m.padding, w - 2, m.headerHeight);
        }
        const auto alpha = (juce::uint8) (sorted ? 0xF5 : 0xD1);
        g.setColour ((isTrimColumn (column) ? trimHeaderText : Theme::interfaceText).withAlpha (alpha));
        const auto textWidth = std::max (w - 2 * m.textInset, 0);
        // The marker's room comes off the right of the text area, so the caption is centred in
        // what remains. The limit keeps that width from going negative: a text width of 10 with a
        // marker room of 12 leaves 0, not -2.
        const auto markerRoom = sorted ? std::min (textWidth, m.sortMarkerRoom) : 0;
        g.drawText (RegionEditTableCellModel::headerText (column),
                    juce::Rectangle<int> (x + m.textInset, m.padding, textWidth - markerRoom, m.headerHeight),
                    juce::Justification::centred, true);
        if (sorted)
            TableStyle::paintSortMarker (g, { x, m.padding, w, m.headerHeight }, Theme::accentOrange,
                                         sortState.ascending, uiScale);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        // The divider takes the first pixel of the next column, not the last of this one.
        g.fillRect (x + w, m.padding, 1, m.headerHeight);
        x += w;
    }
}

// Draws only the rows that meet the visible body. It starts at the row under the scroll offset and
// stops at the first one below the body, so the cost follows the visible height and not the number
// of rows.
void RegionEditTable::paintRows (juce::Graphics& g, int tableWidth)
{
    const auto m = getMetrics();
    const auto body = std::max (std::max (getHeight() - 2 * m.padding, 0) - m.headerHeight, 0);
    const auto bodyTop = m.padding + m.headerHeight;
    // Guards the division and remainder by the row height below.
    if (m.rowHeight <= 0)
        return;

    // Restores the previous clip region and font when the method returns, by any path.
    const juce::Graphics::ScopedSaveState saved (g);
    // The clip is needed on three sides: a partly scrolled first row begins above the body, the
    // last may end below it, and columns of a narrow table run past the right edge.
    g.reduceClipRegion (m.padding, bodyTop, tableWidth, body);
    g.setFont (TableStyle::font (uiScale, false));

    const auto widths = RegionEditTableGeometry::columnWidths (tableWidth);
    const auto& columns = RegionEditTableGeometry::columns();
    const auto gridColour = juce::Colours::black.withAlpha ((juce::uint8) 0x57);
    // Shifts the first row up by the part already scrolled away: offset 50 with rows of 20 starts
    // at row 2, drawn 10 pixels above the body. The offset must not be negative, since the loop's
    // start index comes from it and is used without a lower check.
    auto y = bodyTop - scrollOffset % m.rowHeight;
    for (auto r = scrollOffset / m.rowHeight; r < (int) rows.size() && y < bodyTop + body; ++r)
    {
        const auto& row = rows[(std::size_t) r];
        // Stripes follow the row index and not the screen position, so they move with the rows
        // while scrolling. A selected row replaces its stripe with a translucent accent over the
        // background.
        g.setColour (isRowSelected (r) ? Theme::accentOrange.withAlpha ((juce::uint8) 0x57)
                                       : ((r % 2) == 0 ? evenRow : oddRow));
        g.fillRect (m.padding, y, tableWidth, m.rowHeight);

        auto x = m.padding;
        for (std::size_t i = 0; i < columns.size(); ++i)
        {
            const auto column = columns[i];
            const auto w = widths[i];
            g.setColour (gridColour);
            g.fillRect (x + w, y, 1, m.rowHeight);

            const auto isName = column == RegionEditColumn::regionName;
            // A missing sample colours the text of the whole row, not just its path cell.
            g.setColour (row.sampleMissing ? missingSampleText
                                           : Theme::interfaceText.withAlpha ((juce::uint8) (isName ? 0xE0 : 0xC2)));
            // The inset is taken from both sides, and a column narrower than two insets gets an
            // empty cell instead of a negative width.
            const juce::Rectangle<int> cell (x + m.textInset, y, std::max (w - 2 * m.textInset, 0), m.rowHeight);
            auto text = RegionEditTableCellModel::cellText (row, column);
            // A long path loses its start, not its file name.
            if (column == RegionEditColumn::path)
                text = RegionEditTableCellModel::fitPathFromStart (text, g.getCurrentFont(), (float) cell.getWidth());
            // The last argument lets JUCE shorten long text at its end. The path was already cut
            // to this cell's width, measured in the same font, so its ending stays visible.
            g.drawText (text, cell, isName ? juce::Justification::centredLeft : juce::Justification::centred, true);
            x += w;
        }
        g.setColour (gridColour);
        g.fillRect (m.padding, y + m.rowHeight, tableWidth, 1);
        y += m.rowHeight;
    }
}
} // namespace velmora::ui

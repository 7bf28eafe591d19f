/*
 * Draws the table from back to front: background, import banner, header, rows and scrollbar. paint
 * computes the layout once and passes it to the helpers, so the parts of a frame agree on their
 * positions. Row colours and texts come from LibraryRowLook, while the reorder object supplies the
 * offsets for dragged and settling rows. Painting changes none of the table's state. An empty list
 * ends after the header, with a message unless a scan is running.
 */
#include "ui/library/LibraryBrowserTable.h"

#include "ui/kit/PanelFrame.h"
#include "ui/kit/TableStyle.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/library/LibraryRowLook.h"

#include <algorithm>

namespace velmora::ui
{
using brevont::ui::TableStyle;
using brevont::ui::Theme;

namespace
{
constexpr juce::uint32 tableBackground = 0xFF0E0E0E;

// Scales a design size to whole pixels, so that edges built from it fall on pixel boundaries; 5 at
// scale 2 gives 10.
int units (float v, float scale)
{
    return roundHalfAway ((double) (v * scale));
}

/** Draws one row as its look describes it, the cells in the displayed column order. */
void paintRow (juce::Graphics& g, const LibraryRowLook& look, juce::Rectangle<int> area,
               const LibraryTableLayout& layout, float s)
{
    g.setColour (look.background);
    g.fillRect (area);

    if (look.startupOutline)
    {
        // The inset keeps the outline inside the row, and the stroke stays at least one pixel wide
        // when the scale drops below 1.
        const auto inset = 2.0f * s;
        const auto r = area.toFloat().reduced (inset);
        g.setColour (*look.startupOutline);
        g.drawRoundedRectangle (r.withWidth (std::max (0.0f, r.getWidth())).withHeight (std::max (0.0f, r.getHeight())),
                                3.0f * s, std::max (1.0f, s));
    }

    const auto pad = units (5.0f, s);
    // Runs along the left edges of the columns. Widths, texts and colours are indexed by display
    // position k, while id names the column shown there.
    auto cx = area.getX();
    for (size_t k = 0; k < LibraryTableLayout::columnIds.size(); ++k)
    {
        const auto id = LibraryTableLayout::columnIds[k];
        const auto cw = layout.columnWidths[k];
        g.setColour (look.textColours[k]);
        // Column id 4 takes the same font variant as the header titles.
        g.setFont (TableStyle::font (s, id == 4));
        g.drawText (look.texts[k],
                    juce::Rectangle<float> ((float) (cx + pad), (float) area.getY(), (float) std::max (0, cw - 2 * pad),
                                            (float) std::max (0, area.getHeight())),
                    juce::Justification::centred, true);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x57));
        if (area.getHeight() > 0)
            g.fillRect (juce::Rectangle<float> ((float) (cx + cw), (float) area.getY(), 1.0f, (float) area.getHeight()));
        cx += cw;
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x57));
    if (area.getWidth() > 0)
        g.fillRect (juce::Rectangle<float> ((float) area.getX(), (float) area.getBottom(), (float) area.getWidth(), 1.0f));
}
} // namespace

void LibraryBrowserTable::paint (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto accent = importMode ? Theme::accentGroup : Theme::accentPrimary;
    const auto layout = getLayout();

    g.setColour (juce::Colour (tableBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f * s);
    g.setColour (juce::Colours::black);
    // Half a pixel inwards, so that a one-pixel stroke covers whole pixels inside the bounds and
    // is not cut off at the edge.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 6.0f * s, std::max (s, 1.0f));

    // Comes before the size check below, so the prompt and its Cancel button still appear when no
    // room is left for the table.
    if (! layout.bannerDrawn.isEmpty())
        paintBanner (g, layout, accent);

    if (layout.content.getWidth() == 0 || layout.content.getHeight() - layout.bannerHit.getHeight() <= 0)
        return;

    paintHeader (g, layout, accent);

    if (visibleRows.empty())
    {
        // No message during a scan, because an empty list does not yet mean that the library is
        // empty.
        if (! scanning && layout.rowsArea.getHeight() > 0)
        {
            g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0x73));
            g.setFont (TableStyle::font (s, true));
            g.drawText (getEmptyMessage(), layout.rowsArea.reduced (8), juce::Justification::centred, false);
        }
        return;
    }

    paintRows (g, layout);
    paintScrollbar (g, layout, accent);
}

void LibraryBrowserTable::paintBanner (juce::Graphics& g, const LibraryTableLayout& layout, juce::Colour accent)
{
    const auto s = uiScale;
    const auto banner = layout.bannerDrawn;
    g.setColour (Theme::accentGroup.withAlpha ((juce::uint8) 0x2B));
    g.fillRoundedRectangle (banner.toFloat(), 5.0f * s);

    const auto button = layout.cancelButton;
    g.setColour (Theme::dialogButtonBg);
    g.fillRoundedRectangle (button.toFloat(), 4.0f * s);
    g.setColour (accent.withAlpha ((juce::uint8) 0xD6));
    g.drawRoundedRectangle (button.toFloat().reduced (0.5f), 4.0f * s, std::max (s, 1.0f));

    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xED));
    g.setFont (TableStyle::font (s, true));
    // Room kept for the button at the right. At scale 1 a banner 400 wide leaves 400 - 82 - 20 =
    // 298 for the prompt, which starts 10 in from the left.
    const auto bw = std::min (units (82.0f, s), layout.content.getWidth());
    g.drawText (importPrompt,
                juce::Rectangle<int> (banner.getX() + units (10.0f, s), banner.getY(),
                                      std::max (banner.getWidth() - bw - units (20.0f, s), 0), banner.getHeight()),
                juce::Justification::centredLeft, true);
    g.drawText ("Cancel", button, juce::Justification::centred, false);
}

void LibraryBrowserTable::paintHeader (juce::Graphics& g, const LibraryTableLayout& layout, juce::Colour accent)
{
    const auto s = uiScale;
    g.setColour (juce::Colour (0xFF181818));
    g.fillRect (layout.headerDrawn);

    g.setFont (TableStyle::font (s, true));
    for (int k = 0; k < (int) LibraryTableLayout::columnIds.size(); ++k)
    {
        const auto id = LibraryTableLayout::columnIds[(size_t) k];
        const auto cell = layout.headerCell (k);
        const auto sorted = sortState.column == id;
        if (sorted)
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0x26));
            // Leaves one pixel free on either side: a cell at x 100 with width 80 is tinted from
            // 101 up to 179, where the separator is drawn.
            g.fillRect (cell.withTrimmedLeft (1).withWidth (std::max (0, cell.getWidth() - 2)));
        }

        auto titleArea = cell.reduced (units (5.0f, s), 0);
        // Reserves space for the sort marker, so a long title is shortened before it reaches the
        // marker. The minimum stops a narrow cell from giving up more than it has.
        if (sorted)
            titleArea.removeFromRight (std::min (units (22.0f, s), titleArea.getWidth()));
        g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) (sorted ? 0xF5 : 0xD1)));
        g.drawText (LibraryTableLayout::columnTitle (id), titleArea, juce::Justification::centred, true);

        if (sorted)
            TableStyle::paintSortMarker (g, cell, accent, sortState.ascending, s);

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        g.fillRect (cell.getRight() - 1, cell.getY(), 1, cell.getHeight());
    }
}

// Draws the rows in two passes, resting rows first and lifted ones over them, then the insertion
// line. Row positions follow from the scroll offset: with the area at 60, an offset of 50 and
// height 20, row 3 starts at 60 - 50 + 60 = 70.
void LibraryBrowserTable::paintRows (juce::Graphics& g, const LibraryTableLayout& layout)
{
    const auto s = uiScale;
    const LibraryRowLook::State state{ &selectedFiles, settings.startupPatch.getFullPathName(), importMode,
                                       importKind };
    // Read once, so that the rows in this frame are placed for the same moment of the animation.
    const auto now = reorder.now();
    const auto animating = reorder.isAnimating (now);
    const auto dragging = reorder.isDragging();
    const auto area = layout.rowsArea;
    // At least 1, because it divides the scroll offset below.
    const auto rowHeight = std::max (1, layout.rowHeight);
    const auto count = (int) visibleRows.size();

    const auto rowTop = [&] (int i)
    {
        auto y = area.getY() - scrollOffset + i * layout.rowHeight;
        if (animating)
            y += reorder.getAnimationOffset (i, now);
        return y;
    };
    const auto drawRow = [&] (int i, int y)
    {
        const juce::Rectangle<int> bounds (layout.margin, y, layout.columnsWidth, layout.rowHeight);
        if (bounds.intersects (area))
            paintRow (g, LibraryRowLook::describe (visibleRows[(size_t) i], i, state), bounds, layout, s);
    };

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area);
        // An offset of 50 with height 20 starts at row 2, whose lower half is still visible.
        // During an animation a row can be far from its resting place, so the loop then starts at
        // 0 and does not stop early.
        const auto first = animating ? 0 : std::clamp (scrollOffset / rowHeight, 0, count);
        for (int i = first; i < count; ++i)
        {
            const auto y = rowTop (i);
            if (! animating && y > area.getBottom())
                break;
            // Left out here and drawn in the lifted pass, which leaves a gap at the row's old
            // place.
            if (dragging && reorder.isMoving (i))
                continue;
            drawRow (i, y);
        }

        if (dragging)
        {
            // A lifted row keeps the look it has at rest, where its translucent selection colour lies over
            // the table's background, so the rows it passes over do not show through its texts.
            g.beginTransparencyLayer (0.88f);
            for (int i = 0; i < count; ++i)
                if (reorder.isMoving (i))
                {
                    const auto y = area.getY() - scrollOffset + i * layout.rowHeight + reorder.getDragOffset();
                    g.setColour (juce::Colour (tableBackground));
                    g.fillRect (layout.margin, y, layout.columnsWidth, layout.rowHeight);
                    drawRow (i, y);
                }
            g.endTransparencyLayer();
        }
    }

    // Lies outside the clipped block: a line on the top or bottom edge of the rows area would
    // otherwise lose half its thickness, as it is centred on the insertion y.
    if (dragging)
    {
        const auto c = importMode ? Theme::accentGroup : Theme::accentPrimary;
        const auto line = c.brighter (0.55f).withAlpha ((juce::uint8) 0xE0);
        const auto h = std::max ((float) units (2.0f, s), 2.0f);
        const auto y = (float) reorder.getInsertionY();
        g.setColour (line);
        g.fillRoundedRectangle ((float) (layout.margin + units (2.0f, s)), y - h / 2.0f,
                                (float) std::max (layout.content.getWidth() - units (4.0f, s), 0), h, h / 2.0f);
    }
}

void LibraryBrowserTable::paintScrollbar (juce::Graphics& g, const LibraryTableLayout& layout, juce::Colour accent)
{
    const auto track = layout.scrollbar;
    // An empty track means there is no scrollbar to draw.
    if (track.isEmpty())
        return;
    const auto thumb = getThumbRange();
    brevont::ui::drawAccentScrollbar (g, track.getX(), track.getY(), track.getWidth(), track.getHeight(), true,
                                      thumb.getStart(), thumb.getLength(), scrollbarHovered, scrollbarDragging, accent,
                                      Theme::accentPrimaryText);
}
} // namespace velmora::ui

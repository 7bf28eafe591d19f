/*
 * Works out the table's pixel rectangles from the component's size, going down from the margin
 * through banner and header to the rows. The scrollbar is decided before the columns, because it
 * takes its width from them. columnAt and headerCell only read what calculate stored, so they need
 * a layout that calculate returned.
 */
#include "ui/library/LibraryTableLayout.h"

#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
int units (float v, float scale) noexcept
{
    return roundHalfAway ((double) (v * scale));
}
} // namespace

LibraryTableLayout LibraryTableLayout::calculate (int width, int height, float scale, bool showsBanner, int rowCount)
{
    LibraryTableLayout l;
    l.margin = units (10.0f, scale);
    const auto m = l.margin;
    const auto w = std::max (width - 2 * m, 0);
    const auto h = std::max (height - 2 * m, 0);
    l.content = { m, m, w, h };
    l.rowHeight = units (26.0f, scale);
    l.rowCount = rowCount;

    // The banner takes 37 units from the content but is drawn 31 high, which leaves a gap above
    // the header. Both are capped at the content height.
    const auto bannerHeight = showsBanner ? std::min (units (37.0f, scale), h) : 0;
    l.bannerHit = { m, m, w, bannerHeight };
    if (showsBanner)
    {
        l.bannerDrawn = { m, m, w, std::min (units (31.0f, scale), h) };
        const auto buttonWidth = std::min (units (82.0f, scale), w);
        l.cancelButton = juce::Rectangle<int> (m + w - buttonWidth, m, buttonWidth, l.bannerDrawn.getHeight())
                             .reduced (units (3.0f, scale));
    }

    const auto headerHeight = units (30.0f, scale);
    const auto headerTop = m + bannerHeight;
    // Negative when the content is lower than banner plus header; then there is no scrollbar, and
    // rowsArea is clamped to height 0.
    const auto rowsHeight = h - bannerHeight - headerHeight;
    const auto contentHeight = l.rowHeight * rowCount;
    if (rowsHeight > 0 && contentHeight > rowsHeight)
    {
        const auto thickness = std::min (w, std::max (units (12.0f, scale), 10));
        l.scrollbar = { m + w - thickness, headerTop + headerHeight, thickness, rowsHeight };
    }

    l.columnsWidth = w - l.scrollbar.getWidth();
    l.header = { m, headerTop, l.columnsWidth, headerHeight };
    l.headerDrawn = l.header.withHeight (std::max (0, std::min (headerHeight, h - bannerHeight)));
    l.rowsArea = { m, headerTop + headerHeight, l.columnsWidth, std::max (0, rowsHeight) };

    auto used = 0;
    for (size_t k = 0; k < columnWeights.size(); ++k)
    {
        // The seven weights add up to 6.47 of 7.15, so the rest falls to the last column. At
        // columnsWidth 800 the widths are 38, 162, 69, 89, 109, 190 and 64, and the last gets 79.
        l.columnWidths[k] = std::max (34, (int) std::floor ((double) l.columnsWidth * columnWeights[k] / 7.15));
        used += l.columnWidths[k];
    }
    // Also takes up the pixels lost to floor. With the minimum widths in force, the columns
    // together can be wider than columnsWidth.
    l.columnWidths[7] = std::max (56, l.columnsWidth - used);
    auto x = m;
    for (size_t k = 0; k < columnIds.size(); ++k)
    {
        l.columnX[k] = x;
        x += l.columnWidths[k];
    }
    return l;
}

int LibraryTableLayout::thumbLength (int trackHeight, int contentHeight, float scale)
{
    // Without content the thumb fills the track, and the division below is avoided.
    if (contentHeight <= 0)
        return trackHeight;
    const auto minimum = std::min (std::max (18, units (24.0f, scale)), trackHeight);
    // At scale 1, a track of 300 over content of 1200 gives 75; over 6000 it gives 15, which is
    // raised to the minimum of 24.
    const auto proportional = roundHalfEven ((double) trackHeight * (double) trackHeight / (double) contentHeight);
    return std::clamp (proportional, minimum, std::max (minimum, trackHeight));
}

juce::String LibraryTableLayout::columnTitle (int columnId)
{
    switch (columnId)
    {
        case 1: return "#";
        case 2: return "Program Change";
        case 3: return "Category";
        case 4: return "Patch Name";
        case 5: return "Type";
        case 6: return "Path";
        case 7: return "Size";
        case 8: return "Regions";
        case 9: return "Samples";
        default: return {};
    }
}

int LibraryTableLayout::columnAt (int x) const
{
    // The right edge is exclusive, so a shared border belongs to the column on its right. The
    // result is a display position; columnIds turns it into a sort key.
    for (size_t k = 0; k < columnIds.size(); ++k)
        if (x >= columnX[k] && x < columnX[k] + columnWidths[k])
            return (int) k;
    return -1;
}

juce::Rectangle<int> LibraryTableLayout::headerCell (int k) const
{
    // k must be 0 to 7, so a -1 from columnAt has to be caught before this call.
    return { columnX[(size_t) k], headerDrawn.getY(), columnWidths[(size_t) k], headerDrawn.getHeight() };
}
} // namespace velmora::ui

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmora::ui
{
/** Where the library table puts things, for one size, scale, banner state and visible row count. Every
    length is a design length times the scale, rounded halves away from zero. Pure. */
struct LibraryTableLayout
{
    /** The displayed columns, left to right, by sort key: "#", "Patch Name", "Type", "Category",
        "Program Change", "Path", "Size", "Samples" (key 8, the region count, has no column). */
    static constexpr std::array<int, 8> columnIds{ 1, 4, 5, 3, 2, 6, 7, 9 };
    static constexpr std::array<double, 7> columnWeights{ 0.34, 1.45, 0.62, 0.8, 0.98, 1.7, 0.58 };

    static LibraryTableLayout calculate (int width, int height, float scale, bool showsBanner, int rowCount);

    /** The thumb length over a track: trackH^2 / contentH (halves to even), kept between
        min (max (18, 24 units), trackH) and trackH. */
    static int thumbLength (int trackHeight, int contentHeight, float scale);

    static juce::String columnTitle (int columnId);

    /** The displayed column (0..7) at x, or -1 (right of the last one or left of the first). */
    int columnAt (int x) const;
    /** The header cell of displayed column k. */
    juce::Rectangle<int> headerCell (int k) const;
    int contentHeightOfRows() const noexcept { return rowHeight * rowCount; }

    int margin = 0;
    juce::Rectangle<int> content;      // inside the margin
    juce::Rectangle<int> bannerHit;    // what the banner takes from the content (empty without one)
    juce::Rectangle<int> bannerDrawn;  // drawn 31 units high
    juce::Rectangle<int> cancelButton; // inside the drawn banner, at its right end
    juce::Rectangle<int> header;       // as high as the header's hit area
    juce::Rectangle<int> headerDrawn;  // not past the content
    juce::Rectangle<int> rowsArea;     // from the header's bottom to the content's bottom, column width
    juce::Rectangle<int> scrollbar;    // empty when every row fits
    int rowHeight = 26;
    int rowCount = 0;
    int columnsWidth = 0;
    std::array<int, 8> columnWidths{};
    std::array<int, 8> columnX{};
};
} // namespace velmora::ui

#pragma once

#include "ui/soundeditor/RegionEditColumn.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmora::ui
{
/** The shown columns of the region table, their order and their widths for a table width. Static and
    pure; any thread. */
struct RegionEditTableGeometry
{
    static constexpr int shownColumnCount = 12;

    /** The shown columns in display order: the name first, then the keys, velocities, trims, offset,
        round robin and the path. */
    static const std::array<RegionEditColumn, shownColumnCount>& columns();

    /** The pixel widths of the shown columns, in display order, for a table this wide: each of the first
        eleven is a fixed share of the width (at least 40), the path takes the rest (at least 46). In a
        narrow table the columns run past its right edge. */
    static std::array<int, shownColumnCount> columnWidths (int tableWidth);

    /** The shown column whose span [left, right) holds x, counting from the table's left edge; none left
        of the table, at or right of its right edge, and right of the path column. */
    static RegionEditColumn getColumnFromX (juce::Rectangle<int> table, int x);
};
} // namespace velmora::ui

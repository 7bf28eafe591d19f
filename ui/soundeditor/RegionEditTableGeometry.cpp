/*
 * Sets the column order and divides the table width among the columns. The order, the shares and
 * the widths are matched by position, so a column added or moved in one must follow in the others.
 * Painting and getColumnFromX both take their widths from columnWidths, which keeps hits in line
 * with what is drawn.
 */
#include "ui/soundeditor/RegionEditTableGeometry.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
const std::array<RegionEditColumn, RegionEditTableGeometry::shownColumnCount>& RegionEditTableGeometry::columns()
{
    using C = RegionEditColumn;
    static const std::array<RegionEditColumn, shownColumnCount> order {
        C::regionName, C::centerKey, C::lowKey, C::highKey, C::lowVelocity, C::highVelocity,
        C::volumeTrim, C::panTrim, C::tuneTrim, C::offset, C::roundRobin, C::path
    };
    return order;
}

std::array<int, RegionEditTableGeometry::shownColumnCount> RegionEditTableGeometry::columnWidths (int tableWidth)
{
    // Shares of a width of 10.66 units, computed in single precision so the floors land where they
    // always have (at 800 pixels several products sit a hair above a whole number).
    static constexpr std::array<float, shownColumnCount - 1> shares {
        1.48f, 0.9f, 0.74f, 0.74f, 0.68f, 0.74f, 0.76f, 0.72f, 0.82f, 0.78f, 0.82f
    };
    std::array<int, shownColumnCount> widths {};
    int sum = 0;
    for (std::size_t i = 0; i < shares.size(); ++i)
    {
        widths[i] = std::max (40, (int) std::floor (shares[i] * (float) tableWidth / 10.66f));
        sum += widths[i];
    }
    // The path takes the pixels lost to rounding down: at 800 the others use 685 and it gets 115.
    // At 300 the minimums already use 441, so it falls back to 46.
    widths.back() = std::max (46, tableWidth - sum);
    return widths;
}

RegionEditColumn RegionEditTableGeometry::getColumnFromX (juce::Rectangle<int> table, int x)
{
    // The right edge is tested first because columns in a narrow table run past it, and those
    // parts must not be hit.
    if (x < table.getX() || x >= table.getRight())
        return RegionEditColumn::none;
    const auto widths = columnWidths (table.getWidth());
    auto left = table.getX();
    for (std::size_t i = 0; i < widths.size(); ++i)
    {
        if (x < left + widths[i])
            return columns()[i];
        left += widths[i];
    }
    return RegionEditColumn::none;
}
} // namespace velmora::ui

/*
 * Divides a width and height into three header cells and six rows of three cells. Column widths
 * are settled first, then the headers, and the rows share the height left over. Too small an area
 * returns early, with its rows still marked invisible.
 */
#include "ui/modulation/ModulationMatrixLayout.h"

#include "ui/kit/UiMath.h"

#include <algorithm>

namespace velmora::ui
{
ModulationMatrixLayout::Result ModulationMatrixLayout::calculate (juce::Rectangle<int> bounds, float scale)
{
    const auto R = [scale] (float v) { return std::max (1, (int) roundHalfAway (v * scale)); };
    const int W = bounds.getWidth(), H = bounds.getHeight();
    Result result;
    const int m = R (4.0f);
    if (W - 2 * m <= 0 || H - 2 * m <= 0)
        return result;
    result.isEmpty = false;

    const int avail = std::max (1, W - 4 * m - 2 * R (54.0f));
    // At scale 1 a width of 200 leaves 76 for this column and 54 per side; a width of 150 leaves
    // only 26, so the column takes 44 and each side 45.
    const int mid = avail < (int) roundHalfAway (44.0f * scale) ? R (44.0f) : std::min (R (88.0f), avail);
    const int side = std::max (1, (W - 4 * m - mid) / 2);
    // Takes the odd pixel that halving drops from side.
    const int right = std::max (1, W - 4 * m - mid - side);
    const int hh = std::min (H - 2 * m, R (20.0f));
    const int depthX = 2 * m + side, destinationX = 3 * m + side + mid;
    result.sourceHeader = { m, m, side, hh };
    result.depthHeader = { depthX, m, mid, hh };
    result.destinationHeader = { destinationX, m, right, hh };

    const int rest = H - 2 * m - hh;
    const int gap = std::min (rest, m);
    const int rest2 = rest - gap;
    if (rest2 <= 0)
        return result;
    const int a = rest2 - 5 * m;
    const int rh = a >= 6 ? std::min (a / 6, R (26.0f)) : 0;
    if (rh <= 0)
        return result;
    // Height 200 at scale 1 gives rh 24 and y0 32, so the last row ends at 196, one margin above
    // the bottom.
    const int y0 = std::max (m + hh + gap, H - 6 * m - 6 * rh);
    for (int i = 0; i < 6; ++i)
    {
        const int y = y0 + i * (rh + m);
        result.rows[(size_t) i] = { { m, y, side, rh }, { depthX, y, mid, rh }, { destinationX, y, right, rh }, true };
    }
    return result;
}
} // namespace velmora::ui

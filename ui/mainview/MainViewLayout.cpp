#include "ui/mainview/MainViewLayout.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/UiMath.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
using Rect = juce::Rectangle<int>;

/** Sizes of one calculation: every product in single precision, rounded halves away from zero. */
struct Units
{
    float s;
    int round (float x) const noexcept { return roundHalfAway ((double) x); }
    int scaled (float k) const noexcept { return round (k * s); }       // R(k x s), may be 0
    int px (float k) const noexcept { return designLength (k, s); }     // at least 1
};
} // namespace

float MainViewLayout::scaleForWidth (int width) noexcept
{
    if (width <= 0)
        return 1.0f;
    return std::clamp ((float) width / (float) designWidth, 0.5f, 2.0f);
}

float MainViewLayout::titleFontHeight (float scale)
{
    return juce::Font (fonts::montserratFamily, 30.0f * scale, juce::Font::bold).getHeight();
}

float MainViewLayout::panelFontHeight (float scale)
{
    return juce::Font (fonts::montserratFamily, 18.0f * scale, juce::Font::plain).getHeight();
}

MainViewLayout MainViewLayout::calculate (juce::Rectangle<int> bounds, float scale)
{
    const Units u{ scale };
    const int W = bounds.getWidth(), H = bounds.getHeight();
    MainViewLayout l;

    // The top band split in two halves; below it the content and the groups column.
    const int m = u.px (8.0f);
    const int innerW = std::max (0, W - 2 * m), innerH = std::max (0, H - 2 * m);
    const int bandH = u.round ((float) innerH * 0.15f);
    const int halfW = std::max (0, (innerW - m) / 2);
    l.header = { m, m, halfW, bandH };
    l.groupSettings = { halfW + 2 * m, m, std::max (0, innerW - halfW - m), bandH };
    const int lowerY = bandH + 2 * m, lowerH = std::max (0, innerH - bandH - m);
    const int stripW = u.round ((float) innerW * 0.15f);
    l.groups = { innerW + m - stripW, lowerY, stripW, lowerH };
    l.content = { m, lowerY, std::max (0, innerW - stripW - m), lowerH };

    // Logo and title.
    const float titleFontH = titleFontHeight (scale), panelFontH = panelFontHeight (scale);
    const int nameRowH = u.round (titleFontH + 4.0f * scale);
    const int logoSize = std::max (u.px (48.0f), u.round (titleFontH * 1.72f));
    l.logoImage = { m, m + std::max (0, (nameRowH - logoSize) / 2), logoSize, logoSize };
    l.titleComponent = { logoSize + 2 * m, 2 * m, u.px (245.0f), u.px (40.0f) + nameRowH };

    // The right column: name, then the file row.
    const int p35 = u.round ((float) halfW * 0.35f);
    const int colW = u.px (152.0f) > p35 ? u.px (152.0f) : std::min (u.px (231.0f), p35);
    const int colX = halfW - m - colW;
    const int nameH = std::max (u.px (12.0f) + nameRowH, u.scaled (42.0f));
    l.projectNameHeader = { colX, m, colW, nameH };
    const int gap = u.px (4.0f), rowH = u.px (28.0f);
    const int third = std::max (1, (colW - 2 * gap) / 3);
    const int fileW = std::max (1, colW - 2 * gap - 2 * third);
    const int rowY = nameH + m + gap;
    l.fileButton = { colX, rowY, fileW, rowH };
    l.previousFileButton = { colX + gap + fileW, rowY, third, rowH };
    l.nextFileButton = { colX + 2 * gap + fileW + third, rowY, third, rowH };

    // The foot line every lower widget aligns to, and the global controls on it.
    const int innerBand = std::max (0, bandH - 2 * m);
    const int titleRow = std::min (u.round (panelFontH + 4.0f * scale), innerBand);
    const int small = u.px (2.0f);
    const int rest = std::max (0, innerBand - titleRow - 2 * small);
    const int labelH = u.px (18.0f);
    const int rowPair = std::min (rowH, std::max (1, std::max (1, (rest - m) / 2) - labelH - small)) + labelH + small;
    const int bottom = titleRow + small + 2 * m + 2 * rowPair + std::max (0, (rest - m - 2 * rowPair) / 2);
    const int controlY = bottom - rowH, labelY = controlY - small - labelH;
    const int unit = u.px (108.0f), half = std::max (1, unit / 2), other = std::max (1, unit - half);
    l.volumeLabel = { m, labelY, half, labelH };
    l.volumeControl = { m, controlY, half, rowH };
    l.panLabel = { m + half, labelY, other, labelH };
    l.panControl = { m + half, controlY, other, rowH };
    const int pbX = m + gap + unit;
    l.pitchBendLabel = { pbX, labelY, unit, labelH };
    l.pitchBendDownControl = { pbX, controlY, half, rowH };
    l.pitchBendUpControl = { pbX + half, controlY, other, rowH };

    // Library and Settings at the foot of the right column.
    const int below = rowY + rowH + gap;
    const int room = std::max (1, bottom - below);
    const int menuH = room < u.scaled (28.0f) ? rowH : std::min (u.round (1.5f * (float) rowH), room);
    const int halfCol = std::max (1, (colW - gap) / 2);
    l.libraryButton = { colX, bottom - menuH, halfCol, menuH };
    l.settingsButton = { colX + gap + halfCol, bottom - menuH, std::max (1, colW - gap - halfCol), menuH };

    // The 2 x 2 grid of view buttons and the two meters between the controls and the column.
    const int left = pbX + half + other;
    const int free = colX - left;
    const int spacing = u.px (5.0f);
    const int fixed = u.px (24.0f) + u.px (48.0f) + 8; // the meters' gap is not scaled
    const int meterH = std::max (0, bottom - m);
    const int square = std::min (std::max (1, (free - fixed - 3 * u.px (6.0f) - spacing) / 2),
                                 std::max (1, (meterH - spacing) / 2));
    int gridGap = u.px (6.0f);
    if (free > fixed + spacing + 2 * square)
        gridGap = std::max (u.px (6.0f), (free - fixed - spacing - 2 * square) / 3);
    int gridX = left + gridGap;
    const int gridTop = bottom - spacing - 2 * square;

    if (bottom - m > 0 && free >= fixed + spacing + 2 * square + u.px (12.0f))
    {
        const int afterGrid = gridX + spacing + 2 * square + gridGap;
        l.cpuMeter = { afterGrid + u.px (24.0f) - u.px (48.0f), m, u.px (48.0f), meterH };
        l.outputMeter = { afterGrid + u.px (24.0f) + 8, m, u.px (64.0f), meterH };

        // The meters reach back over the gap after the grid; where that would put the CPU meter on the
        // right-hand squares, the grid gives up some of its room on the left (down to the least gap),
        // and only what is still missing moves the meters right.
        const int overlap = gridX + spacing + 2 * square + u.px (6.0f) - l.cpuMeter.getX();
        if (overlap > 0)
        {
            const int gridShift = std::clamp (gridX - left - u.px (6.0f), 0, overlap);
            gridX -= gridShift;
            l.cpuMeter.translate (overlap - gridShift, 0);
            l.outputMeter.translate (overlap - gridShift, 0);
        }
    }
    l.scalesButton = { gridX, gridTop, square, square };
    l.groupFxButton = { gridX + spacing + square, gridTop, square, square };
    l.masterFxButton = { gridX, bottom - square, square, square };
    l.sendFxButton = { gridX + spacing + square, bottom - square, square, square };
    return l;
}
} // namespace velmora::ui

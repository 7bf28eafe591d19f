/*
 * Converts between zoom percentages and editor sizes, and fits sizes to a display area. Width
 * leads throughout: limits are applied to it first, and the height is then derived from the design
 * aspect ratio.
 */
#include "ui/plugineditor/EditorSizeRules.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui::editor_size
{
int clampPercent (int percent) noexcept
{
    return juce::jlimit (minPercent, maxPercent, percent);
}

juce::Point<int> sizeForPercent (int percent) noexcept
{
    const auto p = clampPercent (percent);
    return { (int) std::lround (designWidth * p / 100.0), (int) std::lround (designHeight * p / 100.0) };
}

int percentForWidth (int width) noexcept
{
    return clampPercent ((int) std::lround (width * 100.0 / designWidth));
}

// Rounding the width down for the area's height ensures that the height computed back from it does
// not exceed that area.
juce::Point<int> maximumSizeFor (juce::Rectangle<int> area) noexcept
{
    const auto largest = sizeForPercent (maxPercent);
    if (area.isEmpty())
        return largest;
    const auto smallest = sizeForPercent (minPercent);
    // Width is the side the aspect is computed from: the height follows it, rounded.
    auto width = std::min ({ largest.x, area.getWidth(), (int) std::floor (area.getHeight() * (double) designWidth / designHeight) });
    // The smallest size wins over the area, so on a tiny display the result can be larger than the
    // area.
    width = std::max (width, smallest.x);
    return { width, std::max (smallest.y, (int) std::lround (width * (double) designHeight / designWidth)) };
}

juce::Point<int> sizeWithin (juce::Point<int> requested, juce::Rectangle<int> area) noexcept
{
    const auto smallest = sizeForPercent (minPercent);
    const auto largest = maximumSizeFor (area);
    // The tighter of the two requested sides decides, so dragging only one side outwards does not
    // enlarge the editor.
    auto width = std::min (requested.x, (int) std::floor (requested.y * (double) designWidth / designHeight));
    width = juce::jlimit (smallest.x, largest.x, width);
    // Returned whole, because recomputing the height from the rounded width could differ by a
    // pixel from the stored maximum.
    if (width == largest.x)
        return largest;
    return { width, std::max (smallest.y, (int) std::lround (width * (double) designHeight / designWidth)) };
}

int initialPercentForDisplay (juce::Rectangle<int> displayArea) noexcept
{
    if (displayArea.isEmpty())
        return 100; // no display to fit: the design size
    // Tried from large to small, so the first fit is the largest; 70 is returned even when it does
    // not fit.
    for (const int percent : { 100, 90, 80, 70 })
    {
        const auto size = sizeForPercent (percent);
        if (size.x <= displayArea.getWidth() && size.y <= displayArea.getHeight())
            return percent;
    }
    return 70;
}
} // namespace velmora::ui::editor_size

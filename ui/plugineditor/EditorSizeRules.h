#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's size rules: the content is designed at 1500 x 1006 and shown at 67 to 160 % of it,
    its aspect kept. Pure functions; any thread. */
namespace velmora::ui::editor_size
{
inline constexpr int designWidth = 1500;
inline constexpr int designHeight = 1006;
inline constexpr int minPercent = 67;
inline constexpr int maxPercent = 160;

/** The percent limited to 67 ... 160. */
int clampPercent (int percent) noexcept;

/** The window size at a percent (limited first): each side of the design size scaled and rounded. */
juce::Point<int> sizeForPercent (int percent) noexcept;

/** The percent a window of this width shows, rounded and limited. */
int percentForWidth (int width) noexcept;

/** The largest size of the design's aspect within the requested one, limited to 67 % of the design
    size and to the largest that fits the area (not past 160 %); an empty area limits nothing but the
    160 %. A window resized from outside, or asked for more than the screen holds, takes this size. */
juce::Point<int> sizeWithin (juce::Point<int> requested, juce::Rectangle<int> area) noexcept;

/** The largest size a window may take in the area: 160 % of the design size, or the largest of its
    aspect that fits the area when that is smaller (never below the 67 % size). */
juce::Point<int> maximumSizeFor (juce::Rectangle<int> area) noexcept;

/** With no stored size: the largest of 100, 90, 80 and 70 % whose window fits the display area; 70
    when none does; 100 without a display (an empty area). */
int initialPercentForDisplay (juce::Rectangle<int> displayArea) noexcept;
} // namespace velmora::ui::editor_size

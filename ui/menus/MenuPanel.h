#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
/** What the header menus share: how a panel is drawn and how far a submenu's hover corridor reaches. */
namespace menu_panel
{
/** Fills and outlines a menu panel: a rounded rectangle half a pixel inside bounds, corner 5 x scale, in
    the popup panel colour (alpha 0xF7) with the popup outline (alpha 0xEB), max (scale, 1) thick. */
void paintPanel (juce::Graphics& g, juce::Rectangle<int> bounds, float scale);

/** The hover corridor of a submenu: the union of its parent row and its panel (the row alone when the
    panel is empty), widened by slackX left and right and slackY at top and bottom. */
juce::Rectangle<int> corridor (juce::Rectangle<int> row, juce::Rectangle<int> panel, int slackX, int slackY);

/** How long a submenu stays open after the pointer left it. */
inline constexpr int closeDelayMs = 100;

/** Times the close delay from its start. JUCE's timer thread counts a timer started while it slept from
    when it last woke, so under load the callback can come early; the callback asks how much is left and
    waits again for that. */
class CloseDelayClock
{
public:
    void start() noexcept { startedAt = juce::Time::getMillisecondCounterHiRes(); }

    /** Whole milliseconds still to wait; 0 once closeDelayMs have passed since start(). */
    int remainingMs() const noexcept
    {
        const auto left = closeDelayMs - (juce::Time::getMillisecondCounterHiRes() - startedAt);
        return left > 0.0 ? std::max (1, static_cast<int> (std::ceil (left))) : 0;
    }

private:
    double startedAt = 0.0;
};
} // namespace menu_panel
} // namespace velmora::ui

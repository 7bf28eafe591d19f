#pragma once

#include "tests/ui/support/SyntheticMouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui::test
{
/** Moves the pointer over a menu to (x, y), in the menu's coordinates, as the toolkit reports it. */
inline void moveTo (juce::Component& menu, int x, int y)
{
    SyntheticMouse mouse;
    menu.mouseMove (mouse.event (menu, { (float) x, (float) y }));
}

/** The pointer leaves the menu. */
inline void leave (juce::Component& menu)
{
    SyntheticMouse mouse;
    menu.mouseExit (mouse.event (menu, { (float) menu.getWidth() + 10.0f, 5.0f }));
}

/** A press on the menu at (x, y). */
inline void pressAt (juce::Component& menu, juce::Point<int> p)
{
    SyntheticMouse mouse;
    mouse.click (menu, p.toFloat());
}
} // namespace velmora::ui::test

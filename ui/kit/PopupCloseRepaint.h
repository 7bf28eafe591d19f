#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** Repaints what a pop-up window covered once it has gone. A menu whose item is chosen stays mapped
    while the item's callback repaints the panels under it (the window server clips those repaints to
    what the menu leaves visible), and it is destroyed only later, when its modal state ends; the
    X server does not ask for the uncovered area again, so without this the menu's image stays on the
    screen until something repaints that spot. The look-and-feels call it for every menu window they
    prepare. Message thread only; allocates a small listener that deletes itself with the window. */
void repaintUnderWhenClosed (juce::Component& popupWindow);

/** Repaints the area (screen coordinates) of every window of the program now and twice more shortly
    after, so that a window that has just been hidden or destroyed leaves nothing painted behind. */
void repaintScreenArea (juce::Rectangle<int> screenArea);
} // namespace velmora::ui

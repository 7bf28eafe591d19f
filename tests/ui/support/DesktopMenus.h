#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui::test
{
/** The visible popup-menu windows on the desktop (JUCE names its popup windows "menu"). */
inline int openMenuWindows()
{
    int count = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != nullptr && c->isVisible() && c->getName() == "menu")
            ++count;
    return count;
}

/** The end of a display test that opened menus: closes them, lets them go and takes the component off
    the desktop. */
inline void closeMenusAndLeaveDesktop (juce::Component& component)
{
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    if (component.isOnDesktop())
        component.removeFromDesktop();
}
} // namespace velmora::ui::test

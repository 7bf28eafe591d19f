#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui::test
{
/** Whether the toolkit's desktop runs its own timer, which reads the pointer from the X server ten
    times a second (and sends made-up mouse moves when it moved): it runs exactly while a desktop-wide
    mouse listener is registered. */
inline bool desktopPollsThePointer()
{
    // The desktop derives from its timer privately; a C-style cast may still name that base.
    return ((const juce::Timer&) juce::Desktop::getInstance()).isTimerRunning();
}
} // namespace velmora::ui::test

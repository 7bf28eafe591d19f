#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui::test
{
/** A mouse event as JUCE would deliver it to `target` for a press that began on `originator` (the
    target itself when null), built from symbolic modifier flags so that the same test reads the same on
    every platform (command is Ctrl on Linux, the popup click the right button). */
inline juce::MouseEvent groupsMouseEvent (juce::Component& target, int modifierFlags,
                                          juce::Point<float> position = { 5.0f, 5.0f },
                                          juce::Component* originator = nullptr)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (modifierFlags), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                             originator != nullptr ? originator : &target, now, position, now, 1, false);
}

constexpr int leftClick = juce::ModifierKeys::leftButtonModifier;
constexpr int shiftClick = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier;
constexpr int commandClick = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier;
constexpr int commandShiftClick = commandClick | juce::ModifierKeys::shiftModifier;
constexpr int rightClick = juce::ModifierKeys::rightButtonModifier;
} // namespace velmora::ui::test

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** Keeps the keyboard focus where the user put it when the program's window gets the keyboard back from
    a window of its own (a file chooser). Under X11 the window hears that it is active again only after
    the window manager or the X server says so, which can come just after the user's first click into a
    text field; JUCE then hands the focus to the component it remembers from when the window lost the
    keyboard, or to the window itself, and the keys typed into the field go there. Message thread only. */
namespace keyboard_focus
{
/** The content's top-level window (when it is one) never takes the keyboard focus itself: it leaves it
    in a field clicked into, and gives it to the first component that wants it when nothing has it. */
void keepInsideWindow (juce::Component& content);

/** Called right before another window of the program takes the keyboard: the content's top-level
    window (when it is one) is made what JUCE remembers as focused last, which it never hands the focus
    back to, so that nothing clicked into after the other window closes loses the focus. */
void releaseBeforeOtherWindow (juce::Component& content);

/** The same for windows that take the keyboard without being asked to (pop-up menus), from which the
    focus cannot be taken beforehand: a right-click menu over a typed entry must leave the entry open.
    When a click focuses a text field of the content, the component the window would hand the focus
    back to on its next activation is kept from taking it until the next click on the content or for a
    moment, so that a late activation leaves the focus, and the keys typed next, in the field. It hears
    the clicks as a mouse listener of the content, which costs nothing between them. Lives as long as
    the content; message thread only. */
class ClickedFieldKeepsFocus final : private juce::MouseListener, private juce::Timer
{
public:
    explicit ClickedFieldKeepsFocus (juce::Component& content);
    ~ClickedFieldKeepsFocus() override;

private:
    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;
    void release();

    juce::Component& content;
    juce::Component::SafePointer<juce::Component> held;
};
} // namespace keyboard_focus
} // namespace velmora::ui

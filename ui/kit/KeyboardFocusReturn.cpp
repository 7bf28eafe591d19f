#include "ui/kit/KeyboardFocusReturn.h"

namespace velmora::ui::keyboard_focus
{
namespace
{
/** Long enough for a window manager's late activation, short enough not to be noticed otherwise. */
constexpr int holdMs = 1000;
} // namespace

void keepInsideWindow (juce::Component& content)
{
    if (auto* window = dynamic_cast<juce::TopLevelWindow*> (content.getTopLevelComponent()))
        window->setWantsKeyboardFocus (false);
}

void releaseBeforeOtherWindow (juce::Component& content)
{
    // Only a window keepInsideWindow looks after: a host's window keeps its own ways.
    auto* window = dynamic_cast<juce::TopLevelWindow*> (content.getTopLevelComponent());
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr || ! peer->isFocused())
        return;

    // The window takes the focus for a moment and then gives it up as on a deactivation, so the peer
    // remembers the window itself: a window is never its own child, so on the next activation the peer
    // asks the window to take the focus, which keepInsideWindow's window declines while a child has it.
    const auto wanted = window->getWantsKeyboardFocus();
    window->setWantsKeyboardFocus (true);
    window->grabKeyboardFocus();
    window->setWantsKeyboardFocus (wanted);
    if (window->hasKeyboardFocus (false))
        peer->handleFocusLoss();
}

ClickedFieldKeepsFocus::ClickedFieldKeepsFocus (juce::Component& c) : content (c)
{
    // The content's own listener hears every press on it and on its children; a desktop-wide listener
    // would keep the toolkit polling the pointer ten times a second for as long as the window is open.
    content.addMouseListener (this, true);
}

ClickedFieldKeepsFocus::~ClickedFieldKeepsFocus()
{
    content.removeMouseListener (this);
    release();
}

void ClickedFieldKeepsFocus::mouseDown (const juce::MouseEvent& e)
{
    // A click on the held component itself focuses it as the click would have.
    auto* wasHeld = held.getComponent();
    release();
    if (wasHeld != nullptr && e.eventComponent == wasHeld && wasHeld->isShowing())
        wasHeld->grabKeyboardFocus();

    // The click has already focused what it landed on.
    auto* window = content.getTopLevelComponent();
    auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    auto* peer = window->getPeer();
    if (field == nullptr || peer == nullptr || field != e.eventComponent || ! window->isParentOf (field))
        return;

    // What the window remembers from when it last lost the keyboard; on activation it gets the focus
    // back only if it still wants it, otherwise the window keeps the field focused.
    auto* remembered = peer->getLastFocusedSubcomponent();
    if (remembered == nullptr || remembered == window || remembered == field || ! remembered->getWantsKeyboardFocus())
        return;
    held = remembered;
    remembered->setWantsKeyboardFocus (false);
    startTimer (holdMs);
}

void ClickedFieldKeepsFocus::timerCallback()
{
    release();
}

void ClickedFieldKeepsFocus::release()
{
    stopTimer();
    if (auto* c = held.getComponent())
        c->setWantsKeyboardFocus (true);
    held = nullptr;
}
} // namespace velmora::ui::keyboard_focus

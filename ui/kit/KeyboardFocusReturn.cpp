#include "ui/kit/KeyboardFocusReturn.h"

namespace velmora::ui::keyboard_focus
{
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
} // namespace velmora::ui::keyboard_focus

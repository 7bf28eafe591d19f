/*
 * Builds mouse events by hand and passes them straight to a component's handlers, keeping the
 * global modifier state in step. press stores the target, modifiers, position and time; drag and
 * release build their events from that state through held, and release clears the target to end
 * the gesture. event and eventAt make standalone events that need no press, and clickThroughPeer
 * bypasses the stored state by sending raw input to a window's peer.
 */
#include "tests/ui/support/SyntheticMouse.h"

namespace velmora::ui::test
{
namespace
{
juce::ModifierKeys withButton (int mods)
{
    // Shift alone becomes shift plus left, while right stays right alone.
    const auto keys = juce::ModifierKeys (mods);
    return keys.isAnyMouseButtonDown() ? keys : keys.withFlags (juce::ModifierKeys::leftButtonModifier);
}
} // namespace

SyntheticMouse::SyntheticMouse() : savedModifiers (juce::ModifierKeys::currentModifiers) {}

SyntheticMouse::~SyntheticMouse()
{
    // The modifiers are global, so a gesture left unfinished would otherwise show a held button to
    // later code.
    juce::ModifierKeys::currentModifiers = savedModifiers;
}

// The mouse-down position and time equal the event's own, so the event describes a pointer that
// has not moved; mods are passed on with no button added.
juce::MouseEvent SyntheticMouse::event (juce::Component& component, juce::Point<float> position, int mods,
                                        juce::Component* origin, int clicks) const
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (mods),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, origin != nullptr ? origin : &component, &component,
                             now, position, now, clicks, false);
}

juce::MouseEvent SyntheticMouse::eventAt (juce::Component& component, juce::Point<float> position,
                                          juce::ModifierKeys mods, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now, 1,
                             downPosition != position);
}

// Does not check target: press has just set it, and drag and release test it first.
juce::MouseEvent SyntheticMouse::held (juce::Point<float> position, bool dragged) const
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, heldMods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, target.getComponent(), target.getComponent(),
                             juce::Time::getCurrentTime(), downPosition, downTime, 1, dragged);
}

void SyntheticMouse::press (juce::Component& component, juce::Point<float> position, int mods)
{
    target = &component;
    heldMods = withButton (mods);
    downPosition = position;
    downTime = juce::Time::getCurrentTime();
    moved = false;
    // Set before the handler runs, so a mouseDown that reads the global modifiers finds the button
    // held.
    juce::ModifierKeys::currentModifiers = heldMods;
    component.mouseDown (held (position, false));
}

void SyntheticMouse::drag (juce::Point<float> position)
{
    // Null when no press is under way, and also when the pressed component has been deleted since.
    if (target == nullptr)
        return;
    // Stays set until the next press, so a release back at the starting point still counts as
    // dragged.
    moved = true;
    target->mouseDrag (held (position, true));
}

void SyntheticMouse::release (juce::Point<float> position)
{
    if (target == nullptr)
        return;
    // The release reports the buttons that were down, as the toolkit's mouseUp does; the global state is
    // already without them.
    const auto e = held (position, moved);
    // Only the buttons are removed; a shift given to press stays in the global state until the
    // destructor restores it.
    juce::ModifierKeys::currentModifiers = heldMods.withoutMouseButtons();
    target->mouseUp (e);
    // Later drags and releases do nothing until the next press.
    target = nullptr;
}

void SyntheticMouse::click (juce::Component& component, juce::Point<float> position, int mods)
{
    press (component, position, mods);
    release (position);
}

void SyntheticMouse::doubleClick (juce::Component& component, juce::Point<float> position)
{
    click (component, position);
    press (component, position);
    release (position);
    // Only this event carries a click count of 2; the presses and releases before it carry 1.
    component.mouseDoubleClick (event (component, position, 0, nullptr, 2));
}

void SyntheticMouse::exit (juce::Component& component, juce::Point<float> position)
{
    // Takes the modifiers from the global state, so leaving in the middle of a press reports the
    // held button.
    component.mouseExit (event (component, position, juce::ModifierKeys::currentModifiers.getRawFlags()));
}

void SyntheticMouse::clickThroughPeer (juce::ComponentPeer& peer, juce::Point<float> position, int mods)
{
    const auto type = juce::MouseInputSource::InputSourceType::mouse;
    const auto pressure = juce::MouseInputSource::defaultPressure;
    const auto orientation = juce::MouseInputSource::defaultOrientation;
    auto time = juce::Time::currentTimeMillis();
    // A move without buttons comes first, so the pointer is already at the position when the
    // button goes down. The times then rise by one millisecond per event, which keeps them in
    // order.
    peer.handleMouseEvent (type, position, juce::ModifierKeys(), pressure, orientation, time);
    peer.handleMouseEvent (type, position, withButton (mods), pressure, orientation, ++time);
    peer.handleMouseEvent (type, position, juce::ModifierKeys (mods).withoutMouseButtons(), pressure, orientation, ++time);
}
} // namespace velmora::ui::test

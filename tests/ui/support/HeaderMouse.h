#pragma once

#include "tests/ui/support/SyntheticMouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace velmora::ui::test
{
/** A mouse event for calling a component's mouse handlers directly (no window needed), at a position in
    the component's own coordinates. The mouse-down position defaults to the event's own; a drag carries
    the one its press had. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys modifiers = {},
                                      std::optional<juce::Point<float>> mouseDownPosition = std::nullopt)
{
    return SyntheticMouse::eventAt (component, position, modifiers, mouseDownPosition.value_or (position));
}

/** The mouse steps a button sees, applied through its handlers in order. */
enum class MouseStep
{
    enter,
    exit,
    downInside,
    dragOutside,
    upInside,
    upOutside,
};

/** Applies one step to a component: inside is its centre, outside a point right of it. */
inline void applyMouseStep (juce::Component& component, MouseStep step)
{
    const auto inside = component.getLocalBounds().toFloat().getCentre();
    const juce::Point<float> outside{ (float) component.getWidth() + 5.0f, inside.y };
    switch (step)
    {
        case MouseStep::enter: component.mouseEnter (mouseEventAt (component, inside)); break;
        case MouseStep::exit: component.mouseExit (mouseEventAt (component, outside)); break;
        case MouseStep::downInside: component.mouseDown (mouseEventAt (component, inside)); break;
        case MouseStep::dragOutside: component.mouseDrag (mouseEventAt (component, outside, {}, inside)); break;
        case MouseStep::upInside: component.mouseUp (mouseEventAt (component, inside)); break;
        case MouseStep::upOutside: component.mouseUp (mouseEventAt (component, outside, {}, inside)); break;
    }
}
} // namespace velmora::ui::test

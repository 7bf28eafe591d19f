#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui::test
{
/** Drives a component's mouse handlers with events from the desktop's main mouse source, as the toolkit
    would build them: a press remembers its position, time and component, so drags and the release carry
    the mouse-down position (what sliders and keyboards measure from), and while a button is held
    ModifierKeys::currentModifiers reports it, as during a real click. No window is needed. Positions are
    in the target component's coordinates. The buttons and keys come from mods; a press with no button
    in mods uses the left one. Message thread only. */
class SyntheticMouse
{
public:
    SyntheticMouse();
    ~SyntheticMouse();

    static constexpr int left = juce::ModifierKeys::leftButtonModifier;
    static constexpr int right = juce::ModifierKeys::rightButtonModifier;
    static constexpr int shift = juce::ModifierKeys::shiftModifier;
    static constexpr int command = juce::ModifierKeys::commandModifier;
    static constexpr int alt = juce::ModifierKeys::altModifier;

    /** The event the toolkit would pass to target for the pointer at position. origin is the component
        the event is reported for (eventComponent; target when null), as a global listener hears it. */
    juce::MouseEvent event (juce::Component& target, juce::Point<float> position, int mods = 0,
                            juce::Component* origin = nullptr, int clicks = 1) const;

    /** The event for a handler called directly: at position, with mods as given (no button added), the
        mouse-down position downPosition (a drag carries its press's) and flagged as dragged when the two
        differ. Needs no press before it. */
    static juce::MouseEvent eventAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                                     juce::Point<float> downPosition);

    void press (juce::Component& target, juce::Point<float> position, int mods = 0);
    void drag (juce::Point<float> position);
    void release (juce::Point<float> position);
    /** press and release at one position. */
    void click (juce::Component& target, juce::Point<float> position, int mods = 0);
    /** A second click at position, delivered as the toolkit does: press, release, mouseDoubleClick. */
    void doubleClick (juce::Component& target, juce::Point<float> position);
    /** The pointer leaves target. */
    void exit (juce::Component& target, juce::Point<float> position);

    /** Delivers a real click through a window's peer, so the toolkit does everything a click does (moves
        the keyboard focus, calls global mouse listeners). position is in the peer's coordinates. */
    static void clickThroughPeer (juce::ComponentPeer& peer, juce::Point<float> position, int mods = left);

private:
    juce::MouseEvent held (juce::Point<float> position, bool dragged) const;

    juce::Component::SafePointer<juce::Component> target;
    juce::ModifierKeys heldMods;
    juce::Point<float> downPosition;
    juce::Time downTime;
    juce::ModifierKeys savedModifiers;
    bool moved = false;
};
} // namespace velmora::ui::test

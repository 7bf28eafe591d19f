#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** Shows the tooltip of the component under the mouse inside its owner (the editor), drawn by the look
    and feel as the toolkit's tooltip window draws it, once the pointer has rested on the component for
    the delay. It learns where the pointer is from the owner's own mouse events (a mouse listener of the
    owner and its children) instead of polling the pointer on a timer, as the toolkit's tooltip window
    does for as long as it exists: its one-shot timer runs only between a move and the tip, so nothing
    runs while the user does nothing. A child of the owner, on top, taking no clicks; message thread only. */
class HoverTooltips final : public juce::Component, private juce::Timer
{
public:
    HoverTooltips (juce::Component& owner, int delayMs);
    ~HoverTooltips() override;

    /** The tip that shows, empty while none does. */
    const juce::String& getTipShown() const noexcept { return tipShown; }
    bool isWaitingForTest() const noexcept { return isTimerRunning(); }

    void paint (juce::Graphics&) override;

    /** Within this after a tip hid, moving onto another component with a tip shows it at once. */
    static constexpr int followOnMs = 500;
    /** A move of more than this many pixels starts the wait again. */
    static constexpr int restRadius = 12;

private:
    // The owner's mouse events (this component takes no clicks, so none are its own).
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override;

    void pointerAt (const juce::MouseEvent&);
    static juce::String tipFor (juce::Component&, juce::ModifierKeys);
    void showTip (const juce::String& tip, juce::Point<int> screenPosition);
    void hideTip();

    juce::Component& owner;
    const int delayMs;
    juce::Component::SafePointer<juce::Component> hovered;
    juce::String hoveredTip, tipShown;
    juce::Point<int> restingAt, pointer;
    juce::uint32 hiddenAt = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverTooltips)
};
} // namespace velmora::ui

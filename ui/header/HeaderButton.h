#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::ui
{
/** What the header's custom-painted buttons share: the click callback, the UI scale, the hover and
    press states with their mouse handling, and the bevel drawing both looks build on. A click completes
    on a release inside the button after a press on it; leaving the button cancels the press. Message
    thread only. */
class HeaderButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    ~HeaderButton() override;

    /** Called when a click completes inside the button while it is enabled. */
    std::function<void()> onClick;

    /** Limits the scale to 0.5 ... 2.0 and, when that differs from the stored scale (approximately),
        stores it and repaints. A scale that is not a number changes nothing. */
    void setUiScale (float newScale);
    float getUiScale() const noexcept { return uiScale; }

    bool isHovered() const noexcept { return hover; }
    bool isPressed() const noexcept { return pressed; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    /** Any mouse button and any modifier keys press the button. */
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    HeaderButton();

    /** 4 x the scale. */
    float getCorner() const noexcept { return 4.0f * uiScale; }
    /** The border width, max (scale, 1). */
    float getBorderWidth() const noexcept { return std::max (uiScale, 1.0f); }

    /** Fills the rounded body with a vertical gradient from top to bottom over the height, with an extra
        stop at a third of the height when thirdStop is set (top two thirds of the way to bottom). */
    void fillBody (juce::Graphics& g, juce::Colour top, juce::Colour bottom, bool thirdStop) const;
    /** Strokes the rounded border of width getBorderWidth() inside the bounds. */
    void strokeBorder (juce::Graphics& g, juce::Colour colour) const;
    /** The bevel rim inside the border, in colours a and b, stroked at width strokeWidth; none when the
        inner area or its radius is not positive. */
    void drawRim (juce::Graphics& g, juce::Colour a, juce::Colour b, float strokeWidth) const;
    /** The translucent white wash over a highlighted button: (1, 1, w - 2, h - 2), radius corner - 1. */
    void fillHighlight (juce::Graphics& g, juce::uint8 whiteAlpha) const;

    float uiScale = 1.0f; // always within 0.5 ... 2.0
    bool hover = false;
    bool pressed = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderButton)
};
} // namespace velmora::ui

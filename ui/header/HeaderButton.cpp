/*
 * Tracks hover and press for the header's buttons and offers the drawing steps that derived
 * classes combine. The mouse handlers set the flags and repaint, and a release decides whether
 * onClick runs. The drawing helpers take their measurements from the scale through getCorner and
 * getBorderWidth, so body, border and rim stay aligned.
 */
#include "ui/header/HeaderButton.h"

#include "ui/kit/PanelFrame.h"
#include "ui/kit/UiMath.h"


namespace velmora::ui
{
HeaderButton::HeaderButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

HeaderButton::~HeaderButton() = default;

void HeaderButton::setUiScale (float newScale)
{
    if (setLimitedUiScale (uiScale, newScale))
        repaint();
}

void HeaderButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void HeaderButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    pressed = false;
    repaint();
}

void HeaderButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void HeaderButton::mouseUp (const juce::MouseEvent& e)
{
    // The press is cleared before onClick runs, so the callback sees a released button.
    const auto wasPressed = pressed;
    pressed = false;
    repaint();
    // The integer position decides: a release on the last pixel row or column is still inside.
    // The toolkit delivers mouse events to disabled components too; a disabled button does nothing.
    if (wasPressed && isEnabled() && getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

void HeaderButton::fillBody (juce::Graphics& g, juce::Colour top, juce::Colour bottom, bool thirdStop) const
{
    const auto h = (float) getHeight();
    juce::ColourGradient gradient (top, 0.0f, 0.0f, bottom, 0.0f, h, false);
    // At a height of 30 the extra stop sits at y 10 and is already two thirds of the way to
    // bottom, where a plain gradient would be one third.
    if (thirdStop)
        gradient.addColour (1.0 / 3.0, top.interpolatedWith (bottom, 2.0f / 3.0f));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), getCorner());
}

void HeaderButton::strokeBorder (juce::Graphics& g, juce::Colour colour) const
{
    // A stroke is centred on its path, so the path moves in by half the width: at scale 2 it runs
    // at 1 and covers 0 to 2.
    const auto t = getBorderWidth();
    g.setColour (colour);
    g.drawRoundedRectangle (t / 2.0f, t / 2.0f, std::max (0.0f, (float) getWidth() - t),
                            std::max (0.0f, (float) getHeight() - t), getCorner(), t);
}

void HeaderButton::drawRim (juce::Graphics& g, juce::Colour a, juce::Colour b, float strokeWidth) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto corner = getCorner();
    const auto t = getBorderWidth();
    // The border takes the first t pixels, and the rim's path runs half a border width further in.
    // At scale 1 the inset is 1.5 and the radius 2.5.
    const auto inset = 1.5f * t;
    const juce::Rectangle<float> inner{ inset, inset, std::max (0.0f, w - 2.0f * inset),
                                        std::max (0.0f, h - 2.0f * inset) };
    const auto r = std::max (0.0f, corner - 1.5f * t);
    if (! (inner.getWidth() > 0.0f && inner.getHeight() > 0.0f && r > 0.0f))
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    // Clipping to the outer rounded shape keeps a wide rim stroke from spilling past the corners.
    juce::Path clip;
    clip.addRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.reduceClipRegion (clip);
    brevont::ui::drawFrameRim (g, inner, r, a, b, strokeWidth);
}

void HeaderButton::fillHighlight (juce::Graphics& g, juce::uint8 whiteAlpha) const
{
    g.setColour (juce::Colours::white.withAlpha (whiteAlpha));
    g.fillRoundedRectangle (1.0f, 1.0f, std::max (0.0f, (float) getWidth() - 2.0f),
                            std::max (0.0f, (float) getHeight() - 2.0f), std::max (0.0f, getCorner() - 1.0f));
}
} // namespace velmora::ui

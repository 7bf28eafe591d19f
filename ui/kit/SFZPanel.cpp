/*
 * Paints a framed panel and works out where its title and subtitle go. The setters store a value
 * and ask for a repaint; paint then reads the members afresh. Font, inset, line height and text
 * areas are recomputed from uiScale on each call, so no cached layout can go stale. Painting runs
 * from back to front: fill, frame border, title, subtitle.
 */
#include "ui/kit/SFZPanel.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/PanelFrame.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;
// Not multiplied by uiScale, so the corners keep this radius at 0.5 as at 2.0.
constexpr float cornerRadius = 8.0f;
} // namespace

// Copies Theme colours, which are initialised at run time, so a panel must not be constructed as a
// static object.
SFZPanel::SFZPanel()
    : backgroundColour (0xFF141414), frameColour (0xFF050505), frameHighlightColour (0xCC464646),
      gradientTopColour (Theme::panelGradientTop), gradientBottomColour (Theme::panelGradientBottom),
      subtitleColour (Theme::accentGroupText)
{
}

SFZPanel::~SFZPanel() = default;

void SFZPanel::setUiScale (float newScale)
{
    // The helper writes uiScale itself and returns true only on a change: asking for 3.0 when 2.0
    // is stored repaints nothing.
    if (setLimitedUiScale (uiScale, newScale))
        repaint();
}

void SFZPanel::setPanelTitleText (const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

void SFZPanel::setPanelBackground (juce::Colour fill, juce::Colour gradientTop, juce::Colour gradientBottom)
{
    backgroundColour = fill;
    gradientTopColour = gradientTop;
    gradientBottomColour = gradientBottom;
    repaint();
}

void SFZPanel::setPanelSubtitle (const juce::String& newSubtitle)
{
    subtitle = newSubtitle;
    repaint();
}

void SFZPanel::setGradientFill (bool enabled)
{
    useGradient = enabled;
    repaint();
}

juce::Font SFZPanel::getTitleFont() const
{
    return { fonts::montserratFamily, 18.0f * uiScale, juce::Font::plain };
}

int SFZPanel::getTitleInset() const
{
    return std::max (1, roundHalfAway (8.0 * uiScale));
}

int SFZPanel::getTitleLineHeight() const
{
    return roundHalfAway (4.0 * uiScale + (double) getTitleFont().getHeight());
}

juce::Rectangle<int> SFZPanel::getTitleArea() const
{
    const auto p = getTitleInset();
    // In a panel 10 high at scale 1, 10 - 16 gives -6, which becomes a height of 0.
    return { p, p, std::max (0, getWidth() - 2 * p),
             std::max (0, std::min (getHeight() - 2 * p, getTitleLineHeight())) };
}

juce::Rectangle<int> SFZPanel::getSubtitleArea() const
{
    // Without extra height, title and subtitle share one line, told apart by their justification
    // in paint.
    if (subtitleBandExtra <= 0)
        return getTitleArea();
    const auto p = getTitleInset();
    // The band starts at y = 0 and so includes the inset. An extra of 5 at scale 1.5 adds 7.5,
    // rounded to 8.
    const auto band = p + getTitleLineHeight() + roundHalfAway ((double) subtitleBandExtra * uiScale);
    return { p, 0, std::max (0, getWidth() - 2 * p), std::max (0, std::min (getHeight(), band)) };
}

void SFZPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> bounds (0.0f, 0.0f, w, h);

    if (useGradient)
    {
        juce::ColourGradient gradient (gradientTopColour, w / 2.0f, 0.0f, gradientBottomColour, w / 2.0f, h, false);
        const auto stop = juce::jlimit (0.0, 1.0, (double) gradientBottomStop);
        // The bottom colour sits both here and at the end, which keeps the gradient constant in
        // between.
        gradient.addColour (stop, gradientBottomColour);

        // Below the stop the gradient is flat: those rows take the plain colour, which fills several
        // times faster than a gradient. Each row is filled once either way, so the pixels are the same.
        const auto flatFrom = juce::jlimit (0, getHeight(), (int) std::ceil (stop * (double) h) + 1);
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (0, 0, getWidth(), flatFrom);
            // Both passes draw the full bounds and let the clip divide them; shorter rectangles
            // would round their corners at the join.
            brevont::ui::fillVerticalGradientRoundedRectangle (g, bounds, gradient, cornerRadius);
        }
        // Skipped when the stop is 1, as flatFrom is then limited to the full height.
        if (flatFrom < getHeight())
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (0, flatFrom, getWidth(), getHeight() - flatFrom);
            g.setColour (gradientBottomColour);
            g.fillRoundedRectangle (bounds, cornerRadius);
        }
    }
    else
    {
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (bounds, cornerRadius);
    }
    brevont::ui::drawPanelFrameBorder (g, bounds, frameColour, frameHighlightColour, cornerRadius);

    const auto font = getTitleFont();
    if (title.isNotEmpty())
    {
        g.setFont (font);
        g.setColour (Theme::panelTitleText);
        g.drawText (title, getTitleArea(), juce::Justification::topLeft, false);
    }

    if (subtitleVisible && subtitle.isNotEmpty())
    {
        g.setFont (font);
        g.setColour (subtitleColour);
        const auto area = getSubtitleArea();
        const auto justification =
            subtitleBandExtra <= 0 ? juce::Justification::centredTop : juce::Justification::centred;
        // A line break needs drawFittedText, here with up to two lines; drawText sets a single
        // line.
        if (subtitle.containsAnyOf ("\r\n"))
            g.drawFittedText (subtitle, area, justification, 2);
        else
            g.drawText (subtitle, area, justification, false);
    }
}
} // namespace velmora::ui

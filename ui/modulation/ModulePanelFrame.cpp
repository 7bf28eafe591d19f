/*
 * Paints the still background layers of a module panel; the frame fills the whole rectangle, so
 * the ring and the grid must be painted after it.
 */
#include "ui/modulation/ModulePanelFrame.h"

#include "ui/kit/PanelFrame.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
void paintModulePanelFrame (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    const juce::Colour top (modulePanelTop), bottom (modulePanelBottom);
    juce::ColourGradient gradient (top, 0.0f, 0.0f, bottom, 0.0f, h, false);
    // A third of the way down, two thirds of the colour change is done: 0x17 on its way to 0x0E
    // has reached about 0x11.
    gradient.addColour (1.0 / 3.0, top.interpolatedWith (bottom, 0.6666667f));
    brevont::ui::fillVerticalGradientRoundedRectangle (g, { 0.0f, 0.0f, w, h }, gradient, 8.0f);
    g.setColour (juce::Colour (modulePanelOutline));
    // The half-pixel inset puts the 1-px stroke on whole pixels: at width 100 it fills columns 0
    // and 99.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 8.0f, 1.0f);
}

void paintModulePanelRing (juce::Graphics& g, int width, int height, juce::Colour colour)
{
    g.setColour (colour.withAlpha (modulePanelRingAlpha));
    // This stroke lies directly inside the frame's outline, and corner 7 keeps both curves
    // concentric.
    g.drawRoundedRectangle (1.5f, 1.5f, std::max (0.0f, (float) width - 3.0f), std::max (0.0f, (float) height - 3.0f),
                            7.0f, 1.0f);
}

void paintModuleGrid (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colour (0x2E464646));
    for (const auto k : { 0.25f, 0.5f, 0.75f })
        g.fillRect (std::round (area.getX() + area.getWidth() * k), area.getY(), 1.0f, area.getHeight());
    for (const auto k : { 1.0f / 3.0f, 2.0f / 3.0f })
        g.fillRect (area.getX(), std::round (area.getY() + area.getHeight() * k), area.getWidth(), 1.0f);
}
} // namespace velmora::ui

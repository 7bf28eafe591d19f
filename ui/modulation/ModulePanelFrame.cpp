#include "ui/modulation/ModulePanelFrame.h"

#include <algorithm>

namespace velmora::ui
{
void paintModulePanelFrame (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    const juce::Colour top (modulePanelTop), bottom (modulePanelBottom);
    juce::ColourGradient gradient (top, 0.0f, 0.0f, bottom, 0.0f, h, false);
    gradient.addColour (1.0 / 3.0, top.interpolatedWith (bottom, 0.6666667f));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (juce::Colour (modulePanelOutline));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 8.0f, 1.0f);
}
} // namespace velmora::ui

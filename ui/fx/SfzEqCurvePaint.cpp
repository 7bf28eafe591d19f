/*
 * Draws an equaliser display: a tinted gradient, a frequency and gain grid, labels, the summed
 * response curve, a numbered node per band, the output gain box and an optional readout. The
 * painting reads parameters and view state without changing them, and takes pixel positions from
 * one plot object so that grid, curve and nodes line up. Paint order decides what covers what:
 * nodes lie over the curve, and the two text boxes come last. Sizes follow uiScale, with lower
 * limits on some line widths.
 */
#include "ui/fx/SfzEqCurveComponent.h"

#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <cmath>

namespace velmora::ui
{
namespace
{
using Layout = fx::EqParameterLayout;
using brevont::ui::Theme;

// The outer edges are missing here because paint draws the lines at x = 0 and at the plot width
// itself.
constexpr float gridFrequencies[]{ 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f };
constexpr float labelFrequencies[]{ 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };

juce::Font montserratBold (float height)
{
    return juce::Font ("Montserrat", height, juce::Font::bold);
}
} // namespace

void SfzEqCurveComponent::drawBandNode (juce::Graphics& g, juce::Rectangle<float> area, int index,
                                        const Layout::Band& band) const
{
    // This plot knows a size but no origin, so the node position is shifted by the area's corner
    // afterwards.
    const auto plot = eqcurve::Plot { area.getWidth(), area.getHeight() };
    const auto centre = plot.nodeOf (band) + area.getPosition();
    const float r = 7.0f * uiScale;

    g.setColour (juce::Colour (0xe60c0c0e));
    // At scale 1 the dark backing disc is 18 px wide, the body 14 px and the selection ring 20 px,
    // so the ring sits just outside the backing.
    g.fillEllipse (juce::Rectangle<float> (2.0f * (r + 2.0f), 2.0f * (r + 2.0f)).withCentre (centre));

    const auto body = juce::Colour (0xff696969);
    // The body is already a neutral grey, so the lower alpha is what marks a band that is off or a
    // disabled component.
    g.setColour (band.enabled && isEnabled() ? body : body.withSaturation (0.0f).withAlpha ((juce::uint8) 0x9e));
    const auto bodyBounds = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);
    g.fillEllipse (bodyBounds);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.setFont (montserratBold (9.0f * uiScale));
    g.drawText (juce::String (index + 1), bodyBounds, juce::Justification::centred, false);

    if (index == selectedBand)
    {
        g.setColour (accentColour);
        g.drawEllipse (juce::Rectangle<float> (2.0f * (r + 3.0f), 2.0f * (r + 3.0f)).withCentre (centre),
                       std::max (1.4f * uiScale, 1.0f));
    }
}

void SfzEqCurveComponent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto plot = getPlot();
    const float s = uiScale;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff323232).interpolatedWith (accentColour, 0.03f), 0.0f, 0.0f,
                                             juce::Colour (0xff141414).interpolatedWith (accentColour, 0.03f), 0.0f, (float) H, false));
    g.fillRect (0, 0, W, H);

    g.setColour (juce::Colour (0x38646464));
    if (plot.h1 > 0.0f)
    {
        // Rounding x to a whole pixel keeps the 1 px line from being smeared over two columns.
        const auto vertical = [&] (float x) { g.fillRect (juce::Rectangle<float> ((float) roundHalfAway (x), 0.0f, 1.0f, plot.h1)); };
        vertical (0.0f);
        for (auto f : gridFrequencies)
            vertical (plot.xOf (f));
        vertical (plot.w1);
    }
    if (plot.w1 > 0.0f)
    {
        for (auto fraction : { 1.0f, 0.75f, 0.5f, 0.25f, 0.0f })
            g.fillRect (juce::Rectangle<float> (0.0f, (float) roundHalfAway (fraction * plot.h1), plot.w1, 1.0f));
        // The middle line is filled a second time in a lighter translucent colour, so it stands
        // out from the other four.
        g.setColour (juce::Colour (0x61969696));
        g.fillRect (juce::Rectangle<float> (0.0f, (float) roundHalfAway (0.5f * plot.h1), plot.w1, 1.0f));
    }

    if (plot.h1 >= 68.0f * s)
    {
        g.setColour (juce::Colour (0xd18e8e8e));
        g.setFont (juce::Font (9.0f * s));
        for (auto f : labelFrequencies)
        {
            // The 44-unit label box is centred on its frequency, then pushed inside the plot. At
            // scale 1 and width 400, x = 400 gives 378, limited to 356. The end labels are
            // justified towards their edges to match.
            auto lx = plot.xOf (f) - 22.0f * s;
            lx = lx < 0.0f ? 0.0f : std::min (lx, plot.w1 - 44.0f * s);
            const auto justification = f == 20.0f      ? juce::Justification::centredLeft
                                       : f == 20000.0f ? juce::Justification::centredRight
                                                       : juce::Justification::centred;
            g.drawText (formatFrequency (f, true),
                        juce::Rectangle<int> (roundHalfAway (lx), roundHalfAway (plot.h1 - 15.0f * s), roundHalfAway (44.0f * s),
                                              roundHalfAway (14.0f * s)),
                        justification, true);
        }
    }

    juce::Path curve;
    // 241 points are spread evenly in x and logarithmically in frequency: p = 0 is 20 Hz, p = 0.5
    // about 632 Hz and p = 1 is 20 kHz.
    for (int i = 0; i <= 240; ++i)
    {
        const double p = i / 240.0;
        const auto point = juce::Point<float> ((float) p * plot.w1, plot.yOf (eqcurve::responseDb (parameters, 20.0 * std::pow (1000.0, p))));
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    const auto curveColour = isEnabled() ? accentColour : accentColour.withSaturation (0.0f);
    g.setColour (curveColour.withAlpha ((juce::uint8) 0xf5));
    g.strokePath (curve, juce::PathStrokeType (std::max (2.0f * s, 1.4f), juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Bands that are off get a node too, and where nodes overlap the higher index is on top.
    for (int band = 0; band < Layout::numBands; ++band)
        drawBandNode (g, { 0.0f, 0.0f, plot.w1, plot.h1 }, band, Layout::readBand (parameters, band));

    const auto box = plot.outBox (s);
    g.setColour (juce::Colour (0xd10a0a0c));
    g.fillRoundedRectangle (box, 4.0f * s);
    g.setColour (accentColour.withAlpha ((juce::uint8) 0xdb));
    g.drawRoundedRectangle (box, 4.0f * s, std::max (s, 1.0f));
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xf0));
    g.setFont (montserratBold (14.0f * s));
    g.drawText ("OUT " + formatGain (Layout::readOutputGain (parameters)), box, juce::Justification::centred, true);

    if (readoutVisible && readoutText.isNotEmpty())
    {
        const auto bounds = getReadoutBounds();
        g.setColour (juce::Colour (0xe608080a));
        g.fillRoundedRectangle (bounds, 4.0f * s);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe0));
        g.setFont (juce::Font (10.0f * s));
        g.drawText (readoutText, bounds, juce::Justification::centred, false);
    }
}
} // namespace velmora::ui

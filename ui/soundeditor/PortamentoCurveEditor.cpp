/*
 * Edits a single number, the curve, that bends a straight line between two fixed corners by
 * raising time to a power. Pointer input runs the formula backwards, finding the curve that passes
 * through the pointer, while painting runs it forwards through the same progress function, so the
 * drawn line meets the pointer inside the limits. Each accepted change stores the value, asks for
 * a repaint and then calls the listener. Pointer handling and painting take the plot area from one
 * shared calculation and must keep doing so to agree.
 */
#include "ui/soundeditor/PortamentoCurveEditor.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/GreyedAccent.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;

constexpr juce::uint32 graphBackground = 0xFF121212;
// Ends the recursion even if the tolerance is never met, for instance with a tiny scale.
constexpr int maxSubdivisionDepth = 18;

// Infinity and NaN count as 0, the straight line.
float limitCurve (float c)
{
    return std::isfinite (c) ? std::clamp (c, -100.0f, 100.0f) : 0.0f;
}

// Perpendicular distance by the cross product: for the chord (0,0) to (10,0) and the point (5,3)
// it is 30 / 10 = 3. The minimum length avoids dividing by zero when both ends coincide.
float distanceFromChord (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b)
{
    const auto chord = b - a;
    const auto length = std::max (std::hypot (chord.x, chord.y), 0.0001f);
    return std::abs (chord.x * (p.y - a.y) - chord.y * (p.x - a.x)) / length;
}
} // namespace

PortamentoCurveEditor::PortamentoCurveEditor() = default;

PortamentoCurveEditor::~PortamentoCurveEditor() = default;

double PortamentoCurveEditor::exponent (float c)
{
    // 0 gives 1, 50 gives 2, 100 gives 4 and -100 gives 0.25, so opposite settings have reciprocal
    // exponents.
    return std::pow (4.0, (double) limitCurve (c) / 100.0);
}

double PortamentoCurveEditor::progress (double t, float c)
{
    if (std::abs (c) <= 0.0001f || ! (t > 0.0 && t < 1.0))
        return std::clamp (t, 0.0, 1.0);
    return std::pow (t, exponent (c));
}

// Solves y = x^(4^(c/100)) for c. The point (0.5, 0.25) has a log ratio of 2, whose base-4
// logarithm is 0.5, so c is 50. Keeping x and y within 0.01 to 0.99 makes both logarithms negative
// and nonzero, hence the ratio positive and the outer logarithm defined.
float PortamentoCurveEditor::curveThroughPoint (double nx, double ny)
{
    const auto x = std::clamp (nx, 0.01, 0.99);
    const auto y = std::clamp (ny, 0.01, 0.99);
    const auto c = 100.0 * std::log (std::log (y) / std::log (x)) / std::log (4.0);
    return (float) std::clamp (c, -100.0, 100.0);
}

// At scale 1, 300 by 200 gives a plot of 252 by 140: 24 on each side, plus 12 more at the bottom,
// where the "Time" caption goes.
PortamentoCurveEditor::Plot PortamentoCurveEditor::plotFor (int width, int height, float s)
{
    Plot p;
    p.x0 = 24.0f * s;
    p.y0 = 24.0f * s;
    p.width = std::max ((float) width - 48.0f * s, 0.0f);
    p.height = std::max (std::max ((float) height - 48.0f * s, 0.0f) - 12.0f * s, 0.0f);
    return p;
}

juce::Colour PortamentoCurveEditor::curveColour() const
{
    return isEnabled() ? accentColour : brevont::ui::greyedAccent (accentColour);
}

void PortamentoCurveEditor::followPointer (const juce::MouseEvent& e)
{
    const auto plot = plotFor (getWidth(), getHeight(), uiScale);
    if (plot.isEmpty())
        return;
    const auto nx = ((double) e.position.x - plot.x0) / plot.width;
    // Flipped, because screen y grows downwards while pitch progress grows upwards.
    const auto ny = ((double) plot.bottom() - e.position.y) / plot.height;
    const auto c = curveThroughPoint (nx, ny);
    // Once the curve sits at a limit, dragging further yields the same value and the listener
    // hears nothing.
    if (std::abs (c - curve) < 0.0001f)
        return;
    // Stored before the call, so a listener that reads the editor back sees the new value.
    curve = c;
    repaint();
    if (onCurveChanged)
        onCurveChanged (curve);
}

void PortamentoCurveEditor::mouseDown (const juce::MouseEvent& e)
{
    // The press that completes a double-click must not move the curve the reset is about to clear.
    if (isEnabled() && e.mods.isLeftButtonDown() && e.getNumberOfClicks() == 1)
        followPointer (e);
}

void PortamentoCurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    // There is no click-count test here, so a drag during the second press does move the curve.
    if (isEnabled() && e.mods.isLeftButtonDown())
        followPointer (e);
}

void PortamentoCurveEditor::mouseDoubleClick (const juce::MouseEvent&)
{
    // A curve that is already straight reports nothing.
    if (! isEnabled() || std::abs (curve) < 0.0001f)
        return;
    curve = 0.0f;
    repaint();
    if (onCurveChanged)
        onCurveChanged (0.0f);
}

void PortamentoCurveEditor::paint (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto plot = plotFor (getWidth(), getHeight(), s);
    if (plot.isEmpty())
        return;

    // The half-pixel inset keeps the one-pixel outline inside the component and on whole pixels.
    const auto frame = juce::Rectangle<float> (0.5f, 0.5f, std::max ((float) getWidth() - 1.0f, 0.0f),
                                               std::max ((float) getHeight() - 1.0f, 0.0f));
    g.setColour (juce::Colour (graphBackground));
    g.fillRoundedRectangle (frame, 8.0f * s);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (frame, 8.0f * s, 1.0f);

    const auto x0 = plot.x0, y0 = plot.y0, pw = plot.width, ph = plot.height, bottom = plot.bottom();
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0x0F));
    // Nine vertical and five horizontal lines, rounded to whole pixels so that they stay sharp.
    for (int i = 0; i <= 8; ++i)
        g.fillRect (juce::Rectangle<float> (std::round (x0 + pw * (float) i / 8.0f), y0, 1.0f, ph));
    for (int j = 0; j <= 4; ++j)
        g.fillRect (juce::Rectangle<float> (x0, std::round (y0 + ph * (float) j / 4.0f), pw, 1.0f));

    const auto colour = curveColour();
    // The faint diagonal is the line for curve 0, a reference to judge the bend against.
    g.setColour (colour.withAlpha ((juce::uint8) 0x2E));
    g.drawLine (x0, bottom, x0 + pw, y0, 1.0f);

    const auto c = curve;
    const auto pointAt = [&] (double t)
    { return juce::Point<float> (x0 + (float) t * pw, bottom - (float) progress (t, c) * ph); };
    const auto tolerance = 0.2f * s;

    juce::Path path;
    path.startNewSubPath (x0, bottom);
    // Held in a std::function because the lambda has to call itself, which a plain auto lambda
    // cannot do by name.
    const std::function<void (double, double, juce::Point<float>, juce::Point<float>, int)> subdivide =
        [&] (double t0, double t1, juce::Point<float> p0, juce::Point<float> p1, int depth)
    {
        const auto tm = (t0 + t1) / 2.0;
        const auto pm = pointAt (tm);
        // A power curve bends one way only, so its midpoint lies off the chord whenever it is not
        // straight, and testing that one point is enough. Flat stretches end early and steep ones
        // are split further.
        if (depth < maxSubdivisionDepth && distanceFromChord (pm, p0, p1) > tolerance)
        {
            // The left half goes first, since points are appended to the path in order of time.
            subdivide (t0, tm, p0, pm, depth + 1);
            subdivide (tm, t1, pm, p1, depth + 1);
            return;
        }
        path.lineTo (p1);
    };
    subdivide (0.0, 1.0, { x0, bottom }, { x0 + pw, y0 }, 0);

    // A copy is closed along the bottom for the fill; the original stays open so the stroke does
    // not outline the plot's edges.
    auto area = path;
    area.lineTo (x0 + pw, bottom);
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x21), x0, y0,
                                             colour.withAlpha ((juce::uint8) 0x03), x0, bottom, false));
    g.fillPath (area);

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (2.5f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Filled with the background first, which hides the curve running beneath the ring.
    const auto handle = [&] (float x, float y)
    {
        const auto d = 10.0f * s;
        const auto r = juce::Rectangle<float> (x - d / 2.0f, y - d / 2.0f, d, d);
        g.setColour (juce::Colour (graphBackground));
        g.fillEllipse (r);
        g.setColour (colour);
        g.drawEllipse (r, 1.8f * s);
    };
    handle (x0, bottom);
    handle (x0 + pw, y0);
    // Marks the curve at half time: at 50 it sits a quarter of the way up. It is only a marker, as
    // a press elsewhere in the component moves the curve too.
    handle (x0 + 0.5f * pw, bottom - (float) progress (0.5, c) * ph);

    g.setFont (juce::Font (fonts::montserratFamily, 12.0f * s, juce::Font::plain));
    // The captions drop to half their opacity while the editor is disabled.
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) (isEnabled() ? 0xB2 : 0x59)));
    g.drawText ("Pitch", juce::Rectangle<float> (x0, 3.0f * s, pw, 18.0f * s), juce::Justification::topLeft, false);
    g.drawText ("Time", juce::Rectangle<float> (x0, bottom + 10.0f * s, pw, 18.0f * s), juce::Justification::topRight,
                false);
}
} // namespace velmora::ui

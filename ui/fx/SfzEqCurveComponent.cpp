/*
 * Turns mouse gestures on the EQ curve into changes of the parameter array and manages the numeric
 * popup. Presses pick a band node or the OUT box, drags and wheel moves write new values, and
 * notify() repaints and hands the whole array to the owner. Values set from outside take the other
 * path, through setParameterValues(), which refreshes the popup without calling back. The popup
 * belongs to the curve but is a child of the outermost component, so the curve has to close it
 * explicitly.
 */
#include "ui/fx/SfzEqCurveComponent.h"

#include "ui/fx/FxParameterText.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <cmath>

namespace velmora::ui
{
namespace
{
using Layout = fx::EqParameterLayout;
using brevont::ui::Theme;

// All values start at zero, so the output gain is 0 dB; each band is then enabled at its own
// default frequency, flat.
SfzEqCurveComponent::Values defaultEqValues()
{
    SfzEqCurveComponent::Values v{};
    for (int b = 0; b < Layout::numBands; ++b)
        Layout::writeBand (v, b, { true, Layout::defaultFrequenciesHz[(size_t) b], 0.0f, Layout::defaultQ });
    return v;
}

bool isPopupClick (const juce::MouseEvent& e)
{
    return e.mods.isPopupMenu();
}
} // namespace

SfzEqCurveComponent::SfzEqCurveComponent()
    : parameters (defaultEqValues()), accentColour (Theme::accentModNeutral)
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

SfzEqCurveComponent::~SfzEqCurveComponent()
{
    // The popup holds a reference to this curve, so it goes first, while every member is still
    // alive.
    parameterEditor.reset();
}

void SfzEqCurveComponent::setParameterValues (const Values& values)
{
    parameters = values;
    if (parameterEditor != nullptr)
        parameterEditor->syncValues();
    repaint();
}

void SfzEqCurveComponent::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    if (parameterEditor != nullptr)
        parameterEditor->refreshColours();
    repaint();
}

void SfzEqCurveComponent::setUiScale (float scale)
{
    // The clamped request is compared, so asking for 3.0 at scale 2.0 changes nothing and leaves
    // the popup open. NaN is refused first because clamping would let it through.
    if (std::isnan (scale) || approxEqual (std::clamp (scale, 0.5f, 2.0f), uiScale))
        return;
    // The popup keeps its own copy of the scale, so it is closed instead of resized.
    parameterEditor.reset();
    setLimitedUiScale (uiScale, scale);
    repaint();
}

int SfzEqCurveComponent::findBandAt (juce::Point<float> p) const
{
    return eqcurve::findBandAt (parameters, getPlot(), p, uiScale);
}

void SfzEqCurveComponent::notify()
{
    repaint();
    if (onParametersChanged)
        onParametersChanged (parameters);
}

void SfzEqCurveComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! isActive())
        return;

    const auto plot = getPlot();
    const auto band = findBandAt (e.position);
    const auto box = plot.outBox (uiScale);

    if (isPopupClick (e))
    {
        if (band >= 0)
        {
            selectedBand = band;
            openParameterEditor (band, plot.nodeOf (Layout::readBand (parameters, band)));
            repaint();
        }
        else if (eqcurve::Plot::insideOutBox (box, e.position))
            openParameterEditor (-1, box.getCentre());
        else if (onContextMenuRequested)
        {
            parameterEditor.reset();
            onContextMenuRequested (localPointToGlobal (e.position).roundToInt());
        }
        return;
    }

    // A press changes no value; on empty plot it clears the selection. A node wins over the OUT
    // box where they overlap.
    draggedBand = selectedBand = band;
    draggingOutput = band < 0 && eqcurve::Plot::insideOutBox (box, e.position);
    if (draggingOutput)
    {
        dragStartY = e.position.y;
        dragStartOutputGain = Layout::readOutputGain (parameters);
    }
    repaint();
}

void SfzEqCurveComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! isActive())
        return;

    const auto plot = getPlot();
    if (draggingOutput)
    {
        // Measured from the press, not from the last event: the plot height spans 48 dB, so with
        // h1 = 200, moving up 50 pixels from 0 dB gives 12 dB.
        const auto gain = dragStartOutputGain + (dragStartY - e.position.y) / std::max (plot.h1, 1.0f) * 48.0f;
        parameters[Layout::outputIndex] = Layout::limit (gain, -24.0f, 24.0f);
        readoutVisible = false;
        notify();
        return;
    }
    if (draggedBand < 0)
        return;

    // Positions become fractions of the plot, with a divisor of at least 1 for an empty plot. The
    // middle of the log axis gives 20 * sqrt (1000), about 632 Hz; y = 50 with h1 = 200 gives 0.75
    // * 48 - 24 = 12 dB.
    const auto nx = std::clamp (std::clamp (e.position.x, 0.0f, plot.w1) / std::max (plot.w1, 1.0f), 0.0f, 1.0f);
    const auto ny = std::clamp ((plot.h1 - std::clamp (e.position.y, 0.0f, plot.h1)) / std::max (plot.h1, 1.0f), 0.0f, 1.0f);
    parameters[(size_t) Layout::frequencyIndex (draggedBand)] = (float) (20.0 * std::pow (1000.0, (double) nx));
    parameters[(size_t) Layout::gainIndex (draggedBand)] = ny * 48.0f - 24.0f;
    notify();

    // Read back after notify(), so the read-out shows what the owner's callback may have set. The
    // repaint requested there is deferred and still picks up the new text.
    const auto b = Layout::readBand (parameters, draggedBand);
    readoutAnchor = plot.nodeOf (b);
    readoutText = formatFrequency (b.frequency, false) + "  " + formatGain (b.gain) + "  Q " + formatFixedDecimals (b.q, 2);
    readoutVisible = true;
}

void SfzEqCurveComponent::mouseUp (const juce::MouseEvent&)
{
    draggedBand = -1;
    draggingOutput = false;
    readoutVisible = false;
    repaint();
}

void SfzEqCurveComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Ignored while disabled, like every other gesture.
    if (! isActive())
        return;

    const auto band = findBandAt (e.position);
    if (band >= 0)
    {
        Layout::writeBand (parameters, band, { true, Layout::defaultFrequenciesHz[(size_t) band], 0.0f, Layout::defaultQ });
        selectedBand = band;
        notify();
    }
    else if (eqcurve::Plot::insideOutBox (getPlot().outBox (uiScale), e.position))
    {
        parameters[Layout::outputIndex] = 0.0f;
        notify();
    }
}

void SfzEqCurveComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Never passed on to the parent.
    if (! isActive())
        return;

    const auto band = findBandAt (e.position);
    if (band < 0)
        return;

    auto& q = parameters[(size_t) Layout::qIndex (band)];
    // Scaling by a power makes opposite wheel moves cancel out, except at the limits: a deltaY of
    // 1 turns Q 1.0 into 1.35, and -1 turns it back.
    q = Layout::limit ((float) (Layout::limit (q, 0.2f, 10.0f) * std::pow (1.35, (double) wheel.deltaY)), 0.2f, 10.0f);
    selectedBand = band;
    notify();
}

void SfzEqCurveComponent::visibilityChanged()
{
    // Hiding the curve would not hide the popup, which is not its child; the same holds for
    // disabling it below.
    if (! isVisible())
        parameterEditor.reset();
}

void SfzEqCurveComponent::enablementChanged()
{
    if (! isEnabled())
        parameterEditor.reset();
}

juce::Rectangle<float> SfzEqCurveComponent::getReadoutBounds() const
{
    return eqcurve::readoutBounds (readoutAnchor, readoutText.length(), getWidth(), getHeight(), uiScale);
}

void SfzEqCurveComponent::openParameterEditor (int band, juce::Point<float> anchor)
{
    parameterEditor.reset();
    parameterEditor = std::make_unique<ParameterEditor> (*this, band);

    // Placing the popup in the outermost component keeps the curve's own bounds from clipping it.
    juce::Component* top = this;
    while (top->getParentComponent() != nullptr)
        top = top->getParentComponent();

    const auto p = top->getLocalPoint (this, anchor.roundToInt());
    const int maxW = std::max (top->getWidth() - 4, 0), maxH = std::max (top->getHeight() - 4, 0);
    const int w = std::min (parameterEditor->getWidth(), maxW), h = std::min (parameterEditor->getHeight(), maxH);
    int x = p.x - parameterEditor->getWidth() / 2;
    int y = p.y + (int) (16.0f * uiScale);
    // Keeps a 2-pixel margin to the window. With a window 400 wide and a popup 150 wide, an anchor
    // at 390 asks for x = 315 and gets 2 + (396 - 150) = 248, so the right edge is at 398.
    x = x < 2 ? 2 : std::min (x, 2 + std::max (maxW - w, 0));
    y = y < 2 ? 2 : std::min (y, 2 + std::max (maxH - h, 0));

    parameterEditor->setVisible (true);
    top->addAndMakeVisible (*parameterEditor);
    parameterEditor->setBounds (x, y, w, h);
    parameterEditor->toFront (false);
    // JUCE expects a component to be showing before it takes the keyboard focus.
    if (parameterEditor->isShowing())
        parameterEditor->grabKeyboardFocus();
    // Listening starts on a later message-loop pass, so the click that opened the popup does not
    // close it.
    parameterEditor->listenForDismissal();
}
} // namespace velmora::ui

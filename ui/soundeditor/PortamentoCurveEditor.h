#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::ui
{
/** The glide-curve graph of the portamento page: pitch progress over time from the start note (bottom
    left) to the target (top right). A press or drag bends the curve through the pointer, a double-click
    resets it to linear. It edits one value, -100 ... 100 (0 linear); the page owns it, keeps it in step
    with its curve knob and sets the members below directly, then repaints. Message thread only. */
class PortamentoCurveEditor : public juce::Component, public juce::SettableTooltipClient
{
public:
    PortamentoCurveEditor();
    ~PortamentoCurveEditor() override;

    /** Called with the new curve after a press, drag or double-click changed it. */
    std::function<void (float)> onCurveChanged;

    float curve = 0.0f; // -100 ... 100
    float uiScale = 1.0f;
    juce::Colour accentColour = brevont::ui::Theme::accentGroupFx;

    /** The exponent k = 4^(c / 100) of curve c (limited to -100 ... 100). */
    static double exponent (float curve);
    /** Pitch progress at time t (both 0 ... 1): t^k inside the ends, a straight line (t within 0 ... 1)
        at the ends and for a curve within 0.0001 of 0. */
    static double progress (double t, float curve);
    /** The curve through the point at nx, ny (fractions of the plot, each limited to 0.01 ... 0.99 so
        both logarithms stay finite), limited to -100 ... 100. */
    static float curveThroughPoint (double nx, double ny);

    /** The plot inside the margins (24 x scale left, right and top, 36 x scale at the bottom). */
    struct Plot
    {
        float x0 = 0, y0 = 0, width = 0, height = 0;
        float bottom() const noexcept { return y0 + height; }
        bool isEmpty() const noexcept { return width <= 0.0f || height <= 0.0f; }
    };
    static Plot plotFor (int width, int height, float scale);

    /** The curve colour as painted: the accent, greyed while the editor or a parent is disabled. */
    juce::Colour curveColour() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void followPointer (const juce::MouseEvent&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortamentoCurveEditor)
};
} // namespace velmora::ui

#pragma once

#include "ui/models/PanelStateRecords.h"
#include "ui/modulation/EnvelopeCurveGeometry.h"
#include "ui/modulation/EnvelopeCurvePainter.h"
#include "ui/widgets/EnvelopeParameterControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace velmora::ui
{
/** The graphical editor of one flex envelope: the curve over a grid with ten draggable handles (six
    points, four bends) and a row of seven value boxes underneath (A, H, D1, S1, D2, S2, R) that can be
    dragged or typed into. Every edit is kept in range and reported with the whole shape through
    onShapeChanged; setShape reports nothing. Draws nothing behind the curve (its panel does). Message
    thread only. */
class EnvelopeEditor : public juce::Component
{
public:
    using Shape = EnvelopeEditorShape;
    static constexpr int numControls = 7;

    EnvelopeEditor();
    ~EnvelopeEditor() override;

    /** Called after every user edit (each handle drag event, also without movement; every value-box
        change; every typed time, also when equal; a bend reset or typed bend). */
    std::function<void (const Shape&)> onShapeChanged;

    void setShape (const Shape&);
    Shape getShape() const { return shape; }
    void setAccentColour (juce::Colour);
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    /** Flag i marks box i (A, H, D1, S1, D2, S2, R) as standing for differing values ("MUL"). */
    void setMixedValueState (const std::array<bool, numControls>&);
    void setUiScale (float);
    float getUiScale() const noexcept { return uiScale; }
    /** Pushes the shape's values and texts into the seven boxes. */
    void syncControls();
    juce::String formatTimeControlValue (float seconds) const;

    /** The box for index 0 ... 6 in the order above. */
    EnvelopeParameterControl& getControl (int index);
    /** The geometry of the current shape, bounds and scale. */
    EnvelopeCurveGeometry getGeometry() const;
    /** What paint hands the painter. */
    EnvelopeCurvePainter::Description describe() const;
    int getHoveredHandle() const noexcept { return hoveredHandle; }
    int getDraggedHandle() const noexcept { return draggedHandle; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void updateHover (juce::Point<float>);
    void showCurveValueEditor (int handle);
    void editFinished();
    void setTime (float& field, const EnvelopeTimeScale&, float position);
    void setTypedTime (float& field, const juce::String& text);
    void shareStripFont();
    void installTimeControl (EnvelopeParameterControl&, float Shape::*field, const EnvelopeTimeScale&);
    void installLevelControl (EnvelopeParameterControl&, bool secondSustain);

    Shape shape;
    int hoveredHandle = EnvelopeCurveHandle::none;
    int draggedHandle = EnvelopeCurveHandle::none;
    float dragStartCurve = 0.0f;
    int dragStartScreenY = 0;
    juce::Colour accentColour{ 0xFF7F2A2A };
    float uiScale = 1.0f;
    EnvelopeParameterControl attackControl{ "A" };
    EnvelopeParameterControl holdControl{ "H" };
    EnvelopeParameterControl decay1Control{ "D1" };
    EnvelopeParameterControl sustain1Control{ "S1" };
    EnvelopeParameterControl decay2Control{ "D2" };
    EnvelopeParameterControl sustain2Control{ "S2" };
    EnvelopeParameterControl releaseControl{ "R" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeEditor)
};
} // namespace velmora::ui

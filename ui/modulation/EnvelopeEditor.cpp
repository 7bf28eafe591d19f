/*
 * Lets the user edit an envelope by dragging handles on its curve or through seven value boxes
 * below it. The one shared state is shape: box callbacks, handle drags, double clicks and typed
 * bends write to it and then call editFinished, which puts it in range, refreshes the boxes, tells
 * the listener and repaints. Shapes set from outside take a shorter way that does not call the
 * listener. Geometry and paint description are rebuilt from shape, bounds and scale when needed,
 * so the hit test and the drawing agree.
 */
#include "ui/modulation/EnvelopeEditor.h"

#include "ui/kit/DragCursor.h"
#include "ui/kit/UiMath.h"
#include "ui/modulation/EnvelopeValueText.h"
#include "ui/widgets/ValueEditDialog.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
using H = EnvelopeCurveHandle;
} // namespace

EnvelopeEditor::EnvelopeEditor()
{
    installTimeControl (attackControl, &Shape::attack, EnvelopeTimeScale::attack);
    installTimeControl (holdControl, &Shape::hold, EnvelopeTimeScale::hold);
    installTimeControl (decay1Control, &Shape::decay1, EnvelopeTimeScale::decay);
    installLevelControl (sustain1Control, false);
    installTimeControl (decay2Control, &Shape::decay2, EnvelopeTimeScale::decay);
    installLevelControl (sustain2Control, true);
    installTimeControl (releaseControl, &Shape::release, EnvelopeTimeScale::release);
    for (int i = 0; i < numControls; ++i)
        addAndMakeVisible (getControl (i));
    setMouseCursor (juce::MouseCursor::NormalCursor);
    syncControls();
}

EnvelopeEditor::~EnvelopeEditor() = default;

// The order here is the strip's order from left to right, and also the index order of the mixed
// flags and of the level boxes 3 and 5 in shareStripFont. An index out of range gives the first or
// last box.
EnvelopeParameterControl& EnvelopeEditor::getControl (int index)
{
    EnvelopeParameterControl* controls[] = { &attackControl,   &holdControl,     &decay1Control, &sustain1Control,
                                             &decay2Control,   &sustain2Control, &releaseControl };
    return *controls[std::clamp (index, 0, numControls - 1)];
}

// The field is passed as a pointer to member, so the callbacks read and write the editor's current
// shape rather than a copy from the time of installation.
void EnvelopeEditor::installTimeControl (EnvelopeParameterControl& control, float Shape::*field,
                                         const EnvelopeTimeScale& scale)
{
    // The typed entry starts from the stored time, which may lie beyond the box's drag range.
    control.setRawValueTextEditor ([this, field] (float) { return formatTimeControlValue (shape.*field); },
                                   [this, field] (const juce::String& text) { setTypedTime (shape.*field, text); });
    // The scale is captured by reference and must outlive the control; the constructor passes the
    // static scales, which do.
    control.onValueChange = [this, field, &scale] (float n) { setTime (shape.*field, scale, n); };
}

void EnvelopeEditor::installLevelControl (EnvelopeParameterControl& control, bool secondSustain)
{
    control.setValueTextEditor ([] (float n) { return formatPercentLevel (n); },
                                [] (const juce::String& text) { return parsePercentNormalised (text); });
    control.onValueChange = [this, secondSustain] (float n)
    {
        const auto level = std::clamp (n, 0.0f, 1.0f);
        if (secondSustain)
        {
            shape.sustain2 = level;
            // With decay 2 off there is one sustain level, and clampShape takes it from sustain 1.
            // Without this line editFinished would undo the edit. The other branch needs no
            // counterpart, since clampShape copies sustain 1 to sustain 2.
            if (shape.decay2 <= 0.0f)
                shape.sustain1 = level;
        }
        else
        {
            shape.sustain1 = level;
        }
        editFinished();
    };
}

// The field refers into shape and must be written before editFinished, which clamps and publishes
// the whole shape. Half way along a decay box gives 2 s.
void EnvelopeEditor::setTime (float& field, const EnvelopeTimeScale& scale, float position)
{
    field = scale.toSeconds (std::clamp (position, 0.0f, 1.0f));
    editFinished();
}

void EnvelopeEditor::setTypedTime (float& field, const juce::String& text)
{
    // The parser is also told whether the current time is 1 s or more. Text it can't read leaves
    // the shape as it was, and the listener is not called.
    const auto seconds = parseTimeSeconds (text, field >= 1.0f);
    if (! seconds)
        return;
    // Typed times may go up to 100 s, beyond the 10 or 30 s that the scales reach by dragging.
    field = std::clamp (*seconds, 0.0f, 100.0f);
    editFinished();
}

juce::String EnvelopeEditor::formatTimeControlValue (float seconds) const
{
    return formatEnvelopeTime (seconds);
}

// Does not call onShapeChanged, so an owner can pass in a new shape without getting it back as an
// edit.
void EnvelopeEditor::setShape (const Shape& newShape)
{
    shape = clampShape (newShape);
    syncControls();
    repaint();
}

void EnvelopeEditor::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    for (int i = 0; i < numControls; ++i)
        getControl (i).setAccentColour (colour);
    repaint();
}

void EnvelopeEditor::setMixedValueState (const std::array<bool, numControls>& mixedFlags)
{
    for (int i = 0; i < numControls; ++i)
        getControl (i).setMixed (mixedFlags[(size_t) i]);
}

void EnvelopeEditor::setUiScale (float newScale)
{
    if (! setLimitedUiScale (uiScale, newScale))
        return;
    repaint();
    // The boxes get the stored uiScale rather than newScale, so they use the same value as the
    // curve.
    for (int i = 0; i < numControls; ++i)
        getControl (i).setUiScale (uiScale);
    // A new scale leaves the component's own size alone, so JUCE would not call this by itself,
    // and the strip must be laid out again.
    resized();
    repaint();
}

void EnvelopeEditor::syncControls()
{
    const auto syncTime = [this] (EnvelopeParameterControl& control, float seconds, const EnvelopeTimeScale& scale)
    {
        // The position stops at 1 for times beyond the scale while the text still shows the real
        // time: an attack of 50 s fills the box's range but reads as 50 s.
        control.setValue (scale.toPosition (seconds));
        control.setValueText (formatTimeControlValue (seconds));
    };
    const auto syncLevel = [] (EnvelopeParameterControl& control, float level)
    {
        const auto clamped = std::isnan (level) ? 0.0f : std::clamp (level, 0.0f, 1.0f);
        control.setValue (clamped);
        control.setValueText (formatPercentLevel (clamped));
    };
    syncTime (attackControl, shape.attack, EnvelopeTimeScale::attack);
    syncTime (holdControl, shape.hold, EnvelopeTimeScale::hold);
    syncTime (decay1Control, shape.decay1, EnvelopeTimeScale::decay);
    syncLevel (sustain1Control, shape.sustain1);
    syncTime (decay2Control, shape.decay2, EnvelopeTimeScale::decay);
    syncLevel (sustain2Control, shape.sustain2);
    syncTime (releaseControl, shape.release, EnvelopeTimeScale::release);
}

// Last step of each edit. Clamping comes first, so the boxes and the listener see the same shape
// in range, with sustain 2 already tied to sustain 1 when decay 2 is off.
void EnvelopeEditor::editFinished()
{
    shape = clampShape (shape);
    syncControls();
    if (onShapeChanged)
        onShapeChanged (shape);
    repaint();
}

EnvelopeCurveGeometry EnvelopeEditor::getGeometry() const
{
    // The values must follow the member order of the struct: shape, bounds, scale.
    return { shape, getLocalBounds(), uiScale };
}

void EnvelopeEditor::resized()
{
    const auto s = uiScale;
    const auto inset = 4.0f * s;
    const auto areaWidth = std::max (0.0f, (float) getWidth() - 2.0f * inset);
    const auto areaHeight = std::max (0.0f, (float) getHeight() - 2.0f * inset);
    const auto stripHeight = std::min (26.0f * s, areaHeight);
    const auto x0 = roundHalfAway (inset);
    // The strip takes up the space that getCurveArea leaves free at the bottom, so inset and strip
    // height must match there. At a height of 200 and scale 1 the curve area ends at 166 and the
    // strip starts at 170, after the 4 px gap.
    const auto top = roundHalfAway (inset + areaHeight - stripHeight);
    const auto height = roundHalfAway (stripHeight);
    const auto wa = areaWidth > 0.0f ? roundHalfAway (areaWidth) : 0;
    const auto gap = std::max (1, roundHalfAway (4.0f * s));
    // Seven boxes share what six gaps leave, rounded down. At a width of 400 and scale 1, wa is
    // 392 and the gap 4, so bw = 368 / 7 = 52.
    const auto bw = std::max (1, (wa - 6 * gap) / 7);
    for (int i = 0; i < 6; ++i)
        getControl (i).setBounds (x0 + i * (bw + gap), top, bw, height);
    const auto lastX = x0 + 6 * (bw + gap);
    // The last box takes the rounding remainder, so the strip ends flush with the curve area: in
    // the example it starts at 340 and is 56 wide.
    releaseControl.setBounds (lastX, top, std::max (0, x0 + wa - lastX), height);
    // Must come after the bounds are set, as it reads the width of each box.
    shareStripFont();
}

void EnvelopeEditor::shareStripFont()
{
    // One font size along the strip, the largest at which every box holds its caption and the widest
    // text it can show, so the boxes match and their text keeps its size while the values change.
    static const juce::StringArray timeTexts{ "999ms", "9.9s", "100s", EnvelopeParameterControl::mixedText };
    static const juce::StringArray levelTexts{ "100%", EnvelopeParameterControl::mixedText };
    auto shared = EnvelopeParameterControl::baseFontHeight (uiScale);
    for (int i = 0; i < numControls; ++i)
    {
        auto& box = getControl (i);
        for (const auto& text : (i == 3 || i == 5) ? levelTexts : timeTexts)
            shared = std::min (shared, EnvelopeParameterControl::layout (box.getWidth(), uiScale, box.getCornerStyle(),
                                                                         box.getLabel(), text,
                                                                         EnvelopeParameterControl::measureText)
                                           .fontHeight);
    }
    // A second pass is needed because the shared size is known only after the last box has been
    // measured.
    for (int i = 0; i < numControls; ++i)
        getControl (i).setMaxFontHeight (shared);
}

void EnvelopeEditor::updateHover (juce::Point<float> position)
{
    const auto h = getGeometry().getHandleAt (position);
    // Mouse moves come in large numbers, so the cursor and the picture are touched only when the
    // handle under the pointer changes.
    if (h == hoveredHandle)
        return;
    hoveredHandle = h;
    setMouseCursor (h == H::none ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    repaint();
}

void EnvelopeEditor::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.position);
}

void EnvelopeEditor::mouseExit (const juce::MouseEvent&)
{
    hoveredHandle = H::none;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void EnvelopeEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto h = getGeometry().getHandleAt (e.position);
    if (e.mods.isPopupMenu())
    {
        if (isCurveHandle (h))
            showCurveValueEditor (h);
        return;
    }
    draggedHandle = h;
    if (isCurveHandle (h))
    {
        // Bend drags are measured from the press: mouseDrag applies the whole vertical distance
        // from this screen position to this starting bend.
        dragStartCurve = curveOf (shape, h);
        dragStartScreenY = juce::roundToInt (e.getScreenPosition().y);
    }
    if (h != H::none)
        setMouseCursor (dragCursor());
    repaint();
}

void EnvelopeEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || draggedHandle == H::none)
        return;
    if (isCurveHandle (draggedHandle))
        shape = dragCurveHandle (shape, draggedHandle, dragStartCurve,
                                 juce::roundToInt (e.getScreenPosition().y) - dragStartScreenY);
    else
        shape = dragPointHandle (getGeometry(), draggedHandle, e.position);
    editFinished();
}

void EnvelopeEditor::mouseUp (const juce::MouseEvent& e)
{
    draggedHandle = H::none;
    updateHover (e.position);
    // Needed even after updateHover, which returns without repainting when the hovered handle is
    // unchanged, while the dragged look still has to go.
    repaint();
}

void EnvelopeEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto h = getGeometry().getHandleAt (e.position);
    if (! isCurveHandle (h))
        return;
    // A double click resets the bend to a fixed value: 0 for the attack, -5 for the decays and the
    // release.
    curveOf (shape, h) = h == H::attackCurve ? 0.0f : -5.0f;
    editFinished();
}

void EnvelopeEditor::showCurveValueEditor (int handle)
{
    const auto side = std::max (1, roundHalfAway (24.0f * uiScale));
    const auto centre = getGeometry().getPointForHandle (handle).roundToInt();
    const juce::Rectangle<int> anchor (centre.x - side / 2, centre.y - side / 2, side, side);
    // The dialog's callback may run after this editor is gone; the safe pointer is null by then,
    // and the callback returns without using it.
    juce::Component::SafePointer<EnvelopeEditor> self (this);
    ValueEditDialog::showFor (
        *this, "Curve", formatCurveValue (curveOf (shape, handle)),
        [self, handle] (const juce::String& text)
        {
            if (self == nullptr)
                return;
            if (const auto curve = parseCurveEntry (text))
            {
                curveOf (self->shape, handle) = *curve;
                // Puts the typed bend in the -9 ... 9 range before the listener sees it.
                self->editFinished();
            }
        },
        [] {}, anchor);
}

EnvelopeCurvePainter::Description EnvelopeEditor::describe() const
{
    const auto geometry = getGeometry();
    EnvelopeCurvePainter::Description d;
    d.curve = geometry.createCurvePath();
    d.curveArea = geometry.getCurveArea();
    d.start = geometry.getStartPoint();
    d.decay1 = geometry.getPointForHandle (H::decay1);
    d.decay2 = geometry.getPointForHandle (H::decay2);
    d.sustain = geometry.getPointForHandle (H::sustain);
    d.release = geometry.getPointForHandle (H::release);
    d.accent = accentColour;
    d.scale = uiScale;
    for (int h = 0; h < 10; ++h)
    {
        auto& record = d.handles[(size_t) h];
        // Handles are drawn where they can be hit, whereas the guide points above use the true
        // corners; hold and sustain therefore show to the left of their corners. The array index
        // is the handle number.
        record.position = geometry.getHitPoint (h);
        record.dragged = h == draggedHandle;
        record.hovered = h == hoveredHandle;
        record.curve = isCurveHandle (h);
        record.opacity = std::clamp (geometry.getCurveHandleAlpha (h), 0.0f, 1.0f);
    }
    // Uses the same 0.05 limit as getHandleAt, so the bubble goes away when the dragged bend
    // handle has faded out. With no drag, draggedHandle is -1 and fails the first test.
    if (isCurveHandle (draggedHandle) && geometry.getCurveHandleAlpha (draggedHandle) > 0.05f)
    {
        d.bubble.visible = true;
        d.bubble.anchor = geometry.getPointForHandle (draggedHandle);
        d.bubble.text = formatCurveValue (curveOf (shape, draggedHandle));
    }
    return d;
}

void EnvelopeEditor::paint (juce::Graphics& g)
{
    EnvelopeCurvePainter::paint (g, describe());
}
} // namespace velmora::ui

/*
 * Lets the user change a whole number by dragging, double-clicking or typing. All three ways end
 * in applyUserValue, which limits the candidate and reports a change, while the setters limit and
 * repaint silently. A press records the pointer height and the value, and each drag event computes
 * its result from that pair rather than from the previous event.
 */
#include "ui/groups/IntegerDragControl.h"

#include "ui/groups/GroupSettingsValueText.h"
#include "ui/kit/UiMath.h"
#include "ui/widgets/ValueEditDialog.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace velmora::ui
{
IntegerDragControl::IntegerDragControl()
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

IntegerDragControl::~IntegerDragControl() = default;

// Takes 64 bits so that a drag sum beyond the int range can still be limited. With the bounds
// crossed at 5 and 3, the input 10 becomes 3 and then 5.
int IntegerDragControl::limited (long long v) const noexcept
{
    // The minimum wins when the bounds cross.
    return (int) std::max ((long long) minimum, std::min (v, (long long) maximum));
}

void IntegerDragControl::setRange (int newMinimum, int newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
    // Leaving the mixed display needs a repaint even when the number stays the same, so the old
    // flag is kept for the test below.
    const auto wasMixed = std::exchange (mixed, false);
    const auto next = limited (value);
    if (next != value || wasMixed)
    {
        value = next;
        repaint();
    }
}

void IntegerDragControl::setValue (int newValue)
{
    const auto wasMixed = std::exchange (mixed, false);
    const auto next = limited (newValue);
    if (next != value || wasMixed)
    {
        value = next;
        repaint();
    }
}

// The stored value is left untouched, so a drag that begins while "MUL" shows counts from that
// hidden number.
void IntegerDragControl::setShowsMixed (bool shouldShow)
{
    mixed = shouldShow;
    repaint();
}

void IntegerDragControl::setColours (juce::Colour accent, juce::Colour text)
{
    accentColour = accent;
    textColour = text;
    repaint();
}

void IntegerDragControl::setUiScale (float scale)
{
    if (setLimitedUiScale (uiScale, scale))
        repaint();
}

juce::String IntegerDragControl::getShownText() const
{
    return mixed ? juce::String ("MUL") : juce::String (value);
}

void IntegerDragControl::applyUserValue (long long candidate)
{
    const auto wasMixed = std::exchange (mixed, false);
    const auto next = limited (candidate);
    if (next != value)
    {
        // Stored before the callback, so getValue already returns the new number there. The
        // control must outlive the callback, because a repaint follows.
        value = next;
        if (onValueChange)
            onValueChange (value);
        repaint();
    }
    else if (wasMixed)
    {
        repaint();
    }
}

void IntegerDragControl::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    if (e.mods.isPopupMenu())
    {
        showValueEditor();
        return;
    }
    // Measured against the top-level component, so the reading does not shift if the control
    // itself moves during the drag.
    dragStartY = e.getEventRelativeTo (getTopLevelComponent()).getPosition().y;
    dragStartValue = value;
}

void IntegerDragControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || e.mods.isPopupMenu())
        return;
    // The step applies to the whole distance since the press, so pressing or releasing shift in
    // mid-drag rescales it. From 10, 70 pixels up gives 24 at the normal step and 15 with shift.
    const auto step = (long long) (e.mods.isShiftDown() ? fineDragStepPixels : dragStepPixels);
    const auto y = (long long) e.getEventRelativeTo (getTopLevelComponent()).getPosition().y;
    // Division truncates toward zero; the sum is formed in 64 bits so it cannot overflow near the top.
    applyUserValue ((long long) dragStartValue + ((long long) dragStartY - y) / step);
}

void IntegerDragControl::mouseDoubleClick (const juce::MouseEvent&)
{
    // The 0 is limited like other input, so in the default range it becomes 1.
    if (isEnabled())
        applyUserValue (0);
}

void IntegerDragControl::showValueEditor()
{
    // The control may be deleted or disabled while the popup is open, so the answer checks both
    // before using it.
    juce::Component::SafePointer<IntegerDragControl> self (this);
    ValueEditDialog::showFor (*this, "Value", juce::String (value),
                              [self] (const juce::String& text)
                              {
                                  if (self == nullptr || ! self->isEnabled())
                                      return;
                                  // Text without a leading integer changes nothing. Larger numbers
                                  // are first cut to the int range, then limited to the control's
                                  // own.
                                  if (const auto typed = readLeadingInteger (text.trim()))
                                      self->applyUserValue ((long long) std::clamp (
                                          *typed, (std::int64_t) std::numeric_limits<int>::min(),
                                          (std::int64_t) std::numeric_limits<int>::max()));
                              },
                              {});
}

void IntegerDragControl::paint (juce::Graphics& g)
{
    // The margins leave room for the border stroke, and the lower limits of 0 keep a tiny control
    // from getting a negative size.
    const auto r = juce::Rectangle<float> (0.5f, 1.0f, (float) std::max (getWidth() - 1, 0),
                                           (float) std::max (getHeight() - 2, 0));
    const auto corner = 4.0f * uiScale;
    g.setColour (juce::Colour (0xFF1E1E1E));
    g.fillRoundedRectangle (r, corner);
    g.setColour (accentColour.withAlpha ((juce::uint8) (isEnabled() ? 0x8C : 0x70)));
    g.drawRoundedRectangle (r, corner, std::max (uiScale, 1.0f));

    g.setColour (textColour);
    g.setFont (juce::Font ("Montserrat", 14.0f * uiScale, juce::Font::bold));
    g.drawText (getShownText(), juce::Rectangle<int> (6, 0, std::max (getWidth() - 12, 0), getHeight()),
                juce::Justification::centred, false);
}
} // namespace velmora::ui

#include "ui/widgets/EnvelopeParameterControl.h"

#include "ui/kit/LeadingNumber.h"
#include "ui/kit/UiMath.h"
#include "ui/widgets/ValueEditDialog.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
float clamp01 (float v) noexcept
{
    return std::clamp (v, 0.0f, 1.0f);
}
} // namespace

EnvelopeParameterControl::EnvelopeParameterControl (juce::String caption) : label (std::move (caption))
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

EnvelopeParameterControl::~EnvelopeParameterControl() = default;

void EnvelopeParameterControl::setValueTextEditor (Formatter newFormatter, Parser newParser)
{
    formatter = std::move (newFormatter);
    parser = std::move (newParser);
    rawTextHandler = nullptr;
}

void EnvelopeParameterControl::setRawValueTextEditor (Formatter newFormatter, RawTextHandler handler)
{
    formatter = std::move (newFormatter);
    rawTextHandler = std::move (handler);
    parser = nullptr;
}

void EnvelopeParameterControl::setLabel (const juce::String& text)
{
    if (text == label)
        return;
    label = text;
    repaint();
}

void EnvelopeParameterControl::setValueText (const juce::String& text)
{
    valueText = text;
    repaint();
}

void EnvelopeParameterControl::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    repaint();
}

void EnvelopeParameterControl::setTextColours (juce::Colour caption, juce::Colour valueTextColour)
{
    labelColour = caption;
    valueColour = valueTextColour;
    repaint();
}

void EnvelopeParameterControl::setOutlineAlpha (float alpha)
{
    outlineAlpha = alpha;
    repaint();
}

void EnvelopeParameterControl::setUiScale (float scale)
{
    if (setLimitedUiScale (uiScale, scale))
        repaint();
}

void EnvelopeParameterControl::setValue (float newValue)
{
    if (std::isnan (newValue))
        return;
    const auto v = clamp01 (newValue);
    if (approxEqual (v, value))
        return;
    value = v;
    repaint();
}

void EnvelopeParameterControl::setDefaultValue (float v)
{
    defaultValue = v;
}

void EnvelopeParameterControl::setDragPixelsPerRange (float pixels)
{
    dragPixelsPerRange = pixels;
}

void EnvelopeParameterControl::setMixed (bool shouldBeMixed)
{
    if (mixed == shouldBeMixed)
        return;
    mixed = shouldBeMixed;
    repaint();
}

void EnvelopeParameterControl::setLocked (bool shouldBeLocked)
{
    if (locked == shouldBeLocked)
        return;
    locked = shouldBeLocked;
    repaint();
}

void EnvelopeParameterControl::setInvertedDrag (bool inverted)
{
    invertedDrag = inverted;
}

void EnvelopeParameterControl::setCornerStyle (int style)
{
    if (cornerStyle == style)
        return;
    cornerStyle = style;
    repaint();
}

void EnvelopeParameterControl::applyUserValue (float candidate)
{
    if (! std::isfinite (candidate))
        return;
    const auto v = clamp01 (candidate);
    if (approxEqual (v, value))
        return;
    value = v;
    if (onValueChange)
        onValueChange (v);
    repaint();
}

void EnvelopeParameterControl::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || locked)
        return;
    if (e.mods.isPopupMenu())
    {
        showValueEditor();
        return;
    }
    if (mixed)
    {
        mixed = false;
        repaint();
    }
    dragStartScreenY = juce::roundToInt (e.getScreenPosition().y);
    dragStartValue = value;
}

void EnvelopeParameterControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || locked || editing)
        return;
    const auto y = juce::roundToInt (e.getScreenPosition().y);
    const auto delta = (float) (invertedDrag ? y - dragStartScreenY : dragStartScreenY - y);
    if (! (dragPixelsPerRange > 0.0f))
        return;
    applyUserValue (delta / dragPixelsPerRange + dragStartValue);
}

void EnvelopeParameterControl::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled() || locked || editing)
        return;
    applyUserValue (std::isnan (defaultValue) ? 0.0f : defaultValue);
}

void EnvelopeParameterControl::showValueEditor()
{
    editing = true;
    const auto title = label.isNotEmpty() ? label : juce::String ("Value");
    const auto initial = formatter ? formatter (value) : valueText;
    juce::Component::SafePointer<EnvelopeParameterControl> self (this);
    ValueEditDialog::showFor (
        *this, title, initial,
        [self] (const juce::String& text)
        {
            if (self != nullptr)
                self->commitTypedText (text);
        },
        [self]
        {
            if (self != nullptr)
                self->editing = false;
        });
}

void EnvelopeParameterControl::commitTypedText (const juce::String& text)
{
    editing = false;
    if (text.trim().isEmpty())
        return;
    if (rawTextHandler)
    {
        rawTextHandler (text);
        return;
    }
    std::optional<float> number;
    if (parser)
        number = parser (text);
    else if (const auto read = readLeadingNumber (text))
        number = (float) *read;
    if (number)
        applyUserValue (*number);
}

juce::Font EnvelopeParameterControl::font() const
{
    return juce::Font ("Montserrat", 14.0f * uiScale, juce::Font::bold);
}

EnvelopeParameterControl::Layout EnvelopeParameterControl::layout (
    int width, float scale, int style, const juce::String& caption, const juce::String& shown,
    const std::function<float (const juce::String&)>& textWidth)
{
    Layout l;
    l.pad = std::max (1, roundHalfAway ((style == 0 ? 6.0 : 4.0) * scale));
    l.avail = std::max (0, width - 2 * l.pad);
    if (shown.isNotEmpty())
        l.valueWidth = std::min (l.avail, (int) std::ceil (textWidth (shown)) + l.pad);
    const auto captionWidth = caption.isNotEmpty() ? (int) std::ceil (textWidth (caption)) + l.pad : 0;
    const auto minCaption = std::max (1, roundHalfAway (20.0 * scale));
    if (caption.isEmpty())
        l.captionArea = 0;
    else if (caption.length() < 3)
        l.captionArea = minCaption;
    else if (captionWidth >= minCaption)
        l.captionArea = std::min (std::max (l.avail - l.valueWidth, minCaption), captionWidth);
    else
        l.captionArea = minCaption;
    l.captionArea = std::min (l.captionArea, l.avail);
    return l;
}

juce::Path EnvelopeParameterControl::boxPath (int width, int height, float scale, int style)
{
    const auto x = 0.5f, y = 1.0f;
    const auto w = (float) std::max (0, width - 1), h = (float) std::max (0, height - 2);
    const auto corner = 4.0f * scale;
    juce::Path path;
    if (style == 0)
    {
        path.addRoundedRectangle (x, y, w, h, corner);
        return path;
    }
    const auto r = std::min ({ corner, w * 0.5f, h * 0.5f });
    const auto left = style == 1 ? r : 0.0f;
    const auto right = style == 2 ? r : 0.0f;
    const auto x2 = x + w, y2 = y + h;
    path.startNewSubPath (x + left, y);
    path.lineTo (x2 - right, y);
    if (right > 0.0f)
        path.quadraticTo (x2, y, x2, y + right);
    path.lineTo (x2, y2 - right);
    if (right > 0.0f)
        path.quadraticTo (x2, y2, x2 - right, y2);
    path.lineTo (x + left, y2);
    if (left > 0.0f)
        path.quadraticTo (x, y2, x, y2 - left);
    path.lineTo (x, y + left);
    if (left > 0.0f)
        path.quadraticTo (x, y, x + left, y);
    path.closeSubPath();
    return path;
}

void EnvelopeParameterControl::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto path = boxPath (w, h, uiScale, cornerStyle);
    g.setColour (juce::Colour (boxFill));
    g.fillPath (path);
    const auto alphaByte = outlineAlpha <= 0.0f ? 0 : outlineAlpha >= 1.0f ? 255 : roundHalfAway (outlineAlpha * 255.0);
    g.setColour (accentColour.withAlpha ((juce::uint8) alphaByte));
    g.strokePath (path, juce::PathStrokeType (std::max (uiScale, 1.0f), juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt));

    const auto f = font();
    g.setFont (f);
    const auto shown = mixed ? juce::String (mixedText) : valueText;
    const auto l = layout (w, uiScale, cornerStyle, label, shown,
                           [&f] (const juce::String& text) { return f.getStringWidthFloat (text); });
    if (label.isNotEmpty())
    {
        g.setColour (labelColour);
        g.drawText (label, juce::Rectangle<int> (l.pad, 0, l.captionArea, h), juce::Justification::centredLeft, false);
    }
    g.setColour (valueColour);
    g.drawFittedText (shown, juce::Rectangle<int> (l.pad + l.captionArea, 0, l.avail - l.captionArea, h),
                      label.isNotEmpty() ? juce::Justification::centredRight : juce::Justification::centred, 1, 0.72f);
}
} // namespace velmora::ui

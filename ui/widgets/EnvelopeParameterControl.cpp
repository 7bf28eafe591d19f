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
    dragging = false;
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
    dragging = true;
}

void EnvelopeParameterControl::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (e);
}

void EnvelopeParameterControl::mouseUp (const juce::MouseEvent& e)
{
    // The window system may deliver the release where no motion event went before it (a quick flick
    // past the end of the range): without this step the box would keep the value of the last motion.
    if (dragging && e.mouseWasDraggedSinceMouseDown())
        dragTo (e);
    dragging = false;
}

void EnvelopeParameterControl::dragTo (const juce::MouseEvent& e)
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

juce::Font EnvelopeParameterControl::fontOfHeight (float height)
{
    return juce::Font ("Montserrat", height, juce::Font::bold);
}

EnvelopeParameterControl::Layout EnvelopeParameterControl::layout (
    int width, float scale, int style, const juce::String& caption, const juce::String& shown,
    const std::function<float (const juce::String&, float)>& textWidth, float fontCap)
{
    const auto fullPad = std::max (1, roundHalfAway ((style == 0 ? 6.0 : 4.0) * scale));
    const auto tightPad = std::min (fullPad, std::max (1, roundHalfAway (2.0 * scale)));
    const auto gap = std::max (2, roundHalfAway (4.0 * scale));
    const auto measure = [&textWidth] (const juce::String& t, float h) { return t.isEmpty() ? 0 : (int) std::ceil (textWidth (t, h)); };
    const auto floor = minFontHeight (scale);
    const auto base = std::max (floor, fontCap > 0.0f ? std::min (baseFontHeight (scale), fontCap)
                                                            : baseFontHeight (scale));

    Layout l;
    const auto setPad = [&] (int pad)
    {
        l.pad = pad;
        l.avail = std::max (0, width - 2 * pad);
    };
    // Largest font from the base down to the floor, in half-pixel steps, at which need (height) fits.
    const auto fitted = [&] (const std::function<int (float)>& need) -> std::optional<float>
    {
        for (auto h = base; h > floor; h -= 0.5f)
            if (need (h) <= l.avail)
                return h;
        if (need (floor) <= l.avail)
            return floor;
        return std::nullopt;
    };

    // Caption and value together, with the corner padding and then with a tight one.
    if (caption.isNotEmpty())
    {
        const auto both = [&] (float h) { return measure (caption, h) + (shown.isEmpty() ? 0 : gap + measure (shown, h)); };
        for (const auto pad : { fullPad, tightPad })
        {
            setPad (pad);
            if (const auto h = fitted (both))
            {
                l.fontHeight = *h;
                l.captionShown = true;
                l.captionArea = std::min (l.avail, measure (caption, *h) + (shown.isEmpty() ? 0 : gap));
                l.valueWidth = measure (shown, *h);
                return l;
            }
        }
        if (shown.isEmpty())
        {
            // A caption alone that does not fit: shown at the floor, cut by the box.
            l.fontHeight = floor;
            l.captionShown = true;
            l.captionArea = l.avail;
            return l;
        }
    }
    // No caption, or no room for it: the value alone.
    const auto alone = [&] (float h) { return measure (shown, h); };
    for (const auto pad : { fullPad, tightPad })
    {
        setPad (pad);
        if (const auto h = fitted (alone))
        {
            l.fontHeight = *h;
            l.valueWidth = measure (shown, *h);
            return l;
        }
    }
    l.fontHeight = floor;
    l.valueWidth = std::min (l.avail, measure (shown, floor));
    l.valueFits = false;
    return l;
}

float EnvelopeParameterControl::measureText (const juce::String& text, float height)
{
    return fontOfHeight (height).getStringWidthFloat (text);
}

void EnvelopeParameterControl::setMaxFontHeight (float height)
{
    const auto h = std::isfinite (height) ? std::max (0.0f, height) : 0.0f;
    if (approxEqual (h, maxFontHeight))
        return;
    maxFontHeight = h;
    repaint();
}

EnvelopeParameterControl::Layout EnvelopeParameterControl::currentLayout() const
{
    return layout (getWidth(), uiScale, cornerStyle, label, mixed ? juce::String (mixedText) : valueText,
                   measureText, maxFontHeight);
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

    const auto shown = mixed ? juce::String (mixedText) : valueText;
    const auto l = currentLayout();
    g.setFont (fontOfHeight (l.fontHeight));
    if (l.captionShown)
    {
        g.setColour (labelColour);
        g.drawText (label, juce::Rectangle<int> (l.pad, 0, l.captionArea, h), juce::Justification::centredLeft, false);
    }
    g.setColour (valueColour);
    const juce::Rectangle<int> valueArea (l.pad + l.captionArea, 0, l.avail - l.captionArea, h);
    const auto justification = l.captionShown ? juce::Justification::centredRight : juce::Justification::centred;
    if (l.valueFits)
        g.drawText (shown, valueArea, justification, false);
    else
        g.drawFittedText (shown, valueArea, justification, 1, 0.72f);
}
} // namespace velmora::ui

/*
 * Paints a text button in one of two looks, chosen by panelStyle each time it is painted. The
 * setters only store state and ask for a repaint; colours, font size and text layout are worked
 * out afresh in paintBevel or paintPanel. Both looks share textColour and the highlight state,
 * which also covers an open menu, while selection shows through the accent colour and the selected
 * text colour.
 */
#include "ui/header/SfzHeaderCommandButton.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/PanelFrame.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;

bool isArrow (const juce::String& label)
{
    return label == "<<" || label == ">>";
}

juce::Font buttonFont (float height)
{
    return { fonts::montserratFamily, height, juce::Font::bold };
}

/** Each of red, green and blue times factor, truncated; the alpha kept. */
juce::Colour scaledRgb (juce::Colour c, float factor)
{
    // The factor must stay within 0 ... 1 for the product to fit a byte. With 0.625 a channel of
    // 255 gives 159.375 and is stored as 159.
    const auto channel = [factor] (juce::uint8 v) { return (juce::uint8) ((float) v * factor); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}
} // namespace

SfzHeaderCommandButton::SfzHeaderCommandButton (juce::String labelText)
    : label (std::move (labelText)), accentColour (Theme::accentPrimary), selectedTextColour (Theme::accentPrimaryText),
      plainTextColour (Theme::interfaceText)
{
}

SfzHeaderCommandButton::~SfzHeaderCommandButton() = default;

void SfzHeaderCommandButton::setSelected (bool shouldBeSelected)
{
    // The exchange stores the new state and returns the old one, so setting the same state again
    // costs no repaint.
    if (std::exchange (selected, shouldBeSelected) != shouldBeSelected)
        repaint();
}

void SfzHeaderCommandButton::setOpen (bool shouldBeOpen)
{
    if (std::exchange (open, shouldBeOpen) != shouldBeOpen)
        repaint();
}

void SfzHeaderCommandButton::setPanelStyle (bool shouldUsePanelStyle)
{
    if (std::exchange (panelStyle, shouldUsePanelStyle) != shouldUsePanelStyle)
        repaint();
}

void SfzHeaderCommandButton::setLabel (const juce::String& newLabel)
{
    if (label != newLabel)
    {
        label = newLabel;
        repaint();
    }
}

void SfzHeaderCommandButton::setAccentColour (juce::Colour colour)
{
    // This setter repaints even when the colour is unchanged, unlike setTextColour.
    accentColour = colour;
    repaint();
}

void SfzHeaderCommandButton::setSelectedTextColour (juce::Colour colour)
{
    selectedTextColour = colour;
    repaint();
}

void SfzHeaderCommandButton::setTextColour (juce::Colour colour)
{
    if (std::exchange (plainTextColour, colour) != colour)
        repaint();
}

SfzHeaderCommandButton::PanelText SfzHeaderCommandButton::panelText (const juce::String& label, int width, float scale)
{
    PanelText result;
    // A space decides the whole layout: a label such as "Key Map" is broken at the space and
    // allowed two lines, while one without spaces keeps a single line.
    const auto multiLine = label.containsChar (' ');
    result.text = multiLine ? label.replaceCharacter (' ', '\n') : label;
    result.maxLines = multiLine ? 2 : 1;
    // The order matters: the two named labels and the arrows are matched before the width test, so
    // they keep their size on a narrow button. For other labels the limit grows with the scale,
    // for example 84 pixels at scale 1.5, and at or below it the size is 9 with or without a line
    // break.
    if (label == "Library" || label == "Settings")
        result.fontSize = 18.0f;
    else if (isArrow (label))
        result.fontSize = 17.0f;
    else if (width <= std::max (1, roundHalfAway (56.0 * scale)))
        result.fontSize = 9.0f;
    else
        result.fontSize = multiLine ? 12.5f : 14.0f;
    return result;
}

float SfzHeaderCommandButton::bevelFontSize (const juce::String& label)
{
    return isArrow (label) ? 19.0f : 14.0f;
}

void SfzHeaderCommandButton::paint (juce::Graphics& g)
{
    if (panelStyle)
        paintPanel (g);
    else
        paintBevel (g);
}

juce::Colour SfzHeaderCommandButton::textColour() const
{
    // The alpha is replaced, not multiplied, so any transparency in a colour given to the setters
    // has no effect on the label.
    return (selected ? selectedTextColour : plainTextColour).withAlpha ((juce::uint8) 0xF0);
}

void SfzHeaderCommandButton::paintBevel (juce::Graphics& g)
{
    const auto highlighted = isHighlighted();
    if (getWidth() >= 1 && getHeight() >= 1)
    {
        fillBody (g, juce::Colour (highlighted ? 0xff2c2c2c : 0xff242424),
                  juce::Colour (highlighted ? 0xff171717 : 0xff121212), true);
        // Selection takes over the border and rim colours, so hovering a selected button changes
        // only its body and the overlay below.
        strokeBorder (g, selected ? accentColour.withAlpha ((juce::uint8) 0x9E) : juce::Colour (0xff050505));

        if (selected)
            drawRim (g, accentColour.withAlpha ((juce::uint8) 0x94),
                     scaledRgb (accentColour, 0.625f).withAlpha ((juce::uint8) 0x6A), getBorderWidth());
        else
        {
            const auto rimAlpha = (juce::uint8) (highlighted ? 0xd1 : 0x9e);
            drawRim (g, juce::Colour (0xff505050).withAlpha (rimAlpha), juce::Colour (0xff282828).withAlpha (rimAlpha),
                     getBorderWidth());
        }
    }

    // The overlay goes over the body and rim but under the label, so the text keeps its full
    // contrast. An open button that is not pressed gets the same overlay as a hovered one.
    if (highlighted)
        fillHighlight (g, (juce::uint8) (pressed ? 0x09 : 0x0E));

    g.setFont (buttonFont (bevelFontSize (label) * uiScale));
    g.setColour (textColour());
    // The padding is taken from both sides: a 100 pixel wide button at scale 1 leaves 88 for the
    // text.
    const auto p = std::max (2, roundHalfAway (6.0 * uiScale));
    g.drawText (label,
                juce::Rectangle<float> ((float) p, 0.0f, (float) std::max (0, getWidth() - 2 * p),
                                        (float) std::max (0, getHeight())),
                juce::Justification::centred, false);
}

void SfzHeaderCommandButton::paintPanel (juce::Graphics& g)
{
    const auto highlighted = isHighlighted();
    // The share of accent mixed into the greys. Without selection it is 0, which leaves them
    // unchanged; a selected button gets 0.10, or 0.18 when highlighted. The bottom takes 0.72 of
    // that from a darker accent, so the panel still shades downwards.
    const auto m = selected ? (highlighted ? 0.18f : 0.10f) : 0.0f;
    const auto top = juce::Colour (0xff282828).interpolatedWith (accentColour, m);
    const auto bottom = juce::Colour (0xff141414).interpolatedWith (scaledRgb (accentColour, 2.0f / 3.0f), m * 0.72f);
    brevont::ui::drawGreyGradientPanelFrame (g, getLocalBounds().toFloat(), top, bottom);

    if (highlighted)
        fillHighlight (g, (juce::uint8) (pressed ? 0x05 : 0x03));

    const auto text = panelText (label, getWidth(), uiScale);
    g.setFont (buttonFont (text.fontSize * uiScale));
    g.setColour (textColour());
    const auto p = std::max (1, roundHalfAway (3.0 * uiScale));
    // The last argument lets a label that is too wide be squeezed horizontally to 45 % of its
    // width before it is shortened.
    g.drawFittedText (text.text, { p, p, std::max (0, getWidth() - 2 * p), std::max (0, getHeight() - 2 * p) },
                      juce::Justification::centred, text.maxLines, 0.45f);
}
} // namespace velmora::ui

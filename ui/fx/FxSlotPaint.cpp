/*
 * Lays out one FX slot and paints what its child controls do not draw: the top line, title,
 * captions and a large faint effect name. resized() places the effect box, the amount area and
 * then, by selectedEffect, either the EQ curve or six cells. paint() reads those bounds back
 * instead of computing them again, so captions and name land correctly only after a layout for the
 * current effect and scale.
 */
#include "ui/fx/FxSlotComponent.h"

#include "fx/FxParameterTables.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;
using fx::EffectType;

float textWidth (const juce::Font& font, const juce::String& text)
{
    // The range 0 to -1 takes in all glyphs, and the last argument counts whitespace, so a blank
    // has a width too.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

bool hasRowOfControls (EffectType type)
{
    return type != EffectType::none && type != EffectType::eq && static_cast<std::uint32_t> (type) <= 7;
}
} // namespace

// The selected effect's table decides which box stands for a parameter; an index past the table
// gives the value control. The index must be below fx::numFxParameters, as the arrays are not
// range-checked.
juce::Component& FxSlotComponent::rowControl (int index)
{
    const auto rows = fx::getParameterDefinitions (selectedEffect);
    if (index < (int) rows.size() && rows[(size_t) index].kind == fx::FxParameterKind::choice)
        return choiceBoxes[(size_t) index];
    return *parameterControls[(size_t) index];
}

void FxSlotComponent::resized()
{
    const float s = uiScale;
    const auto u = [s] (float n) { return std::max (1, roundHalfAway (n * s)); };
    const int W = getWidth(), H = getHeight();

    const int margin = u (8);
    const int inner = std::max (0, W - 2 * margin);
    const int boxW = std::min (u (148), inner), boxH = u (30);
    const int boxY = std::min (u (54), std::max (0, H - u (30)));
    effectBox.setBounds (margin, boxY, boxW, boxH);

    const int amountW = std::max (1, std::max (roundHalfAway (56.0 * s), boxW / 2));
    // The area starts 84 design pixels above the bottom edge but at least 94 from the top, and
    // staying inside the slot wins over both. At scale 1 a height of 200 gives 116, and a height
    // of 110 gives min (80, 94) = 80.
    const int amountY = std::min (std::max (0, H - u (30)), std::max (u (10) + u (54) + u (30), H - (u (54) + u (30))));
    const juce::Rectangle<int> amountArea (margin + boxW - amountW, amountY, amountW, u (30));
    amountControl.setBounds (amountArea);
    insertButton.setBounds (amountArea);
    amountControl.setVisible (amountVisible);
    insertButton.setVisible (insertEnableVisible);
    insertButton.setLabel (insertEnabled ? "On" : "Off");

    if (selectedEffect == EffectType::none)
        return;

    const int gap = u (16);
    const int left = margin + boxW + gap;
    const int available = margin + inner - left;
    const int a = std::max (0, available);
    // Six cells share what five gaps leave, held between 86 and 106 design pixels. At scale 1 and
    // W = 800, 620 pixels remain right of the box, so c = (620 - 80) / 6 = 90; at W = 900, c is
    // 106, rowW 716 and rowX 172 + 4 / 2 = 174.
    const int c0 = available > 5 * gap ? (a - 5 * gap) / 6 : u (106);
    const int c = std::max (1, std::max (roundHalfAway (86.0 * s), std::min (c0, u (106))));
    const int rowW = 5 * gap + 6 * c;
    const int rowX = left + std::max (0, (a - rowW) / 2);

    if (selectedEffect == EffectType::eq)
    {
        eqCurve.setBounds (rowX, u (2), rowW, std::max (0, H - 2 * u (2)));
        return;
    }
    for (int i = 0; i < 6; ++i)
    {
        const juce::Rectangle<int> cell (rowX + i * (c + gap), boxY, c, u (28));
        // Both controls of a column get the same cell, so rowControl() yields the right bounds for
        // either kind.
        parameterControls[(size_t) i]->setBounds (cell);
        choiceBoxes[(size_t) i].setBounds (cell);
    }
}

void FxSlotComponent::paint (juce::Graphics& g)
{
    const float s = uiScale;
    const auto u = [s] (float n) { return std::max (1, roundHalfAway (n * s)); };
    const int W = getWidth(), H = getHeight();
    // Dims title, captions and effect name, but only where the insert switch is shown; elsewhere
    // insertEnabled has no effect here.
    const float f = insertEnableVisible && ! insertEnabled ? 0.34f : 1.0f;

    if (W > 0)
    {
        // Limiting the fade to half the width keeps the two inner stops from crossing: at scale 1,
        // W = 200 puts them at 0.25 and 0.75, W = 80 both at 0.5.
        const float fade = std::min (50.0f * s, W / 2.0f);
        juce::ColourGradient gradient (headerColour.withAlpha (0.0f), 0.0f, 0.5f, headerColour.withAlpha (0.0f), (float) W, 0.5f, false);
        gradient.addColour (fade / W, headerColour.withAlpha ((juce::uint8) 0x94));
        gradient.addColour (1.0 - fade / W, headerColour.withAlpha ((juce::uint8) 0x94));
        g.setGradientFill (gradient);
        g.drawLine (0.0f, 0.5f, (float) W, 0.5f, std::max (s, 1.0f));
    }

    const auto titleFont = juce::Font ("Montserrat", 18.0f * s, juce::Font::plain);
    g.setFont (titleFont);
    g.setColour (headerColour.withMultipliedAlpha (0.82f * f));
    g.drawText (title, u (8), u (20), std::max (0, W - 2 * u (8)), std::max (0, roundHalfAway (titleFont.getHeight() + 4.0f)),
                juce::Justification::topLeft, false);

    const auto captionFont = juce::Font ("Montserrat", 14.0f * s, juce::Font::plain);
    const auto captionColour = Theme::interfaceText.withAlpha (0.74f * f);
    if (amountVisible)
    {
        g.setFont (captionFont);
        g.setColour (captionColour);
        const auto box = effectBox.getBounds();
        g.drawText ("Amount", box.getX(), amountControl.getY(), std::max (0, amountControl.getX() - (u (8) + box.getX())),
                    amountControl.getHeight(), juce::Justification::centredLeft, true);
    }

    if (! hasRowOfControls (selectedEffect))
        return;

    const auto rows = fx::getParameterDefinitions (selectedEffect);
    juce::Rectangle<int> controlsUnion;
    g.setFont (captionFont);
    g.setColour (captionColour);
    for (int i = 0; i < 6 && i < (int) rows.size(); ++i)
    {
        const auto bounds = rowControl (i).getBounds();
        g.drawText (rows[(size_t) i].label, bounds.getX(), bounds.getY() - u (20), bounds.getWidth(), u (18), juce::Justification::centred,
                    true);
        if (! bounds.isEmpty())
            controlsUnion = controlsUnion.isEmpty() ? bounds : controlsUnion.getUnion (bounds);
    }

    const auto text = juce::String (fx::getEffectDisplayName (selectedEffect)).toUpperCase();
    int areaX = u (8), areaW = std::max (0, W - 2 * u (8)), top = effectBox.getBottom() + u (8);
    if (! controlsUnion.isEmpty())
    {
        areaX = controlsUnion.getX();
        areaW = controlsUnion.getWidth();
        top = controlsUnion.getBottom() + u (8);
    }
    const int free = H - top;
    if (free <= u (18))
        return;

    // The name takes 82 % of the free height up to 70 design pixels: at scale 1, 60 free pixels
    // give 49.2, 110 give 70.
    const auto font = juce::Font ("Montserrat", std::min (0.82f * (float) free, 70.0f * s), juce::Font::bold);
    const int n = text.length();
    // Letters are spread by half their average width. A six-letter text 240 wide gets gaps of 20,
    // and total is the six single widths plus 5 * 20, which centres the name under the controls.
    const float spacing = n > 0 ? textWidth (font, text) / (float) n / 2.0f : 0.0f;
    float total = (float) (std::max (n, 1) - 1) * spacing;
    for (int k = 0; k < n; ++k)
        total += textWidth (font, juce::String::charToString (text[k]));

    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha (0.05f * f));
    float x = (float) areaX + (float) areaW / 2.0f - total / 2.0f;
    const float y = (float) top + (float) free / 2.0f - font.getHeight() / 2.0f;
    for (int k = 0; k < n; ++k)
    {
        const auto character = juce::String::charToString (text[k]);
        const auto w = textWidth (font, character);
        g.drawText (character, juce::Rectangle<float> (x, y, w, font.getHeight()), juce::Justification::centred, false);
        x += w + spacing;
    }
}
} // namespace velmora::ui

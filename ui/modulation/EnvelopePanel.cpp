/*
 * Frames one envelope editor and paints on both sides of it. paint lays the module frame, the dark
 * wash and the caption beneath the editor; paintOverChildren puts the mixed-envelopes notice above
 * it. The setters change a stored value and ask for a repaint, and the mixed flag drives both
 * layers. noticeLayout works out the notice's rectangles and fonts from the panel's size and scale
 * alone, so the painting code only draws what it returns.
 */
#include "ui/modulation/EnvelopePanel.h"

#include "ui/kit/UiMath.h"
#include "ui/modulation/ModulePanelFrame.h"

#include <algorithm>

namespace velmora::ui
{
EnvelopePanel::EnvelopePanel (juce::Colour accent)
{
    envelopeEditor.syncControls();
    envelopeEditor.setAccentColour (accent);
    addAndMakeVisible (envelopeEditor);
}

EnvelopePanel::~EnvelopePanel() = default;

void EnvelopePanel::setCornerLabel (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed == cornerLabel)
        return;
    cornerLabel = trimmed;
    repaint();
}

void EnvelopePanel::setMixedEnvelopes (bool mixed)
{
    if (mixed == mixedEnvelopes)
        return;
    mixedEnvelopes = mixed;
    repaint();
}

void EnvelopePanel::setUiScale (float newScale)
{
    // The base call comes first: the next line hands on the stored uiScale, not newScale.
    SFZPanel::setUiScale (newScale);
    envelopeEditor.setUiScale (uiScale);
    resized();
    repaint();
}

void EnvelopePanel::resized()
{
    envelopeEditor.setBounds (getLocalBounds());
}

void EnvelopePanel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto s = uiScale;
    paintModulePanelFrame (g, w, h);

    if (mixedEnvelopes)
    {
        // Inset by one pixel so the frame's outer edge stays visible. This runs before the
        // children paint, so it darkens the background but not the curve.
        g.setColour (juce::Colour (0xBD0C0C0C));
        g.fillRoundedRectangle (1.0f, 1.0f, (float) std::max (0, w - 2), (float) std::max (0, h - 2), 8.0f);
    }
    if (cornerLabel.isNotEmpty())
    {
        const auto k = roundHalfAway (9.0f * s);
        g.setColour (juce::Colour (0x66FFFFFF));
        g.setFont (juce::Font ("Montserrat", 14.0f * s, juce::Font::plain));
        g.drawFittedText (cornerLabel,
                          juce::Rectangle<int> (k, roundHalfAway (6.0f * s), std::max (0, w - 2 * k),
                                                roundHalfAway (24.0f * s)),
                          juce::Justification::topRight, 1);
    }
}

EnvelopePanel::NoticeLayout EnvelopePanel::noticeLayout() const
{
    const auto s = uiScale;
    const auto m = roundHalfAway (12.0f * s);
    NoticeLayout n;
    // At scale 1 a panel of 24 pixels or less either way gives an empty area; the plate then stays
    // empty and no notice is drawn.
    n.inner = { m, m, std::max (0, getWidth() - 2 * m), std::max (0, getHeight() - 2 * m) };
    if (n.inner.isEmpty())
        return n;
    n.titleFont = juce::Font (juce::Font::getDefaultSansSerifFontName(), "SemiBold", 13.0f * s);
    n.hintFont = juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.5f * s, juce::Font::plain);
    // Trimming the top lowers the centre by half as much: with 100 pixels of inner height at scale
    // 1, the title centres on y 62 and the hint on 74.
    n.hintArea = n.inner.withTrimmedTop (std::min (n.inner.getHeight(), roundHalfAway (24.0f * s)));

    // The plate holds both lines with a margin, no wider or taller than the panel's inner area.
    const auto textW = std::max (n.titleFont.getStringWidthFloat (noticeTitle), n.hintFont.getStringWidthFloat (noticeHint));
    const auto top = (float) n.inner.getCentreY() - n.titleFont.getHeight() * 0.5f;
    const auto bottom = (float) n.hintArea.getCentreY() + n.hintFont.getHeight() * 0.5f;
    const auto padX = 12.0f * s, padY = 6.0f * s;
    const auto plate = juce::Rectangle<float> (textW + 2.0f * padX, bottom - top + 2.0f * padY)
                           .withCentre ({ (float) n.inner.getCentreX(), (top + bottom) * 0.5f });
    // The text can ask for more than the panel has, so the plate is cut to the panel less two
    // pixels a side.
    n.plate = plate.getIntersection (getLocalBounds().toFloat().reduced (2.0f));
    return n;
}

void EnvelopePanel::paintOverChildren (juce::Graphics& g)
{
    // The notice sits over the curve: a plate in the panel's own colour keeps the curve and its handles
    // from running through the text.
    if (! mixedEnvelopes)
        return;
    const auto n = noticeLayout();
    if (n.inner.isEmpty() || n.plate.isEmpty())
        return;
    const auto s = uiScale;
    g.setColour (juce::Colour (modulePanelTop).withAlpha (noticePlateAlpha));
    g.fillRoundedRectangle (n.plate, 6.0f * s);
    g.setColour (juce::Colour (modulePanelOutline).withAlpha ((juce::uint8) 0xC0));
    g.drawRoundedRectangle (n.plate, 6.0f * s, std::max (1.0f, s));

    g.setColour (juce::Colour (0xE6B9B9B9));
    g.setFont (n.titleFont);
    g.drawFittedText (noticeTitle, n.inner, juce::Justification::centred, 1);
    g.setColour (juce::Colour (0xE6919191));
    g.setFont (n.hintFont);
    g.drawFittedText (noticeHint, n.hintArea, juce::Justification::centred, 1);
}
} // namespace velmora::ui

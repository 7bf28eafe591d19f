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
        g.setColour (juce::Colour (0xBD0C0C0C));
        g.fillRoundedRectangle (1.0f, 1.0f, (float) std::max (0, w - 2), (float) std::max (0, h - 2), 8.0f);
        const auto m = roundHalfAway (12.0f * s);
        const juce::Rectangle<int> inner (m, m, std::max (0, w - 2 * m), std::max (0, h - 2 * m));
        if (! inner.isEmpty())
        {
            g.setColour (juce::Colour (0xE6B9B9B9));
            g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "SemiBold", 13.0f * s));
            g.drawFittedText (noticeTitle, inner, juce::Justification::centred, 1);
            const auto d = std::min (inner.getHeight(), roundHalfAway (24.0f * s));
            g.setColour (juce::Colour (0xE6919191));
            g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.5f * s, juce::Font::plain));
            g.drawFittedText (noticeHint, inner.withTrimmedTop (d), juce::Justification::centred, 1);
        }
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
} // namespace velmora::ui

/*
 * Stacks the LFO editors at the same bounds and makes just the one at activeIndex visible. Accent
 * colours are kept here as well as in the editors, because paint draws the outline from the active
 * entry. Switching only changes visibility, so each editor keeps its own state.
 */
#include "ui/modulation/LfoSwitcherPanel.h"

#include "ui/modulation/ModulePanelFrame.h"

namespace velmora::ui
{
LfoSwitcherPanel::LfoSwitcherPanel()
{
    lfoAccentColours.fill (baseAccentColour);
    for (auto& editor : editors)
    {
        editor = std::make_unique<LfoEditor>();
        editor->setAccentColour (baseAccentColour);
        addAndMakeVisible (*editor);
    }
    setActiveLfo (0);
}

LfoSwitcherPanel::~LfoSwitcherPanel()
{
    for (auto i = editors.size(); i-- > 0;)
        editors[i].reset();
}

void LfoSwitcherPanel::setActiveLfo (int index)
{
    activeIndex = std::clamp (index, 0, numLfos - 1);
    for (int i = 0; i < numLfos; ++i)
        editors[(size_t) i]->setVisible (i == activeIndex);
    repaint();
}

void LfoSwitcherPanel::setLfoAccentColour (int index, juce::Colour colour)
{
    if (index < 0 || index >= numLfos)
        return;
    lfoAccentColours[(size_t) index] = colour;
    editors[(size_t) index]->setAccentColour (colour);
    repaint();
}

juce::Colour LfoSwitcherPanel::getLfoAccentColour (int index) const
{
    // An index outside the range reads the nearest entry, while setLfoAccentColour ignores such an
    // index.
    return lfoAccentColours[(size_t) std::clamp (index, 0, numLfos - 1)];
}

void LfoSwitcherPanel::setUiScale (float newScale)
{
    SFZPanel::setUiScale (newScale);
    for (auto& editor : editors)
        editor->setUiScale (uiScale);
    resized();
    repaint();
}

void LfoSwitcherPanel::paint (juce::Graphics& g)
{
    paintModulePanelFrame (g, getWidth(), getHeight());
    paintModulePanelRing (g, getWidth(), getHeight(), getLfoAccentColour (activeIndex));
}

void LfoSwitcherPanel::resized()
{
    // Hidden editors are laid out too, so setActiveLfo can show one without a layout pass.
    for (auto& editor : editors)
        editor->setBounds (getLocalBounds());
}
} // namespace velmora::ui

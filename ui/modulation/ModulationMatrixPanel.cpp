/*
 * Wraps a matrix editor in a module frame: a new scale goes to the base class and then the editor,
 * and painting draws just the frame.
 */
#include "ui/modulation/ModulationMatrixPanel.h"

#include "ui/modulation/ModulePanelFrame.h"

namespace velmora::ui
{
ModulationMatrixPanel::ModulationMatrixPanel (juce::Colour accent, ModulationDestinationGroup group) : editor (group)
{
    editor.setAccentColour (accent);
    addAndMakeVisible (editor);
}

ModulationMatrixPanel::~ModulationMatrixPanel() = default;

void ModulationMatrixPanel::setUiScale (float newScale)
{
    SFZPanel::setUiScale (newScale);
    // Passes the inherited value, not newScale, so the base call must come first.
    editor.setUiScale (uiScale);
    resized();
    repaint();
}

void ModulationMatrixPanel::paint (juce::Graphics& g)
{
    paintModulePanelFrame (g, getWidth(), getHeight());
}

void ModulationMatrixPanel::resized()
{
    editor.setBounds (getLocalBounds());
}
} // namespace velmora::ui

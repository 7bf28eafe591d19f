#pragma once

#include "ui/soundeditor/EditorPanel.h"

#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
/** A sound editor as the main view builds it (its colours, "Editor", gradient, a group name), 1000 x 700
    inside a window-less parent that also holds the modulation panel, with the two counting callbacks
    bound. */
struct EditorPanelFixture : ::testing::Test
{
    juce::Component parent;
    EditorPanel panel{ juce::Colour (0xFF151515), juce::Colour (0xFF050505), juce::Colour (0xCC464646) };
    SyntheticMouse mouse;
    int stateChanges = 0;
    int visibilityChanges = 0;

    EditorPanelFixture()
    {
        panel.setPanelTitle ("Editor");
        panel.setGradientFillEnabled (true);
        panel.setSubtitle ("Strings Legato");
        parent.setSize (1400, 700);
        parent.addAndMakeVisible (panel);
        parent.addAndMakeVisible (panel.getModulationPanel());
        panel.setBounds (0, 0, 1000, 700);
        panel.getModulationPanel().setBounds (1000, 0, 400, 700);
        panel.onStateChanged = [this] { ++stateChanges; };
        panel.onContentVisibilityChanged = [this] { ++visibilityChanges; };
    }

    ~EditorPanelFixture() override { parent.removeAllChildren(); }

    /** A left click on a child of the panel, at its centre. */
    void clickCentre (juce::Component& c) { mouse.click (c, c.getLocalBounds().getCentre().toFloat()); }

    EditorSection& amp() { return panel.getSection (EditorSection::Type::amp); }
    EditorSection& filter() { return panel.getSection (EditorSection::Type::filter); }
    EditorSection& pitch() { return panel.getSection (EditorSection::Type::pitch); }
};
} // namespace velmora::ui::test

#pragma once

#include "ui/kit/SFZPanel.h"
#include "ui/modulation/KeytrackEditor.h"
#include "ui/modulation/LfoSwitcherPanel.h"
#include "ui/modulation/SectionToggleColumn.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** The framed "Modulators" panel beside the sound editor: the LFO selector and the five LFO editors
    above, the keytrack selector and the three keytrack editors below, split by a faint divider. It
    only places and frames the four; the sound editor panel owns them (and must outlive this panel),
    scales them and wires their events. The main view parents and places it. Message thread only. */
class ModulationPanel : public SFZPanel
{
public:
    /** Switches both selectors to a row and adds the four as children. */
    ModulationPanel (LfoSwitcherPanel& lfoSwitcherPanel, KeytrackPanel& keytrackPanel, SectionToggleColumn& lfoToggles,
                     SectionToggleColumn& keytrackToggles);
    ~ModulationPanel() override;

    /** Stores the limited scale and lays out again; the children are scaled by their owner. */
    void setUiScale (float newScale) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The content inside the frame, title row and padding, in pixels; empty when nothing fits. */
    struct Content
    {
        int x0 = 0, y0 = 0, width = 0, height = 0;
        bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
    };
    Content getContent() const;

private:
    LfoSwitcherPanel* lfoSwitcherPanel;
    KeytrackPanel* keytrackPanel;
    SectionToggleColumn* lfoToggles;
    SectionToggleColumn* keytrackToggles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationPanel)
};

/** The toggle in the sound editor's top-right corner that swaps the three rows for the region table: a
    rounded square with a gear drawn in teal while on. The text ("Region Editor") is not drawn. The
    editor panel hears clicks through onClick and writes uiScale. Message thread only. */
class EditorGearButton : public juce::Button
{
public:
    EditorGearButton();
    ~EditorGearButton() override;

    float uiScale = 1.0f;

    /** The colours one state is drawn in. */
    struct Colours
    {
        juce::Colour background, icon, outline;
    };
    static Colours coloursFor (bool on, bool highlighted, bool down);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

protected:
    void clicked() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorGearButton)
};
} // namespace velmora::ui

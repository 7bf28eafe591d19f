#pragma once

#include "ui/kit/SFZPanel.h"
#include "ui/modulation/ModulationMatrixEditor.h"

namespace velmora::ui
{
/** The framed module around one section's modulation matrix: the module frame, no title, the editor
    over the whole panel. Message thread only. */
class ModulationMatrixPanel : public SFZPanel
{
public:
    ModulationMatrixPanel (juce::Colour accent, ModulationDestinationGroup group);
    ~ModulationMatrixPanel() override;

    ModulationMatrixEditor& getEditor() noexcept { return editor; }

    /** Stores the scale as every panel does, then hands the stored scale to the editor and lays out. */
    void setUiScale (float newScale) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ModulationMatrixEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationMatrixPanel)
};
} // namespace velmora::ui

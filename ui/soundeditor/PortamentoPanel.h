#pragma once

#include "ui/header/SfzHeaderCommandButton.h"
#include "ui/models/PortamentoControlState.h"
#include "ui/soundeditor/PortamentoCurveEditor.h"
#include "ui/soundeditor/PortamentoVisualiser.h"
#include "ui/widgets/EnvelopeParameterControl.h"
#include "ui/widgets/SFZKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace velmora::ui
{
/** The sound editor's page for the glide (portamento and legato) settings of the selected tone groups:
    type, velocity choice and reference point with the legato illustration; Fixed or Scaled mode, time
    and velocity-to-time with the two-octave timing example; the interval limit with its keyboard; the
    curve with its knob and graph. It edits one PortamentoControlState and reports it, canonical, after
    every user edit; setState shows a state without reporting, also from inside the report. The sound
    editor panel owns it, places it, scales it and switches it between active and greyed. Message
    thread only. */
class PortamentoPanel : public juce::Component
{
public:
    PortamentoPanel();
    ~PortamentoPanel() override;

    /** Shows the state in its canonical form; never reports. */
    void setState (const PortamentoControlState& newState);
    const PortamentoControlState& getState() const noexcept { return state; }

    /** Limited to 0.5 ... 2; passes the scale down, sets the fonts and lays out again. */
    void setUiScale (float scale);
    float getUiScale() const noexcept { return uiScale; }

    /** Inactive: the controls are disabled and greyed and no edit is reported. */
    void setContentActive (bool active);
    bool isContentActive() const noexcept { return contentActive; }

    /** Called with the state after each user edit, while active. */
    std::function<void (const PortamentoControlState&)> onStateChanged;

    void resized() override;

    SfzHeaderCommandButton& getRetriggerButton() noexcept { return retriggerButton; }
    SfzHeaderCommandButton& getRepitchButton() noexcept { return repitchButton; }
    SfzHeaderCommandButton& getVelocityLastButton() noexcept { return velocityLastButton; }
    SfzHeaderCommandButton& getVelocityFirstButton() noexcept { return velocityFirstButton; }
    SfzHeaderCommandButton& getVelocityNoteButton() noexcept { return velocityNoteButton; }
    SfzHeaderCommandButton& getReferenceAutoButton() noexcept { return referenceAutoButton; }
    SfzHeaderCommandButton& getReferenceManualButton() noexcept { return referenceManualButton; }
    SfzHeaderCommandButton& getFixedButton() noexcept { return fixedButton; }
    SfzHeaderCommandButton& getScaledButton() noexcept { return scaledButton; }
    EnvelopeParameterControl& getReferenceBox() noexcept { return referenceBox; }
    SFZKnob& getTimeKnob() noexcept { return timeKnob; }
    SFZKnob& getVelocityTimeKnob() noexcept { return velocityTimeKnob; }
    SFZKnob& getLimitKnob() noexcept { return limitKnob; }
    SFZKnob& getCurveKnob() noexcept { return curveKnob; }
    PortamentoCurveEditor& getCurveEditor() noexcept { return curveEditor; }
    PortamentoVisualiser& getTypeGraph() noexcept { return typeGraph; }
    PortamentoVisualiser& getModeGraph() noexcept { return modeGraph; }
    PortamentoVisualiser& getLimitGraph() noexcept { return limitGraph; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getReferenceLabel() noexcept { return referenceLabel; }
    /** The six section and reference labels: Type, Velocity, Mode, Limit, Curve, Reference Point. */
    std::array<juce::Label*, 6> getCaptionLabels() noexcept;

    /** The opacity of the reference controls that are switched off or greyed. */
    static constexpr float inactiveReferenceAlpha = 0.35f;

private:
    void buildControls();
    void wireControls();
    /** The common tail of every user edit: the illustrations follow, then the report. */
    void commit();
    void refreshVisualisers();
    void updateReferenceValue();
    void updateReferenceControls();
    void applyColours();
    void applyFonts();
    void layoutTypeSection (int knobSize);
    void layoutReferenceControls();

    PortamentoControlState state;
    float uiScale = 1.0f;
    bool updatingControls = false;
    bool contentActive = true;

    juce::Label titleLabel;
    juce::Component typeSection, modeSection, limitSection, curveSection;

    juce::Label typeLabel, velocityLabel;
    SfzHeaderCommandButton retriggerButton{ "Re-Trigger" }, repitchButton{ "Re-Pitch" };
    SfzHeaderCommandButton velocityLastButton{ "Last" }, velocityFirstButton{ "First" },
        velocityNoteButton{ "Per Note" };
    PortamentoVisualiser typeGraph{ PortamentoVisualiser::Kind::typeGraph };
    juce::Label referenceLabel;
    SfzHeaderCommandButton referenceAutoButton{ "Auto" }, referenceManualButton{ "Manual" };
    EnvelopeParameterControl referenceBox{ {} };

    juce::Label modeLabel;
    SfzHeaderCommandButton fixedButton{ "Fixed" }, scaledButton{ "Scaled" };
    SFZKnob timeKnob, velocityTimeKnob;
    PortamentoVisualiser modeGraph{ PortamentoVisualiser::Kind::modeGraph };

    juce::Label limitLabel;
    SFZKnob limitKnob;
    PortamentoVisualiser limitGraph{ PortamentoVisualiser::Kind::limitGraph };

    juce::Label curveLabel;
    SFZKnob curveKnob;
    PortamentoCurveEditor curveEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortamentoPanel)
};
} // namespace velmora::ui

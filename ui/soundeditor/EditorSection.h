#pragma once

#include "ui/kit/AccentComboBoxLookAndFeel.h"
#include "ui/models/PanelStateRecords.h"
#include "ui/modulation/EnvelopePanel.h"
#include "ui/modulation/ModulationMatrixPanel.h"
#include "ui/modulation/SectionToggleColumn.h"
#include "ui/widgets/EnvelopeParameterControl.h"
#include "ui/widgets/FilterOptionToggle.h"
#include "ui/widgets/FilterSlopeToggle.h"
#include "ui/widgets/SFZKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace velmora::ui
{
/** One row of the sound editor: the amplitude, filter or pitch controls (three knobs, an envelope, a
    modulation matrix and the section's own switches), built, owned and mapped to and from one State.
    Not a component: the editor panel adds the controls to itself (addTo), places them and hears edits
    through two callbacks; setting a state or a look never calls back, and construction sets its
    initial values silently, so nothing reports before the user edits. Message thread only. */
class EditorSection
{
public:
    /** Any other value builds no controls and takes the amplitude accent. */
    enum class Type
    {
        amp = 0,
        filter = 1,
        pitch = 2
    };

    struct State
    {
        /** In the units the knobs show. amp: volume dB, pan -100..100, delay s. filter: cutoff Hz,
            resonance, depth %, slope 12/24, type 0 LP / 1 HP / 2 BP. pitch: coarse st, fine cents,
            envelope depth st, tracking in whole percent of normal 0..200. */
        std::array<double, 5> values{};
        EnvelopeEditorShape envelope;
        ModulationMatrixEditorState matrix;
        int slotIndex = 0;          // filter: the slot shown, 0 or 1
        bool sustainEnabled = true; // amp
    };

    static constexpr int lowPass = 0, highPass = 1, bandPass = 2;

    explicit EditorSection (Type);
    ~EditorSection();

    Type getType() const noexcept { return type; }
    juce::Colour getAccentColour() const noexcept { return accentColour; }

    /** Makes the controls visible and adds them to parent, in z-order: knobs 1..3, slope toggle, type
        toggle, sustain label and box, pitch-track label and box, envelope, matrix, slot toggles. */
    void addTo (juce::Component& parent);
    void setVisible (bool);
    /** Widgets keep the scale limited to 0.5 ... 2; the envelope and matrix panels get it as given. */
    void setUiScale (float);
    /** The section's accent and text colours; the sustain and pitch-track widgets turn grey while the
        section is restricted to drum mode. */
    void setVisualState (juce::Colour accent, juce::Colour text);
    void setActive (bool);
    /** Drum mode: sustain and pitch tracking are fixed there, and LFO and keytrack sources leave the
        matrix (rows that used them read None; nothing reports, the next edit publishes it). */
    void setModeRestricted (bool);
    void setSustainMixed (bool);
    void setLfoAndKeytrackSourcesEnabled (bool);
    /** Filter sections: the bypassed look ("Off" on the cutoff knob, dimmed envelope and matrix). */
    void setFilterBypassedVisual (bool);
    void setValueChangeCallback (std::function<void()>);
    void setEnvelopeChangeCallback (std::function<void()>);
    /** The envelope panel's corner caption, trimmed; repaints only on a change. */
    void setEnvelopeCornerLabel (const juce::String&);
    /** knobMixed: knobs 1..3, then pitch tracking (hidden while in drum mode), one unused; rowMixed: the
        matrix rows' depths. */
    void setMixedValueState (const std::array<bool, 5>& knobMixed, const std::array<bool, 6>& rowMixed);

    State getState() const;
    void setState (const State&);

    /** Brings the sustain and pitch-track widgets in line with the active, drum-mode and mixed flags;
        never changes a value. */
    void updateModeRestrictedControls();

    // The controls, for the editor panel to place; null where the type has none.
    SFZKnob* getKnob (int index) const noexcept;
    FilterOptionToggle* getFilterTypeToggle() const noexcept { return filterTypeToggle.get(); }
    FilterSlopeToggle* getFilterSlopeToggle() const noexcept { return filterSlopeToggle.get(); }
    juce::Label* getSustainLabel() const noexcept { return sustainLabel.get(); }
    juce::ComboBox* getSustainBox() const noexcept { return sustainBox.get(); }
    juce::Label* getPitchTrackLabel() const noexcept { return pitchTrackLabel.get(); }
    EnvelopeParameterControl* getPitchTrackControl() const noexcept { return pitchTrackControl.get(); }
    EnvelopePanel* getEnvelopePanel() const noexcept { return envelopePanel.get(); }
    ModulationMatrixPanel* getMatrixPanel() const noexcept { return matrixPanel.get(); }
    SectionToggleColumn* getSlotToggles() const noexcept { return slotToggles.get(); }

    /** What the row layout puts in the narrow column under the third knob: the slope toggle, the
        pitch-track box or the sustain box (the first the type has), its caption (pitch-track or sustain
        label) and, for the filter, the type toggle above it. */
    juce::Component* getSideControl() const noexcept;
    juce::Component* getSideLabel() const noexcept;
    juce::Component* getTopControl() const noexcept;

    bool isSustainMixed() const noexcept { return sustainMixed; }
    bool isModeRestricted() const noexcept { return modeRestricted; }
    bool isActive() const noexcept { return active; }

private:
    struct KnobRow;

    void buildKnob (int index, const KnobRow&);
    void buildAmpControls();
    void buildFilterControls();
    void buildPitchControls();
    void buildModulationPanels();
    void applyBandPassRule();
    void pitchTrackEdited (float value);
    void notifyValueChange() const;
    template <typename Fn>
    void forEachChild (Fn&&) const;

    Type type;
    juce::Colour accentColour;
    std::array<std::unique_ptr<SFZKnob>, 3> knobs;
    std::unique_ptr<FilterOptionToggle> filterTypeToggle;
    std::unique_ptr<FilterSlopeToggle> filterSlopeToggle;
    AccentComboBoxLookAndFeel comboLookAndFeel;
    std::unique_ptr<juce::Label> sustainLabel;
    std::unique_ptr<juce::ComboBox> sustainBox;
    bool sustainEnabled = true;
    bool sustainMixed = false;
    std::unique_ptr<juce::Label> pitchTrackLabel;
    std::unique_ptr<EnvelopeParameterControl> pitchTrackControl;
    bool pitchTrackMixed = false;
    std::unique_ptr<EnvelopePanel> envelopePanel;
    std::unique_ptr<ModulationMatrixPanel> matrixPanel;
    std::unique_ptr<SectionToggleColumn> slotToggles;
    bool active = true;
    bool modeRestricted = false;
    std::function<void()> valueChangeCallback;
    std::function<void()> envelopeChangeCallback;

    JUCE_DECLARE_NON_COPYABLE (EditorSection)
};
} // namespace velmora::ui

/*
 * Builds and runs the controls of one row: three knobs, an envelope panel and a modulation matrix,
 * plus the extras of its type. The constructor creates only the controls that the type needs and
 * leaves the other pointers null, which is why the methods after it test before use. Edits of
 * knobs, toggles, sustain and pitch track reach the owner through valueChangeCallback, envelope
 * edits through envelopeChangeCallback. The row is not one component: addTo puts its controls
 * straight into a parent, while the section keeps owning them. What the sustain and pitch track
 * controls show is derived in updateModeRestrictedControls from active, modeRestricted and the
 * mixed flags.
 */
#include "ui/soundeditor/EditorSection.h"

#include "ui/groups/GroupSettingsPanel.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/modulation/EnvelopeValueText.h"
#include "ui/soundeditor/EditorSectionValueText.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using brevont::ui::Theme;

/** One knob of the table below: label, drag range and step, initial value, skew mid-point (none:
    linear), value text, typed-entry parser (none: the knob's own reading). */
struct EditorSection::KnobRow
{
    const char* label;
    double minimum, maximum, step, initial;
    // The value that sits at the middle of the knob's travel. For Volume, -30 takes the place of
    // the linear middle of -57 and gives the louder range more travel.
    std::optional<double> skewMidPoint;
    juce::String (*format) (double);
    double (*parse) (const juce::String&, double) = nullptr;
    // Makes buildKnob switch the knob to bipolar. Only the two depth knobs ask for it; Pan, Coarse
    // and Fine leave it off although their ranges also lie on both sides of zero.
    bool arcFromZero = false;
};

namespace
{
juce::Colour accentOf (EditorSection::Type type)
{
    switch (type)
    {
        case EditorSection::Type::filter: return Theme::accentFilter;
        case EditorSection::Type::pitch: return Theme::accentPitch;
        // Amplitude leaves the switch and shares the return below with values outside the
        // enumeration.
        case EditorSection::Type::amp: break;
    }
    return Theme::accentAmp;
}

juce::String formatDelay (double seconds)
{
    // The table holds plain function pointers taking a double, so this adapts the float formatter
    // to that form.
    return formatEnvelopeTime ((float) seconds);
}
} // namespace

EditorSection::EditorSection (Type sectionType) : type (sectionType), accentColour (accentOf (sectionType))
{
    using namespace sectiontext;
    switch (type)
    {
        // Positions 0 to 2 are also the first three entries of the section's value array, so
        // reordering knobs here changes what the owner reads.
        case Type::amp:
            buildKnob (0, { "Volume", -120.0, 6.0, 0.1, -6.0, -30.0, formatVolume });
            buildKnob (1, { "Pan", -100.0, 100.0, 1.0, 0.0, std::nullopt, formatPan });
            buildKnob (2, { "Delay", 0.0, 10.0, 0.001, 0.0, 1.0, formatDelay, parseEnvelopeTimeText });
            buildAmpControls();
            break;
        case Type::filter:
            // With a mid-point of 2000 the lower half of the travel covers 20 to 2000 Hz, where a
            // linear knob would be at about 10000 Hz by its middle.
            buildKnob (0, { "Cutoff", 20.0, 20000.0, 1.0, 20000.0, 2000.0, formatCutoff, parseCutoffText });
            buildKnob (1, { "Reso", 0.0, 20.0, 0.01, 0.0, 5.0, formatResonance });
            buildKnob (2, { "Depth", -100.0, 100.0, 1.0, 0.0, std::nullopt, formatBipolarPercent, nullptr, true });
            buildFilterControls();
            break;
        case Type::pitch:
            buildKnob (0, { "Coarse", -12.0, 12.0, 1.0, 0.0, std::nullopt, formatCoarse });
            buildKnob (1, { "Fine", -100.0, 100.0, 1.0, 0.0, std::nullopt, formatFine });
            buildKnob (2, { "Depth", -12.0, 12.0, 0.1, 0.0, std::nullopt, formatPitchDepth,
                            parsePitchEnvelopeDepthText, true });
            // Typed and stored depths reach ten octaves; dragging stays within one.
            knobs[2]->setExtendedRange (-120.0, 120.0);
            buildPitchControls();
            break;
        default:
            // An unknown type gets no controls at all, not even the envelope and matrix panels.
            return;
    }
    buildModulationPanels();
}

EditorSection::~EditorSection()
{
    // The box only refers to comboLookAndFeel, a member of this section, and must let go of it
    // before either is destroyed.
    if (sustainBox != nullptr)
        sustainBox->setLookAndFeel (nullptr);
}

void EditorSection::buildKnob (int index, const KnobRow& row)
{
    auto knob = std::make_unique<SFZKnob>();
    knob->setAccentColour (accentColour);
    knob->setLabel (row.label);
    if (row.arcFromZero)
        knob->setBipolar (true);
    auto& slider = knob->getSlider();
    // The range comes before the value because a slider limits values to its current range; in
    // JUCE's default of 0 to 10 an initial volume of -6 would not fit.
    slider.setRange (row.minimum, row.maximum, row.step);
    // Silently: a restored state may be pushed before the message loop runs, and a notified initial
    // value would then come back as a user edit of it.
    knob->setValueInternal (row.initial, juce::dontSendNotification);
    slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    slider.textFromValueFunction = row.format;
    if (row.parse != nullptr)
        knob->valueFromText = row.parse;
    if (row.skewMidPoint)
        slider.setSkewFactorFromMidPoint (*row.skewMidPoint);
    // The handler captures this, so the section must stay at its address for as long as the knob
    // lives. Until the owner sets a callback, notifyValueChange does nothing.
    knob->onValueChange = [this] { notifyValueChange(); };
    knobs[(size_t) index] = std::move (knob);
}

void EditorSection::buildAmpControls()
{
    sustainLabel = std::make_unique<juce::Label>();
    GroupSettingsPanelStyle::configureLabel (*sustainLabel, "Sustain", 1.0f);

    sustainBox = std::make_unique<juce::ComboBox>();
    sustainBox->setLookAndFeel (&comboLookAndFeel);
    sustainBox->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF1E1E1E));
    sustainBox->setColour (juce::ComboBox::outlineColourId, Theme::accentGroup.withAlpha ((juce::uint8) 0x9E));
    sustainBox->setColour (juce::ComboBox::buttonColourId, Theme::accentGroup.withAlpha ((juce::uint8) 0x47));
    sustainBox->setColour (juce::ComboBox::textColourId, Theme::interfaceText.withAlpha ((juce::uint8) 0xF0));
    sustainBox->setColour (juce::ComboBox::arrowColourId, juce::Colours::transparentBlack);
    comboLookAndFeel.setAccentColour (accentColour);
    // The ids start at 1 because a combo box uses 0 for nothing selected, the state
    // updateModeRestrictedControls selects to show its own text.
    sustainBox->addItem ("Enabled", 1);
    sustainBox->addItem ("Disabled", 2);
    sustainBox->setSelectedId (1, juce::dontSendNotification);
    sustainBox->onChange = [this]
    {
        const auto id = sustainBox->getSelectedId();
        // With nothing selected the last real choice is kept, so a mixed or restricted display
        // never overwrites sustainEnabled.
        if (id > 0)
            sustainEnabled = id == 1;
        notifyValueChange();
    };
}

void EditorSection::buildFilterControls()
{
    filterTypeToggle = std::make_unique<FilterOptionToggle>();
    filterTypeToggle->setOptions ({ { lowPass, "LP", true }, { highPass, "HP", true }, { bandPass, "BP", true } });
    filterTypeToggle->setSelectedId (lowPass);
    filterTypeToggle->setAccentColour (accentColour);
    filterTypeToggle->onChange = [this] { notifyValueChange(); };

    filterSlopeToggle = std::make_unique<FilterSlopeToggle>();
    filterSlopeToggle->setOptions ({ { 12, "12", true }, { 24, "24", true } });
    filterSlopeToggle->setSelectedId (12);
    filterSlopeToggle->setAccentColour (accentColour);
    filterSlopeToggle->onChange = [this]
    {
        // The rule runs before the report, so the owner reads a slope and type that go together.
        // With BP selected at 12, choosing 24 disables BP and moves the type to LP, and then the
        // change is reported.
        applyBandPassRule();
        notifyValueChange();
    };

    slotToggles = std::make_unique<SectionToggleColumn> (2, accentColour);
}

void EditorSection::buildPitchControls()
{
    pitchTrackLabel = std::make_unique<juce::Label>();
    GroupSettingsPanelStyle::configureLabel (*pitchTrackLabel, "Pitch Track", 1.0f);

    pitchTrackControl = std::make_unique<EnvelopeParameterControl> (juce::String());
    pitchTrackControl->setAccentColour (accentColour);
    // The control runs from 0 to 1 for 0 to 200 percent, so 0.5 is 100 percent, the value shown as
    // "Normal".
    pitchTrackControl->setValue (0.5f);
    pitchTrackControl->setValueText ("Normal");
    pitchTrackControl->setDefaultValue (0.5f); // also what a double-click restores
    pitchTrackControl->setDragPixelsPerRange (200.0f);
    pitchTrackControl->setValueTextEditor (sectiontext::formatPitchTrackValue, sectiontext::parsePitchTrackValue);
    pitchTrackControl->onValueChange = [this] (float v) { pitchTrackEdited (v); };
}

void EditorSection::buildModulationPanels()
{
    envelopePanel = std::make_unique<EnvelopePanel> (accentColour);
    // The shape passed in is ignored; the callback only says that something changed, and the owner
    // reads the new shape from the section.
    envelopePanel->getEnvelopeEditor().onShapeChanged = [this] (const EnvelopeEditorShape&)
    {
        if (envelopeChangeCallback)
            envelopeChangeCallback();
    };

    // The type decides which group of destinations the matrix works with.
    const auto group = type == Type::filter  ? filterDestinations
                       : type == Type::pitch ? pitchDestinations
                                             : amplitudeDestinations;
    matrixPanel = std::make_unique<ModulationMatrixPanel> (accentColour, group);
    // Only the amplitude matrix starts with a preset content; the filter and pitch matrices keep
    // what their editor starts with.
    if (type == Type::amp)
        matrixPanel->getEditor().setState (EditorPanelState::makeDefaultAmpMatrix());
}

void EditorSection::pitchTrackEdited (float value)
{
    // Tracking moves in whole percent of normal.
    const auto snapped = std::clamp ((float) sectiontext::pitchTrackPercent (value) / 200.0f, 0.0f, 1.0f);
    // The snapped position goes back into the control before the report, so the owner reads a
    // whole percent. The text is separate from the value and has to be set along with it.
    pitchTrackControl->setValue (snapped);
    pitchTrackControl->setValueText (sectiontext::formatPitchTrackValue (snapped));
    notifyValueChange();
}

void EditorSection::notifyValueChange() const
{
    // Calling an empty std::function throws, and edits can come before the owner has set a
    // callback.
    if (valueChangeCallback)
        valueChangeCallback();
}

void EditorSection::applyBandPassRule()
{
    // Amplitude and pitch rows have neither toggle and leave here.
    if (filterTypeToggle == nullptr || filterSlopeToggle == nullptr)
        return;
    // Band-pass exists only with the 12 dB slope.
    const auto bandPassAllowed = filterSlopeToggle->getSelectedId() < 18;
    // Works on the toggle's option list and hands it back only if the band-pass entry really
    // changed.
    auto options = filterTypeToggle->getOptions();
    auto changed = false;
    for (auto& option : options)
        if (option.id == bandPass && option.enabled != bandPassAllowed)
        {
            option.enabled = bandPassAllowed;
            changed = true;
        }
    if (changed)
        filterTypeToggle->setOptions (std::move (options));
    // A selection that has just been disabled falls back to low-pass. Returning to 12 enables
    // band-pass again but does not select it again.
    if (! bandPassAllowed && filterTypeToggle->getSelectedId() == bandPass)
        filterTypeToggle->setSelectedId (lowPass);
}

template <typename Fn>
void EditorSection::forEachChild (Fn&& fn) const
{
    // Every control the section owns has to be listed here, or addTo and setVisible pass it by.
    // The order is also the order in which addTo adds them, so later entries lie in front of
    // earlier ones.
    const std::array<juce::Component*, 12> children{
        knobs[0].get(),         knobs[1].get(),           knobs[2].get(),        filterSlopeToggle.get(),
        filterTypeToggle.get(), sustainLabel.get(),       sustainBox.get(),      pitchTrackLabel.get(),
        pitchTrackControl.get(), envelopePanel.get(), matrixPanel.get(), slotToggles.get()
    };
    for (auto* child : children)
        if (child != nullptr)
            fn (*child);
}

void EditorSection::addTo (juce::Component& parent)
{
    // The parent does not take ownership; a JUCE component removes itself from its parent when the
    // section deletes it.
    forEachChild ([&parent] (juce::Component& child) { parent.addAndMakeVisible (child); });
}

void EditorSection::setVisible (bool shouldBeVisible)
{
    forEachChild ([shouldBeVisible] (juce::Component& child) { child.setVisible (shouldBeVisible); });
}

void EditorSection::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    // The cast gives both pointers one type for the list; a null pointer stays null through it.
    for (auto* toggle : { filterTypeToggle.get(), static_cast<FilterOptionToggle*> (filterSlopeToggle.get()) })
        if (toggle != nullptr)
            toggle->setActive (active);
    // The sustain and pitch track controls depend on the mode as well as on active, so they are
    // refreshed together in one place.
    updateModeRestrictedControls();
}

void EditorSection::setModeRestricted (bool restricted)
{
    if (restricted != modeRestricted)
    {
        modeRestricted = restricted;
        updateModeRestrictedControls();
    }
    // Called even when the restriction is unchanged, since it compares with the matrix editor's
    // own setting and returns early if they agree.
    setLfoAndKeytrackSourcesEnabled (! restricted);
}

void EditorSection::setSustainMixed (bool mixed)
{
    if (sustainBox == nullptr)
        return;
    // Stored first and shown by the refresh, because a restricted section must keep showing
    // "Disabled" whatever this flag says.
    sustainMixed = mixed;
    updateModeRestrictedControls();
}

void EditorSection::updateModeRestrictedControls()
{
    // Enablement needs both conditions, but the texts below follow the mode alone: a merely
    // inactive row is dimmed and still shows its real values.
    const auto enabled = active && ! modeRestricted;
    if (sustainLabel != nullptr)
        sustainLabel->setEnabled (enabled);
    if (sustainBox != nullptr)
    {
        sustainBox->setEnabled (enabled);
        // The box's own text for "nothing selected" repaints it only when that text changes.
        if (modeRestricted)
        {
            sustainBox->setTextWhenNothingSelected ("Disabled");
            // Id 0 makes the box show the text set above. sustainEnabled is left alone, so lifting
            // the restriction brings the old choice back, and no notification is sent, so this
            // does not count as an edit.
            sustainBox->setSelectedId (0, juce::dontSendNotification);
        }
        else
        {
            sustainBox->setTextWhenNothingSelected (sustainMixed ? "Mixed" : "");
            // Mixed takes precedence over the real value: id 0 shows "Mixed", otherwise true
            // selects 1 and false selects 2.
            sustainBox->setSelectedId (sustainMixed ? 0 : sustainEnabled ? 1 : 2, juce::dontSendNotification);
        }
    }
    if (pitchTrackLabel != nullptr)
        pitchTrackLabel->setEnabled (enabled);
    if (pitchTrackControl != nullptr)
    {
        pitchTrackControl->setEnabled (enabled);
        pitchTrackControl->setLocked (modeRestricted);
        // A restriction hides the mixed mark without clearing pitchTrackMixed, so the mark returns
        // with the mode.
        pitchTrackControl->setMixed (! modeRestricted && pitchTrackMixed);
        // Only the text is replaced while restricted. The control keeps its value, and the proper
        // text is formed from it again afterwards.
        pitchTrackControl->setValueText (modeRestricted ? juce::String ("Normal")
                                                        : sectiontext::formatPitchTrackValue (pitchTrackControl->getValue()));
    }
}

void EditorSection::setLfoAndKeytrackSourcesEnabled (bool enabled)
{
    if (matrixPanel == nullptr)
        return;
    auto& editor = matrixPanel->getEditor();
    if (editor.areLfoAndKeytrackSourcesEnabled() == enabled)
        return;
    // Rows whose source is withdrawn fall back to None without a report: the owner converts the
    // instrument before it restricts the section, and the next edit publishes the matrix as shown.
    editor.setLfoAndKeytrackSourcesEnabled (enabled);
    // Each row's activity may depend on the source it has just lost or regained, so all rows are
    // refreshed.
    for (int row = 0; row < ModulationMatrixEditor::numRows; ++row)
        editor.updateRowActivity (row);
}

void EditorSection::setValueChangeCallback (std::function<void()> callback)
{
    valueChangeCallback = std::move (callback);
}

void EditorSection::setEnvelopeChangeCallback (std::function<void()> callback)
{
    envelopeChangeCallback = std::move (callback);
}

void EditorSection::setEnvelopeCornerLabel (const juce::String& text)
{
    if (envelopePanel != nullptr)
        envelopePanel->setCornerLabel (text);
}

void EditorSection::setMixedValueState (const std::array<bool, 5>& knobMixed, const std::array<bool, 6>& rowMixed)
{
    // Flags go by value position: each knob takes the flag at its own index, and position 3
    // belongs to pitch track.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] != nullptr)
            knobs[i]->setMixedValue (knobMixed[i]);
    // Remembered even while restricted or without the control, so that
    // updateModeRestrictedControls can show it later.
    pitchTrackMixed = knobMixed[3];
    if (pitchTrackControl != nullptr)
        pitchTrackControl->setMixed (! modeRestricted && pitchTrackMixed);
    if (matrixPanel != nullptr)
        matrixPanel->getEditor().setMixedDepthState (rowMixed);
}

SFZKnob* EditorSection::getKnob (int index) const noexcept
{
    // Indices out of range give null, as does a knob that was not built, so callers have one case
    // to test.
    return index >= 0 && index < (int) knobs.size() ? knobs[(size_t) index].get() : nullptr;
}

juce::Component* EditorSection::getSideControl() const noexcept
{
    // Decided by which control exists: slope for the filter row, pitch track for the pitch row,
    // otherwise the sustain box, which may itself be null.
    if (filterSlopeToggle != nullptr)
        return filterSlopeToggle.get();
    if (pitchTrackControl != nullptr)
        return pitchTrackControl.get();
    return sustainBox.get();
}

juce::Component* EditorSection::getSideLabel() const noexcept
{
    // The filter row has neither label, so it gets null and its slope toggle stands without one.
    return pitchTrackLabel != nullptr ? pitchTrackLabel.get() : sustainLabel.get();
}

juce::Component* EditorSection::getTopControl() const noexcept
{
    return type == Type::filter ? filterTypeToggle.get() : nullptr;
}
} // namespace velmora::ui

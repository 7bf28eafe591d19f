/*
 * Passes scale, colours and the bypassed look on to whichever widgets the section owns. Which
 * pointers are set depends on the section's type, so each use is guarded by a null check and the
 * same code serves all types. The colour pass reads the drum-mode flag at the moment of the call,
 * so the grey it chooses reflects the flag as it was then.
 */
#include "ui/soundeditor/EditorSection.h"

#include "ui/groups/GroupSettingsPanel.h"
#include "ui/kit/Theme.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using brevont::ui::Theme;

namespace
{
// The byte parameter selects JUCE's 0 to 255 overload of withAlpha; the float overload expects 0
// to 1. 0xE0 is about 88% opaque.
juce::Colour withAlphaByte (juce::Colour c, juce::uint8 alpha)
{
    return c.withAlpha (alpha);
}

constexpr float bypassedAlpha = 0.38f;
} // namespace

void EditorSection::setUiScale (float scale)
{
    // std::clamp hands a NaN straight through, so it has to be stopped before it reaches the
    // widgets.
    if (std::isnan (scale))
        return;
    const auto limited = std::clamp (scale, 0.5f, 2.0f);
    for (auto& knob : knobs)
        if (knob != nullptr)
            knob->setUiScale (limited);
    // The cast gives both entries one pointer type, without which the braced list has no element
    // type to deduce.
    for (auto* toggle : { filterTypeToggle.get(), static_cast<FilterOptionToggle*> (filterSlopeToggle.get()) })
        if (toggle != nullptr)
            toggle->setUiScale (limited);
    comboLookAndFeel.controlScale = limited;
    if (pitchTrackControl != nullptr)
        pitchTrackControl->setUiScale (limited);
    if (slotToggles != nullptr)
        slotToggles->setUiScale (limited);

    // Made from the scale as given, not the limited one: at 3 the knobs get 2 while the label font
    // is asked for 3.
    const auto font = GroupSettingsPanelStyle::labelFont (scale);
    for (auto* label : { sustainLabel.get(), pitchTrackLabel.get() })
        if (label != nullptr && label->getFont() != font)
        {
            label->setFont (font);
            label->repaint();
        }

    // The module panels limit the scale themselves.
    if (envelopePanel != nullptr)
        envelopePanel->setUiScale (scale);
    if (matrixPanel != nullptr)
        matrixPanel->setUiScale (scale);
}

void EditorSection::setVisualState (juce::Colour accent, juce::Colour text)
{
    // Stored before any greying, so getAccentColour still returns the section's real accent in
    // drum mode.
    accentColour = accent;
    // Drum mode fixes sustain and pitch tracking: their widgets go grey.
    const auto boxAccent = modeRestricted ? Theme::disabledText : accent;
    const auto boxText = modeRestricted ? Theme::disabledText : text;

    for (auto& knob : knobs)
        if (knob != nullptr)
        {
            knob->setAccentColour (accent);
            knob->setTextColour (text);
        }

    if (envelopePanel != nullptr)
    {
        auto& editor = envelopePanel->getEnvelopeEditor();
        editor.setAccentColour (accent);
        // The value controls take their own text colours, separate from the accent set on the
        // editor.
        for (int i = 0; i < EnvelopeEditor::numControls; ++i)
            editor.getControl (i).setTextColours (withAlphaByte (text, 0xE0), withAlphaByte (text, 0xF0));
        editor.repaint();
    }

    for (auto* toggle : { filterTypeToggle.get(), static_cast<FilterOptionToggle*> (filterSlopeToggle.get()) })
        if (toggle != nullptr)
        {
            toggle->setAccentColour (accent);
            toggle->setTextColour (text);
        }

    // The look and feel and the box's own colour ids both get the same possibly grey accent, which
    // keeps the two in step.
    comboLookAndFeel.setAccentColour (boxAccent);
    if (sustainBox != nullptr)
    {
        sustainBox->setColour (juce::ComboBox::outlineColourId, withAlphaByte (boxAccent, 0x9E));
        sustainBox->setColour (juce::ComboBox::buttonColourId, withAlphaByte (boxAccent, 0x38));
        sustainBox->setColour (juce::ComboBox::textColourId, withAlphaByte (boxText, 0xF0));
    }
    for (auto* label : { sustainLabel.get(), pitchTrackLabel.get() })
        if (label != nullptr)
            label->setColour (juce::Label::textColourId, withAlphaByte (boxText, 0xC7));

    if (pitchTrackControl != nullptr)
    {
        pitchTrackControl->setAccentColour (boxAccent);
        pitchTrackControl->setTextColours (withAlphaByte (boxText, 0xE0), boxText);
    }

    if (matrixPanel != nullptr)
    {
        auto& editor = matrixPanel->getEditor();
        editor.setAccentColour (accent);
        editor.setTextColour (text);
        // Both colours are in place before the rows are refreshed, and one repaint at the end
        // covers them all.
        for (int row = 0; row < ModulationMatrixEditor::numRows; ++row)
            editor.updateRowActivity (row);
        editor.repaint();
    }

    if (slotToggles != nullptr)
    {
        for (int i = 0; i < slotToggles->getNumButtons(); ++i)
            slotToggles->setButtonAccentColour (i, accent);
        slotToggles->setTextColour (text);
        for (int i = 0; i < slotToggles->getNumButtons(); ++i)
            slotToggles->getButton (i).repaint();
        slotToggles->repaint();
    }
}

void EditorSection::setFilterBypassedVisual (bool bypassed)
{
    // Amplitude and pitch sections leave here untouched, so callers need not check the type first.
    if (type != Type::filter)
        return;
    // Only the cutoff knob says "Off"; resonance and depth just dim.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] != nullptr)
            knobs[i]->setInactive (bypassed, i == 0);

    // Only a real change reaches the envelope panel and repaints it; the knobs, toggles and matrix
    // are given the state on each call.
    if (envelopePanel != nullptr && envelopePanel->isFilterBypassedVisual() != bypassed)
    {
        envelopePanel->setFilterBypassedVisual (bypassed);
        envelopePanel->getEnvelopeEditor().setAlpha (bypassed ? bypassedAlpha : 1.0f);
        envelopePanel->repaint();
    }

    for (auto* toggle : { filterTypeToggle.get(), static_cast<FilterOptionToggle*> (filterSlopeToggle.get()) })
        if (toggle != nullptr)
            toggle->setBypassed (bypassed);

    // Component alpha dims the editor as a whole, children included, and 1.0 restores it without
    // touching its colours.
    if (matrixPanel != nullptr)
        matrixPanel->getEditor().setAlpha (bypassed ? bypassedAlpha : 1.0f);
}
} // namespace velmora::ui

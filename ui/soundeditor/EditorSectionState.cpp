/*
 * Translates between one State and the live widgets, in both directions. The last two value slots
 * mean different things by type: slope and filter type for a filter, tracking percent for pitch.
 * Slots without a widget keep their defaults when read and are ignored when written.
 */
#include "ui/soundeditor/EditorSection.h"

#include "ui/kit/UiMath.h"
#include "ui/soundeditor/EditorSectionValueText.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
// Snaps to the two slopes there are, split halfway: 17 gives 12, 18 gives 24, and 0 gives 12.
constexpr int slopeOf (int roundedSlope) noexcept
{
    return roundedSlope < 18 ? 12 : 24;
}
} // namespace

EditorSection::State EditorSection::getState() const
{
    State state;
    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] != nullptr)
            state.values[i] = knobs[i]->getValue();
    if (filterSlopeToggle != nullptr)
        state.values[3] = slopeOf (filterSlopeToggle->getSelectedId());
    if (filterTypeToggle != nullptr)
        state.values[4] = filterTypeToggle->getSelectedId();
    if (envelopePanel != nullptr)
        state.envelope = envelopePanel->getEnvelopeEditor().getShape();
    if (matrixPanel != nullptr)
        state.matrix = matrixPanel->getEditor().getState();
    if (slotToggles != nullptr)
        state.slotIndex = slotToggles->getSelectedIndex();
    if (pitchTrackControl != nullptr)
        state.values[3] = sectiontext::pitchTrackPercent (pitchTrackControl->getValue());
    if (sustainBox != nullptr)
    {
        // While the box reads "Mixed" or "Disabled" the stored choice stands.
        const auto id = sustainBox->getSelectedId();
        // Id 1 is on and a higher id is off. JUCE reports 0 when no item is selected, and then the
        // stored field answers.
        state.sustainEnabled = id >= 1 ? id == 1 : sustainEnabled;
    }
    return state;
}

void EditorSection::setState (const State& state)
{
    for (size_t i = 0; i < knobs.size(); ++i)
        if (knobs[i] != nullptr)
            knobs[i]->setValueInternal (state.values[i], juce::dontSendNotification);

    // Rounded before the split, so 17.6 becomes 18 and selects 24.
    if (filterSlopeToggle != nullptr)
        filterSlopeToggle->setSelectedId (slopeOf (roundHalfAway (state.values[3])));
    if (filterTypeToggle != nullptr)
        filterTypeToggle->setSelectedId (roundHalfAway (state.values[4]));

    if (pitchTrackControl != nullptr)
    {
        // 150 gives 0.75, 250 is cut to 200 and gives 1, and negative values give 0.
        const auto percent = std::min (roundHalfAway (state.values[3]), 200);
        const auto value = percent < 1 ? 0.0f : std::min ((float) percent / 200.0f, 1.0f);
        pitchTrackControl->setValue (value);
        pitchTrackControl->setValueText (sectiontext::formatPitchTrackValue (value));
    }

    if (sustainBox != nullptr)
        sustainEnabled = state.sustainEnabled;
    // Has to follow the assignment above: the sustain box is not written here directly, only the
    // field is.
    updateModeRestrictedControls();
    applyBandPassRule();

    if (envelopePanel != nullptr)
        envelopePanel->getEnvelopeEditor().setShape (state.envelope);
    if (matrixPanel != nullptr)
        matrixPanel->getEditor().setState (state.matrix);

    if (slotToggles != nullptr)
    {
        // Needs at least one button, because std::clamp requires the lower bound not to exceed the
        // upper.
        const auto index = std::clamp (state.slotIndex, 0, slotToggles->getNumButtons() - 1);
        if (index != slotToggles->getSelectedIndex())
            slotToggles->setSelectedIndex (index);
    }
}
} // namespace velmora::ui

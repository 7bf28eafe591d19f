/*
 * Moves the panel's whole state out of and into its controls, and swaps the two filter slots
 * through the single filter row. Both slots live in filterSlotValues, filterSlotEnvelopes and
 * filterSlotMatrices, but the entry of the shown slot may lag behind the row, so getState overlays
 * the row and selectFilterSlot writes it back before switching. setState and selectFilterSlot
 * raise updatingControls while they write to the controls. setMixedValueState keeps its argument
 * so that a slot change can show the other slot's flags.
 */
#include "ui/soundeditor/EditorPanel.h"

#include "ui/kit/UiMath.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
// The order is the filter section's own value order: the three knobs, then slope, then mode.
// filterSlotOf is the inverse and has to change together with this, as do the flags in
// setMixedValueState.
std::array<double, 5> sectionValues (const EditorPanelFilterSlot& slot)
{
    return { slot.cutoff, slot.resonance, slot.depth, slot.slope, slot.mode };
}

EditorPanelFilterSlot filterSlotOf (const std::array<double, 5>& values)
{
    return { values[0], values[1], values[2], values[3], values[4] };
}

template <size_t n>
std::array<bool, n> flagsOf (std::initializer_list<bool> flags)
{
    // Entries beyond the given flags stay false and surplus flags are dropped: three flags in an
    // array of five leave the last two false.
    std::array<bool, n> result{};
    std::copy_n (flags.begin(), std::min (n, flags.size()), result.begin());
    return result;
}

int slotIndexOf (int field) noexcept
{
    // Maps zero and negative numbers to slot 0 and everything above to slot 1, so the result can
    // always index the two-slot stores.
    return field > 0 ? 1 : 0;
}
} // namespace

EditorPanelState EditorPanel::getState() const
{
    State st;

    const auto amp = ampSection->getState();
    // The positions match those setState fills: volume, pan, delay. The amplitude row has no use
    // for the last two.
    st.volumeDb = amp.values[0];
    st.pan = amp.values[1];
    st.ampDelay = amp.values[2];
    st.sustainPedalEnabled = amp.sustainEnabled;
    st.ampShape = amp.envelope;
    st.ampMatrix = amp.matrix;
    if (auto* envelope = ampSection->getEnvelopePanel())
        st.ampEnvelopeMixed = envelope->hasMixedEnvelopes();

    // The store holds the slot the row does not show; the shown one is what the row has now.
    const auto filter = filterSection->getState();
    const auto shown = slotIndexOf (activeFilterSlot);
    // The copy of the store comes first and the row overwrites its own slot after. With slot 1
    // shown, slot 0 comes from the store and slot 1 from the controls; in the reverse order,
    // unsaved edits of the row would be lost.
    st.filterSlots = filterSlotValues;
    st.filterShapes = filterSlotEnvelopes;
    st.filterMatrices = filterSlotMatrices;
    st.filterSlots[(size_t) shown] = filterSlotOf (filter.values);
    st.filterShapes[(size_t) shown] = filter.envelope;
    st.filterMatrices[(size_t) shown] = filter.matrix;
    st.selectedFilter = activeFilterSlot;
    if (auto* envelope = filterSection->getEnvelopePanel())
        st.filterEnvelopeMixed = envelope->hasMixedEnvelopes();

    const auto pitch = pitchSection->getState();
    st.pitchCoarse = pitch.values[0];
    st.pitchFine = pitch.values[1];
    st.pitchEnvelopeDepth = pitch.values[2];
    // The section holds this as a double while the state keeps whole cents per key: 99.6 becomes
    // 100, and 250 is limited to 200.
    st.pitchKeytrackCentsPerKey = std::clamp (roundHalfAway (pitch.values[3]), 0, 200);
    st.pitchShape = pitch.envelope;
    st.pitchMatrix = pitch.matrix;

    for (int i = 0; i < LfoSwitcherPanel::numLfos; ++i)
        st.lfos[(size_t) i] = lfoSwitcherPanel->getLfoEditor (i).getState();
    // The shown editor is recorded here and the pressed selector button further down; setState
    // follows the button.
    st.selectedLfo = lfoSwitcherPanel->getActiveLfo();

    for (int i = 0; i < KeytrackPanel::numKeytracks; ++i)
        if (auto* editor = keytrackPanel->getEditor (i))
            st.keytracks[(size_t) i] = editor->getState();
    st.selectedKeytrack = keytrackPanel->getActiveKeytrack();

    st.lfoColumnSelection = lfoToggles->getSelectedIndex();
    st.keytrackColumnSelection = keytrackToggles->getSelectedIndex();
    return st;
}

void EditorPanel::setState (const State& st)
{
    // The flag returns to its previous value when the function ends, whichever way it ends.
    const juce::ScopedValueSetter<bool> guard (updatingControls, true);

    EditorSection::State amp;
    // The zeros fill positions the amplitude row does not use.
    amp.values = { st.volumeDb, st.pan, st.ampDelay, 0.0, 0.0 };
    amp.envelope = st.ampShape;
    amp.matrix = st.ampMatrix;
    amp.sustainEnabled = st.sustainPedalEnabled;
    ampSection->setState (amp);
    if (auto* envelope = ampSection->getEnvelopePanel())
        envelope->setMixedEnvelopes (st.ampEnvelopeMixed);

    // The whole store is replaced before the active slot is picked, because the row is then filled
    // from the store and not from st directly.
    filterSlotValues = st.filterSlots;
    filterSlotEnvelopes = st.filterShapes;
    filterSlotMatrices = st.filterMatrices;
    activeFilterSlot = slotIndexOf (st.selectedFilter);
    // The matrix editor learns its filter before the section receives the matrix, so the new rows
    // arrive under the right slot. An unchanged index is not set again.
    if (auto* matrixPanel = filterSection->getMatrixPanel())
        if (matrixPanel->getEditor().getFilterIndex() != activeFilterSlot)
            matrixPanel->getEditor().setFilterIndex (activeFilterSlot);
    EditorSection::State filter;
    filter.values = sectionValues (filterSlotValues[(size_t) activeFilterSlot]);
    filter.envelope = filterSlotEnvelopes[(size_t) activeFilterSlot];
    filter.matrix = filterSlotMatrices[(size_t) activeFilterSlot];
    filter.slotIndex = activeFilterSlot;
    filterSection->setState (filter);
    if (auto* envelope = filterSection->getEnvelopePanel())
        envelope->setMixedEnvelopes (st.filterEnvelopeMixed);
    updateFilterModelLabel();

    EditorSection::State pitch;
    // Uses the same 0 to 200 limit as getState, so a value outside it does not reach the control.
    pitch.values = { st.pitchCoarse, st.pitchFine, st.pitchEnvelopeDepth,
                     (double) std::clamp (st.pitchKeytrackCentsPerKey, 0, 200), 0.0 };
    pitch.envelope = st.pitchShape;
    pitch.matrix = st.pitchMatrix;
    pitchSection->setState (pitch);

    for (int i = 0; i < LfoSwitcherPanel::numLfos; ++i)
        lfoSwitcherPanel->getLfoEditor (i).setState (st.lfos[(size_t) i]);
    for (int i = 0; i < KeytrackPanel::numKeytracks; ++i)
        if (auto* editor = keytrackPanel->getEditor (i))
            editor->setState (st.keytracks[(size_t) i]);

    // The selector buttons decide which editor shows; the record's own shown indices are older.
    lfoToggles->setSelectedIndex (std::clamp (st.lfoColumnSelection, 0, lfoToggles->getNumButtons() - 1));
    lfoSwitcherPanel->setActiveLfo (std::clamp (st.lfoColumnSelection, 0, LfoSwitcherPanel::numLfos - 1));
    keytrackToggles->setSelectedIndex (std::clamp (st.keytrackColumnSelection, 0, keytrackToggles->getNumButtons() - 1));
    keytrackPanel->setActiveKeytrack (std::clamp (st.keytrackColumnSelection, 0, KeytrackPanel::numKeytracks - 1));

    // Runs once the sections hold their new values, because it calls setActive on them, which
    // rewrites the sustain box and the pitch track text from those values.
    updateVisualAccents();
    refreshFilterBypassLook();
    updateKeytrackVisualDepths();
}

void EditorPanel::selectFilterSlot (int index)
{
    const auto next = index >= 1 ? 1 : 0;
    const auto shown = slotIndexOf (activeFilterSlot);
    {
        // The row still shows the old slot here, so its edits go back under the old index. Going
        // from 0 to 1, slot 0 is saved first and slot 1 loaded after; without this step the edits
        // of slot 0 would be gone on return. Choosing the slot already shown takes the same path
        // and still notifies.
        const auto row = filterSection->getState();
        filterSlotValues[(size_t) shown] = filterSlotOf (row.values);
        filterSlotEnvelopes[(size_t) shown] = row.envelope;
        filterSlotMatrices[(size_t) shown] = row.matrix;
    }

    activeFilterSlot = next;
    // Starts from the row's current state, so fields that do not belong to a slot keep their
    // values.
    auto show = filterSection->getState();
    show.values = sectionValues (filterSlotValues[(size_t) next]);
    show.envelope = filterSlotEnvelopes[(size_t) next];
    show.matrix = filterSlotMatrices[(size_t) next];
    show.slotIndex = next;
    {
        // The guard covers only this block, so the flag has its former value again by the time
        // notifyStateChanged runs.
        const juce::ScopedValueSetter<bool> guard (updatingControls, true);
        if (auto* matrixPanel = filterSection->getMatrixPanel())
            if (matrixPanel->getEditor().getFilterIndex() != next)
                matrixPanel->getEditor().setFilterIndex (next);
        filterSection->setState (show);
        // The kept flags are applied again because the row now stands for the other slot, which
        // has flags of its own.
        setMixedValueState (mixedValueState);
        refreshFilterBypassLook();
    }
    updateFilterModelLabel();
    notifyStateChanged();
}

void EditorPanel::setMixedValueState (const MixedValueState& mixed)
{
    mixedValueState = mixed;

    // Positions follow the section's values: mixed volume and delay with a plain pan give true,
    // false, true, and false for the two unused places.
    ampSection->setMixedValueState (flagsOf<5> ({ mixed.volumeDb, mixed.pan, mixed.ampDelay }), mixed.ampMatrixDepths);
    ampSection->setSustainMixed (mixed.sustainPedalEnabled);
    if (auto* envelope = ampSection->getEnvelopePanel())
        envelope->getEnvelopeEditor().setMixedValueState (mixed.ampEnvelope);

    const auto k = (size_t) slotIndexOf (activeFilterSlot);
    const auto& slot = mixed.filterSlots[k];
    // Only the shown slot's flags reach the row; those of the other slot wait in mixedValueState.
    filterSection->setMixedValueState (
        flagsOf<5> ({ slot.cutoff, slot.resonance, slot.depth, slot.slope, slot.mode }), mixed.filterMatrixDepths[k]);
    if (auto* envelope = filterSection->getEnvelopePanel())
        envelope->getEnvelopeEditor().setMixedValueState (mixed.filterEnvelopes[k]);

    // The fourth flag, for keytracking, is the position the section reads for its pitch track
    // control.
    pitchSection->setMixedValueState (
        flagsOf<5> ({ mixed.pitchCoarse, mixed.pitchFine, mixed.pitchEnvelopeDepth, mixed.pitchKeytrackCentsPerKey }),
        mixed.pitchMatrixDepths);
    if (auto* envelope = pitchSection->getEnvelopePanel())
        envelope->getEnvelopeEditor().setMixedValueState (mixed.pitchEnvelope);

    for (int i = 0; i < LfoSwitcherPanel::numLfos; ++i)
    {
        auto& editor = lfoSwitcherPanel->getLfoEditor (i);
        const auto& lfo = mixed.lfos[(size_t) i];
        const std::array<std::pair<EnvelopeParameterControl*, bool>, 3> boxes{
            { { &editor.getRateBox(), lfo.rate }, { &editor.getDelayBox(), lfo.delay }, { &editor.getAttackBox(), lfo.attack } }
        };
        // A box is touched only when its flag really changes.
        for (const auto& [box, shown] : boxes)
            if (box->isMixed() != shown)
                box->setMixed (shown);
    }
}

void EditorPanel::setEnvelopeMixedStates (bool ampEnvelopeMixed, bool filterEnvelopeMixed)
{
    // Marks the envelope panels as a whole, apart from the envelope flags that setMixedValueState
    // hands to the editors inside them. A missing panel is skipped.
    if (auto* envelope = ampSection->getEnvelopePanel())
        envelope->setMixedEnvelopes (ampEnvelopeMixed);
    if (auto* envelope = filterSection->getEnvelopePanel())
        envelope->setMixedEnvelopes (filterEnvelopeMixed);
}

void EditorPanel::updateFilterModelLabel()
{
    // The test keeps the index within the two names, by the same rule as slotIndexOf.
    filterSection->setEnvelopeCornerLabel (filterSlotNames[activeFilterSlot > 0 ? 1 : 0]);
}
} // namespace velmora::ui

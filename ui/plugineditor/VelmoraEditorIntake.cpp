// How the main view takes the processor's instrument after the document was rewritten in place (a save,
// an export, located samples), replaced by a foreign sample map or a conversion, or rebuilt after region
// edits.

#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

namespace velmora::ui
{
void VelmoraAudioProcessorEditor::discardPendingEdits()
{
    // The instrument replaces what the panels showed: edits still waiting belong to the old one.
    pendingPlaybackEdits.clear();
    cancelPendingUpdate();
    pendingRegionRows.clear();
    pendingScale.reset();
}

juce::String VelmoraAudioProcessorEditor::loadedInstrumentName (bool drums) const
{
    auto name = audioProcessor.getLoadedSfzFile().getFileNameWithoutExtension();
    if (name.isEmpty())
        name = audioProcessor.getLoadedSfzName();
    if (name.isEmpty())
        name = drums ? "New Drums" : "New Tone";
    return name;
}

void VelmoraAudioProcessorEditor::restoreFxStateFromProcessor()
{
    auto& state = mainView->getEditState();
    const auto& effects = audioProcessor.getFxEngine();
    const auto fxState = effects.getState();
    // Rack by rack, each slot's effect first: a slot given another effect starts from its defaults,
    // which the parameters then replace.
    for (const auto rack : { fx::RackType::send, fx::RackType::group, fx::RackType::master })
        for (int slot = 0; slot < fx::FxState::numSlotsPerRack; ++slot)
        {
            const auto& stored = fxState.slots[(size_t) fx::FxState::slotIndex (rack, slot)];
            state.setFxSlotEffect (rack, slot, stored.type, juce::dontSendNotification);
            state.setFxSlotAmount (rack, slot, stored.amount, juce::dontSendNotification);
            state.setFxSlotEnabled (rack, slot, stored.enabled, juce::dontSendNotification);
            state.setFxSlotParameterValues (rack, slot, stored.params, juce::dontSendNotification);
        }
    state.restoreNamedGroupFxStates (effects.getGroupStates());
}

void VelmoraAudioProcessorEditor::takeSavedInstrumentFromProcessor()
{
    // What the panels sent since belongs in the document the view reads back.
    flushAllPendingEdits();
    auto& state = mainView->getEditState();
    const auto structure = audioProcessor.getLoadedInstrumentStructure();
    const bool drums = structure.mode != InstrumentPlaybackMode::tone;

    const juce::ScopedValueSetter<bool> blocked (state.publishingBlocked, true);
    state.setSavedInstrumentStructure (structure);
    restoreFxStateFromProcessor();
    state.setImportedGlobalRuntimeSettings (audioProcessor.getLoadedGlobalRuntimeSettings());
    if (! drums)
    {
        for (const auto& groupName : audioProcessor.getLoadedGroupNames())
            state.setImportedGroupRuntimeSettings (groupName, audioProcessor.getLoadedGroupRuntimeSettings (groupName));
    }
    else
    {
        for (const auto& note : structure.drumNotes)
        {
            const int n = juce::jlimit (0, 127, (int) note.note);
            state.setImportedNoteRuntimeSettings (n, audioProcessor.getLoadedNoteRuntimeSettings (n));
        }
    }

    // A Save As names the instrument after its new file.
    const auto name = loadedInstrumentName (drums);
    state.projectName = name;
    mainView->getProjectNameHeader().setProjectName (name);
    mainView->setCurrentFileContext (audioProcessor.getLoadedSfzFile());
}

void VelmoraAudioProcessorEditor::takeImportedInstrumentFromProcessor()
{
    discardPendingEdits();

    auto& state = mainView->getEditState();
    const auto structure = audioProcessor.getLoadedInstrumentStructure();
    const bool drums = structure.mode != InstrumentPlaybackMode::tone;
    const auto name = loadedInstrumentName (drums);
    state.resetForNewInstrument (drums ? MainView::InstrumentMode::drums : MainView::InstrumentMode::tone, name, false);
    state.setImportedInstrumentStructure (structure);
    state.applyDefaultPresetToImportedSampleMap();
    mainView->getProjectNameHeader().setProjectName (name);
    mainView->setCurrentFileContext (audioProcessor.getLoadedSfzFile());
}

void VelmoraAudioProcessorEditor::takeRegionEditStructure()
{
    mainView->getEditState().takeStructureFromEngine (audioProcessor.getLoadedInstrumentStructure());
}
} // namespace velmora::ui

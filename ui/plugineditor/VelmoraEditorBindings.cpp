// The main view's 64 callbacks, bound to the processor and the two engines.

#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

#include "fx/FxParameterTables.h"

namespace velmora::ui
{
namespace
{
/** The velocity a region audition plays at. */
constexpr int auditionVelocity = 100;

/** The structure the engine plays after a structural edit, or none when the edit failed. */
std::optional<InstrumentStructure> structureAfter (plugin::VelmoraAudioProcessor& processor, bool succeeded)
{
    processor.refreshPluginStateCache();
    if (! succeeded)
        return std::nullopt;
    return processor.getLoadedInstrumentStructure();
}
} // namespace

void VelmoraAudioProcessorEditor::bindMainViewCallbacks()
{
    bindFileCommandCallbacks();
    bindEngineCallbacks();
    bindAuditionCallbacks();
    bindStructureCallbacks();
    bindSettingsCallbacks();
}

void VelmoraAudioProcessorEditor::bindFileCommandCallbacks()
{
    auto& view = *mainView;
    const auto command = [this] (FileCommand c) { return [this, c] { requestFileCommand ({ c }); }; };

    view.onLoadSfzRequested = command (FileCommand::loadSfz);
    view.onImportSoundFontRequested = command (FileCommand::importSoundFont);
    view.onImportExsRequested = command (FileCommand::importExs);
    view.onImportKorgRequested = command (FileCommand::importKorg);
    view.onImportDecentSamplerRequested = command (FileCommand::importDecentSampler);
    view.onImportKontaktRequested = command (FileCommand::importKontakt);
    view.onImportYamahaX7uRequested = command (FileCommand::importYamahaX7u);
    view.onImportYamahaX8uRequested = command (FileCommand::importYamahaX8u);
    view.onChooseLibraryFolderRequested = command (FileCommand::chooseLibraryFolder);
    view.onDownloadLibraryRequested = command (FileCommand::downloadLibrary);
    view.onLocateMissingSamplesRequested = command (FileCommand::locateMissingSamples);
    view.onPreviousFileRequested = command (FileCommand::previousFile);
    view.onNextFileRequested = command (FileCommand::nextFile);
    view.onNewToneInstrumentRequested = command (FileCommand::newToneInstrument);
    view.onNewDrumInstrumentRequested = command (FileCommand::newDrumInstrument);
    view.onConvertInstrumentModeRequested = command (FileCommand::convertInstrumentMode);
    view.onSaveRequested = command (FileCommand::save);
    view.onSaveAsRequested = command (FileCommand::saveAs);
    view.onExportAsRequested = command (FileCommand::exportAs);
    view.onOpenInKestrelleRequested = command (FileCommand::openInKestrelle);
    view.onLibraryRefreshRequested = command (FileCommand::libraryRefreshed);
    view.onUserManualRequested = command (FileCommand::userManual);
    view.onAboutRequested = command (FileCommand::about);

    view.onLibraryFileOpened = [this] (const juce::File& file)
    { requestFileCommand ({ FileCommand::openLibraryFile, file }); };
    view.onImportGroupFromLibraryFile = [this] (const juce::File& file)
    { requestFileCommand ({ FileCommand::importGroupFromLibraryFile, file }); };
    view.onImportDrumNotesFromLibraryFile = [this] (const juce::File& file, int note)
    { requestFileCommand ({ FileCommand::importDrumNotesFromLibraryFile, file, note }); };
    view.onRegionsRemovedWithSamples = [this] (const InstrumentStructure& structure,
                                               const std::vector<RegionEditState>& rows)
    { requestFileCommand ({ FileCommand::removeRegionsWithSamples, {}, -1, structure, rows }); };

    view.onFileContextRefreshRequested = [this]
    {
        mainView->setCurrentFileContext (audioProcessor.getLoadedSfzFile());
    };

    view.onLearnProgramChangeRequested = [this] (const juce::File& file) { handleLearnProgramChangeRequested (file); };
    view.onProgramChangeLearned = [this] (const library_settings::ProgramChangeAddress& address)
    { handleProgramChangeLearned (address); };
}

void VelmoraAudioProcessorEditor::runFileCommand (const FileCommandRequest& request)
{
    auto& commands = *fileCommands;
    using Format = engine::InstrumentFileFormat;
    switch (request.command)
    {
        case FileCommand::loadSfz: return commands.loadSfz();
        case FileCommand::importSoundFont: return commands.importFormat (Format::soundFont);
        case FileCommand::importExs: return commands.importFormat (Format::exs);
        case FileCommand::importKorg: return commands.importFormat (Format::korgMultisample);
        case FileCommand::importDecentSampler: return commands.importFormat (Format::decentSamplerPreset);
        case FileCommand::importKontakt: return commands.importFormat (Format::kontakt);
        case FileCommand::importYamahaX7u: return commands.importFormat (Format::yamaha, false);
        case FileCommand::importYamahaX8u: return commands.importFormat (Format::yamaha, true);
        case FileCommand::locateMissingSamples: return commands.locateMissingSamples();
        case FileCommand::openLibraryFile:
        case FileCommand::loadProgramChange: return commands.openLibraryFile (request.file);
        case FileCommand::previousFile: return commands.previousFile();
        case FileCommand::nextFile: return commands.nextFile();
        case FileCommand::newToneInstrument: return commands.newInstrument (InstrumentPlaybackMode::tone);
        case FileCommand::newDrumInstrument: return commands.newInstrument (InstrumentPlaybackMode::drums);
        case FileCommand::convertInstrumentMode: return commands.convertInstrumentMode();
        case FileCommand::save: return commands.save();
        case FileCommand::saveAs: return commands.saveAs();
        case FileCommand::exportAs: return commands.exportAs();
        case FileCommand::openInKestrelle: return commands.openInSampleEditor();
        case FileCommand::userManual: return commands.openUserManual();
        case FileCommand::about: return commands.showAbout();
        case FileCommand::removeRegionsWithSamples:
            return commands.removeRegionsWithSamples (request.structure, request.rows);
        case FileCommand::libraryRefreshed: return; // the table rescans itself
        case FileCommand::chooseLibraryFolder: return commands.chooseLibraryFolder();
        case FileCommand::downloadLibrary:
            // Forced: it downloads whatever is installed or silenced, once no load or dialog is in the way.
            if (notices == nullptr || ! notices->offerLibraryDownloadWhenReady (true))
                mainView->showToast ("The library download can start once the current load has finished.", false);
            return;
        case FileCommand::importGroupFromLibraryFile: return commands.importFromLibraryFile (request.file, -1);
        case FileCommand::importDrumNotesFromLibraryFile:
            return commands.importFromLibraryFile (request.file, juce::jlimit (0, 127, request.note));
    }
}

void VelmoraAudioProcessorEditor::bindEngineCallbacks()
{
    auto& view = *mainView;

    view.onOutputTrimChanged = [this] (double gainDb, double pan) { audioProcessor.setOutputTrim (gainDb, pan); };

    view.onGlobalRuntimeSettingsChanged = [this] (const GroupRuntimeSettings& settings)
    {
        // Only the bend range comes from the view; the rest stays what the instrument holds.
        auto global = audioProcessor.getLoadedGlobalRuntimeSettings();
        global.bendUp = settings.bendUp;
        global.bendDown = settings.bendDown;
        juce::String error;
        if (! audioProcessor.getEngine().setGlobalRuntimeSettings (global, &error))
            showError (error);
        audioProcessor.refreshPluginStateCache();
    };

    // The per-target publishing: one state for everything the current message sends.
    view.onGroupRuntimeSettingsChanged = [this] (const juce::String& target, const GroupRuntimeSettings& settings)
    {
        pendingPlaybackEdits.groupSettings.push_back ({ target, settings });
        triggerAsyncUpdate();
    };
    view.onNoteRuntimeSettingsChanged = [this] (int note, const GroupRuntimeSettings& settings)
    {
        pendingPlaybackEdits.noteSettings.push_back ({ note, settings });
        triggerAsyncUpdate();
    };
    view.onGroupEnabledChanged = [this] (const juce::String& target, bool enabled)
    {
        pendingPlaybackEdits.groupEnabled.push_back ({ target, enabled });
        triggerAsyncUpdate();
    };

    // Edits that rebuild the instrument wait for the next tick, the latest winning.
    view.onMicrotuningScaleChanged = [this] (const MicrotuningScale& scale) { pendingScale = scale; };
    view.onRegionEditStateChanged = [this] (const RegionEditState& row) { queueRegionRows ({ row }); };
    view.onRegionEditStatesChanged = [this] (const std::vector<RegionEditState>& rows)
    {
        if (! rows.empty())
            queueRegionRows (rows);
    };
    view.onRegionsRemoved = [this] (const InstrumentStructure& structure, const std::vector<RegionEditState>& rows)
    { removeRegions (structure, rows); };

    view.onFxSlotEffectChanged = [this] (const juce::String& target, fx::RackType rack, int slot, fx::EffectType type)
    { setFxSlotField (target, rack, slot, [type] (fx::FxSlotState& s) { s.type = type; }); };
    view.onFxSlotAmountChanged = [this] (const juce::String& target, fx::RackType rack, int slot, float amount)
    { setFxSlotField (target, rack, slot, [amount] (fx::FxSlotState& s) { s.amount = amount; }); };
    view.onFxSlotEnabledChanged = [this] (const juce::String& target, fx::RackType rack, int slot, bool enabled)
    { setFxSlotField (target, rack, slot, [enabled] (fx::FxSlotState& s) { s.enabled = enabled; }); };
    view.onFxSlotParametersChanged =
        [this] (const juce::String& target, fx::RackType rack, int slot, const std::array<float, 25>& values)
    { setFxSlotField (target, rack, slot, [&values] (fx::FxSlotState& s) { s.params = values; }); };
}

fx::FxSlotState VelmoraAudioProcessorEditor::currentFxSlot (const juce::String& target, fx::RackType rack, int slot)
{
    auto& effects = audioProcessor.getFxEngine();
    switch (rack)
    {
        case fx::RackType::send:
            return effects.getSendRack().getSlotState (slot);
        case fx::RackType::master:
            return effects.getMasterRack().getSlotState (slot);
        case fx::RackType::group:
            if (const auto groupRack = effects.getGroupRackForEditing (target.trim()))
                return groupRack->getSlotState (slot);
            break;
    }
    return {};
}

void VelmoraAudioProcessorEditor::setFxSlotField (const juce::String& target, fx::RackType rack, int slot,
                                                  const std::function<void (fx::FxSlotState&)>& change)
{
    if (slot < 0 || slot >= fx::FxState::numSlotsPerRack)
        return;
    if (rack != fx::RackType::send && rack != fx::RackType::group && rack != fx::RackType::master)
        return;

    auto state = currentFxSlot (target, rack, slot);
    change (state);
    audioProcessor.setFxSlot (target, rack, slot, state);
}

void VelmoraAudioProcessorEditor::bindAuditionCallbacks()
{
    auto& view = *mainView;

    // An audition plays with the settings the panels show: what waits is published first.
    view.onAuditionRegion = [this] (const RegionEditState& row)
    {
        flushPendingPlaybackEdits();
        audioProcessor.startRegionPreview (row.regionIndex, auditionVelocity);
    };
    view.onStopAudition = [this] { audioProcessor.stopRegionPreview(); };
    view.onAuditionNoteOn = [this] (int note, int velocity)
    {
        flushPendingPlaybackEdits();
        audioProcessor.pushUiNoteOn (note, juce::jlimit (1, 127, velocity));
    };
    view.onAuditionNoteOff = [this] (int note) { audioProcessor.pushUiNoteOff (note); };
}

void VelmoraAudioProcessorEditor::bindStructureCallbacks()
{
    auto& view = *mainView;
    auto& engine = audioProcessor.getEngine();

    view.onDuplicateGroup = [this, &engine] (const juce::String& source, const juce::String& newName)
    {
        flushAllPendingEdits();
        juce::String error;
        return structureAfter (audioProcessor, engine.duplicateGroupRegions (source, newName, &error));
    };
    view.onCopyGroup = [&engine] (const juce::String& target) -> std::optional<sfz::SfzGroupClipboardSnapshot>
    {
        if (engine.getInstrument() == nullptr)
            return std::nullopt;
        return sfz::SfzGroupClipboard::copyGroup (engine.document, target);
    };
    view.onPasteGroup = [this] (const sfz::SfzGroupClipboardSnapshot& snapshot, const juce::String& groupName,
                                const juce::String& replacedTarget, bool replace)
    {
        flushAllPendingEdits();
        juce::String error;
        return structureAfter (audioProcessor, audioProcessor.pasteGroupFromClipboard (snapshot, groupName,
                                                                                      replacedTarget, replace, &error));
    };
    view.onMergeGroups = [this, &engine] (const juce::StringArray& names, const juce::String& mergedName, bool roundRobin)
    {
        flushAllPendingEdits();
        juce::String error;
        return structureAfter (audioProcessor, engine.mergeGroups (names, mergedName, roundRobin, &error));
    };
    view.onRemoveGroups = [this, &engine] (const juce::StringArray& targets)
    {
        flushAllPendingEdits();
        juce::String error;
        return structureAfter (audioProcessor, engine.removeGroups (targets, &error));
    };
    view.onRenameGroup = [this] (const juce::String& target, const juce::String& newName)
    {
        flushAllPendingEdits();
        juce::String error;
        const bool renamed = audioProcessor.renameGroup (target, newName, &error);
        audioProcessor.refreshPluginStateCache();
        return renamed;
    };
    view.onRoundRobinStructureChanged = [this, &engine] (const InstrumentStructure& structure)
    {
        flushAllPendingEdits();
        juce::String error;
        const bool written = engine.setRoundRobinStructure (structure, &error);
        if (! written)
            showError (error.isNotEmpty() ? error : juce::String ("Could not update round robin mode."));
        return structureAfter (audioProcessor, written);
    };
    view.onDrumLayerOrderChanged = [this, &engine] (const std::vector<DrumLayerGroupOrder>& orders)
    {
        flushAllPendingEdits();
        juce::String error;
        return structureAfter (audioProcessor, engine.setDrumLayerOrders (orders, &error));
    };
    view.onGroupOrderChanged = [this] (const std::vector<int>& order)
    {
        flushAllPendingEdits();
        juce::String error;
        const bool reordered = audioProcessor.setToneGroupOrder (order, &error);
        if (! reordered)
            showError (error);
        return structureAfter (audioProcessor, reordered);
    };

    view.onCopyDrumNoteContent = [this, &engine] (int note)
    {
        // The clicked note, or every selected note when the selection holds it.
        const auto& selected = mainView->getEditState().selectedDrumNotes;
        std::vector<int> notes{ note };
        if (std::find (selected.begin(), selected.end(), note) != selected.end())
            notes = selected;
        auto copied = engine.copyDrumNotesToClipboard (notes);
        // The notes' panel settings and effects travel with their regions; without them no copy is kept.
        if (! copied.empty() && mainView->getEditState().copyDrumSettingsToClipboard (note, true))
            drumNoteContentClipboard() = std::move (copied);
    };
    view.onPasteDrumNoteContent = [this] (int note)
    {
        // Once the regions are in, the pasted notes are selected and take their copied settings and racks.
        if (pasteDrumNotes (drumNoteContentClipboard(), note))
            mainView->getEditState().pasteDrumSettingsFromClipboard (note, true);
    };
    view.hasDrumNoteContentClipboard = [] { return ! drumNoteContentClipboard().empty(); };
}

void VelmoraAudioProcessorEditor::bindSettingsCallbacks()
{
    auto& view = *mainView;
    const auto store = [] (const std::function<void (ui_settings::Settings&)>& change)
    {
        auto settings = ui_settings::load();
        change (settings);
        ui_settings::save (settings);
    };

    view.onUiScaleChanged = [this] (int percent) { setInterfaceSize (percent); };

    view.onSampleLoadingModeChanged = [this, store] (engine::SampleLoadingMode mode)
    {
        flushAllPendingEdits();
        juce::String error;
        if (! audioProcessor.setSampleLoadingMode (mode, &error))
        {
            showError ("Could not update preload mode.");
            mainView->getSettingsMenu().setSampleLoading (audioProcessor.getSampleLoadingMode());
            return;
        }
        audioProcessor.refreshLibraryPreloadConfiguration();
        store ([mode] (ui_settings::Settings& s) { s.sampleLoading = mode; });
        mainView->getSettingsMenu().setSampleLoading (mode);
    };
    view.onLibraryPreloadModeChanged = [this, store] (engine::LibraryPreloadMode mode)
    {
        store ([mode] (ui_settings::Settings& s) { s.libraryPreload = mode; });
        audioProcessor.setLibraryPreloadMode (mode);
        audioProcessor.refreshLibraryPreloadConfiguration();
        mainView->getSettingsMenu().setLibraryPreload (mode);
    };
    view.onSamplePoolOptionChanged = [this, store] (bool enabled)
    {
        audioProcessor.getSamplePool().setSampleCacheEnabled (enabled);
        store ([enabled] (ui_settings::Settings& s) { s.sampleCacheEnabled = enabled; });
        mainView->getSettingsMenu().setSampleCacheEnabled (enabled);
    };
    view.onSampleInterpolationModeChanged = [this, store] (engine::SampleInterpolationMode mode)
    {
        audioProcessor.setSampleInterpolationMode (mode);
        store ([mode] (ui_settings::Settings& s) { s.sampleInterpolation = mode; });
        mainView->getSettingsMenu().setSampleInterpolation (mode);
    };
}
} // namespace velmora::ui

// The editor's 33 ms timer and what it takes from the processor: parked loads, the MIDI rings, the
// triggered regions, meters, notices, load progress, the pool's cache state, restored plug-in states
// and the standalone device settings.

#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

#include "library/LibraryFileAccess.h"
#include "plugin/processor/StandaloneDeviceAccess.h"
#include "settings/library/LibraryPaths.h"
#include "settings/store/AppSettingsStore.h"

namespace velmora::ui
{
namespace
{
constexpr const char* deviceSection = "StandaloneAudioSettings";
constexpr const char* deviceStateTag = "AudioDeviceState";
} // namespace

void VelmoraAudioProcessorEditor::runTimerTick()
{
    // What a drag sent since the last tick reaches the engine once, before anything replaces the
    // instrument.
    flushPendingRebuildEdits();

    finishParkedActivation();
    openStartupPatchWhenDue();
    drainMidiRings();
    updateMeters();
    updateHeldKeysNotice();
    updateLoadProgress();
    mainView->getProjectNameHeader().advanceMarquee (juce::Time::getMillisecondCounter());
    updateSampleCacheState();
    updateWindowTitle();
    takeRestoredState();
    restoreStandaloneDeviceSettingsOnce();
    saveUiSettingsWhenChanged();
    audioProcessor.getEngine().collectRetiredSnapshots();
    // Start-up notices and the library download.
    notices->tick();
}

void VelmoraAudioProcessorEditor::openStartupPatchWhenDue()
{
    if (startupPatchDue == 0 || juce::Time::getMillisecondCounter() < startupPatchDue)
        return;
    startupPatchDue = 0;
    fileCommands->loadStartupPatch();
}

void VelmoraAudioProcessorEditor::finishParkedActivation()
{
    // The file commands' load finishes itself once the audio thread swapped it in (or at once without
    // audio); the swap flag is theirs while it runs.
    if (fileCommands->isLoading())
        return fileCommands->tick();

    // A load made past the file commands (a host's state, a test) that the audio thread swapped in
    // since the last tick: its document is taken over and the panels show the new instrument.
    if (audioProcessor.consumeDeferredSfzActivationFlag())
    {
        audioProcessor.applyInitialFxStateForLoadedDocument();
        takeInstrumentFromProcessor();
    }
}

void VelmoraAudioProcessorEditor::drainMidiRings()
{
    int lastVolume = -1, lastPan = -1;
    for (const auto& event : audioProcessor.drainMidiControllerUiEvents())
    {
        if (event.controller == 7)
            lastVolume = event.value;
        else if (event.controller == 10)
            lastPan = event.value;
    }
    if (lastVolume >= 0 || lastPan >= 0)
    {
        // An instrument whose regions say what controllers 7 and 10 move plays them so; the controls
        // follow them only where it states no use of them.
        const auto instrument = audioProcessor.getEngine().getInstrument();
        if (instrument.get() != routedControllersInstrument)
        {
            routedControllersInstrument = instrument.get();
            instrumentRoutesVolume = instrumentRoutesPan = false;
            if (instrument != nullptr)
                for (const auto& playable : instrument->regions)
                    for (const auto& route : playable.region.play.routes)
                    {
                        instrumentRoutesVolume = instrumentRoutesVolume || route.controller == 7;
                        instrumentRoutesPan = instrumentRoutesPan || route.controller == 10;
                    }
        }
        if (lastVolume >= 0 && ! instrumentRoutesVolume)
            mainView->handleMidiControllerEvent (7, lastVolume);
        if (lastPan >= 0 && ! instrumentRoutesPan)
            mainView->handleMidiControllerEvent (10, lastPan);
    }

    // Played drum notes gather into one selection while any of them is held.
    auto& state = mainView->getEditState();
    int focusNote = -1;
    for (const auto& event : audioProcessor.drainMidiNoteUiEvents())
    {
        const auto note = juce::jlimit (0, 127, event.note);
        if (! event.isNoteOn)
        {
            heldMidiNotes.reset ((size_t) note);
            continue;
        }
        heldMidiNotes.set ((size_t) note);
        if (! state.drumModeActive || ! state.midiSelectionNotes)
            continue;
        if (! state.midiNoteSelectionPending)
        {
            state.midiNoteSelectionPending = true;
            state.midiSelectedNotes.clear();
        }
        if (std::find (state.midiSelectedNotes.begin(), state.midiSelectedNotes.end(), note)
            == state.midiSelectedNotes.end())
            state.midiSelectedNotes.push_back (note);
        focusNote = note;
    }
    if (focusNote >= 0)
        state.handleDrumNotesSelected (focusNote, state.midiSelectedNotes);
    if (heldMidiNotes.none())
        state.midiNoteSelectionPending = false;

    drainTriggeredRegions();

    for (const auto& event : audioProcessor.drainMidiProgramChangeUiEvents())
        takeProgramChange (event);

    audioProcessor.consumeMidiActivityFlag();
}

void VelmoraAudioProcessorEditor::drainTriggeredRegions()
{
    triggeredRegions.clear();
    auto& queue = audioProcessor.getEngine().triggeredRegionQueue;
    int regionIndex = -1;
    while (queue.pop (regionIndex))
        triggeredRegions.push_back (regionIndex);
    if (! triggeredRegions.empty())
        mainView->getEditState().selectTriggeredRegionsFromMidi (triggeredRegions);
}

void VelmoraAudioProcessorEditor::takeProgramChange (const plugin::VelmoraAudioProcessor::MidiProgramChangeUiEvent& event)
{
    const library_settings::ProgramChangeAddress address{ event.bankMsb, event.bankLsb, event.program };
    auto& table = mainView->getLibraryTable();

    // Learning: the table stores it for its waiting file and tells the main view, whose callback closes
    // the waiting dialog with a toast.
    if (table.getProgramChangeLearnFile().isNotEmpty())
    {
        if (! table.assignProgramChange (address))
            dialog.hide();
        return;
    }

    // Not learning: the program change opens the library file it was learned for.
    for (const auto& [path, assigned] : table.settings.programChanges)
        if (assigned == address)
        {
            requestFileCommand ({ FileCommand::loadProgramChange, juce::File (path) });
            return;
        }
}

void VelmoraAudioProcessorEditor::handleLearnProgramChangeRequested (const juce::File& file)
{
    dialog.showWaiting ("Learn Program Change",
                        "Send a MIDI program change to assign it to " + file.getFileNameWithoutExtension() + ".",
                        "Cancel",
                        [this] { mainView->getLibraryTable().clearProgramChangeLearnFile(); });
    dialog.toFront (false);
}

void VelmoraAudioProcessorEditor::handleProgramChangeLearned (const library_settings::ProgramChangeAddress& address)
{
    dialog.hide();
    mainView->showToast ("Program Change learned: " + library_settings::formatProgramChangeAddress (address), false);
}

void VelmoraAudioProcessorEditor::updateMeters()
{
    mainView->getCpuMeter().addCpuReading (audioProcessor.getCpuLoadPercent());
    mainView->getOutputMeter().setPeakLevels (audioProcessor.getOutputPeakDb (0), audioProcessor.getOutputPeakDb (1));
}

void VelmoraAudioProcessorEditor::updateHeldKeysNotice()
{
    const auto& voices = audioProcessor.getEngine().voiceManager;
    const bool waiting = audioProcessor.isDeferredSfzLoadPending()
                         && (voices.getActiveNoteCount() > 0 || voices.isAnyNoteSustained());
    if (waiting == heldKeysNoticeShown)
        return;

    heldKeysNoticeShown = waiting;
    auto& header = mainView->getProjectNameHeader();
    if (waiting)
        header.showProgress (heldKeysNotice);
    else if (! loadProgressShown)
        header.hideProgress();
}

void VelmoraAudioProcessorEditor::updateLoadProgress()
{
    auto reading = loadProgress.read();
    if (fileCommands->isLoading())
    {
        const auto& progress = fileCommands->getLoader().getProgress();
        reading = { true, progress.getTitle(), progress.getStage(), progress.getFraction(), progress.isIndeterminate() };
    }
    auto& header = mainView->getProjectNameHeader();
    if (reading.active)
    {
        // A newer load names another file.
        if ((! loadProgressShown || reading.title != loadProgressTitle) && ! heldKeysNoticeShown)
            mainView->showLoadProgress (reading.title, reading.stage);
        loadProgressShown = true;
        loadProgressTitle = reading.title;
        // The instrument is read and compiled first; from this fraction on its samples load.
        constexpr double samplePhaseStart = 0.2;
        header.setProgress (reading.fraction, ! reading.indeterminate && reading.fraction >= samplePhaseStart);
    }
    else if (loadProgressShown)
    {
        loadProgressShown = false;
        loadProgressTitle = {};
        if (! heldKeysNoticeShown)
            mainView->hideLoadProgress();
    }
}

void VelmoraAudioProcessorEditor::updateSampleCacheState()
{
    auto& menu = mainView->getSettingsMenu();
    const bool enabled = audioProcessor.getSamplePool().isSampleCacheEnabled();
    if (menu.isSampleCacheEnabled() != enabled)
        menu.setSampleCacheEnabled (enabled);
}

void VelmoraAudioProcessorEditor::takeRestoredState()
{
    const auto generation = audioProcessor.stateRestoreGeneration.load();
    if (generation == seenRestoreGeneration)
        return;
    seenRestoreGeneration = generation;

    // The trim first, then the instrument.
    mainView->getEditState().setOutputTrimSettings (audioProcessor.getOutputTrimVolumeDb(),
                                                    audioProcessor.getOutputTrimPan());
    takeInstrumentFromProcessor();
}

void VelmoraAudioProcessorEditor::takeInstrumentFromProcessor()
{
    discardPendingEdits();

    auto& state = mainView->getEditState();
    const auto structure = audioProcessor.getLoadedInstrumentStructure();
    const bool drums = structure.mode != InstrumentPlaybackMode::tone;
    const auto mode = drums ? MainView::InstrumentMode::drums : MainView::InstrumentMode::tone;
    const auto name = loadedInstrumentName (drums);

    const juce::ScopedValueSetter<bool> blocked (state.publishingBlocked, true);
    state.resetForNewInstrument (mode, name, false);
    state.setImportedInstrumentStructure (structure);
    const auto global = audioProcessor.getLoadedGlobalRuntimeSettings();
    if (! drums)
    {
        state.setImportedGlobalRuntimeSettings (global);
        const auto names = audioProcessor.getLoadedGroupNames();
        state.setImportedGroupNames (names);
        for (const auto& groupName : names)
            state.setImportedGroupRuntimeSettings (groupName, audioProcessor.getLoadedGroupRuntimeSettings (groupName));
    }
    else
    {
        state.setImportedGlobalRuntimeSettings (global);
        for (const auto& note : structure.drumNotes)
        {
            const int n = juce::jlimit (0, 127, (int) note.note);
            state.setImportedNoteRuntimeSettings (n, audioProcessor.getLoadedNoteRuntimeSettings (n));
        }
    }

    restoreFxStateFromProcessor();
    mainView->getProjectNameHeader().setProjectName (name);
    mainView->setCurrentFileContext (audioProcessor.getLoadedSfzFile());
}

void VelmoraAudioProcessorEditor::updateWindowTitle()
{
    // Only a window of our own (the standalone program's) carries the title; a host names its own.
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr)
        return;
    auto instrument = audioProcessor.getLoadedSfzFile().getFileName();
    if (instrument.isEmpty())
        instrument = audioProcessor.getLoadedSfzName();
    const juce::String program ("Velmora");
    const auto title = instrument.isEmpty() ? program : program + " - " + instrument;
    if (window->getName() != title)
        window->setName (title);
}

void VelmoraAudioProcessorEditor::restoreStandaloneDeviceSettingsOnce()
{
    if (deviceSettingsRestored)
        return;
    deviceSettingsRestored = true;

    auto& access = plugin::StandaloneDeviceAccess::get();
    if (! access.isAvailable())
        return;
    if (const auto section = app_settings_store::loadSection (deviceSection))
        if (const auto* stored = section->getChildByName (deviceStateTag))
            if (const auto* device = stored->getFirstChildElement())
                access.applyDeviceState (*device);
}

void VelmoraAudioProcessorEditor::saveStandaloneDeviceSettings()
{
    auto& access = plugin::StandaloneDeviceAccess::get();
    if (! deviceSettingsRestored || ! access.isAvailable())
        return;
    const auto device = access.createDeviceState();
    if (device == nullptr)
        return;

    juce::XmlElement section (deviceSection);
    auto* stored = section.createNewChildElement (deviceStateTag);
    stored->addChildElement (new juce::XmlElement (*device));
    app_settings_store::saveSection (section);
}
} // namespace velmora::ui

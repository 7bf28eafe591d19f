#pragma once

#include "plugin/processor/InstrumentFileOpenTarget.h"
#include "plugin/processor/PlaybackStateEdits.h"
#include "plugin/processor/VelmoraAudioProcessor.h"
#include "settings/interface/UiSettings.h"
#include "sfz/editing/SfzGroupClipboard.h"
#include "ui/dialogs/LoadReportDialog.h"
#include "ui/dialogs/Sf2PresetDialog.h"
#include "ui/dialogs/SfzConfirmDialog.h"
#include "ui/kit/KeyboardFocusReturn.h"
#include "ui/kit/SFZLookAndFeel.h"
#include "ui/mainview/MainView.h"
#include "ui/plugineditor/EditorLoadProgress.h"
#include "ui/plugineditor/EditorNotices.h"
#include "ui/plugineditor/EditorTick.h"
#include "ui/plugineditor/FileCommands.h"
#include "ui/plugineditor/VelmoraEditorFactory.h"
#include "ui/widgets/HoverTooltips.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::ui
{
/** The instrument's window: it owns the main view, binds every one of its callbacks to the processor
    and the engines, and drives it from a 33 ms timer (parked loads, the MIDI rings, the triggered
    regions, meters, the held-keys notice, load progress, the pool's cache state, a restored plug-in
    state, the standalone device settings, retired snapshots). Its size is 67 to 160 % of the design
    size with the aspect kept, stored as the interface size.

    Edits of the published playback state are collected over one message and applied together (and at
    once before anything that reads or rewrites the document); region-row and microtuning edits, which
    rebuild the instrument, reach the engine at most once per tick with the latest rows. Message thread
    only; the host or the standalone window owns it once createEditor made it. */
class VelmoraAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::FileDragAndDropTarget,
                                    public plugin::InstrumentFileOpenTarget,
                                    private juce::AsyncUpdater
{
public:
    static constexpr int timerIntervalMs = 33;

    struct Options
    {
        /** The display area the first size must fit when none is stored; empty: the main display's
            user area (the largest fitting size of 100, 90, 80, 70 %). */
        std::function<juce::Rectangle<int>()> displayArea;
        /** Off for tests and benches that run the ticks themselves (the startup patch is not opened
            then either). */
        bool startTimer = true;
        /** Where the file commands ask for files; empty: the desktop's file choosers. */
        std::function<std::unique_ptr<FileChooserPort>()> makeChooser;
        /** How the About box and the manual open their https pages; empty: xdg-open. */
        FileCommands::LinkOpener linkOpener;
    };

    /** The delay after the window opens before the library's startup patch loads. */
    static constexpr int startupPatchDelayMs = 250;

    explicit VelmoraAudioProcessorEditor (plugin::VelmoraAudioProcessor& processor);
    VelmoraAudioProcessorEditor (plugin::VelmoraAudioProcessor& processor, Options options);
    ~VelmoraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** Dropped files open as the standalone's command line and the File menu open them (openFiles). */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    MainView& getMainView() noexcept { return *mainView; }
    FileCommands& getFileCommands() noexcept { return *fileCommands; }
    /** The one road of every open: the chooser's files, a drop and the standalone's command line. */
    void openFiles (const juce::Array<juce::File>& files) { fileCommands->openFiles (files); }
    void openInstrumentFiles (const juce::Array<juce::File>& files,
                              std::function<void (const plugin::InstrumentFileOpener::Result&)> report) override
    {
        fileCommands->openFiles (files, std::move (report));
    }
    SfzConfirmDialog& getDialog() noexcept { return dialog; }
    /** The whole report of the last load, opened by the toast's "Details". */
    LoadReportDialog& getLoadReport() noexcept { return loadReport; }
    /** An open that succeeded with warnings: the toast shows the count and the most useful warning and
        offers every warning under "Details". Nothing without warnings. */
    void showLoadReport (const plugin::InstrumentFileOpener::Result& result);
    /** The dialog just shown moves beside the visible toast, which stays in sight and in reach. */
    void keepDialogBesideToast();
    /** The choice of a SoundFont preset, of groups or of drum notes before an import goes on. */
    Sf2PresetDialog& getChoiceDialog() noexcept { return choiceDialog; }
    plugin::VelmoraAudioProcessor& getProcessor() noexcept { return audioProcessor; }
    const EditorTick& getTick() const noexcept { return tick; }
    const HoverTooltips& getTooltips() const noexcept { return tooltips; }

    /** One tick of the timer, in the order the duties run. */
    void runTimerTick();

    /** The interface size the window shows now (67 ... 160). */
    int getInterfaceSizePercent() const noexcept { return uiSettings.interfaceSizePercent; }
    const ui_settings::Settings& getUiSettings() const noexcept { return uiSettings; }

    /** Applies the pending playback-state edits in one publish; nothing when none wait. */
    void flushPendingPlaybackEdits();
    const plugin::PlaybackStateEdits& getPendingPlaybackEdits() const noexcept { return pendingPlaybackEdits; }
    /** Hands the waiting region rows and scale to the engine (playback edits first). */
    void flushPendingRebuildEdits();
    /** Everything waiting: what a save, a load, a capture or closing the window runs first. */
    void flushAllPendingEdits();
    /** How many region-row rebuilds the engine was asked for so far. */
    int getRegionRebuildCount() const noexcept { return regionRebuilds; }

    /** Restores the main view from the processor's instrument, as after a restored plug-in state: the
        structure, names and settings in intake order, the effects and the output trim. */
    void takeInstrumentFromProcessor();
    /** After a save, an export or located samples rewrote the document: the view takes it and keeps its
        group focus, drum-note focus and layer selection: the structure as saved, the effects, the
        global and each group's or note's settings as the document now holds them. */
    void takeSavedInstrumentFromProcessor();
    /** A foreign sample map imported or the instrument converted to the other mode: the view starts
        afresh on the processor's instrument and the mode defaults are applied and sent. */
    void takeImportedInstrumentFromProcessor();
    /** The engine rebuilt the instrument after region rows were edited or removed: the structure taken
        with the selection handled again and every group sent. */
    void takeRegionEditStructure();
    /** The standalone window's title: the program and the open instrument's file. */
    void updateWindowTitle();

    //==============================================================================================
    // The main view's file callbacks, each named; runFileCommand hands them to the file commands.
    enum class FileCommand
    {
        loadSfz,
        importSoundFont,
        importExs,
        importKorg,
        importDecentSampler,
        importKontakt,
        importYamahaX7u,
        importYamahaX8u,
        chooseLibraryFolder,
        chooseSampleEditor,
        downloadLibrary,
        locateMissingSamples,
        openLibraryFile,
        importGroupFromLibraryFile,
        importDrumNotesFromLibraryFile,
        previousFile,
        nextFile,
        newToneInstrument,
        newDrumInstrument,
        convertInstrumentMode,
        save,
        saveAs,
        exportAs,
        openInKestrelle,
        libraryRefreshed,
        userManual,
        about,
        removeRegionsWithSamples,
        loadProgramChange
    };
    struct FileCommandRequest
    {
        FileCommand command = FileCommand::loadSfz;
        juce::File file;
        int note = -1;
        InstrumentStructure structure;
        std::vector<RegionEditState> rows;
    };
    /** The file commands' entry: runFileCommand unless a test listens instead. */
    std::function<void (const FileCommandRequest&)> onFileCommand;
    void runFileCommand (const FileCommandRequest& request);

    /** The engine's structure shown again with publishing blocked, after an edit went through or not. */
    void pushEngineStructure();
    /** The group paste: the snapshot added as a new group under the name (onPasteGroup), then the panels
        take the structure and the new group's settings. False, with a message, when it was refused. */
    bool pasteGroupAsNew (const sfz::SfzGroupClipboardSnapshot& snapshot, const juce::String& name);
    /** The drum-note paste: the copied notes from the note upwards, then the panels take the structure
        and the pasted notes' settings. False, with a message, when they do not fit. */
    bool pasteDrumNotes (const std::vector<sfz::SfzDrumNoteClipboardSnapshot>& notes, int note);
    /** The in-window "Region Edit" message. */
    void showRegionEditMessage (const juce::String& text);
    /** Loads and imports report here; the timer shows it in the header. */
    EditorLoadProgress& getLoadProgress() noexcept { return loadProgress; }

    /** The process-wide clipboard of drum notes copied with their content: every editor of the process
        shares it, and it outlives the window it was filled in. */
    static std::vector<sfz::SfzDrumNoteClipboardSnapshot>& drumNoteContentClipboard();

    //==============================================================================================
    // Start-up notices and the library download: the update notice, the library offer and a running
    // download (EditorNotices). The "Download Library" command calls
    // getNotices().offerLibraryDownloadWhenReady (true); the About box adds aboutLibraryLines().
    EditorNotices& getNotices() noexcept { return *notices; }
    //==============================================================================================

    /** The notice while a prepared load waits for every key and the sustain pedal to be released. */
    static constexpr const char* heldKeysNotice = "Waiting for released keys";

private:
    void handleAsyncUpdate() override;

    // Set-up (VelmoraEditorBindings.cpp).
    void bindMainViewCallbacks();
    void bindFileCommandCallbacks();
    void bindEngineCallbacks();
    void bindAuditionCallbacks();
    void bindStructureCallbacks();
    void bindSettingsCallbacks();
    void requestFileCommand (FileCommandRequest request);
    void setFxSlotField (const juce::String& target, fx::RackType rack, int slot,
                         const std::function<void (fx::FxSlotState&)>& change);
    fx::FxSlotState currentFxSlot (const juce::String& target, fx::RackType rack, int slot);

    // Intake (VelmoraEditorIntake.cpp).
    /** The processor's effects into the view, slot by slot, then the per-group and per-note racks. */
    void restoreFxStateFromProcessor();
    /** Edits still waiting are dropped: the instrument they were made on is being replaced. */
    void discardPendingEdits();
    /** The loaded file's name, else the instrument's, else "New Tone" or "New Drums". */
    juce::String loadedInstrumentName (bool drums) const;

    // Region and structure edits.
    void queueRegionRows (const std::vector<RegionEditState>& rows);
    void removeRegions (const InstrumentStructure& structure, const std::vector<RegionEditState>& rows);
    void showError (const juce::String& text);
    void showLoadReportDetails();

    // Size.
    void applyInitialSize (const Options& options);
    void setInterfaceSize (int percent);

    // Timer duties (VelmoraEditorTimer.cpp), in their order.
    void finishParkedActivation();
    void openStartupPatchWhenDue();
    void drainMidiRings();
    void drainTriggeredRegions();
    void takeProgramChange (const plugin::VelmoraAudioProcessor::MidiProgramChangeUiEvent& event);
    void handleLearnProgramChangeRequested (const juce::File& file);
    void handleProgramChangeLearned (const library_settings::ProgramChangeAddress& address);
    void updateMeters();
    void updateHeldKeysNotice();
    void updateLoadProgress();
    void updateSampleCacheState();
    void takeRestoredState();
    void restoreStandaloneDeviceSettingsOnce();
    void saveStandaloneDeviceSettings();
    void saveUiSettingsWhenChanged();

    plugin::VelmoraAudioProcessor& audioProcessor;
    std::unique_ptr<MainView> mainView;
    SfzConfirmDialog dialog;
    Sf2PresetDialog choiceDialog;
    LoadReportDialog loadReport;
    // Runs runTimerTick every timerIntervalMs once started (at the window's display frames).
    EditorTick tick{ *this, timerIntervalMs, [this] { runTimerTick(); } };
    // Shows the tooltips of the window's components (the region table's whole sample paths).
    HoverTooltips tooltips{ *this, 700 };
    EditorLoadProgress loadProgress;
    std::unique_ptr<FileCommands> fileCommands;
    // Keys typed into a field clicked right after a pop-up menu reach that field.
    keyboard_focus::ClickedFieldKeepsFocus clickedFieldFocus{ *this };

    ui_settings::Settings uiSettings;
    bool uiSettingsDirty = false;
    bool applyingSize = false;

    plugin::PlaybackStateEdits pendingPlaybackEdits;
    std::vector<RegionEditState> pendingRegionRows;
    std::optional<MicrotuningScale> pendingScale;
    int regionRebuilds = 0;

    std::uint64_t seenRestoreGeneration = 0;
    bool deviceSettingsRestored = false;
    std::bitset<128> heldMidiNotes;
    /** Whether the loaded instrument's regions route controllers 7 and 10 themselves (then those no
        longer move the volume and pan controls), worked out once per instrument. */
    const void* routedControllersInstrument = nullptr;
    bool instrumentRoutesVolume = false, instrumentRoutesPan = false;
    std::vector<int> triggeredRegions;
    bool loadProgressShown = false;
    juce::String loadProgressTitle; // the name the header shows while the load fills it
    bool heldKeysNoticeShown = false;
    juce::uint32 startupPatchDue = 0;  // when the timer opens the startup patch; 0: done or never

    // Start-up notices and the library download: made last, destroyed first (it joins its threads).
    std::unique_ptr<EditorNotices> notices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraAudioProcessorEditor)
};

} // namespace velmora::ui

#pragma once

#include "fx/EffectType.h"
#include "fx/FxState.h"
#include "settings/library/LibrarySettings.h"
#include "sfz/editing/DrumLayerGroupOrder.h"
#include "sfz/editing/SfzGroupClipboard.h"
#include "sfz/settings/EngineModes.h"
#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/settings/MicrotuningScale.h"
#include "sfz/structure/InstrumentStructure.h"
#include "ui/groups/GroupSettingsPanel.h"
#include "ui/groups/GroupsPanel.h"
#include "ui/header/KestrelleEditButton.h"
#include "ui/header/SfzHeaderCommandButton.h"
#include "ui/header/SfzPerformanceMeter.h"
#include "ui/kit/QuietTextEditor.h"
#include "ui/kit/SFZPanel.h"
#include "ui/kit/VelmoraTitle.h"
#include "ui/library/LibraryBrowserTable.h"
#include "ui/mainview/MainViewEditState.h"
#include "ui/mainview/MainViewLayout.h"
#include "ui/mainview/MainViewPanelPorts.h"
#include "ui/models/RegionReferenceRemovalModel.h"
#include "ui/menus/FileMenuDropdown.h"
#include "ui/menus/SettingsMenuDropdown.h"
#include "ui/soundeditor/EditorPanel.h"
#include "ui/tuning/MicrotuningScaleEditor.h"
#include "ui/widgets/EnvelopeParameterControl.h"
#include "ui/widgets/SfzProjectNameHeader.h"
#include "ui/widgets/SfzToast.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::ui
{
/** The whole window content of the instrument editor: the header band (title, logo, project name, file
    navigation, menus, meters, view buttons and the global output controls), group settings, the groups
    column with the modulators, the sound editor, the scales editor, the library browser with its
    header row, the File and Settings menus and the toast. It owns every panel and the edit state with
    every group's and note's records, lays them out for any size and scale, and turns each child event
    into a named handler of its own, which ends in one of the public callbacks below. It never talks to
    the processor or the engine: the plug-in editor binds the callbacks and drives it from its timer.
    No timer of its own. Message thread only.

    The file split: MainView.cpp (construction, content and FX views), MainViewSetup.cpp (child set-up
    and the callback wiring), MainViewResize.cpp (scaling and bounds), MainViewLayout (the pure layout),
    MainViewStatus, MainViewInput, MainViewOutput, MainViewMidi and MainViewLibraryHandlers (the header,
    input, global controls, MIDI follow and library and menu handlers), MainViewHandlers (the rest). */
class MainView : public juce::Component
{
public:
    enum class ContentView
    {
        Editor = 0,
        Scales = 1,
        Library = 2
    };
    using InstrumentMode = MainViewEditState::InstrumentMode;
    using FxViewMode = EditorPanel::FxViewMode;

    /** Hears every mouse-down inside the view (registered for all nested children) and hands it to
        dismissDropdownsForMouseEvent. */
    class DropdownDismissMouseListener : public juce::MouseListener
    {
    public:
        explicit DropdownDismissMouseListener (MainView& ownerView) : owner (ownerView) {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        MainView& owner;
    };

    /** A transparent cover of the groups column while another content view is shown: a click on it
        returns to the editor. Paints nothing. */
    class GroupsInteractionOverlay : public juce::Component
    {
    public:
        GroupsInteractionOverlay();
        std::function<void()> onMouseDown;
        void mouseDown (const juce::MouseEvent&) override;
    };

    MainView();
    ~MainView() override;

    //==============================================================================================
    // The public callbacks, bound by the editor; each is skipped while empty.

    std::function<void()> onLoadSfzRequested;
    std::function<void()> onImportSoundFontRequested;
    std::function<void()> onImportExsRequested;
    std::function<void()> onImportKorgRequested;
    std::function<void()> onImportDecentSamplerRequested;
    std::function<void()> onImportKontaktRequested;
    std::function<void()> onImportYamahaX7uRequested;
    std::function<void()> onImportYamahaX8uRequested;
    std::function<void()> onChooseLibraryFolderRequested;
    std::function<void()> onChooseSampleEditorRequested;
    std::function<void()> onDownloadLibraryRequested;
    std::function<void()> onLocateMissingSamplesRequested;
    std::function<void (const juce::File&)> onLibraryFileOpened;
    std::function<void (const juce::File&)> onLearnProgramChangeRequested;
    std::function<void (const library_settings::ProgramChangeAddress&)> onProgramChangeLearned;
    std::function<void (const juce::File&)> onImportGroupFromLibraryFile;
    std::function<void (const juce::File&, int targetNote)> onImportDrumNotesFromLibraryFile;
    std::function<void (int note)> onCopyDrumNoteContent;
    std::function<void (int note)> onPasteDrumNoteContent;
    std::function<bool()> hasDrumNoteContentClipboard;
    std::function<void()> onPreviousFileRequested;
    std::function<void()> onNextFileRequested;
    std::function<void()> onNewToneInstrumentRequested;
    std::function<void()> onNewDrumInstrumentRequested;
    std::function<void()> onConvertInstrumentModeRequested;
    std::function<void()> onSaveRequested;
    std::function<void()> onSaveAsRequested;
    std::function<void()> onExportAsRequested;
    std::function<void()> onOpenInKestrelleRequested;
    std::function<void()> onFileContextRefreshRequested;
    std::function<void()> onLibraryRefreshRequested;
    std::function<void()> onUserManualRequested;
    std::function<void()> onAboutRequested;
    std::function<void (const juce::String& groupName, bool enabled)> onGroupEnabledChanged;
    std::function<void (double gainDb, double pan)> onOutputTrimChanged;
    std::function<void (const GroupRuntimeSettings&)> onGlobalRuntimeSettingsChanged;
    std::function<void (const MicrotuningScale&)> onMicrotuningScaleChanged;
    std::function<void (const juce::String& groupName, const GroupRuntimeSettings&)> onGroupRuntimeSettingsChanged;
    std::function<void (int note, const GroupRuntimeSettings&)> onNoteRuntimeSettingsChanged;
    std::function<void (const RegionEditState&)> onRegionEditStateChanged;
    std::function<void (const std::vector<RegionEditState>&)> onRegionEditStatesChanged;
    std::function<void (const InstrumentStructure&, const std::vector<RegionEditState>&)> onRegionsRemoved;
    std::function<void (const InstrumentStructure&, const std::vector<RegionEditState>&)> onRegionsRemovedWithSamples;
    std::function<void (const RegionEditState&)> onAuditionRegion;
    std::function<void()> onStopAudition;
    std::function<void (int note, int velocity)> onAuditionNoteOn;
    std::function<void (int note)> onAuditionNoteOff;
    std::function<void (int percent)> onUiScaleChanged;
    std::function<void (engine::SampleLoadingMode)> onSampleLoadingModeChanged;
    std::function<void (engine::LibraryPreloadMode)> onLibraryPreloadModeChanged;
    std::function<void (bool)> onSamplePoolOptionChanged;
    std::function<void (engine::SampleInterpolationMode)> onSampleInterpolationModeChanged;
    std::function<void (const juce::String& groupName, fx::RackType, int slot, fx::EffectType)> onFxSlotEffectChanged;
    std::function<void (const juce::String& groupName, fx::RackType, int slot, float)> onFxSlotAmountChanged;
    std::function<void (const juce::String& groupName, fx::RackType, int slot, bool)> onFxSlotEnabledChanged;
    std::function<void (const juce::String& groupName, fx::RackType, int slot, const std::array<float, 25>&)>
        onFxSlotParametersChanged;
    std::function<std::optional<InstrumentStructure> (const juce::String& groupName, const juce::String& newName)>
        onDuplicateGroup;
    std::function<std::optional<sfz::SfzGroupClipboardSnapshot> (const juce::String& groupName)> onCopyGroup;
    std::function<std::optional<InstrumentStructure> (const sfz::SfzGroupClipboardSnapshot&, const juce::String& groupName,
                                                      const juce::String& replacedTarget, bool replace)>
        onPasteGroup;
    std::function<std::optional<InstrumentStructure> (const juce::StringArray& groupNames, const juce::String& mergedName,
                                                      bool roundRobin)>
        onMergeGroups;
    std::function<std::optional<InstrumentStructure> (const juce::StringArray& runtimeTargets)> onRemoveGroups;
    std::function<bool (const juce::String& oldName, const juce::String& newName)> onRenameGroup;
    std::function<std::optional<InstrumentStructure> (const InstrumentStructure&)> onRoundRobinStructureChanged;
    std::function<std::optional<InstrumentStructure> (const std::vector<DrumLayerGroupOrder>&)> onDrumLayerOrderChanged;
    std::function<std::optional<InstrumentStructure> (const std::vector<int>& groupOrder)> onGroupOrderChanged;

    //==============================================================================================
    /** The view's width / 1500 within 0.5 ... 2, and 1 while it has no width. */
    float getUiScale() const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;

    /** Closes the open File or Settings menu when the press is outside it and outside its button; true
        when it closed one. */
    bool dismissDropdownsForMouseEvent (const juce::MouseEvent&);

    /** Shows a message in the toast, centred over the view: the large form for errors. */
    void showToast (const juce::String& message, bool error);

    /** Switches what the content area shows. */
    void setContentView (ContentView view);
    ContentView getContentView() const noexcept { return contentView; }
    /** The sound editor's main sections (0) or one of its FX rack views. */
    void setEditorFxViewMode (FxViewMode mode);
    FxViewMode getEditorFxViewMode() const noexcept { return fxViewMode; }
    /** Ends a group or drum-note import from the library; the caller switches the content view. */
    void endGroupImportFromLibrary();
    /** The library header's category choices and button states after a scan started or finished. */
    void updateLibraryHeaderControls();

    //==============================================================================================
    // What the editor and the tests reach.

    MainViewEditState& getEditState() noexcept { return editState; }
    const MainViewEditState& getEditState() const noexcept { return editState; }
    bool isLibraryImportActive() const noexcept { return libraryImportActive; }
    int getLibraryImportNote() const noexcept { return libraryImportNote; }
    bool isCurrentFileSavable() const noexcept { return currentFileSavable; }
    bool hasCurrentFileContext() const noexcept { return hasCurrentFile; }
    int getSelectedRegionIndex() const noexcept { return selectedRegionIndex; }
    bool isRegionAuditionActive() const noexcept { return regionAuditionActive; }

    SFZPanel& getHeaderPanel() noexcept { return headerPanel; }
    VelmoraTitle& getTitleComponent() noexcept { return titleComponent; }
    juce::Label& getVolumeLabel() noexcept { return volumeLabel; }
    juce::Label& getPanLabel() noexcept { return panLabel; }
    juce::Label& getPitchBendLabel() noexcept { return pitchBendLabel; }
    EnvelopeParameterControl& getVolumeControl() noexcept { return volumeControl; }
    EnvelopeParameterControl& getPanControl() noexcept { return panControl; }
    EnvelopeParameterControl& getPitchBendDownControl() noexcept { return pitchBendDownControl; }
    EnvelopeParameterControl& getPitchBendUpControl() noexcept { return pitchBendUpControl; }
    SfzHeaderCommandButton& getSendFxButton() noexcept { return sendFxButton; }
    SfzHeaderCommandButton& getGroupFxButton() noexcept { return groupFxButton; }
    SfzHeaderCommandButton& getMasterFxButton() noexcept { return masterFxButton; }
    SfzHeaderCommandButton& getScalesButton() noexcept { return scalesButton; }
    SfzProjectNameHeader& getProjectNameHeader() noexcept { return projectNameHeader; }
    SfzHeaderCommandButton& getPreviousFileButton() noexcept { return previousFileButton; }
    SfzHeaderCommandButton& getNextFileButton() noexcept { return nextFileButton; }
    SfzHeaderCommandButton& getFileButton() noexcept { return fileButton; }
    SfzHeaderCommandButton& getSettingsButton() noexcept { return settingsButton; }
    SfzHeaderCommandButton& getLibraryButton() noexcept { return libraryButton; }
    SfzPerformanceMeter& getCpuMeter() noexcept { return cpuMeter; }
    SfzPerformanceMeter& getOutputMeter() noexcept { return outputMeter; }
    juce::ComboBox& getLibraryCategoryBox() noexcept { return libraryCategoryBox; }
    juce::TextEditor& getLibrarySearchEditor() noexcept { return librarySearchEditor; }
    SfzHeaderCommandButton& getLibraryRefreshButton() noexcept { return libraryRefreshButton; }
    SfzHeaderCommandButton& getOneClickLoadButton() noexcept { return oneClickLoadButton; }
    SfzHeaderCommandButton& getCloseOnLoadButton() noexcept { return closeOnLoadButton; }
    KestrelleEditButton& getKestrelleEditButton() noexcept { return kestrelleEditButton; }
    juce::ImageComponent& getLogoImage() noexcept { return logoImage; }
    GroupSettingsPanel& getGroupSettingsPanel() noexcept { return groupSettingsPanel; }
    GroupsPanel& getGroupsPanel() noexcept { return groupsPanel; }
    GroupsInteractionOverlay& getGroupsInteractionOverlay() noexcept { return groupsInteractionOverlay; }
    EditorPanel& getEditorPanel() noexcept { return editorPanel; }
    MicrotuningScaleEditor& getMicrotuningEditor() noexcept { return microtuningEditor; }
    LibraryBrowserTable& getLibraryTable() noexcept { return libraryTable; }
    SfzToast& getToast() noexcept { return toast; }
    FileMenuDropdown& getFileMenu() noexcept { return fileMenu; }
    SettingsMenuDropdown& getSettingsMenu() noexcept { return settingsMenu; }

    /** The value texts of the global controls. */
    static juce::String volumeText (float value);
    static juce::String panText (float value);
    static juce::String pitchBendText (float value, bool down);

    //==============================================================================================
    // Status, input, the global controls' entry and MIDI follow, and the current file.

    /** The project-name header's load-progress display: the name stays shown (title and detail are not
        displayed), progress from 0, the marquee parked. */
    void showLoadProgress (const juce::String& title, const juce::String& detail);
    /** Ends the load-progress display (nothing while none shows); the marquee runs again when the name
        is wider than the header and it is not being edited. */
    void hideLoadProgress();
    /** New library settings for the table: its rows are dropped and it rescans with the metadata
        reloaded. The flag has no effect. */
    void setLibrarySettings (library_settings::LibrarySettings settings, bool flag);
    /** The file now being edited: whether Save may write it in place (worked out again on every call),
        Export, and the Kestrelle button. */
    void setCurrentFileContext (const juce::File& file);
    /** The group rack's caption on its header button and in the FX rack: "Note FX" in drum mode. */
    void updateFxModeLabels();
    /** Shows the processor's output trim in the Volume and Pan controls without publishing it. The
        flag has no effect. */
    void setOutputTrimSettings (double gainDb, double pan, bool flag);
    /** MIDI follow of controllers 7 (Volume) and 10 (Pan), values limited to 0 ... 127; a value the
        control does not hold yet is published as a user change would be. Other controllers are ignored. */
    void handleMidiControllerEvent (int controller, int value);

    /** The parsers of typed Volume, Pan and Pitch Bend values: the normalised value, or nothing when
        the text holds no readable finite number ("inf" in a Volume text means silence). */
    static std::optional<float> parseVolumeNormalised (const juce::String& text);
    static std::optional<float> parsePanNormalised (const juce::String& text);
    static std::optional<float> parsePitchBendNormalised (const juce::String& text);
    /** The pitch-bend inline editor's first text: the semitones, with "-" on the down control. */
    static juce::String pitchBendEditorText (float value, bool down);

    /** Whether the space bar is down now; the window system's key state unless a test gives another. */
    void setSpaceKeyQuery (std::function<bool()> query);
    /** A press inside c's plain local bounds while c is showing. */
    bool isMouseEventInsideComponent (const juce::MouseEvent&, const juce::Component& c) const;

    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void visibilityChanged() override;

    // Edits of effects, settings, regions, groups and drum notes (MainViewFxEdits.cpp,
    // MainViewSoundEdits.cpp, MainViewRegionEdits.cpp, MainViewGroupEdits.cpp, MainViewDrumEdits.cpp).

    /** One copied tone group: the row it came from, its interface records and the content the editor
        copied (empty for a settings copy). */
    struct GroupClipboard
    {
        int groupId = 0;
        juce::String name;
        bool enabled = true;
        GroupSettingsPanelState settingsState;
        EditorPanelState editorState;
        fx::FxState fxState;
        std::optional<bool> ampEnvelopeOverride;
        std::optional<bool> filterEnvelopeOverride;
        sfz::SfzGroupClipboardSnapshot content;
    };
    /** A copied group's settings with its place in display order relative to the first copied group. */
    struct GroupSettingsClipboardEntry
    {
        int offset = 0;
        GroupClipboard clipboard;
    };
    /** The process-wide group clipboards, shared by every main view and kept across instrument loads.
        They (and the drum-settings clipboards) are emptied when JUCE shuts down, before the sample pool
        their snapshots hold data of goes away. */
    static std::optional<GroupClipboard>& sharedGroupClipboard();
    static std::vector<GroupSettingsClipboardEntry>& sharedGroupSettingsClipboard();
    /** Empties all four process-wide clipboards. */
    static void clearSharedClipboards();

    /** The region removal's selection: the anchor row (tone mode) or the notes and layers of an edit. */
    RegionReferenceRemovalModel::Selection makeRegionRemovalSelection();

private:
    friend class MainViewPanelPorts;
    friend struct MainViewTestAccess; // the tests' view of the state below

    /** The groups panel's anchor row as the edit handlers read it: its group's id (a lane row stands for
        its parent), that group's row name, and the lane it is when it is one. */
    struct AnchorRow
    {
        MainViewEditState::FocusedGroup group;
        std::optional<GroupsPanelRow> row;
    };
    AnchorRow readAnchorRow();
    /** What the panels show becomes the shown group's records (when there is one). */
    void storeShownGroup();
    /** Pushes a group's records into both panels with their guards set, and its FX state into the rack. */
    void showGroupRecordsInPanels (const GroupSettingsPanelState& settings, const EditorPanelState& editor,
                                   const fx::FxState* fxState);
    /** Writes a clipboard's interface records under a group id (envelope flags erased when absent). */
    void writeClipboardRecords (int groupId, const GroupSettingsPanelState& settings, const GroupClipboard& clipboard);
    GroupClipboard makeGroupClipboard (int groupId) const;
    /** After a paste or rename: the subtitle, the round-robin controls (and the region rows), then the
        shown group's playback state, every group's settings and the shown group's FX state sent. */
    void refreshAfterGroupEdit (bool regionRows);
    /** A region-table edit into the view's structure, reported, then the panels refreshed from it. */
    void applyRegionEdits (const std::vector<RegionEditState>& rows, const std::function<void()>& report);
    using RegionsRemovedCallback = std::function<void (const InstrumentStructure&, const std::vector<RegionEditState>&)>;
    using StructureWithoutRegions = std::function<std::optional<InstrumentStructure> (const std::vector<RegionEditState>&)>;
    void removeRegions (const std::vector<RegionEditState>& rows, const RegionsRemovedCallback& callback,
                        const StructureWithoutRegions& build);
    /** Whether every row's region index still names the region of the same sample in the structure. */
    bool rowsStillMatchStructure (const std::vector<RegionEditState>& rows) const;
    void startLibraryImport (int note, int promptKind);

    /** The Kestrelle button's visibility, and the groups overlay's, for the content and FX views. */
    void applyKestrelleAndOverlayRule();
    void applyGroupsOverlayRule();
    void closeDropdowns();

    // Construction steps (MainViewSetup.cpp).
    void configureChildren();
    void addChildrenInOrder();
    void initialiseGlobalControls();
    void styleGlobalLabel (juce::Label& label, const juce::String& caption);
    /** Binds every child callback to its handler; called once, by the constructor. */
    void initialiseCallbacks();
    /** The editor's callbacks as the edit state reaches them: each forwards to the public one. */
    void forwardEditStateCallbacks();

    // Resizing (MainViewResize.cpp).
    void applyScaleToChildren (float scale);
    void layoutGroupsColumn (const MainViewLayout&);
    void layoutLibraryHeader (const MainViewLayout&, float scale);
    void layoutHeaderWidgets (const MainViewLayout&, float scale);
    void layoutOpenDropdowns (float scale);
    void updateKestrelleVisibility();
    bool shouldShowModulationPanel();
    bool shouldShowGroupsOverlay() const;

    // Status, input, global controls and MIDI follow (MainViewStatus, MainViewInput, MainViewOutput,
    // MainViewMidi, MainViewLibraryHandlers).
    void bindGlobalControls();
    /** x within minimum ... maximum as 0 ... 1: 0 below the minimum, 1 above the maximum. */
    static float normalisedIn (double x, double minimum, double maximum);
    void handleOutputControlChanged();
    void handlePitchBendControlChanged();
    void publishPitchBendRanges();
    /** A running space-bar audition ends: the flag cleared and the preview stopped. */
    void stopRegionAudition();
    void placeDropdown (juce::Component& menu, const juce::Component& button, float designWidth, int height);
    void toggleDropdown (juce::Component& menu, SfzHeaderCommandButton& button, juce::Component& other,
                         SfzHeaderCommandButton& otherButton);
    void closeSettingsMenu();
    std::function<bool()> isSpaceDown;

    // Global controls.
    void updateGlobalControlDisplays();
    void updatePitchBendControlDisplays();

    //==============================================================================================
    // Handlers of the child callbacks, named for the events they answer; their bodies belong to the
    // behaviour of each area (groups, drum notes, the sound editor, the header, the library, menus).

    // Groups panel.
    void handleGroupEnableToggled (int groupId, bool enabled);
    void handleGroupAdded (int newGroupId, int sourceGroupId);
    void handleCopyGroupState (int sourceGroupId, int targetGroupId);
    bool handleCopyGroupRequested (const GroupActionIndexModel::ClipboardGroup& group);
    bool handleCopyGroupSettingsRequested (int groupId);
    void handleImportGroupRequested();
    void handleImportDrumNoteRequested (int note);
    void handleCopyDrumNoteRequested (int note);
    void handlePasteDrumNoteRequested (int note);
    bool canPasteDrumNote();
    void handleCopyDrumNoteSettingsRequested (int note);
    void handlePasteDrumNoteSettingsRequested (int note);
    bool canPasteDrumNoteSettings();
    using PendingStructure = std::shared_ptr<std::optional<InstrumentStructure>>;
    using PendingTargets = std::shared_ptr<juce::StringArray>;
    bool handleRemoveGroupsRequested (const std::vector<int>& groupIds, const PendingStructure&, const PendingTargets&);
    void handleGroupsRemoved (const PendingStructure&, const PendingTargets&);
    bool canPasteGroup();
    bool canPasteGroupSettings();
    std::optional<GroupActionIndexModel::ClipboardGroup> getClipboardGroup();
    bool handlePasteGroupRequested (int groupId, const juce::String& replacedName);
    bool handlePasteGroupSettingsRequested (int groupId);
    bool handleRenameGroupRequested (int groupId, const juce::String& oldName, const juce::String& newName);
    bool handleGroupsMerged (int targetGroupId, const juce::String& name, const std::vector<int>& mergedIds,
                             const juce::StringArray& mergedNames, bool toRoundRobin);
    void handleDrumNotePressed (int note, float velocity);
    void handleDrumNoteReleased (int note);
    void handleDrumLayerFocusChanged (int layerIndex);
    void handleDrumLayersMoved (const std::vector<int>& layers, int insertIndex);
    void handleDrumSendLevelChanged (int sendIndex, float level);

    // Sound editor and group settings.
    void handleEditorContentVisibilityChanged();
    void handlePortamentoStateChanged (const PortamentoControlState&);
    void handlePortamentoEditorToggled (bool show);
    void handleEditorPortamentoChanged (const PortamentoControlState&);
    void handleRegionEdited (const RegionEditState&);
    void handleRegionsEdited (const std::vector<RegionEditState>&);
    void handleRegionSelected (const RegionEditState&);
    void handleRemoveRegionsRequested (const std::vector<RegionEditState>&, const StructureWithoutRegions&);
    void handleRemoveRegionsAndSamplesRequested (const std::vector<RegionEditState>&, const StructureWithoutRegions&);
    void handleLocateSamplesRequested();
    /** The structure without the regions of the rows (both region-removal handlers use it). */
    std::optional<InstrumentStructure> structureWithoutRegions (const std::vector<RegionEditState>& rows);

    // Header.
    void handlePreviousFileClicked();
    void handleNextFileClicked();
    void handleFileButtonClicked();
    void handleSettingsButtonClicked();
    void handleLibraryButtonClicked();
    void handleFxViewButtonClicked (FxViewMode mode);
    void handleScalesButtonClicked();
    void handleProjectNameChanged (const juce::String& name);

    // Scales editor.
    void handleMicrotuningScaleChanged (const MicrotuningScale&);
    void handleMicrotuningStatusMessage (const juce::String&);

    // Library.
    void handleLibraryCategoriesChanged();
    void handleLibraryCategoryChanged();
    void handleLibrarySearchChanged();
    void handleLibrarySearchEscape();
    void handleLibrarySearchReturn();
    void handleLibrarySettingsChanged (const library_settings::LibrarySettings&);
    void handleLibraryFileChosen (const juce::File&);
    void handleLibraryLearnProgramChange (const juce::File&);
    void handleProgramChangeAssigned (const library_settings::ProgramChangeAddress&);
    void handleLibraryImportFileChosen (const juce::File&);
    void handleLibraryImportCancelled();
    void handleOneClickLoadToggled();
    void handleCloseOnLoadToggled();
    void handleKestrelleClicked();

    // Menus: a command row of the File or Settings menu names the public callback it ends in.
    using Command = std::function<void()> MainView::*;
    void handleFileMenuCommand (Command command);
    void handleSaveMenuCommand (Command command);
    void handleSettingsMenuCommand (Command command);
    void handleSizeChosen (int percent);
    void handleSampleLoadingModeChosen (engine::SampleLoadingMode);
    void handleLibraryPreloadModeChosen (engine::LibraryPreloadMode);
    void handleSampleCacheToggled (bool enabled);
    void handleInterpolationModeChosen (engine::SampleInterpolationMode);
    void handleMidiSelectionChanged (bool notes, bool regions, bool layers);
    void handleSetDefaultsChosen();

    //==============================================================================================
    // Children, in construction order.
    SFZPanel headerPanel;
    VelmoraTitle titleComponent;
    juce::Label volumeLabel, panLabel;
    EnvelopeParameterControl volumeControl{ {} }, panControl{ {} };
    juce::Label pitchBendLabel;
    juce::Label pitchBendSecondLabel; // the pitch-bend group's second, empty caption
    EnvelopeParameterControl pitchBendDownControl{ {} }, pitchBendUpControl{ {} };
    SfzHeaderCommandButton sendFxButton{ "Send FX" }, groupFxButton{ "Group FX" }, masterFxButton{ "Master FX" },
        scalesButton{ "Scales" };
    SfzProjectNameHeader projectNameHeader;
    SfzHeaderCommandButton previousFileButton{ "<<" }, nextFileButton{ ">>" }, fileButton{ "File" },
        settingsButton{ "Settings" }, libraryButton{ "Library" };
    SfzPerformanceMeter cpuMeter{ "CPU", SfzPerformanceMeter::Mode::cpuLoad };
    SfzPerformanceMeter outputMeter{ "dB", SfzPerformanceMeter::Mode::outputLevel };
    juce::ComboBox libraryCategoryBox;
    QuietTextEditor librarySearchEditor;
    SfzHeaderCommandButton libraryRefreshButton{ "Refresh" }, oneClickLoadButton{ "One click Load" },
        closeOnLoadButton{ "Close on Load" };
    KestrelleEditButton kestrelleEditButton;
    juce::ImageComponent logoImage;
    GroupSettingsPanel groupSettingsPanel;
    GroupsPanel groupsPanel;
    GroupsInteractionOverlay groupsInteractionOverlay;
    EditorPanel editorPanel;
    MicrotuningScaleEditor microtuningEditor;
    LibraryBrowserTable libraryTable;
    SfzToast toast;
    /** The groups panel's first row, there before the edit state reads it. */
    bool addFirstGroupRow();
    const bool firstGroupRowAdded = addFirstGroupRow();

    // The four ports the edit state reaches the panels through, then the edit state itself (it reads
    // the panels' first records and selection as it is made).
    MainViewPanelPorts ports{ *this };
    MainViewEditState editState;

    // View state.
    FxViewMode fxViewMode = FxViewMode::main;
    ContentView contentView = ContentView::Editor;
    bool selectingFromMidi = false;
    bool libraryImportActive = false;
    int libraryImportNote = -1;
    bool regionAuditionActive = false;
    int selectedRegionIndex = -1;
    std::function<std::optional<InstrumentStructure> (const std::vector<RegionEditState>&)> buildStructureWithoutRegions;
    FileMenuDropdown fileMenu;
    juce::String currentFilePath;
    bool hasCurrentFile = false;
    bool currentFileSavable = true;
    SettingsMenuDropdown settingsMenu;
    DropdownDismissMouseListener dropdownDismissListener{ *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainView)
};
} // namespace velmora::ui

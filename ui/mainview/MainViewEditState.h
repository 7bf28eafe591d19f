#pragma once

#include "fx/FxState.h"
#include "sfz/editing/SfzGroupClipboard.h"
#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/settings/InstrumentPlaybackMode.h"
#include "sfz/settings/ModeDefaults.h"
#include "sfz/structure/InstrumentStructure.h"
#include "ui/mainview/MainViewPorts.h"
#include "ui/mainview/MainViewRuntimePublisher.h"
#include "ui/models/DrumLayerStateStore.h"
#include "ui/models/PanelStateRecords.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h> // juce::NotificationType only

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velmora::ui
{
/** The main view's edit state: the records of every tone group (by edit-group id) and drum note (by
    note), the defaults new targets start from, the selection, the view's copy of the structure, the
    flags that keep showing, editing and publishing apart, and the callbacks the editor binds. The
    main view owns one and implements the four ports with its panels. Message thread only.

    Rules every operation keeps: readers of a missing entry fall back to the defaults and insert
    nothing; an edit lands in every selected target; publishing sends nothing while publishingBlocked
    is set; a record pushed into a panel is pushed with that panel's guard set, so its change
    notifications are not taken for edits. Flags are set with juce::ScopedValueSetter, so nested
    operations leave them as they found them. */
class MainViewEditState
{
public:
    /** The instrument mode as the main view keeps it. */
    enum class InstrumentMode : int
    {
        tone = 0,
        drums = 1
    };

    static InstrumentPlaybackMode toPlaybackMode (InstrumentMode mode) noexcept;
    /** Any mode but tone is drums, as the structure's mode reads. */
    static InstrumentMode fromPlaybackMode (InstrumentPlaybackMode mode) noexcept;

    /** Takes the defaults from the panels and the selection from the groups panel; a selected group
        gets copies of the defaults (and of defaultFxState) as its first records. The ports outlive this. */
    MainViewEditState (GroupsPanelPort& groupsPanel, GroupSettingsPanelPort& groupSettingsPanel,
                       EditorPanelPort& editorPanel, MainViewControlsPort& controls);

    // Per-target records.
    SettingsStateMap groupSettingsStates;
    EditorStateMap editorStates;
    std::unordered_map<int, fx::FxState> groupFxStates;
    OverrideFlagMap groupAmpEnvelopeOverrides;
    OverrideFlagMap groupFilterEnvelopeOverrides;
    SettingsStateMap drumNoteSettingsStates;
    EditorStateMap drumNoteEditorStates;
    std::unordered_map<int, fx::FxState> drumNoteFxStates;
    OverrideFlagMap drumNoteAmpEnvelopeOverrides;
    OverrideFlagMap drumNoteFilterEnvelopeOverrides;
    std::unordered_map<int, std::array<float, 4>> defaultDrumNoteSends;

    // Mode defaults.
    GroupSettingsPanelState defaultSettingsState;
    EditorPanelState defaultEditorState;
    bool defaultAmpEnvelopeOverride = false;
    bool defaultFilterEnvelopeOverride = false;
    /** Despite the name: true once defaults of either mode were loaded or saved, which the owner does
        at start-up, so from then on it stays true. While false, new drum notes start one-shot with the
        drum envelope and their amplitude envelope overridden. */
    bool savedDrumDefaultsPresent = false;

    // Selection, mode and flags.
    int selectedGroupId = 0;
    std::vector<int> selectedGroupIds;
    bool applyingGroupSettingsState = false;
    bool applyingEditorState = false;
    bool publishingBlocked = false;
    InstrumentMode instrumentMode = InstrumentMode::tone;
    bool drumModeActive = false;
    int focusedDrumNote = 60;
    std::vector<int> selectedDrumNotes{ 60 };
    bool midiNoteSelectionPending = false;
    std::vector<int> midiSelectedNotes;
    int focusedDrumLayer = -1;
    std::vector<int> selectedDrumLayers;
    DrumLayerStateStore drumLayerStateStore;
    int focusedRegionIndex = -1;
    fx::FxState defaultFxState;
    juce::String projectName;
    InstrumentStructure instrumentStructure;
    std::unordered_map<int, juce::StringArray> toneGroupRuntimeNames;
    bool midiSelectionNotes = true;
    bool midiSelectionRegions = true;
    bool midiSelectionLayers = true;
    bool suppressRegionFocus = false;

    /** The runtime settings each tone group (by edit-group id) and drum note was loaded with. A record
        built for publishing keeps the loaded value of every field the panels could not show and the
        edit left alone. Without an entry the record is sent as built. */
    RuntimeSettingsMap loadedGroupRuntimeSettings;
    RuntimeSettingsMap loadedNoteRuntimeSettings;

    // Callbacks the editor binds; each may be empty, and is tested before every use.
    std::function<void (const juce::String& target, bool enabled)> onGroupEnabledChanged;
    std::function<void (double volumeDb, double pan)> onOutputTrimChanged;
    std::function<void (const GroupRuntimeSettings&)> onGlobalRuntimeSettingsChanged;
    std::function<void (const juce::String& target, const GroupRuntimeSettings&)> onGroupRuntimeSettingsChanged;
    std::function<void (int note, const GroupRuntimeSettings&)> onNoteRuntimeSettingsChanged;
    std::function<void (const std::vector<RegionEditState>& rows)> onRegionEditStatesChanged;
    std::function<void (const juce::String& group, fx::RackType, int slot, fx::EffectType)> onFxSlotEffectChanged;
    std::function<void (const juce::String& group, fx::RackType, int slot, float amount)> onFxSlotAmountChanged;
    std::function<void (const juce::String& group, fx::RackType, int slot, bool enabled)> onFxSlotEnabledChanged;
    std::function<void (const juce::String& group, fx::RackType, int slot, const std::array<float, 25>& values)>
        onFxSlotParameterValuesChanged;
    std::function<std::optional<InstrumentStructure> (const juce::StringArray& groupNames,
                                                      const juce::String& mergedName, bool roundRobin)>
        onToneGroupsMerged;
    std::function<std::optional<InstrumentStructure> (const InstrumentStructure&)> onRoundRobinStructureChanged;
    std::function<std::optional<InstrumentStructure> (const std::vector<int>& sfzGroupIndexOrder)>
        onToneGroupOrderChanged;

    // Panel callbacks.

    /** The editor panel reported an edit: merged into the stored record of every selected target
        (relative: added, as a Shift-drag of a knob asks), mixed values refreshed, the selection
        published. Ignored while applyingEditorState is set. */
    void handleEditorPanelStateChanged (bool relativeEdit);

    /** The groups panel added or duplicated a tone group: the focused source's shown records are
        stored first, then the new group gets its records. */
    void handleGroupAdded (int newGroupId, int sourceGroupId);

    /** The groups panel's selection changed: the records shown are stored under the group being left,
        every selected group gets records, a newly focused group's records are shown (keeping which LFO
        and keytrack source the editor shows), the enabled look and subtitle follow, mixed values are
        shown and everything published. A primary id below 1 changes nothing. */
    void handleSelectionChanged (int primaryGroupId, bool primaryGroupEnabled, const std::vector<int>& selectedIds);

    /** The subtitle over both panels: the focused drum note's name, or the focused row's group (a lane
        shows its group's name); empty when no row is focused. */
    void updateSelectedGroupName();

    /** The group settings panel reported an edit: a changed round-robin choice rewrites the lanes of
        the selection (and reverts when the instrument cannot be rebuilt), the changed fields land in
        the stored record of every selected group or note (relative: added within each field's bounds),
        then the selection is published. Ignored while applyingGroupSettingsState is set. */
    void handleGroupSettingsStateChanged (bool relativeEdit);

    /** Shows a pair of records in both panels with their guards set (restored as found), the record's
        send levels in the groups panel, and the mixed values of the selection. */
    void applyPanelState (const GroupSettingsPanelState& settings, const EditorPanelState& editor,
                          bool showEnvelopeMixedStates);

    /** The editor records of the selected groups or notes in selection order, falling back to the
        defaults (a drum note to its first record); inserts nothing. */
    std::vector<EditorPanelState> getSelectedEditorStatesForMixedValues() const;

    /** Captions of the FX sections for the instrument mode. */
    void updateFxModeLabels();

    // Mode defaults.

    /** Loads the mode's stored defaults (the built-in ones when none are stored) as the defaults new
        targets start from, the FX state (sent when publish is set), the bend controls and, when asked,
        the output trim; the focused target (and in drum mode every note with stored sends) takes them.
        With publish the panels show the defaults. Always true. */
    bool loadSavedDefaultsForMode (InstrumentMode mode, bool publish, bool applyOutputTrim);

    /** The last step of starting up, for the owner to call once it has bound the callbacks: the Tone
        defaults loaded, shown and published, the output trim set from them. */
    void loadInitialDefaults();

    struct DefaultsSaveResult
    {
        bool saved = false;
        juce::String error; // "Could not save defaults." when the store could not write
    };
    /** "Set defaults": what the panels, FX racks and global controls show becomes the current mode's
        stored defaults and the defaults new targets start from. When the store cannot write, nothing
        changes but the focused target's stored records, and the error text comes back for the view. */
    DefaultsSaveResult saveCurrentSettingsAsDefaults();

    /** The settings a drum note starts from: the defaults with the note's stored default sends (the
        note limited to 0..127), one-shot while no defaults were loaded. */
    GroupSettingsPanelState makeDefaultDrumNoteSettingsState (int note) const;
    /** Gives the note (limited to 0..127) whichever of its settings, editor and override records it
        lacks; its FX state is made elsewhere. */
    void ensureDrumNoteDefaultState (int note);

    // Instrument intake. None of these publishes, except a reset asked to and the default preset.

    /** Forgets the old instrument: every record, the structure, the layer memory; the mode's defaults
        loaded, the one row "Group 1", note 60 focused. With publish the fresh state is sent at the end,
        and nothing before it. */
    void resetForNewInstrument (InstrumentMode mode, const juce::String& name, bool publish);
    /** A loaded tone instrument: the tone records start again, the rows come from the structure (else
        from the names) and every tone group has records. */
    void setImportedGroupNames (const juce::StringArray& names);
    /** The settings a group was loaded with, for the group a synthetic label numbers or the first row
        named so (case ignored); also kept as the group's loaded settings. An unknown name changes nothing. */
    void setImportedGroupRuntimeSettings (const juce::String& groupName, const GroupRuntimeSettings& settings);
    /** The settings a drum note (limited to 0..127) was loaded with; also kept as its loaded settings. */
    void setImportedNoteRuntimeSettings (int note, const GroupRuntimeSettings& settings);
    /** Takes a new structure without sending anything. When a rebuild renumbered the tone groups, every
        group's records (loaded settings included) move to its new id: the k-th group of a name takes the
        k-th old group of that name. The mode, the groups list, the drum layer memory and the records of
        new groups and notes follow the structure. */
    void setImportedInstrumentStructure (const InstrumentStructure& structure);

    /** The user dragged the tone groups into a new order (edit-group ids, first to last). The groups'
        SFZ group numbers are handed out again in that order; after the instrument is rebuilt every
        record, enable switch and the selection follow their group to its new id, and everything is sent.
        Nothing (and no change) in drum mode, without a callback, for an order that is not the groups',
        a group that cannot be found or two groups sharing a number; when the rebuild fails only the
        sending under the old ids has happened. The new ids in the requested order. */
    std::optional<std::vector<int>> handleToneGroupsReordered (const std::vector<int>& order);

    /** The structure of the document just saved or exported: taken as an intake, the focused tone group
        and the others selected with it found again by name (a save may renumber groups), every
        transpose set to 0. Sends nothing. */
    void setSavedInstrumentStructure (const InstrumentStructure& structure);

    /** The engine rebuilt the instrument (after region edits or removals): the structure is taken with
        no group counted as focused, so the panels' records are not stored over the rebuilt group's; the
        groups panel's focus and selection are then handled as a new selection (a lane standing for its
        group) and every group is sent. */
    void takeStructureFromEngine (const InstrumentStructure& structure);

    /** A foreign sample map or a converted instrument: the mode defaults applied and everything sent. */
    void applyDefaultPresetToImportedSampleMap();

    // Global controls.

    static double outputVolumeDbForValue (float value) noexcept;
    static double outputPanForValue (float value) noexcept;
    static int bendSemitonesForValue (float value) noexcept;
    /** Sets the output volume and pan controls from a trim; repaints their texts. */
    void setOutputTrimSettings (double volumeDb, double pan);
    /** Shows the imported pitch-bend range in the two bend controls, and keeps it as the range the
        instrument was opened with. */
    void setImportedGlobalRuntimeSettings (const GroupRuntimeSettings& settings);
    /** The global record a bend publication sends: a default record with the two ranges of the bend
        controls, where a control the user has not moved since the instrument was opened sends the
        opened range itself (the controls show whole semitones, a file may hold any number of cents). */
    GroupRuntimeSettings makePitchBendRecord() const;
    /** The user moved a bend control: from now on it sends what it shows. */
    void forgetOpenedBendRange (MainViewControlsPort::GlobalControl control);

    // Runtime publishing.

    void publishSelectedGroupRuntimeSettings();
    /** Stores the panels' records under the focused group, then sends every group of the groups panel. */
    void publishAllGroupRuntimeSettings();
    /** The focused group's enabled flag, to each of its runtime targets. */
    void publishSelectedGroupPlaybackState();

    /** The edit group of the focused row (a lane stands for its parent) and its name; 0 and empty when
        nothing is focused. */
    struct FocusedGroup
    {
        int id = 0;
        juce::String name;
        bool enabled = false;
    };
    FocusedGroup getFocusedGroup (const std::vector<GroupsPanelRow>& rows) const;
    /** The focused group and the selected groups as the groups panel shows them now. */
    void readSelectionFromGroupsPanel();

    // FX state bridge.

    /** The restore of the processor's effects, one value at a time: store it and show it, publish
        nothing. A slot outside 0..3 (negative ones too) means the last slot; a rack value below the
        group rack's means the send rack, above it the master rack. The amount is limited to 0..1. */
    void setFxSlotEffect (fx::RackType rack, int slot, fx::EffectType effect, juce::NotificationType);
    void setFxSlotAmount (fx::RackType rack, int slot, float amount, juce::NotificationType);
    void setFxSlotEnabled (fx::RackType rack, int slot, bool enabled, juce::NotificationType);
    void setFxSlotParameterValues (fx::RackType rack, int slot, const fx::FxParameterValues& values,
                                   juce::NotificationType);

    /** The user edited a slot in the FX rack panel. A group-rack edit lands in the FX state of every
        linked tone group (normaliseLinkedGroupIds) or, in drum mode, every linked note
        (normaliseLinkedDrumNotes), each created as a copy of the whole defaultFxState when missing, and
        each sends its whole group rack to its runtime targets; with no tone group at all it lands in
        defaultFxState and goes to the instrument's group rack (an empty name). A send or master edit
        lands in defaultFxState and sends that slot. What is stored is what is sent: the amount limited
        to 0..1, the parameters to their effect's table. An invalid slot or rack is ignored; nothing is
        sent while publishing is blocked (no panel reports a send or master edit while it is, as
        setting a panel fires no callback). */
    void handleFxSlotEffectEdited (fx::RackType rack, int slot, fx::EffectType effect);
    void handleFxSlotAmountEdited (fx::RackType rack, int slot, float amount);
    void handleFxSlotEnabledEdited (fx::RackType rack, int slot, bool enabled);
    void handleFxSlotParameterValuesEdited (fx::RackType rack, int slot, const fx::FxParameterValues& values);

    /** The tone groups a group-rack edit reaches: the selected ids (the shown one when none is
        selected), those below 1 dropped, ascending, each once. */
    static std::vector<int> normaliseLinkedGroupIds (std::vector<int> ids, int shownId);
    /** The drum notes a note-rack edit reaches: the selected notes (the focused one when none is
        selected) limited to 0..127, ascending, each once. */
    static std::vector<int> normaliseLinkedDrumNotes (std::vector<int> notes, int focusedNote);

    /** Rebuilds the per-group or per-note FX states from states stored by runtime group name, with
        publishing blocked; then shows the active one. */
    void restoreNamedGroupFxStates (const fx::GroupFxStateMap& states);
    /** Shows a state's group slots in the FX rack panel. */
    void applyGroupFxStateToEditor (const fx::FxState& state);
    /** Takes a whole state as the instrument's (and the active group's). */
    void applyFxState (const fx::FxState& state, bool publish);
    void publishFxState();
    void publishAllGroupFxStates();
    void publishGroupFxState (const juce::String& name, const fx::FxState& state);
    void publishGroupFxStateForId (int groupId, const fx::FxState& state);
    void publishActiveGroupFxState();
    juce::String getActiveFxGroupName() const;

    /** The FX state the group rack edits, created from defaultFxState when missing (in tone mode
        without a selected group, defaultFxState itself). */
    fx::FxState& getActiveFxState();

    /** The note a "note:" group name stands for: "note:" and one to three digits below 128; else -1. */
    static int parseDrumNoteFxName (const juce::String& name);

    // Drum mode, round robin, CC triggers, MIDI follow.

    /** Switches the panels between tone groups and drum notes (nothing when already so): the records of
        the side being left are stored, the side entered shows its focused note's or group's records;
        entering tone mode publishes the focused group. */
    void setDrumModeActive (bool drums);
    /** Focuses a drum note and selects notes (limited to 0..127, repeats dropped, sorted; none selects
        the focus alone). The same selection again changes nothing; a new one stores the old focused
        note's records, clears the layer selection and shows the new note (in drum mode also the first
        of its regions in the table, unless suppressRegionFocus is set). */
    void handleDrumNotesSelected (int focusNote, const std::vector<int>& notes);
    /** The focused note's layer names to the strip ("Layer " and the number for a nameless one), the
        layer selection limited to its layers. */
    void updateDrumLayers();
    /** Copies of the rows the selection covers, each region once at its first mention: the selected
        layers (or all layers) of the selected notes in structure order, or the focused tone group or
        lane; every row for an instrument without tone groups. */
    std::vector<RegionEditState> getRegionEditRowsForSelection() const;
    void updateRegionEditRowsForSelection();
    /** Marks on the drum keyboard which notes the instrument has. */
    void updateDrumNoteAvailability();

    /** What the round-robin section shows and which of its controls (and the CC trigger controls) take
        edits, for the selected note, layers, lane or groups. */
    void updateRoundRobinControlsState();
    /** The round-robin position control was edited: the selection's regions take the position (a
        relative drag moves each by the drag's amount); in drum mode layers with the same CC trigger and
        no position join at 1. The rows go to the engine and the panels follow. */
    void handleSelectedDrumLayerRoundRobinPositionChanged (int position);

    /** Shows the focused layer's CC trigger in the settings panel (the note's key range stays) and marks
        the fields the selected layers disagree on. Drum mode with a focused layer only. */
    void applySelectedDrumLayerCcStateToPanel();
    /** A CC trigger edit of the settings panel lands in every region of the selected layers of the
        selected notes (each once; relative during a relative drag), remembered across the rebuild and
        sent to the engine. Nothing is sent when no row changes. */
    void applySelectedDrumLayerCcSettings (const GroupSettingsPanelState& state, GroupSettingsPanelDrumCcChange change);

    /** A region MIDI just triggered (the timer hands every one in tone mode, the last in drum mode): as
        the three MIDI-selection flags allow, its row is highlighted in the table and, in drum mode, a
        selected note holding it takes the focus and its sibling layers the layer selection. */
    void selectTriggeredRegionFromMidi (int regionIndex);
    /** One tick of the editor's timer: the triggered regions in order, as selectTriggeredRegionFromMidi
        takes them (every one in tone mode, where only the last listed one stays highlighted, so only
        it goes to the table; the last one in drum mode). */
    void selectTriggeredRegionsFromMidi (const std::vector<int>& regionIndices);
    /** Moves the note and layer selection (tone mode: the group row) to a region; with
        onlyWithinSelection a note outside the selection is left alone. */
    void showContextForTriggeredRegion (int regionIndex, bool onlyWithinSelection);
    /** Takes the three MIDI-selection flags (the stored ones when the editor opens); storing a choice
        is the settings menu handler's work. */
    void setMidiSelectionFlags (bool notes, bool regions, bool layers);

    /** Counts each change of instrumentStructure that did not come through an intake; the MIDI follow
        caches the selection's rows until it (or the selection) changes. */
    std::uint64_t structureEdits = 0;

    // Group merge and the drum settings clipboard

    /** The groups panel merged tone groups into the target (mergedIds: the others' edit-group ids;
        groupNames: the target's name first, then the others'): plainly, or each group becoming a
        round-robin lane of the target. The editor rebuilds the instrument (without its callback the
        view's own structure is merged); the merged groups' records go, the target is shown at once.
        In a later message-loop turn the groups list is rebuilt and every surviving group's records
        follow it to its new id by name; then everything is sent. False, with nothing changed, for a
        target below 1, a blank merged name or no names; false when the editor fails the merge (only
        the shown records have been stored under the focused group then). */
    bool handleGroupsMerged (int targetId, const juce::String& mergedName, const std::vector<int>& mergedIds,
                             const juce::StringArray& groupNames, bool roundRobin);

    /** One copied drum note (for a tone group, note holds its id). layerRows has one element per layer
        of the note, a copy of one of its region rows (empty for a layer without a valid region), and is
        filled by a settings copy only; contentSnapshot stays empty for a drum note. */
    struct GroupClipboard
    {
        int note = 0;
        GroupSettingsPanelState settingsState;
        std::vector<std::optional<RegionEditState>> layerRows;
        EditorPanelState editorState;
        fx::FxState fxState;
        bool hasAmpEnvelopeOverride = false;
        bool ampEnvelopeOverride = false;
        bool hasFilterEnvelopeOverride = false;
        bool filterEnvelopeOverride = false;
        sfz::SfzGroupClipboardSnapshot contentSnapshot;
    };

    /** A copied tone group's settings with its place relative to the first copied group. */
    struct GroupSettingsClipboardEntry
    {
        int offset = 0;
        GroupClipboard clipboard;
    };

    /** The process-wide drum clipboards, shared by every main view: the content one (settings that go
        with whole copied notes) or the settings one. Ascending notes, each once. */
    static std::vector<GroupClipboard>& sharedDrumSettingsClipboard (bool content);
    /** Empties both drum clipboards; for tests, which share one process. */
    static void resetSharedDrumClipboardsForTesting();

    /** Copies the clicked note's settings, or every selected note's when the selection holds it, into
        the content or the settings clipboard (with layer CC rows for a settings copy). False, with the
        clipboard as it was, outside drum mode or for a note outside 0..127. */
    bool copyDrumSettingsToClipboard (int note, bool withContent);
    /** Pastes the chosen clipboard so that its first note lands on the target and the others keep their
        distances; the targets are selected and keep their own key mapping (and, for a settings paste,
        their round robin). Nothing at all happens outside drum mode, for an empty clipboard or when a
        note would leave 0..127. */
    void pasteDrumSettingsFromClipboard (int note, bool withContent);

private:
    // Drum mode, round robin, CC triggers, MIDI follow.

    /** setDrumModeActive; a reset passes keepLeftSide false, as the panels still show the instrument it
        forgets. */
    void switchDrumPresentation (bool drums, bool keepLeftSide);
    /** What the panels show becomes the focused drum note's (drum mode) or focused group's records. */
    void storeShownRecordsOfFocusedTarget (const GroupSettingsPanelState& settings, const EditorPanelState& editor);
    /** The focused drum note's records in both panels (made on first use) and its FX state (outside
        drum instruments the focused group's). */
    void showFocusedDrumNote();
    /** Which region indices the selection's rows hold, reused while the selection and the structure
        stay; whatever changes the selection sets selectionRowsCache.valid to false. */
    const std::vector<bool>& selectionRegionMask();
    void highlightRegionInTable (int regionIndex);
    struct SelectionRowsCache
    {
        bool valid = false;
        bool drums = false;
        int selectedGroupId = 0;
        std::vector<int> notes, layers;
        std::uint64_t structureEdits = 0;
        const void* rowsData = nullptr;
        size_t rowCount = 0;
        std::vector<bool> mask;
    } selectionRowsCache;

    void storePanelStatesUnder (int groupId);
    /** Every tone group of the structure, and the focused one, gets the records it lacks. */
    void ensureToneGroupImportStates();
    void setBendControl (MainViewControlsPort::GlobalControl control, double semitones);
    /** The bend ranges (up, down) last shown from an instrument or the defaults, until the user moves
        that control; empty: the control's own whole semitones. */
    std::array<std::optional<double>, 2> openedBendRange;
    /** The defaults of a record's group settings become the current ones (tone sends already 0). */
    void takeDefaultsFrom (const hardcoded_defaults::ModeDefaults& defaults, bool drums);
    /** The focused group's (or drum note's) records become the defaults; its FX state stays. */
    void storeDefaultsUnderFocusedTarget (bool drumNote);
    void applySelectedGroupEnabled (bool enabled);
    /** Rewrites round-robin lanes for a changed choice; true when a rewritten structure was taken, false
        when nothing changed; nullopt when the instrument could not be rebuilt (the structure is back). */
    std::optional<bool> updateRoundRobinStructure (int roundRobinId);

    /** What one edit or publish reads of the panels, once: the rows (tone mode), a name lookup over
        them and both panels' current records. Stays where it is made, as the lookup refers to it. */
    struct PanelSnapshot
    {
        explicit PanelSnapshot (const MainViewEditState& state);
        PanelSnapshot (const PanelSnapshot&) = delete;
        PanelSnapshot& operator= (const PanelSnapshot&) = delete;

        std::vector<GroupsPanelRow> rows;
        std::function<juce::String (int)> nameForId;
        GroupSettingsPanelState settings;
        EditorPanelState editor;
    };

    MainViewRuntimePublisher::SelectedContext makeSelectedContext (const PanelSnapshot& panels) const;
    /** One sound editor edit into its targets (keys: their ids or notes), with the envelope flags of an
        edited envelope set and its mixed marks cleared. */
    void mergeEditorEdit (const std::vector<EditorPanelState*>& targets, const std::vector<int>& keys,
                          const EditorPanelState& before, EditorPanelState& after, bool relativeEdit,
                          OverrideFlagMap& ampFlags, OverrideFlagMap& filterFlags);
    /** The selection's editor records, pointing at the maps or at the fallbacks (the drum one given). */
    std::vector<const EditorPanelState*> selectedEditorStates (const EditorPanelState& drumFallback) const;
    void refreshMixedValues();
    void publishGroupFxStateForId (int groupId, const fx::FxState& state, const std::vector<GroupsPanelRow>& rows);
    void editFxSlot (fx::RackType rack, int slot, const std::function<void (fx::FxSlotState&)>& write);
    void showFxSlot (fx::RackType rack, int slot, const fx::FxSlotState& state);
    /** The stored slot a restore setter writes, its rack and slot mapped in place as the setters read them. */
    fx::FxSlotState& setterSlot (fx::RackType& rack, int& slot);

    GroupsPanelPort& groupsPanel;
    GroupSettingsPanelPort& groupSettingsPanel;
    EditorPanelPort& editorPanel;
    MainViewControlsPort& controls;

    // Group merge and the drum settings clipboard

    /** The merge's second half, posted by handleGroupsMerged: the groups list rebuilt, the records moved
        to the new ids by name (read from the maps as they are now), the merged group shown, all sent. */
    void refreshAfterGroupMerge (const juce::String& mergedName);

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainViewEditState)
};
} // namespace velmora::ui

/*
 * Sets up the main view's child components and connects them to the code that handles them. One
 * part styles the children, one fixes their parents and stacking order, and one prepares the
 * volume, pan and pitch bend controls in the header. The rest is wiring: reports from the panels
 * go to the edit state or to a handler of the view, and the edit state's own callbacks are passed
 * on to the public ones bound from outside. Panel reports that would come back as edits are held
 * off by a shared flag, and the callbacks capture the view by plain pointer, so they must not run
 * after it is gone.
 */
#include "ui/mainview/MainView.h"

#include "ui/header/VelmoraLogo.h"
#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/NumericKnobGestureState.h"
#include "ui/kit/Theme.h"

namespace velmora::ui
{
using brevont::ui::Theme;

namespace
{
// Both flags have to be set, so a relative mark left on a gesture that is no longer active does
// not count.
bool relativeKnobEdit()
{
    const auto& gesture = numericKnobGestureState();
    return gesture.active && gesture.relative;
}
} // namespace

//==================================================================================================
// Child set-up

void MainView::configureChildren()
{
    // A click on the overlay leads back to the main editor from whatever covers the groups. A
    // running library import is ended first, before the FX mode and the content view are changed.
    groupsInteractionOverlay.onMouseDown = [this]
    {
        if (libraryImportActive)
            endGroupImportFromLibrary();
        setEditorFxViewMode (FxViewMode::main);
        setContentView (ContentView::Editor);
        editorPanel.showMainEditorContent();
        // Called directly because JUCE lays out by itself only when the bounds change, and here
        // only the visible content did.
        resized();
        repaint();
    };

    libraryRefreshButton.setTooltip ("Refresh the library after adding, replacing or removing files outside Velmora");
    libraryRefreshButton.onClick = [this]
    {
        // A click during a scan is ignored, and the outside callback is not told about it either.
        if (libraryTable.isScanning())
            return;
        // The table's refresh is requested before the outside callback runs, so a listener finds
        // that request already made.
        libraryTable.refresh (true);
        if (onLibraryRefreshRequested)
            onLibraryRefreshRequested();
    };
    libraryTable.onScanStateChanged = [this] { updateLibraryHeaderControls(); };

    libraryCategoryBox.setName ("Library category filter");
    libraryCategoryBox.setTooltip ("Filter instruments by category");
    libraryCategoryBox.setEditableText (false);
    libraryCategoryBox.addItem ("All Categories", 1);
    // The entry has id 1 because JUCE reserves 0 for no selection. Choosing it without a
    // notification keeps the set-up from being taken for a filter change by the user.
    libraryCategoryBox.setSelectedId (1, juce::dontSendNotification);

    librarySearchEditor.setName ("Library search");
    librarySearchEditor.setTooltip ("Search instrument names and categories");
    librarySearchEditor.setMultiLine (false);
    librarySearchEditor.setIndents (8, 0);
    librarySearchEditor.setJustification (juce::Justification::centredLeft);

    for (auto* button : { &previousFileButton, &nextFileButton, &fileButton, &settingsButton, &libraryButton,
                          &sendFxButton, &groupFxButton, &masterFxButton, &scalesButton })
        button->setPanelStyle (true);
    // The four view buttons are toggles: each shows its view's state through setSelected.
    for (auto* meter : { &cpuMeter, &outputMeter })
        meter->setStyle (SfzPerformanceMeter::headerStyle);

    // Each row holds a reference to the button, so the loop below colours the real members. The
    // table itself is needed only until that loop ends.
    const struct
    {
        SfzHeaderCommandButton& button;
        juce::Colour accent, text;
    } accents[] = {
        { sendFxButton, Theme::accentSendFx, Theme::accentSendFx.brighter (0.45f) },
        { groupFxButton, Theme::accentGroupFx, Theme::accentGroupFx.brighter (0.45f) },
        { masterFxButton, Theme::accentInsertFx, Theme::accentInsertFx.brighter (0.3f) },
        { scalesButton, Theme::accentPitch, Theme::accentPitch.brighter (0.35f) },
        { libraryButton, Theme::accentPrimary, Theme::accentPrimaryText },
        { oneClickLoadButton, Theme::accentPrimary, Theme::accentPrimaryText },
        { closeOnLoadButton, Theme::accentPrimary, Theme::accentPrimaryText },
    };
    // The accent and the selected text colour are set as a pair; a button added to the table needs
    // both, or its selected state would keep its former text colour.
    for (const auto& a : accents)
    {
        a.button.setAccentColour (a.accent);
        a.button.setSelectedTextColour (a.text);
    }

    // The logo is centred and may be scaled down to fit, but it is not enlarged beyond its own
    // size.
    logoImage.setImagePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    logoImage.setImage (getVelmoraLogo (velmoraLogoDesignSize));
    // Neither the logo nor its children take the mouse, so clicks on it reach the component
    // underneath.
    logoImage.setInterceptsMouseClicks (false, false);

    headerPanel.setPanelTitleText ({});
    headerPanel.setPanelBackground (Theme::topPanelBg, Theme::topPanelGradientTop, Theme::topPanelBg);
    headerPanel.setGradientFill (true);
    groupSettingsPanel.setPanelTitleText ("Group Settings");
    groupSettingsPanel.setPanelBackground (Theme::topPanelBg, Theme::topPanelGradientTop, Theme::topPanelBg);
    groupSettingsPanel.setGradientFill (true);
    groupsPanel.setPanelTitleText ("Groups");
    groupsPanel.setGradientFill (true);
    editorPanel.setPanelTitle ("Editor");
    editorPanel.setGradientFillEnabled (true);
}

// Fixes the stacking order: JUCE draws later children over earlier ones. The two menus and the
// toast therefore come last, and a new child added after them would cover them. addChildComponent
// leaves the visible flag as it is, so such children appear only when they are shown elsewhere.
void MainView::addChildrenInOrder()
{
    addAndMakeVisible (headerPanel);
    addAndMakeVisible (groupSettingsPanel);
    addAndMakeVisible (groupsPanel);
    // Added right after the groups panel so that it lies above it and can catch the clicks meant
    // for the rows.
    addChildComponent (groupsInteractionOverlay);
    addAndMakeVisible (editorPanel);
    // The panel is obtained from the editor panel but becomes a child of this view, so its bounds
    // are in this view's coordinates and it is not clipped to the editor panel.
    addAndMakeVisible (editorPanel.getModulationPanel());
    addChildComponent (microtuningEditor);
    addChildComponent (libraryTable);
    addChildComponent (libraryCategoryBox);
    addChildComponent (librarySearchEditor);
    addChildComponent (libraryRefreshButton);
    addChildComponent (oneClickLoadButton);
    addChildComponent (closeOnLoadButton);
    addAndMakeVisible (kestrelleEditButton);
    addChildComponent (fileMenu);
    addChildComponent (settingsMenu);
    addChildComponent (toast);

    // These become children of the header panel, so their positions are relative to it and they
    // hide along with it. The list type is spelled out because the pointers have different types
    // and no common one could be deduced.
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &titleComponent, &projectNameHeader, &previousFileButton, &nextFileButton, &fileButton, &settingsButton,
             &libraryButton, &cpuMeter, &outputMeter, &sendFxButton, &groupFxButton, &masterFxButton, &scalesButton,
             &logoImage })
        headerPanel.addAndMakeVisible (c);

    // addChildComponent does not hide a component that has already made itself visible, so these
    // four are hidden explicitly.
    for (juce::Component* c : { (juce::Component*) &microtuningEditor, (juce::Component*) &libraryTable,
                                (juce::Component*) &oneClickLoadButton, (juce::Component*) &closeOnLoadButton })
        c->setVisible (false);
}

//==================================================================================================
// Global output controls

void MainView::styleGlobalLabel (juce::Label& label, const juce::String& caption)
{
    // Set without a notification, so filling in a caption is not reported to label listeners as an
    // edit.
    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    // Text that does not fit is squeezed to at most 72 percent of its width before it is
    // shortened.
    label.setMinimumHorizontalScale (0.72f);
    // The size follows the interface scale when this runs: 14 at scale 1, 21 at scale 1.5. After a
    // change of scale the font has to be set again.
    label.setFont (juce::Font (fonts::montserratFamily, 14.0f * getUiScale(), juce::Font::bold));
    // An alpha of 0xC7 is 199 of 255, about 78 percent, which leaves the captions a little dimmer
    // than the full text colour.
    label.setColour (juce::Label::textColourId, Theme::interfaceText.withAlpha ((juce::uint8) 0xC7));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
}

void MainView::initialiseGlobalControls()
{
    styleGlobalLabel (volumeLabel, "Volume");
    styleGlobalLabel (panLabel, "Pan");
    styleGlobalLabel (pitchBendLabel, "Pitch Bend");
    styleGlobalLabel (pitchBendSecondLabel, {});

    // Before the view has been given a width there is no size to derive a scale from, so the
    // controls start at 1.
    const auto scale = getWidth() > 0 ? getUiScale() : 1.0f;
    for (auto* control : { &volumeControl, &panControl, &pitchBendDownControl, &pitchBendUpControl })
    {
        control->setAccentColour (Theme::accentPrimary);
        control->setOutlineAlpha (0.3f);
        // The first text colour has alpha 0 and is invisible; the second has 0xF0, 240 of 255,
        // about 94 percent.
        control->setTextColours (Theme::interfaceText.withAlpha ((juce::uint8) 0x00),
                                 Theme::interfaceText.withAlpha ((juce::uint8) 0xF0));
        control->setUiScale (scale);
    }
    volumeControl.setCornerStyle (1);
    // 240 / 255 is about 0.941, so the default lies a little below 1.
    volumeControl.setDefaultValue (240.0f / 255.0f);
    panControl.setCornerStyle (2);
    panControl.setDefaultValue (0.5f);
    pitchBendDownControl.setCornerStyle (1);
    // Only the downward bend control has its drag inverted; the upward one keeps the usual
    // direction.
    pitchBendDownControl.setInvertedDrag (true);
    pitchBendUpControl.setCornerStyle (2);
    bindGlobalControls();

    for (juce::Component* c : std::initializer_list<juce::Component*>{ &volumeLabel, &volumeControl, &panLabel,
                                                                       &panControl, &pitchBendLabel,
                                                                       &pitchBendDownControl, &pitchBendUpControl })
        headerPanel.addAndMakeVisible (c);
}

//==================================================================================================
// The edit state's callbacks end in the public ones the editor binds.

void MainView::forwardEditStateCallbacks()
{
    // This and the forwards below test the public callback at the time of the call, not now. It
    // can therefore be bound or replaced after this set-up, and a report that arrives while it is
    // empty is dropped instead of throwing.
    editState.onGroupEnabledChanged = [this] (const juce::String& target, bool enabled)
    {
        if (onGroupEnabledChanged)
            onGroupEnabledChanged (target, enabled);
    };
    editState.onOutputTrimChanged = [this] (double gainDb, double pan)
    {
        if (onOutputTrimChanged)
            onOutputTrimChanged (gainDb, pan);
    };
    editState.onGlobalRuntimeSettingsChanged = [this] (const GroupRuntimeSettings& settings)
    {
        if (onGlobalRuntimeSettingsChanged)
            onGlobalRuntimeSettingsChanged (settings);
    };
    editState.onGroupRuntimeSettingsChanged = [this] (const juce::String& target, const GroupRuntimeSettings& settings)
    {
        if (onGroupRuntimeSettingsChanged)
            onGroupRuntimeSettingsChanged (target, settings);
    };
    editState.onNoteRuntimeSettingsChanged = [this] (int note, const GroupRuntimeSettings& settings)
    {
        if (onNoteRuntimeSettingsChanged)
            onNoteRuntimeSettingsChanged (note, settings);
    };
    editState.onRegionEditStatesChanged = [this] (const std::vector<RegionEditState>& rows)
    {
        if (onRegionEditStatesChanged)
            onRegionEditStatesChanged (rows);
    };
    editState.onFxSlotEffectChanged = [this] (const juce::String& group, fx::RackType rack, int slot, fx::EffectType type)
    {
        if (onFxSlotEffectChanged)
            onFxSlotEffectChanged (group, rack, slot, type);
    };
    editState.onFxSlotAmountChanged = [this] (const juce::String& group, fx::RackType rack, int slot, float amount)
    {
        if (onFxSlotAmountChanged)
            onFxSlotAmountChanged (group, rack, slot, amount);
    };
    editState.onFxSlotEnabledChanged = [this] (const juce::String& group, fx::RackType rack, int slot, bool enabled)
    {
        if (onFxSlotEnabledChanged)
            onFxSlotEnabledChanged (group, rack, slot, enabled);
    };
    editState.onFxSlotParameterValuesChanged
        = [this] (const juce::String& group, fx::RackType rack, int slot, const std::array<float, 25>& values)
    {
        if (onFxSlotParametersChanged)
            onFxSlotParametersChanged (group, rack, slot, values);
    };
    // The three structure callbacks return a result. With nothing bound the edit state gets an
    // empty optional, so it must be ready to go on without a new structure.
    editState.onToneGroupsMerged = [this] (const juce::StringArray& names, const juce::String& merged, bool roundRobin)
    { return onMergeGroups ? onMergeGroups (names, merged, roundRobin) : std::optional<InstrumentStructure>{}; };
    editState.onRoundRobinStructureChanged = [this] (const InstrumentStructure& structure)
    { return onRoundRobinStructureChanged ? onRoundRobinStructureChanged (structure) : std::optional<InstrumentStructure>{}; };
    editState.onToneGroupOrderChanged = [this] (const std::vector<int>& order)
    { return onGroupOrderChanged ? onGroupOrderChanged (order) : std::optional<InstrumentStructure>{}; };
}

//==================================================================================================
// The wiring: every child callback to its handler, in the order of the children's areas. The panels'
// reports that a port call provokes are dropped (ports.reportsHeld).

void MainView::initialiseCallbacks()
{
    // Groups panel.
    groupsPanel.onSelectionChanged = [this] (int focusedId, bool focusedEnabled, const std::vector<int>& ids)
    {
        // The guard is read at each report, not when the callback is bound. Without it, a
        // selection set by a port call would be handled as a click and would store and reload
        // panel records.
        if (! ports.reportsHeld)
            editState.handleSelectionChanged (focusedId, focusedEnabled, ids);
    };
    // Not covered by the hold: this handler, like the others bound without the test, runs even
    // while reports are held.
    groupsPanel.onGroupEnabledChanged = [this] (int id, bool enabled) { handleGroupEnableToggled (id, enabled); };
    groupsPanel.onGroupAdded = [this] (int id, int source) { handleGroupAdded (id, source); };
    groupsPanel.onCopyGroupState = [this] (int source, int target) { handleCopyGroupState (source, target); };
    // The handler's result goes back to the panel, as it does for the other callbacks here that
    // return a value; a replacement must keep returning it.
    groupsPanel.onToneGroupsReordered = [this] (const std::vector<int>& order) { return editState.handleToneGroupsReordered (order); };
    groupsPanel.onCopyGroup = [this] (const GroupActionIndexModel::ClipboardGroup& group) { return handleCopyGroupRequested (group); };
    groupsPanel.onCopyGroupSettings = [this] (int id) { return handleCopyGroupSettingsRequested (id); };
    groupsPanel.onImportGroup = [this] { handleImportGroupRequested(); };
    groupsPanel.onImportNote = [this] (int note) { handleImportDrumNoteRequested (note); };
    groupsPanel.onCopyDrumNotes = [this] (int note) { handleCopyDrumNoteRequested (note); };
    groupsPanel.onPasteDrumNotes = [this] (int note) { handlePasteDrumNoteRequested (note); };
    // A query, not a report: it is answered afresh whenever the panel asks, so the clipboard state
    // is not copied into the panel here.
    groupsPanel.canPasteDrumNotes = [this] { return canPasteDrumNote(); };
    groupsPanel.onCopyDrumNoteSettings = [this] (int note) { handleCopyDrumNoteSettingsRequested (note); };
    groupsPanel.onPasteDrumNoteSettings = [this] (int note) { handlePasteDrumNoteSettingsRequested (note); };
    groupsPanel.canPasteDrumNoteSettings = [this] { return canPasteDrumNoteSettings(); };
    {
        // The removal is asked for first and completed after the rows are gone: the first handler leaves
        // the rebuilt structure and the removed targets here for the second.
        auto pendingStructure = std::make_shared<std::optional<InstrumentStructure>>();
        auto pendingTargets = std::make_shared<juce::StringArray>();
        // Both callbacks hold copies of the same two shared pointers, so what the first one writes
        // the second one reads. Plain locals would be gone at the end of this block, long before
        // either callback runs.
        groupsPanel.onRemoveGroups = [this, pendingStructure, pendingTargets] (const std::vector<int>& ids)
        { return handleRemoveGroupsRequested (ids, pendingStructure, pendingTargets); };
        // Relies on the request handler having run before it; it takes no ids of its own and works
        // from the two shared slots.
        groupsPanel.onGroupsRemoved = [this, pendingStructure, pendingTargets]
        { handleGroupsRemoved (pendingStructure, pendingTargets); };
    }
    groupsPanel.canPasteGroup = [this] { return canPasteGroup(); };
    groupsPanel.canPasteGroupSettings = [this] { return canPasteGroupSettings(); };
    groupsPanel.getClipboardGroup = [this] { return getClipboardGroup(); };
    groupsPanel.onPasteGroup = [this] (int id, const juce::String& name) { return handlePasteGroupRequested (id, name); };
    groupsPanel.onPasteGroupSettings = [this] (int id) { return handlePasteGroupSettingsRequested (id); };
    groupsPanel.onGroupRenamed = [this] (int id, const juce::String& oldName, const juce::String& newName)
    { return handleRenameGroupRequested (id, oldName, newName); };
    groupsPanel.onGroupsMerged = [this] (int target, const juce::String& name, const std::vector<int>& ids,
                                         const juce::StringArray& names, bool toRoundRobin)
    { return handleGroupsMerged (target, name, ids, names, toRoundRobin); };
    groupsPanel.onDrumNoteSelected = [this] (int note)
    {
        // A single pick is passed on as a selection of one note, clamped to the MIDI range, so one
        // handler serves single and multiple picks.
        if (! ports.reportsHeld)
            editState.handleDrumNotesSelected (note, { std::clamp (note, 0, 127) });
    };
    groupsPanel.onDrumNotesSelected = [this] (int focusedNote, const std::vector<int>& notes)
    {
        // Here the panel supplies the focused note and the whole list, and both are passed on
        // unchanged.
        if (! ports.reportsHeld)
            editState.handleDrumNotesSelected (focusedNote, notes);
    };
    groupsPanel.onDrumNotePressed = [this] (int note, float velocity) { handleDrumNotePressed (note, velocity); };
    groupsPanel.onDrumNoteReleased = [this] (int note) { handleDrumNoteReleased (note); };
    groupsPanel.onDrumLayerSelected = [this] (int layer) { handleDrumLayerFocusChanged (layer); };
    groupsPanel.onDrumLayersReordered = [this] (const std::vector<int>& layers, int insertIndex)
    { handleDrumLayersMoved (layers, insertIndex); };
    groupsPanel.onDrumSendLevelChanged = [this] (int send, float level) { handleDrumSendLevelChanged (send, level); };

    // Sound editor and group settings.
    editorPanel.onStateChanged = [this]
    {
        // The knob gesture is looked up while the report is being delivered. Asking later could
        // find the gesture over and treat a relative edit as an absolute one.
        if (! ports.reportsHeld)
            editState.handleEditorPanelStateChanged (relativeKnobEdit());
    };
    editorPanel.onContentVisibilityChanged = [this] { handleEditorContentVisibilityChanged(); };
    groupSettingsPanel.onRoundRobinPositionChanged = [this] (int position)
    {
        // Loading a drum layer into the panel can move this control too, so a held report must not
        // be written back as a new position.
        if (! ports.reportsHeld)
            editState.handleSelectedDrumLayerRoundRobinPositionChanged (position);
    };
    editorPanel.onFxSlotEffectChanged = [this] (fx::RackType rack, int slot, fx::EffectType type)
    {
        // The FX reports carry only rack and slot, not a group, so the edit state has to work out
        // whose rack is meant. A report let through while another group's state is being loaded
        // could be applied to the wrong one.
        if (! ports.reportsHeld)
            editState.handleFxSlotEffectEdited (rack, slot, type);
    };
    editorPanel.onFxSlotAmountChanged = [this] (fx::RackType rack, int slot, float amount)
    {
        if (! ports.reportsHeld)
            editState.handleFxSlotAmountEdited (rack, slot, amount);
    };
    editorPanel.onFxSlotEnabledChanged = [this] (fx::RackType rack, int slot, bool enabled)
    {
        if (! ports.reportsHeld)
            editState.handleFxSlotEnabledEdited (rack, slot, enabled);
    };
    editorPanel.onFxSlotParameterValuesChanged = [this] (fx::RackType rack, int slot, const fx::FxParameterValues& values)
    {
        // All values of the slot travel together, so the handler receives the complete set even if
        // a single parameter moved.
        if (! ports.reportsHeld)
            editState.handleFxSlotParameterValuesEdited (rack, slot, values);
    };
    groupSettingsPanel.onSettingsChanged = [this]
    {
        // Uses the same gesture test as the sound editor, so knobs on both panels follow one rule
        // for relative edits.
        if (! ports.reportsHeld)
            editState.handleGroupSettingsStateChanged (relativeKnobEdit());
    };
    groupSettingsPanel.onPortamentoStateChanged = [this] (const PortamentoControlState& state)
    { handlePortamentoStateChanged (state); };
    groupSettingsPanel.onPortamentoEditorToggled = [this] (bool show) { handlePortamentoEditorToggled (show); };
    // The two panels report portamento through separate handlers, so a change to how it is
    // processed has to consider both paths.
    editorPanel.onPortamentoStateChanged = [this] (const PortamentoControlState& state)
    { handleEditorPortamentoChanged (state); };
    groupSettingsPanel.onDrumLayerCcChanged = [this] (const GroupSettingsPanel::State& state, GroupSettingsPanel::DrumCcChange change)
    {
        // The change argument is passed along with the full state, so the handler can tell what
        // triggered the report without comparing states.
        if (! ports.reportsHeld)
            editState.applySelectedDrumLayerCcSettings (state, change);
    };

    // Header buttons.
    previousFileButton.onClick = [this] { handlePreviousFileClicked(); };
    nextFileButton.onClick = [this] { handleNextFileClicked(); };
    fileButton.onClick = [this] { handleFileButtonClicked(); };
    settingsButton.onClick = [this] { handleSettingsButtonClicked(); };
    libraryButton.onClick = [this] { handleLibraryButtonClicked(); };
    // The three FX buttons share one handler and differ only in the mode they pass. A further FX
    // view needs its own mode value here.
    sendFxButton.onClick = [this] { handleFxViewButtonClicked (FxViewMode::sendFx); };
    groupFxButton.onClick = [this] { handleFxViewButtonClicked (FxViewMode::groupFx); };
    masterFxButton.onClick = [this] { handleFxViewButtonClicked (FxViewMode::masterFx); };
    scalesButton.onClick = [this] { handleScalesButtonClicked(); };

    // Scales editor.
    microtuningEditor.onScaleChanged = [this] (const MicrotuningScale& scale) { handleMicrotuningScaleChanged (scale); };
    microtuningEditor.onStatusMessage = [this] (const juce::String& text) { handleMicrotuningStatusMessage (text); };

    // Library table and its header row.
    libraryTable.onCategoriesChanged = [this] { handleLibraryCategoriesChanged(); };
    // Runs for the user's choice; the initial selection in configureChildren was made without a
    // notification and does not arrive here.
    libraryCategoryBox.onChange = [this] { handleLibraryCategoryChanged(); };
    librarySearchEditor.onTextChange = [this] { handleLibrarySearchChanged(); };
    librarySearchEditor.onEscapeKey = [this] { handleLibrarySearchEscape(); };
    librarySearchEditor.onReturnKey = [this] { handleLibrarySearchReturn(); };
    libraryTable.onLibrarySettingsChanged = [this] (const library_settings::LibrarySettings& settings)
    { handleLibrarySettingsChanged (settings); };
    // Loading and importing are separate reports with separate handlers, so a file chosen during
    // an import does not take the normal load path.
    libraryTable.onLoadFile = [this] (const juce::File& file) { handleLibraryFileChosen (file); };
    libraryTable.onLearnProgramChange = [this] (const juce::File& file) { handleLibraryLearnProgramChange (file); };
    libraryTable.onDesktopFailure = [this] (const juce::String& failure) { showToast (failure, true); };
    libraryTable.onNotice = [this] (const juce::String& notice) { showToast (notice, true); };
    libraryTable.onProgramChangeAssigned = [this] (const library_settings::ProgramChangeAddress& address)
    { handleProgramChangeAssigned (address); };
    libraryTable.onImportFile = [this] (const juce::File& file) { handleLibraryImportFileChosen (file); };
    libraryTable.onCancelImport = [this] { handleLibraryImportCancelled(); };
    oneClickLoadButton.onClick = [this] { handleOneClickLoadToggled(); };
    closeOnLoadButton.onClick = [this] { handleCloseOnLoadToggled(); };
    kestrelleEditButton.onClick = [this] { handleKestrelleClicked(); };

    // File menu: each command row ends in its public callback.
    const std::pair<std::function<void()>*, Command> fileCommands[] = {
        { &fileMenu.onLoad, &MainView::onLoadSfzRequested },
        { &fileMenu.onImportSoundFont, &MainView::onImportSoundFontRequested },
        { &fileMenu.onImportExs, &MainView::onImportExsRequested },
        { &fileMenu.onImportKorg, &MainView::onImportKorgRequested },
        { &fileMenu.onImportDecentSampler, &MainView::onImportDecentSamplerRequested },
        { &fileMenu.onImportKontakt, &MainView::onImportKontaktRequested },
        { &fileMenu.onImportYamahaX7u, &MainView::onImportYamahaX7uRequested },
        { &fileMenu.onImportYamahaX8u, &MainView::onImportYamahaX8uRequested },
        { &fileMenu.onNewTone, &MainView::onNewToneInstrumentRequested },
        { &fileMenu.onNewDrums, &MainView::onNewDrumInstrumentRequested },
        { &fileMenu.onConvert, &MainView::onConvertInstrumentModeRequested },
    };
    // The loop writes through the pointers in the table, so it sets the menu's own callbacks. The
    // table may go out of scope afterwards, because each lambda copies its command.
    for (const auto& [menuCallback, command] : fileCommands)
        *menuCallback = [this, command = command] { handleFileMenuCommand (command); };

    // Settings menu.
    settingsMenu.onInterfaceSizeSelected = [this] (int percent) { handleSizeChosen (percent); };
    settingsMenu.onSampleLoadingSelected = [this] (engine::SampleLoadingMode mode) { handleSampleLoadingModeChosen (mode); };
    settingsMenu.onLibraryPreloadSelected = [this] (engine::LibraryPreloadMode mode) { handleLibraryPreloadModeChosen (mode); };
    settingsMenu.onSampleCacheToggled = [this] (bool enabled) { handleSampleCacheToggled (enabled); };
    settingsMenu.onSampleInterpolationSelected = [this] (engine::SampleInterpolationMode mode)
    { handleInterpolationModeChosen (mode); };
    settingsMenu.onMidiSelectionChanged = [this] (bool notes, bool regions, bool layers)
    { handleMidiSelectionChanged (notes, regions, layers); };
    settingsMenu.onSetDefaults = [this] { handleSetDefaultsChosen(); };
    // These rows pass a pointer to the public callback member, not the callback itself, so its
    // value at the time of the click is what counts.
    settingsMenu.onUserPath = [this] { handleSettingsMenuCommand (&MainView::onChooseLibraryFolderRequested); };
    settingsMenu.onSampleEditor = [this] { handleSettingsMenuCommand (&MainView::onChooseSampleEditorRequested); };
    settingsMenu.onDownloadLibrary = [this] { handleSettingsMenuCommand (&MainView::onDownloadLibraryRequested); };
    settingsMenu.onUserManual = [this] { handleSettingsMenuCommand (&MainView::onUserManualRequested); };
    settingsMenu.onAbout = [this] { handleSettingsMenuCommand (&MainView::onAboutRequested); };

    // Saving and exporting use a handler of their own. Moving these three into the table above
    // would send them through handleFileMenuCommand instead.
    fileMenu.onSave = [this] { handleSaveMenuCommand (&MainView::onSaveRequested); };
    fileMenu.onSaveAs = [this] { handleSaveMenuCommand (&MainView::onSaveAsRequested); };
    fileMenu.onExport = [this] { handleSaveMenuCommand (&MainView::onExportAsRequested); };

    projectNameHeader.onNameChanged = [this] (const juce::String& name) { handleProjectNameChanged (name); };

    // The region table's reports, last.
    buildStructureWithoutRegions = [this] (const std::vector<RegionEditState>& rows) { return structureWithoutRegions (rows); };
    editorPanel.onRegionEdited = [this] (const RegionEditState& row) { handleRegionEdited (row); };
    editorPanel.onRegionsEdited = [this] (const std::vector<RegionEditState>& rows) { handleRegionsEdited (rows); };
    editorPanel.onRegionSelected = [this] (const RegionEditState& row) { handleRegionSelected (row); };
    // The capture copies buildStructureWithoutRegions as it is now, so the assignment above has to
    // come first. Assigning the member again later does not reach this callback.
    editorPanel.onRemoveRegions = [this, build = buildStructureWithoutRegions] (const std::vector<RegionEditState>& rows)
    { handleRemoveRegionsRequested (rows, build); };
    editorPanel.onLocateMissingSamples = [this] { handleLocateSamplesRequested(); };
    // Holds its own copy of the same builder, so both kinds of removal derive the remaining
    // structure in the same way and differ in their handler.
    editorPanel.onRemoveRegionsAndDeleteSamples
        = [this, build = buildStructureWithoutRegions] (const std::vector<RegionEditState>& rows)
    { handleRemoveRegionsAndSamplesRequested (rows, build); };
}
} // namespace velmora::ui

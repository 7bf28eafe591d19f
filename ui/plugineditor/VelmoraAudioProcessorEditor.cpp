#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

#include "ui/models/LoadReport.h"

#include "engine/instrument/ToneGroupIdentityResolver.h"
#include "settings/library/LibraryPreferences.h"
#include "ui/kit/KeyboardFocusReturn.h"
#include "ui/kit/Theme.h"
#include "ui/plugineditor/EditorSizeRules.h"


namespace velmora::ui
{
namespace
{
/** Editors that share the process share one default look-and-feel: the first one installs it (unless
    another one of ours already is the default), the last one to close takes it away again. */
int editorsOpen = 0;
std::unique_ptr<SFZLookAndFeel>& sharedLookAndFeel()
{
    static std::unique_ptr<SFZLookAndFeel> lookAndFeel;
    return lookAndFeel;
}

juce::Rectangle<int> mainDisplayArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return {};
}
} // namespace

VelmoraAudioProcessorEditor::VelmoraAudioProcessorEditor (plugin::VelmoraAudioProcessor& processor)
    : VelmoraAudioProcessorEditor (processor, Options{})
{
}

VelmoraAudioProcessorEditor::VelmoraAudioProcessorEditor (plugin::VelmoraAudioProcessor& processor, Options options)
    : juce::AudioProcessorEditor (processor), audioProcessor (processor)
{
    // The look-and-feel first, so the main view's children are made with the embedded fonts.
    if (editorsOpen++ == 0 && dynamic_cast<SFZLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()) == nullptr)
    {
        sharedLookAndFeel() = std::make_unique<SFZLookAndFeel>();
        installAsDefaultLookAndFeel (sharedLookAndFeel().get());
    }

    mainView.reset (new MainView());
    fileCommands = std::make_unique<FileCommands> (*this, options.makeChooser ? options.makeChooser() : nullptr,
                                                   options.linkOpener);
    onFileCommand = [this] (const FileCommandRequest& request) { runFileCommand (request); };
    bindMainViewCallbacks();
    addAndMakeVisible (*mainView);
    addChildComponent (dialog);
    addChildComponent (choiceDialog);
    addChildComponent (loadReport);
    mainView->getToast().onDetailsRequested = [this] { showLoadReportDetails(); };

    uiSettings = ui_settings::load();
    auto& menu = mainView->getSettingsMenu();
    menu.setSampleLoading (audioProcessor.getSampleLoadingMode());
    menu.setLibraryPreload (audioProcessor.getLibraryPreloadMode());
    menu.setLibraryPreloadAvailable (audioProcessor.isLibraryPreloadAvailable());
    menu.setSampleInterpolation (audioProcessor.getSampleInterpolationMode());
    menu.setSampleCacheEnabled (audioProcessor.getSamplePool().isSampleCacheEnabled());
    menu.setMidiSelection (uiSettings.midiSelectionNotes, uiSettings.midiSelectionRegions,
                           uiSettings.midiSelectionLayers);
    mainView->getEditState().setMidiSelectionFlags (uiSettings.midiSelectionNotes, uiSettings.midiSelectionRegions,
                                                    uiSettings.midiSelectionLayers);

    // The library the browser shows, scanned in the background.
    mainView->setLibrarySettings (library_settings::loadPreferences(), false);

    {
        // A processor that already plays an instrument (a restored state, a load made before the window
        // opened) keeps its effects: the panels take them from it below, and the defaults are only
        // what new targets start from.
        auto& state = mainView->getEditState();
        const juce::ScopedValueSetter<bool> keepProcessorState (
            state.publishingBlocked, state.publishingBlocked || audioProcessor.getEngine().getInstrument() != nullptr);
        state.loadInitialDefaults();
    }
    mainView->getEditState().setOutputTrimSettings (audioProcessor.getOutputTrimVolumeDb(),
                                                    audioProcessor.getOutputTrimPan());

    applyInitialSize (options);

    // The instrument the processor holds (a restored state or a load made before the window opened).
    seenRestoreGeneration = audioProcessor.stateRestoreGeneration.load();
    if (audioProcessor.getEngine().getInstrument() != nullptr)
        takeInstrumentFromProcessor();

    // Start-up notices and the library download: the sequence starts from the message loop.
    notices = std::make_unique<EditorNotices> (EditorNotices::Host{
        dialog, audioProcessor.libraryDownloadOfferFlags, [this] { return loadProgress.read().active; },
        [this] { mainView->setLibrarySettings (library_settings::loadPreferences(), false); },
        [this] (const juce::String& message) { mainView->showToast (message, true); } });
    notices->start();
    // End of the start-up notices.

    if (options.startTimer)
    {
        // The scrolling project name steps with the editor's tick: no timer of its own wakes the program.
        mainView->getProjectNameHeader().paceMarqueeFromOwnerTick();
        tick.start();
        startupPatchDue = juce::Time::getMillisecondCounter() + (juce::uint32) startupPatchDelayMs;
    }
}

VelmoraAudioProcessorEditor::~VelmoraAudioProcessorEditor()
{
    tick.stop();
    // Start-up notices and the library download: cancels a running download, joins the threads.
    notices.reset();
    cancelPendingUpdate();
    flushAllPendingEdits();
    saveStandaloneDeviceSettings();
    saveUiSettingsWhenChanged();

    dialog.hide();
    removeChildComponent (&dialog);
    choiceDialog.hide();
    removeChildComponent (&choiceDialog);
    loadReport.hide();
    removeChildComponent (&loadReport);
    fileCommands.reset();
    mainView.reset();

    if (--editorsOpen == 0 && sharedLookAndFeel() != nullptr)
    {
        installAsDefaultLookAndFeel (nullptr);
        sharedLookAndFeel().reset();
    }
}

void VelmoraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (brevont::ui::Theme::mainCanvasBg);
}

void VelmoraAudioProcessorEditor::resized()
{
    const auto bounds = getLocalBounds();
    if (mainView != nullptr)
        mainView->setBounds (bounds);
    dialog.setBounds (bounds);
    choiceDialog.setBounds (bounds);
    loadReport.setBounds (bounds);

    if (applyingSize || getWidth() <= 0)
        return;

    // A resize by the user or the host: the size it ends at becomes the stored interface size, to
    // the pixel.
    const auto percent = editor_size::percentForWidth (getWidth());
    if (percent != uiSettings.interfaceSizePercent || ! uiSettings.interfaceSizePreferenceSet
        || uiSettings.interfaceWidth != getWidth() || uiSettings.interfaceHeight != getHeight())
    {
        uiSettings.interfaceSizePercent = percent;
        uiSettings.interfaceSizePreferenceSet = true;
        uiSettings.interfaceWidth = getWidth();
        uiSettings.interfaceHeight = getHeight();
        uiSettingsDirty = true;
    }
    if (mainView != nullptr)
        mainView->getSettingsMenu().setInterfaceSizePercent (percent);
}

void VelmoraAudioProcessorEditor::parentHierarchyChanged()
{
    tick.followWindow();
    updateWindowTitle();
    keyboard_focus::keepInsideWindow (*this);
}

void VelmoraAudioProcessorEditor::applyInitialSize (const Options& options)
{
    int percent = uiSettings.interfaceSizePercent;
    if (! uiSettings.interfaceSizePreferenceSet)
    {
        const auto area = options.displayArea ? options.displayArea() : mainDisplayArea();
        percent = editor_size::initialPercentForDisplay (area);
    }

    {
        // Setting the limits resizes the empty window to the smallest size: that is no choice of the user.
        const juce::ScopedValueSetter<bool> applying (applyingSize, true);
        const auto minimum = editor_size::sizeForPercent (editor_size::minPercent);
        const auto maximum = editor_size::sizeForPercent (editor_size::maxPercent);
        setResizable (true, true);
        setResizeLimits (minimum.x, minimum.y, maximum.x, maximum.y);
        if (auto* constrainer = getConstrainer())
            constrainer->setFixedAspectRatio ((double) editor_size::designWidth / editor_size::designHeight);
    }
    // The size the user left the window at comes back as it was, if it still belongs to the percent.
    const auto width = uiSettings.interfaceWidth, height = uiSettings.interfaceHeight;
    if (uiSettings.interfaceSizePreferenceSet && width > 0 && height > 0 && editor_size::percentForWidth (width) == percent
        && std::abs (height - std::lround (width * (double) editor_size::designHeight / editor_size::designWidth)) <= 1)
    {
        mainView->getSettingsMenu().setInterfaceSizePercent (percent);
        {
            const juce::ScopedValueSetter<bool> applying (applyingSize, true);
            setSize (width, height);
        }
        resized();
        return;
    }
    setInterfaceSize (percent);
}

void VelmoraAudioProcessorEditor::setInterfaceSize (int percent)
{
    const auto clamped = editor_size::clampPercent (percent);
    const auto size = editor_size::sizeForPercent (clamped);
    if (clamped != uiSettings.interfaceSizePercent || ! uiSettings.interfaceSizePreferenceSet
        || uiSettings.interfaceWidth != size.x || uiSettings.interfaceHeight != size.y)
    {
        uiSettings.interfaceSizePercent = clamped;
        uiSettings.interfaceSizePreferenceSet = true;
        uiSettings.interfaceWidth = size.x;
        uiSettings.interfaceHeight = size.y;
        uiSettingsDirty = true;
    }
    mainView->getSettingsMenu().setInterfaceSizePercent (clamped);

    {
        const juce::ScopedValueSetter<bool> applying (applyingSize, true);
        setSize (size.x, size.y);
    }
    // setSize does nothing for the size the window already has; the children still need theirs.
    resized();
}

void VelmoraAudioProcessorEditor::saveUiSettingsWhenChanged()
{
    if (! uiSettingsDirty)
        return;
    uiSettingsDirty = false;
    auto stored = ui_settings::load();
    stored.interfaceSizePercent = uiSettings.interfaceSizePercent;
    stored.interfaceSizePreferenceSet = uiSettings.interfaceSizePreferenceSet;
    stored.interfaceWidth = uiSettings.interfaceWidth;
    stored.interfaceHeight = uiSettings.interfaceHeight;
    ui_settings::save (stored);
}

//==================================================================================================
void VelmoraAudioProcessorEditor::handleAsyncUpdate()
{
    flushPendingPlaybackEdits();
}

void VelmoraAudioProcessorEditor::flushPendingPlaybackEdits()
{
    cancelPendingUpdate();
    if (pendingPlaybackEdits.isEmpty())
        return;

    auto edits = std::move (pendingPlaybackEdits);
    pendingPlaybackEdits.clear();
    audioProcessor.applyPlaybackStateEdits (edits);
}

void VelmoraAudioProcessorEditor::flushPendingRebuildEdits()
{
    if (pendingRegionRows.empty() && ! pendingScale.has_value())
        return;

    flushPendingPlaybackEdits();
    auto& engine = audioProcessor.getEngine();

    if (pendingScale.has_value())
    {
        const auto scale = std::move (*pendingScale);
        pendingScale.reset();
        juce::String error;
        if (! engine.setMicrotuningScale (scale, &error))
            showError (error.isNotEmpty() ? error : juce::String ("Could not update microtuning scale."));
    }

    if (! pendingRegionRows.empty())
    {
        const auto rows = std::move (pendingRegionRows);
        pendingRegionRows.clear();
        juce::String error;
        ++regionRebuilds;
        const bool applied = engine.setRegionEditStates (rows, &error);
        audioProcessor.refreshPluginStateCache();
        takeRegionEditStructure();
        if (! applied)
            showRegionEditMessage (error.containsNonWhitespaceChars() ? error
                                                                      : juce::String ("Could not update regions."));
    }
}

void VelmoraAudioProcessorEditor::flushAllPendingEdits()
{
    flushPendingPlaybackEdits();
    flushPendingRebuildEdits();
    // A rebuild sends the groups again.
    flushPendingPlaybackEdits();
}

void VelmoraAudioProcessorEditor::queueRegionRows (const std::vector<RegionEditState>& rows)
{
    // A drag sends its rows on every step: the latest row of each region waits for the next tick.
    for (const auto& row : rows)
    {
        const auto same = std::find_if (pendingRegionRows.begin(), pendingRegionRows.end(),
                                        [&] (const RegionEditState& waiting)
                                        { return waiting.regionIndex == row.regionIndex; });
        if (same != pendingRegionRows.end())
            *same = row;
        else
            pendingRegionRows.push_back (row);
    }
}

void VelmoraAudioProcessorEditor::pushEngineStructure()
{
    // The view shows the engine's structure again, whether the edit went through or not, so it never
    // keeps edits the document does not hold; nothing is published from it.
    auto& state = mainView->getEditState();
    const juce::ScopedValueSetter<bool> blocked (state.publishingBlocked, true);
    state.setImportedInstrumentStructure (audioProcessor.getLoadedInstrumentStructure());
}

bool VelmoraAudioProcessorEditor::pasteGroupAsNew (const sfz::SfzGroupClipboardSnapshot& snapshot,
                                                   const juce::String& name)
{
    const auto before = audioProcessor.getLoadedInstrumentStructure();
    if (! mainView->onPasteGroup || ! mainView->onPasteGroup (snapshot, name, {}, false))
    {
        pushEngineStructure();
        showError ("Could not add the group " + name + ".");
        return false;
    }
    // The new group plays with the settings its header holds: the panels take them.
    pushEngineStructure();
    const auto added = engine::ToneGroupIdentityResolver::findAddedGroup (before, audioProcessor.getLoadedInstrumentStructure());
    if (! added.has_value())
        return true;
    auto& state = mainView->getEditState();
    const juce::ScopedValueSetter<bool> blocked (state.publishingBlocked, true);
    for (const auto& target : engine::ToneGroupIdentityResolver::runtimeTargetsFor (*added))
        state.setImportedGroupRuntimeSettings (target, audioProcessor.getLoadedGroupRuntimeSettings (target));
    return true;
}

bool VelmoraAudioProcessorEditor::pasteDrumNotes (const std::vector<sfz::SfzDrumNoteClipboardSnapshot>& notes, int note)
{
    if (notes.empty())
        return false;
    flushAllPendingEdits();
    juce::String error;
    const bool pasted = audioProcessor.getEngine().pasteDrumNotesFromClipboard (notes, note, &error);
    audioProcessor.refreshPluginStateCache();
    pushEngineStructure();
    if (! pasted)
    {
        showError (error);
        return false;
    }
    // The pasted notes play with the settings they were copied with: the panels take them.
    auto& state = mainView->getEditState();
    const juce::ScopedValueSetter<bool> blocked (state.publishingBlocked, true);
    const int first = notes.front().note;
    for (const auto& copied : notes)
    {
        const int target = juce::jlimit (0, 127, note + copied.note - first);
        state.setImportedNoteRuntimeSettings (target, audioProcessor.getLoadedNoteRuntimeSettings (target));
    }
    return true;
}

void VelmoraAudioProcessorEditor::removeRegions (const InstrumentStructure& structure,
                                                 const std::vector<RegionEditState>& rows)
{
    flushAllPendingEdits();
    std::vector<int> indices;
    indices.reserve (rows.size());
    for (const auto& row : rows)
        indices.push_back (row.regionIndex);

    juce::String error;
    const bool removed = audioProcessor.getEngine().removeRegions (structure, indices, false, &error);
    audioProcessor.refreshPluginStateCache();
    mainView->getEditState().drumLayerStateStore.clear();
    takeRegionEditStructure();
    if (! removed)
        showRegionEditMessage ("Could not remove the selected regions.");
}

void VelmoraAudioProcessorEditor::showRegionEditMessage (const juce::String& text)
{
    dialog.showMessage ("Region Edit", text, "OK");
    dialog.toFront (false);
}

void VelmoraAudioProcessorEditor::showLoadReport (const plugin::InstrumentFileOpener::Result& result)
{
    const auto ordered = load_report::orderedWarnings (result.warnings);
    if (! result.success || ordered.isEmpty())
        return;
    mainView->showToast (load_report::toastText (result.describe(), ordered), true);
    mainView->getToast().offerDetails (result.describe(), ordered);
}

void VelmoraAudioProcessorEditor::showLoadReportDetails()
{
    const auto& toast = mainView->getToast();
    if (toast.hasDetails())
        loadReport.show (toast.getDetailsTitle(), toast.getDetailLines());
}

void VelmoraAudioProcessorEditor::keepDialogBesideToast()
{
    const auto& toast = mainView->getToast();
    if (toast.isVisible() && dialog.isVisible())
        dialog.keepClearOf (dialog.getLocalArea (&toast, toast.getLocalBounds()));
}

void VelmoraAudioProcessorEditor::showError (const juce::String& text)
{
    mainView->showToast (text, true);
}

void VelmoraAudioProcessorEditor::requestFileCommand (FileCommandRequest request)
{
    // Whatever a command does with the document, it starts from what the panels show.
    flushAllPendingEdits();
    if (onFileCommand)
        onFileCommand (request);
}

std::vector<sfz::SfzDrumNoteClipboardSnapshot>& VelmoraAudioProcessorEditor::drumNoteContentClipboard()
{
    static std::vector<sfz::SfzDrumNoteClipboardSnapshot> clipboard;
    return clipboard;
}

bool VelmoraAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Files that are no instrument are taken too: the drop says why they do not open.
    return ! files.isEmpty();
}

void VelmoraAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    juce::Array<juce::File> dropped;
    for (const auto& path : files)
        if (juce::File::isAbsolutePath (path))
            dropped.add (juce::File (path));
    openFiles (dropped);
}
} // namespace velmora::ui

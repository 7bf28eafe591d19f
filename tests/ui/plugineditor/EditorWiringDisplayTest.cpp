#include "tests/ui/plugineditor/FileCommandsFixture.h"
#include "tests/ui/support/Snapshot.h"

#include "plugin/processor/InstrumentFileOpener.h"
#include "settings/library/LibraryPaths.h"
#include "settings/store/SettingsPaths.h"

namespace velmora::ui::test
{
namespace editor_wiring
{
const juce::String twoGroupTone = "<group> group_label=Low\n<region> sample=tone.wav lokey=0 hikey=59\n"
                                  "<group> group_label=High\n<region> sample=tone.wav lokey=60 hikey=127\n";
const juce::String twoNoteKit = "// Velmora: Drums\n<group>\n<region> sample=tone.wav key=36\n"
                                "<group>\n<region> sample=tone.wav key=38\n";

/** The group rack's first slot of an effect state. */
const fx::FxSlotState& firstGroupSlot (const fx::FxState& state)
{
    return state.slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 0)];
}

/** Runs a menu item's action, as choosing it would. */
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
        {
            ASSERT_TRUE (it.getItem().isEnabled) << text;
            ASSERT_TRUE (it.getItem().action != nullptr) << text;
            it.getItem().action();
            return;
        }
    FAIL() << "no item " << text;
}
} // namespace editor_wiring

/** The processor and its editor in a window, worked through the editor's own children: each case is a
    road a user takes whose last step reaches the processor or the window. */
class EditorWiringDisplay : public WindowedFileCommandsTest
{
protected:
    void TearDown() override
    {
        plugin::InstrumentFileOpener::openReporter() = {};
        WindowedFileCommandsTest::TearDown();
    }

    /** The instrument text with the committed tone sample beside it, opened through File > Load. */
    juce::File openThroughFileMenu (const juce::String& name, const juce::String& text)
    {
        const auto sfz = copyTone (name);
        sfz.replaceWithText (text);
        chooser->answers.push_back (sfz);
        editor->getMainView().getFileMenu().onLoad();
        finishLoads();
        pumpMessages (30);
        return sfz;
    }

    void waitForLibraryScan()
    {
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (view().getLibraryTable().isScanning() && juce::Time::getMillisecondCounter() < until)
            pumpMessages (5);
        ASSERT_FALSE (view().getLibraryTable().isScanning()) << "the library scan never finished";
    }

    MainView& view() { return editor->getMainView(); }
    MainViewEditState& state() { return editor->getMainView().getEditState(); }

    /** The group rack the processor keeps for a runtime target, empty when it has none. */
    fx::FxState processorRack (const juce::String& target)
    {
        const auto racks = processor->getFxEngine().getGroupStates();
        const auto found = racks.find (target);
        return found != racks.end() ? found->second : fx::FxState{};
    }

    /** Opens the group (or note) FX view: its first slot shows the effect; the window is saved. */
    void expectShownGroupRack (fx::EffectType first, const juce::String& snapshotName)
    {
        view().getGroupFxButton().onClick();
        pumpMessages (30);
        EXPECT_EQ (view().getEditorPanel().getFxRackPanel().getSlot (0).getEffectBoxType(), first)
            << "the shown rack";
        shot (snapshotName);
    }

    void shot (const juce::String& name)
    {
        EXPECT_TRUE (saveSnapshotAs (paintSnapshot (*editor), "EditorWiring", name + ".png").existsAsFile());
    }
};

TEST_F (EditorWiringDisplay, ApplySettingsToSelectedCopiesAGroupsStateAndRackOntoTheOthers)
{
    openThroughFileMenu ("two.sfz", editor_wiring::twoGroupTone);
    auto& groups = view().getGroupsPanel();
    ASSERT_EQ (groups.getGroupItems().size(), 2u);
    const auto low = groups.getGroupItems()[0]->editGroupId, high = groups.getGroupItems()[1]->editGroupId;

    // Low gets a compressor and a quieter volume in its panels.
    state().handleSelectionChanged (low, true, { low });
    state().handleFxSlotEffectEdited (fx::RackType::group, 0, fx::EffectType::compressor);
    auto settings = view().getEditorPanel().getState();
    settings.volumeDb = -9.0;
    view().getEditorPanel().setState (settings);
    view().getEditorPanel().onStateChanged();

    // Both selected, High shown; the row menu of Low applies Low's settings to High.
    groups.selectGroupIndices ({ 0, 1 }, 1);
    ASSERT_EQ (state().selectedGroupId, high);
    editor_wiring::choose (groups.createGroupContextMenu (0), "Apply Settings to Selected");
    pumpMessages (30);
    editor->runTimerTick();

    EXPECT_EQ (editor_wiring::firstGroupSlot (state().groupFxStates.at (high)).type, fx::EffectType::compressor);
    EXPECT_DOUBLE_EQ (state().editorStates.at (high).volumeDb, -9.0);
    EXPECT_DOUBLE_EQ (view().getEditorPanel().getState().volumeDb, -9.0) << "the shown group's panel";
    const auto highTarget = state().toneGroupRuntimeNames.at (high)[0];
    EXPECT_EQ (editor_wiring::firstGroupSlot (processorRack (highTarget)).type, fx::EffectType::compressor)
        << "the processor plays High through the copied rack";
    expectShownGroupRack (fx::EffectType::compressor, "group_state_applied");
}

TEST_F (EditorWiringDisplay, ALearnedProgramChangeIsStoredByTheTableAndAnnouncedByTheMainView)
{
    const auto patch = copyTone ("Piano.sfz");
    auto& table = view().getLibraryTable();
    waitForLibraryScan(); // the table read its library when the window opened
    table.learnProgramChange (patch);
    ASSERT_TRUE (editor->getDialog().isVisible());

    render (*processor, blockSize,
            midiOf ({ { 0, juce::MidiMessage::controllerEvent (1, 0, 2) },
                      { 1, juce::MidiMessage::controllerEvent (1, 32, 0) },
                      { 2, juce::MidiMessage::programChange (1, 7) } }));
    editor->runTimerTick();
    pumpMessages (30);

    const library_settings::ProgramChangeAddress address{ 2, 0, 7 };
    EXPECT_FALSE (editor->getDialog().isVisible());
    ASSERT_TRUE (view().getToast().isVisible());
    EXPECT_EQ (view().getToast().getMessage(),
               "Program Change learned: " + library_settings::formatProgramChangeAddress (address));
    EXPECT_TRUE (table.getProgramChangeLearnFile().isEmpty()) << "the file no longer waits";
    const auto& stored = table.settings.programChanges;
    ASSERT_EQ (stored.count (patch.getFullPathName()), 1u);
    EXPECT_EQ (stored.at (patch.getFullPathName()), address);
    waitForLibraryScan();
    EXPECT_EQ (stored.count (patch.getFullPathName()), 1u) << "the rescan keeps it";
    shot ("program_change_learned");

    // The same program change now opens the patch.
    std::vector<VelmoraAudioProcessorEditor::FileCommandRequest> commands;
    editor->onFileCommand = [&] (const auto& request) { commands.push_back (request); };
    render (*processor, blockSize, midiOf ({ { 0, juce::MidiMessage::programChange (1, 7) } }));
    editor->runTimerTick();
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands.front().file, patch);
}

TEST_F (EditorWiringDisplay, APastedDrumNoteIsSelectedWithItsSettingsAndRackShownAndPlayed)
{
    openThroughFileMenu ("kit.sfz", editor_wiring::twoNoteKit);
    ASSERT_TRUE (state().drumModeActive);
    auto& groups = view().getGroupsPanel();

    // Note 36 gets a compressor and a lower volume, then is copied whole from its menu.
    state().handleDrumNotesSelected (36, { 36 });
    state().handleFxSlotEffectEdited (fx::RackType::group, 0, fx::EffectType::compressor);
    auto settings = view().getEditorPanel().getState();
    settings.volumeDb = -7.0;
    view().getEditorPanel().setState (settings);
    view().getEditorPanel().onStateChanged();
    groups.onCopyDrumNotes (36);
    ASSERT_TRUE (groups.canPasteDrumNotes());

    // Shown: note 38. The paste on 41 selects 41 and shows and publishes what 36 had.
    state().handleDrumNotesSelected (38, { 38 });
    groups.onPasteDrumNotes (41);
    pumpMessages (30);
    editor->runTimerTick();

    EXPECT_EQ (state().focusedDrumNote, 41);
    EXPECT_EQ (state().selectedDrumNotes, std::vector<int> { 41 });
    EXPECT_EQ (groups.getDrumKeyboard().getSelectedNotes(), std::vector<int> { 41 });
    EXPECT_DOUBLE_EQ (view().getEditorPanel().getState().volumeDb, -7.0);
    EXPECT_EQ (editor_wiring::firstGroupSlot (processorRack ("note:41")).type, fx::EffectType::compressor)
        << "the pasted note's rack plays";
    expectShownGroupRack (fx::EffectType::compressor, "drum_note_pasted");
}

TEST_F (EditorWiringDisplay, TheDrumNoteClipboardOutlivesTheWindowItWasFilledIn)
{
    openThroughFileMenu ("kit.sfz", editor_wiring::twoNoteKit);
    view().getGroupsPanel().onCopyDrumNotes (36);

    auto other = makePrepared (sampleRate, blockSize);
    auto second = makeEditor (*other);
    ASSERT_TRUE (second->getMainView().hasDrumNoteContentClipboard());
    editor->removeFromDesktop();
    editor.reset();
    EXPECT_TRUE (second->getMainView().hasDrumNoteContentClipboard()) << "closing one window keeps the copy";
    EXPECT_TRUE (second->getMainView().getGroupsPanel().canPasteDrumNotes());
}

TEST_F (EditorWiringDisplay, ALoadsWarningsReachTheToastAndTheOpenReport)
{
    std::vector<plugin::InstrumentFileOpener::Result> reports;
    plugin::InstrumentFileOpener::openReporter() = [&] (const plugin::InstrumentFileOpener::Result& result)
    { reports.push_back (result); };

    const auto sfz = openThroughFileMenu ("odd.sfz", "<region> sample=tone.wav brand_new_opcode=3\n"
                                                     "<region> sample=tone.wav key=72 another_unknown=1\n");
    ASSERT_EQ (reports.size(), 1u) << "the File menu's open is reported as the command line's is";
    const auto& report = reports.front();
    ASSERT_TRUE (report.success);
    ASSERT_FALSE (report.warnings.isEmpty());
    EXPECT_TRUE (report.describe().startsWith ("Loaded odd.sfz: 2 regions, ")) << report.describe();

    auto& toast = view().getToast();
    ASSERT_TRUE (toast.isVisible());
    EXPECT_TRUE (toast.getMessage().startsWith (report.describe())) << toast.getMessage();
    EXPECT_TRUE (toast.getMessage().contains (report.warnings[0])) << toast.getMessage();
    shot ("load_warnings");

    // A file without warnings shows nothing; a failed one says why and is reported too.
    toast.setVisible (false);
    openThroughFileMenu ("clean.sfz", "<region> sample=tone.wav\n");
    EXPECT_FALSE (toast.isVisible());
    chooser->answers.push_back (sfz.getSiblingFile ("missing.sfz"));
    view().getFileMenu().onLoad();
    finishLoads();
    ASSERT_EQ (reports.size(), 3u);
    EXPECT_FALSE (reports.back().success);
    EXPECT_TRUE (toast.isVisible());
}

TEST_F (EditorWiringDisplay, AFailedScalaImportSaysWhyInTheToast)
{
    view().setContentView (MainView::ContentView::Scales);
    const auto bad = files.writeText ("short.scl", "! short.scl\nShort\n5\n100.0\n200.0\n");
    auto& tuning = view().getMicrotuningEditor();
    const auto before = tuning.getScale();
    tuning.importFileChosen (bad, MicrotuningScaleEditor::ImportKind::scl);
    pumpMessages (30);

    auto& toast = view().getToast();
    ASSERT_TRUE (toast.isVisible());
    EXPECT_TRUE (toast.isLargeForm());
    EXPECT_EQ (toast.getMessage(), "SCL file ended before all scale degrees could be imported.");
    EXPECT_EQ (tuning.getScale(), before);
    shot ("scala_import_failed");

    // A good one shows in the editor, with no toast; a failed export says why too.
    toast.setVisible (false);
    const auto good = files.writeText ("five.scl", "! five.scl\nFive\n2\n600.0\n2/1\n");
    tuning.importFileChosen (good, MicrotuningScaleEditor::ImportKind::scl);
    EXPECT_EQ (tuning.getScaleName(), "five");
    EXPECT_FALSE (toast.isVisible());
    const auto folderInTheWay = files.getFolder().getChildFile ("taken.scl");
    ASSERT_TRUE (folderInTheWay.createDirectory());
    tuning.exportFileChosen (folderInTheWay);
    EXPECT_TRUE (toast.isVisible());
    EXPECT_EQ (toast.getMessage(), "Could not write SCL file.");
}

TEST_F (EditorWiringDisplay, LoadProgressFillsTheLoadedFilesNameInTwoPhases)
{
    auto& header = view().getProjectNameHeader();
    auto& progress = editor->getLoadProgress();
    progress.begin ("Grand Kit");
    progress.report ({ 0.12, "Compiling regions" });
    editor->runTimerTick();
    EXPECT_TRUE (header.isProgressVisible());
    EXPECT_EQ (header.getDisplayText(), "Grand Kit");
    EXPECT_FALSE (header.isProgressSecondPhase());
    shot ("load_progress_first_phase");

    progress.report ({ 0.6, "Loading samples" });
    editor->runTimerTick();
    EXPECT_TRUE (header.isProgressSecondPhase());
    EXPECT_DOUBLE_EQ (header.getProgress(), 0.6);
    shot ("load_progress_second_phase");

    progress.end();
    editor->runTimerTick();
    EXPECT_FALSE (header.isProgressVisible());
}

TEST_F (EditorWiringDisplay, TheLayerStripShowsOnlyForANoteWithLayers)
{
    openThroughFileMenu ("kit.sfz", editor_wiring::twoNoteKit);
    auto& strip = view().getGroupsPanel().getLayerStrip();
    state().handleDrumNotesSelected (36, { 36 });
    EXPECT_TRUE (strip.isVisible());
    state().handleDrumNotesSelected (50, { 50 });
    EXPECT_FALSE (strip.isVisible()) << "note 50 has no layers";
    shot ("layer_strip_hidden");

    // Back to tone and to drums again, the focused note still empty: the mode switch keeps it hidden.
    state().setDrumModeActive (false);
    state().setDrumModeActive (true);
    EXPECT_FALSE (strip.isVisible());
    state().handleDrumNotesSelected (38, { 38 });
    EXPECT_TRUE (strip.isVisible());
}

TEST_F (EditorWiringDisplay, LibraryPreloadIsOfferedOutsideTheHostApplicationOnly)
{
    using Item = SettingsMenuDropdown::Item;
    EXPECT_TRUE (view().getSettingsMenu().isEnabled (Item::preloadSampleStart));

    // Inside Quillon the host's manifest decides: the menu shows the preload off and disabled.
    settings_paths::overrideHostExecutableForTesting (juce::File ("/Applications/QUILLON.app/QUILLON"));
    {
        auto hosted = makePrepared (sampleRate, blockSize);
        hosted->setLibraryPreloadMode (engine::LibraryPreloadMode::fullLibrary);
        auto hostedEditor = makeEditor (*hosted);
        auto& menu = hostedEditor->getMainView().getSettingsMenu();
        EXPECT_FALSE (menu.isEnabled (Item::preloadSampleStart));
        EXPECT_FALSE (menu.isEnabled (Item::preloadFullLibrary));
        EXPECT_TRUE (menu.isSelected (Item::preloadOff));
    }
    settings_paths::overrideHostExecutableForTesting ({});
}

TEST_F (EditorWiringDisplay, OpeningAnotherWindowLeavesTheInterfaceSettingsFileAlone)
{
    // This window chose its size and wrote it; the choice is stored once.
    editor->runTimerTick();
    const auto file = settings_paths::getApplicationSettingsFile();
    ASSERT_TRUE (file.existsAsFile());
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    ASSERT_TRUE (file.setLastModificationTime (old));
    const auto bytes = file.loadFileAsString();

    {
        auto other = makePrepared (sampleRate, blockSize);
        auto second = makeEditor (*other);
        second->runTimerTick();
    }
    EXPECT_EQ (file.getLastModificationTime().toMilliseconds() / 1000, old.toMilliseconds() / 1000)
        << "an editor that opens and closes changes no setting";
    EXPECT_EQ (file.loadFileAsString(), bytes);

    // A choice the user makes is written.
    view().getSettingsMenu().onMidiSelectionChanged (false, true, true);
    EXPECT_FALSE (ui_settings::load().midiSelectionNotes);
}
} // namespace velmora::ui::test

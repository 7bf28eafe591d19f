#include "tests/ui/plugineditor/EditorFixture.h"
#include "tests/ui/support/MainViewCallbackRecorder.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/ValueBoxTyping.h"
#include "ui/plugineditor/EditorSizeRules.h"

#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "settings/library/LibraryPaths.h"

#include <optional>

namespace velmora::ui::test
{
namespace
{
using VelmoraAudioProcessorEditorTest = EditorTest;

/** Whether the main view's public callback of that name holds a function. */
bool isBound (MainView& view, const std::string& name)
{
#define VELMORA_BOUND(member)                                                                                         \
    if (name == #member)                                                                                              \
        return view.member != nullptr;
    VELMORA_BOUND (onLoadSfzRequested)
    VELMORA_BOUND (onImportSoundFontRequested)
    VELMORA_BOUND (onImportExsRequested)
    VELMORA_BOUND (onImportKorgRequested)
    VELMORA_BOUND (onImportDecentSamplerRequested)
    VELMORA_BOUND (onImportKontaktRequested)
    VELMORA_BOUND (onImportYamahaX7uRequested)
    VELMORA_BOUND (onImportYamahaX8uRequested)
    VELMORA_BOUND (onChooseLibraryFolderRequested)
    VELMORA_BOUND (onChooseSampleEditorRequested)
    VELMORA_BOUND (onDownloadLibraryRequested)
    VELMORA_BOUND (onLocateMissingSamplesRequested)
    VELMORA_BOUND (onLibraryFileOpened)
    VELMORA_BOUND (onLearnProgramChangeRequested)
    VELMORA_BOUND (onProgramChangeLearned)
    VELMORA_BOUND (onImportGroupFromLibraryFile)
    VELMORA_BOUND (onImportDrumNotesFromLibraryFile)
    VELMORA_BOUND (onCopyDrumNoteContent)
    VELMORA_BOUND (onPasteDrumNoteContent)
    VELMORA_BOUND (hasDrumNoteContentClipboard)
    VELMORA_BOUND (onPreviousFileRequested)
    VELMORA_BOUND (onNextFileRequested)
    VELMORA_BOUND (onNewToneInstrumentRequested)
    VELMORA_BOUND (onNewDrumInstrumentRequested)
    VELMORA_BOUND (onConvertInstrumentModeRequested)
    VELMORA_BOUND (onSaveRequested)
    VELMORA_BOUND (onSaveAsRequested)
    VELMORA_BOUND (onExportAsRequested)
    VELMORA_BOUND (onOpenInKestrelleRequested)
    VELMORA_BOUND (onFileContextRefreshRequested)
    VELMORA_BOUND (onLibraryRefreshRequested)
    VELMORA_BOUND (onUserManualRequested)
    VELMORA_BOUND (onAboutRequested)
    VELMORA_BOUND (onGroupEnabledChanged)
    VELMORA_BOUND (onOutputTrimChanged)
    VELMORA_BOUND (onGlobalRuntimeSettingsChanged)
    VELMORA_BOUND (onMicrotuningScaleChanged)
    VELMORA_BOUND (onGroupRuntimeSettingsChanged)
    VELMORA_BOUND (onNoteRuntimeSettingsChanged)
    VELMORA_BOUND (onRegionEditStateChanged)
    VELMORA_BOUND (onRegionEditStatesChanged)
    VELMORA_BOUND (onRegionsRemoved)
    VELMORA_BOUND (onRegionsRemovedWithSamples)
    VELMORA_BOUND (onAuditionRegion)
    VELMORA_BOUND (onStopAudition)
    VELMORA_BOUND (onAuditionNoteOn)
    VELMORA_BOUND (onAuditionNoteOff)
    VELMORA_BOUND (onUiScaleChanged)
    VELMORA_BOUND (onSampleLoadingModeChanged)
    VELMORA_BOUND (onLibraryPreloadModeChanged)
    VELMORA_BOUND (onSamplePoolOptionChanged)
    VELMORA_BOUND (onSampleInterpolationModeChanged)
    VELMORA_BOUND (onFxSlotEffectChanged)
    VELMORA_BOUND (onFxSlotAmountChanged)
    VELMORA_BOUND (onFxSlotEnabledChanged)
    VELMORA_BOUND (onFxSlotParametersChanged)
    VELMORA_BOUND (onDuplicateGroup)
    VELMORA_BOUND (onCopyGroup)
    VELMORA_BOUND (onPasteGroup)
    VELMORA_BOUND (onMergeGroups)
    VELMORA_BOUND (onRemoveGroups)
    VELMORA_BOUND (onRenameGroup)
    VELMORA_BOUND (onRoundRobinStructureChanged)
    VELMORA_BOUND (onDrumLayerOrderChanged)
    VELMORA_BOUND (onGroupOrderChanged)
#undef VELMORA_BOUND
    ADD_FAILURE() << "no callback named " << name;
    return false;
}

juce::String toneGroups (int count, const juce::String& sample)
{
    juce::String text = "// Velmora: Tone\n";
    for (int g = 1; g <= count; ++g)
        text << "<group> group_label=G" << g << "\n<region> sample=" << sample << " lokey=" << (g - 1) % 128
             << " hikey=" << (g - 1) % 128 << " pitch_keycenter=60\n";
    return text;
}

// The sine is 1200 frames, eleven whole cycles of 440 Hz, looped: held in memory whole, so no read from
// the disk can leave a gap in what is measured.
const juce::String oneSineRegion = "// Velmora: Tone\n<group> group_label=Lead\n"
                                   "<region> sample=sine.wav pitch_keycenter=60 loop_mode=loop_continuous "
                                   "loop_start=0 loop_end=1199\n";

/** The product's instrument builder, failing with the text while one is set: a rebuild the current
    document does not get through. */
struct FailingBuild
{
    std::optional<juce::String> failure;

    engine::SamplerEngine::BuildFunction function()
    {
        return [this] (const sfz::SfzDocument& document, InstrumentPlaybackMode mode, juce::String prior, bool notes)
        {
            auto result = engine::SamplerInstrumentBuilder().build (document, mode, std::move (prior), notes);
            if (failure.has_value())
                result.errorMessage = *failure;
            return result;
        };
    }
};

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    return std::max (buffer.getMagnitude (0, 0, buffer.getNumSamples()),
                     buffer.getMagnitude (1, 0, buffer.getNumSamples()));
}
} // namespace

TEST_F (VelmoraAudioProcessorEditorTest, EveryCallbackOfTheMainViewIsBound)
{
    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    ASSERT_EQ (MainViewCallbackRecorder::callbackNames().size(), 65u);
    for (const auto& name : MainViewCallbackRecorder::callbackNames())
        EXPECT_TRUE (isBound (editor->getMainView(), name)) << name;

    // A file command reaches the hook the file commands take over, named.
    std::vector<VelmoraAudioProcessorEditor::FileCommand> commands;
    editor->onFileCommand = [&] (const VelmoraAudioProcessorEditor::FileCommandRequest& r) { commands.push_back (r.command); };
    editor->getMainView().onSaveAsRequested();
    editor->getMainView().onImportDrumNotesFromLibraryFile (juce::File ("/l/kit.sfz"), 38);
    ASSERT_EQ (commands.size(), 2u);
    EXPECT_EQ (commands[0], VelmoraAudioProcessorEditor::FileCommand::saveAs);
    EXPECT_EQ (commands[1], VelmoraAudioProcessorEditor::FileCommand::importDrumNotesFromLibraryFile);
}

TEST_F (VelmoraAudioProcessorEditorTest, SizeRules)
{
    using namespace editor_size;
    EXPECT_EQ (sizeForPercent (80), juce::Point<int> (1200, 805));
    EXPECT_EQ (sizeForPercent (100), juce::Point<int> (1500, 1006));
    EXPECT_EQ (sizeForPercent (70), juce::Point<int> (1050, 704));
    EXPECT_EQ (sizeForPercent (10), sizeForPercent (67)) << "below the lower limit";
    EXPECT_EQ (sizeForPercent (500), juce::Point<int> (2400, 1610)) << "above the upper limit";
    EXPECT_EQ (percentForWidth (1200), 80);

    struct Case
    {
        const char* name;
        std::optional<int> stored; // none: no stored preference
        juce::Rectangle<int> display;
        juce::Point<int> size;
        int storedAfter;
    };
    const Case cases[] = {
        { "stored 80", 80, { 0, 0, 1920, 1200 }, { 1200, 805 }, 80 },
        { "stored 160 on a small display stays", 160, { 0, 0, 800, 600 }, { 2400, 1610 }, 160 },
        { "none stored, a large display", std::nullopt, { 0, 0, 1920, 1200 }, { 1500, 1006 }, 100 },
        { "none stored, 1440 x 900", std::nullopt, { 0, 0, 1440, 900 }, { 1200, 805 }, 80 },
        { "none stored, 1366 x 768", std::nullopt, { 0, 0, 1366, 768 }, { 1050, 704 }, 70 },
        { "none stored, nothing fits", std::nullopt, { 0, 0, 640, 480 }, { 1050, 704 }, 70 },
        { "none stored, no display", std::nullopt, {}, { 1500, 1006 }, 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ui_settings::Settings settings;
        settings.interfaceSizePreferenceSet = c.stored.has_value();
        settings.interfaceSizePercent = c.stored.value_or (100);
        ui_settings::save (settings);

        auto processor = makePrepared (sampleRate, blockSize);
        {
            auto editor = makeEditor (*processor, c.display);
            EXPECT_EQ (editor->getWidth(), c.size.x);
            EXPECT_EQ (editor->getHeight(), c.size.y);
            EXPECT_EQ (editor->getMainView().getBounds(), editor->getLocalBounds());
            EXPECT_EQ (editor->getMainView().getSettingsMenu().getInterfaceSizePercent(), c.storedAfter);
            editor->runTimerTick();
        }
        const auto after = ui_settings::load();
        EXPECT_TRUE (after.interfaceSizePreferenceSet);
        EXPECT_EQ (after.interfaceSizePercent, c.storedAfter);
    }

    // A resize keeps the aspect within the limits and stores the size it ends at.
    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    editor->getMainView().onUiScaleChanged (90);
    EXPECT_EQ (editor->getWidth(), 1350);
    EXPECT_EQ (editor->getHeight(), 905);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1500.0 / 1006.0, 1e-9);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1005);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2400);
    editor->setSize (1200, 805);
    EXPECT_EQ (editor->getInterfaceSizePercent(), 80);
    editor.reset();
    EXPECT_EQ (ui_settings::load().interfaceSizePercent, 80);
}

TEST_F (VelmoraAudioProcessorEditorTest, ASelectionOverSixtyFourGroupsPublishesOneState)
{
    writeSine ("sine.wav", 440.0, 1200);
    auto processor = makePrepared (sampleRate, blockSize);
    loadSfz (*processor, toneGroups (64, "sine.wav"));
    auto editor = makeEditor (*processor);
    auto& state = editor->getMainView().getEditState();
    ASSERT_EQ (state.instrumentStructure.toneGroups.size(), 64u);
    pumpMessages();

    const auto before = processor->getEngine().getPlaybackStatePublishCount();
    state.publishAllGroupRuntimeSettings();
    EXPECT_EQ (editor->getPendingPlaybackEdits().groupSettings.size(), 64u);
    EXPECT_EQ (processor->getEngine().getPlaybackStatePublishCount(), before) << "nothing before the message ends";
    pumpMessages();
    EXPECT_EQ (processor->getEngine().getPlaybackStatePublishCount(), before + 1);
    EXPECT_TRUE (editor->getPendingPlaybackEdits().isEmpty());

    // A region edit publishes what waits first, at once.
    state.publishAllGroupRuntimeSettings();
    editor->flushAllPendingEdits();
    EXPECT_EQ (processor->getEngine().getPlaybackStatePublishCount(), before + 2);
}

TEST_F (VelmoraAudioProcessorEditorTest, TransposeTypedIntoTheGroupSettingsPanelIsHeard)
{
    writeSine ("sine.wav", 440.0, 1200);
    auto processor = makePrepared (sampleRate, blockSize);
    loadSfz (*processor, oneSineRegion);
    auto editor = makeEditor (*processor);
    pumpMessages();

    const auto play = [&] { return playedFrequency (*processor, 60); };

    EXPECT_NEAR (cents (play(), 440.0), 0.0, 2.0);

    typeIntoValueBox (editor->getMainView().getGroupSettingsPanel().transposeField.control, "+12");
    pumpMessages();
    EXPECT_TRUE (editor->getPendingPlaybackEdits().isEmpty()) << "published when the message ended";
    EXPECT_NEAR (cents (play(), 880.0), 0.0, 2.0);
}

TEST_F (VelmoraAudioProcessorEditorTest, AuditionsSoundInTheNextBlockAndStop)
{
    writeSine ("sine.wav", 440.0, 1200);
    struct Case
    {
        const char* name;
        std::function<void (MainView&)> start, stop;
    };
    const Case cases[] = {
        { "a note of the drum keyboard", [] (MainView& v) { v.onAuditionNoteOn (60, 100); },
          [] (MainView& v) { v.onAuditionNoteOff (60); } },
        { "a region preview", [] (MainView& v) { v.onAuditionRegion (RegionEditState{}); },
          [] (MainView& v) { v.onStopAudition(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makePrepared (sampleRate, blockSize);
        loadSfz (*processor, oneSineRegion);
        auto editor = makeEditor (*processor);
        ASSERT_EQ (peakOf (render (*processor, blockSize)), 0.0f);

        c.start (editor->getMainView());
        EXPECT_GT (peakOf (render (*processor, blockSize)), 0.05f) << "heard in the next block";
        c.stop (editor->getMainView());
        int blocks = 0;
        while (blocks < 400 && peakOf (render (*processor, blockSize)) > 0.0f)
            ++blocks;
        EXPECT_LT (blocks, 400) << "still sounding";
        EXPECT_EQ (processor->getEngine().voiceManager.getActiveVoiceCount(), 0);
    }
}

TEST_F (VelmoraAudioProcessorEditorTest, FxSlotEditsReachTheEffectsEngine)
{
    writeSine ("sine.wav", 440.0, 1200);
    auto processor = makePrepared (sampleRate, blockSize);
    loadSfz (*processor, oneSineRegion);
    auto editor = makeEditor (*processor);
    auto& view = editor->getMainView();
    auto& effects = processor->getFxEngine();

    view.onFxSlotEffectChanged ({}, fx::RackType::master, 1, fx::EffectType::delay);
    view.onFxSlotAmountChanged ({}, fx::RackType::send, 2, 1.7f);
    view.onFxSlotEnabledChanged ({}, fx::RackType::master, 1, false);
    EXPECT_EQ (effects.getMasterRack().getSlotState (1).type, fx::EffectType::delay);
    EXPECT_FALSE (effects.getMasterRack().getSlotState (1).enabled);
    EXPECT_FLOAT_EQ (effects.getSendRack().getSlotState (2).amount, 1.0f) << "limited";

    // A group's own rack: the other fields of the slot stay as they were.
    view.onFxSlotEffectChanged ("Lead", fx::RackType::group, 0, fx::EffectType::chorus);
    view.onFxSlotAmountChanged ("Lead", fx::RackType::group, 0, 0.25f);
    const auto groups = effects.getGroupStates();
    ASSERT_EQ (groups.count ("Lead"), 1u);
    const auto& slot = groups.at ("Lead").slots[(size_t) fx::FxState::slotIndex (fx::RackType::group, 0)];
    EXPECT_EQ (slot.type, fx::EffectType::chorus);
    EXPECT_FLOAT_EQ (slot.amount, 0.25f);

    // Out of the racks: nothing.
    view.onFxSlotEffectChanged ({}, fx::RackType::master, 4, fx::EffectType::delay);
    view.onFxSlotEffectChanged ({}, fx::RackType::master, -1, fx::EffectType::delay);
}

TEST_F (VelmoraAudioProcessorEditorTest, ARefusedRegionEditShowsTheMessageAndTheEnginesRows)
{
    writeSine ("sine.wav", 440.0, 1200);
    auto processor = makePrepared (sampleRate, blockSize);
    loadSfz (*processor, oneSineRegion);
    auto editor = makeEditor (*processor);
    auto& view = editor->getMainView();
    auto& state = view.getEditState();
    const auto engineRows = processor->getLoadedInstrumentStructure().regions;
    ASSERT_EQ (engineRows.size(), 1u);

    // The view changed its rows first, as a drag does, then the engine refuses the row.
    auto row = engineRows[0];
    row.regionBlockIndex = 7; // no such region block
    row.volumeDb = -6.0;
    state.instrumentStructure.regions[0].volumeDb = -6.0;
    view.onRegionEditStatesChanged ({ row });
    editor->runTimerTick();

    EXPECT_TRUE (editor->getDialog().isVisible());
    EXPECT_EQ (editor->getDialog().getTitle(), "Region Edit");
    EXPECT_EQ (editor->getDialog().getMessage(), "Could not update SFZ region.");
    EXPECT_EQ (state.instrumentStructure.regions, engineRows) << "the view shows the engine's rows again";

}

TEST_F (VelmoraAudioProcessorEditorTest, ARemovalTheDocumentCannotTakeSaysSoAndKeepsTheRegions)
{
    // A control header between a group and its regions: the removal cannot lay the groups out again.
    writeSine ("sine.wav", 440.0, 1200);
    auto processor = makePrepared (sampleRate, blockSize);
    loadSfz (*processor, "<group> group_label=Lead\n<control> default_path=./\n<region> sample=sine.wav\n"
                         "<region> sample=sine.wav lokey=70\n");
    auto editor = makeEditor (*processor);
    const auto structure = processor->getLoadedInstrumentStructure();
    ASSERT_EQ (structure.regions.size(), 2u);

    editor->getMainView().onRegionsRemoved (structure, { structure.regions[0] });

    auto& dialog = editor->getDialog();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Region Edit");
    EXPECT_EQ (dialog.getMessage(), "Could not remove the selected regions.");
    EXPECT_EQ (processor->getLoadedInstrumentStructure().regions.size(), 2u);
}

TEST_F (VelmoraAudioProcessorEditorTest, ARegionRebuildThatFailsWithoutAReasonSaysTheRegionsWereNotUpdated)
{
    writeSine ("sine.wav", 440.0, 1200);
    FailingBuild build;
    auto processor = makePrepared (sampleRate, blockSize, 2, build.function());
    loadSfz (*processor, oneSineRegion);
    auto editor = makeEditor (*processor);
    auto& state = editor->getMainView().getEditState();
    const auto engineRows = processor->getLoadedInstrumentStructure().regions;
    const auto playing = processor->getEngine().getInstrument();
    ASSERT_EQ (engineRows.size(), 1u);

    // The builder gives up with a blank text: the user reads the editor's own words, not an empty box.
    build.failure = " \n";
    auto row = engineRows[0];
    row.volumeDb = -6.0;
    state.instrumentStructure.regions[0].volumeDb = -6.0;
    editor->getMainView().onRegionEditStatesChanged ({ row });
    editor->runTimerTick();

    auto& dialog = editor->getDialog();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Region Edit");
    EXPECT_EQ (dialog.getMessage(), "Could not update regions.");
    EXPECT_EQ (state.instrumentStructure.regions, engineRows) << "the view shows the engine's rows again";
    EXPECT_EQ (processor->getEngine().getInstrument(), playing) << "the instrument that played keeps playing";
    snapshot (*editor, "message");
}

TEST_F (VelmoraAudioProcessorEditorTest, APreloadModeTheInstrumentCannotBeRebuiltForSaysSoAndKeepsTheMode)
{
    using Mode = engine::SampleLoadingMode;
    using Item = SettingsMenuDropdown::Item;
    writeSine ("sine.wav", 440.0, 1200);
    FailingBuild build;
    auto processor = makePrepared (sampleRate, blockSize, 2, build.function());
    loadSfz (*processor, oneSineRegion);
    auto editor = makeEditor (*processor);
    auto& view = editor->getMainView();
    auto& menu = view.getSettingsMenu();
    ASSERT_EQ (processor->getSampleLoadingMode(), Mode::fastDisk);
    const auto playing = processor->getEngine().getInstrument();

    // The current document's rebuild for the new mode fails, as the user chooses Full Load.
    build.failure = "Region 1 could not be built.";
    menu.onSampleLoadingSelected (Mode::fullLoad);

    EXPECT_TRUE (view.getToast().isVisible());
    EXPECT_EQ (view.getToast().getMessage(), "Could not update preload mode.");
    EXPECT_EQ (processor->getSampleLoadingMode(), Mode::fastDisk);
    EXPECT_TRUE (menu.isSelected (Item::loadingFastDisk)) << "the menu shows the mode that still holds";
    EXPECT_FALSE (menu.isSelected (Item::loadingFullLoad));
    EXPECT_EQ (ui_settings::load().sampleLoading, Mode::fastDisk) << "the refused mode is not stored";
    EXPECT_EQ (processor->getEngine().getInstrument(), playing) << "the instrument that played keeps playing";
    snapshot (*editor, "toast");

    // Once the document rebuilds again, the same choice goes through.
    build.failure.reset();
    menu.onSampleLoadingSelected (Mode::fullLoad);
    EXPECT_EQ (processor->getSampleLoadingMode(), Mode::fullLoad);
    EXPECT_TRUE (menu.isSelected (Item::loadingFullLoad));
    EXPECT_EQ (ui_settings::load().sampleLoading, Mode::fullLoad);
}

TEST_F (VelmoraAudioProcessorEditorTest, TwentyDragStepsInOneTickRebuildOnce)
{
    writeSine ("sine.wav", 440.0, 1200);
    auto processor = makePrepared (sampleRate, blockSize);
    loadSfz (*processor, oneSineRegion);
    auto editor = makeEditor (*processor);
    auto row = processor->getLoadedInstrumentStructure().regions.at (0);
    const auto instrumentBefore = processor->getEngine().getInstrument();

    for (int step = 1; step <= 20; ++step)
    {
        row.volumeDb = -0.5 * step;
        editor->getMainView().onRegionEditStatesChanged ({ row });
    }
    EXPECT_EQ (processor->getEngine().getInstrument(), instrumentBefore) << "nothing before the tick";
    editor->runTimerTick();
    EXPECT_EQ (editor->getRegionRebuildCount(), 1);
    EXPECT_NE (processor->getEngine().getInstrument(), instrumentBefore);
    EXPECT_DOUBLE_EQ (processor->getLoadedInstrumentStructure().regions.at (0).volumeDb, -10.0) << "the latest wins";
    EXPECT_DOUBLE_EQ (editor->getMainView().getEditState().instrumentStructure.regions.at (0).volumeDb, -10.0);
    editor->runTimerTick();
    EXPECT_EQ (editor->getRegionRebuildCount(), 1) << "nothing waits any more";
}
} // namespace velmora::ui::test

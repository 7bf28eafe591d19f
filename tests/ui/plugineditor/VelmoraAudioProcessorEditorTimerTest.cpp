#include "tests/ui/plugineditor/EditorFixture.h"
#include "tests/ui/support/RepaintCounter.h"

#include "plugin/processor/StandaloneDeviceAccess.h"
#include "settings/library/LibraryPaths.h"
#include "settings/store/AppSettingsStore.h"
#include "sfz/compiler/play/RegionPlayReader.h"
#include "tests/support/VoiceFixtures.h"

namespace velmora::ui::test
{
namespace
{
using VelmoraAudioProcessorEditorTimer = EditorTest;

const juce::String twoRegionTone = "// Velmora: Tone\n<group> group_label=Keys\n"
                                   "<region> sample=sine.wav lokey=0 hikey=59 pitch_keycenter=60\n"
                                   "<region> sample=sine.wav lokey=60 hikey=127 pitch_keycenter=60\n";
const juce::String twoNoteKit = "// Velmora: Drums\n<group>\n<region> sample=sine.wav key=36\n"
                                "<group>\n<region> sample=sine.wav key=38\n";
} // namespace

TEST_F (VelmoraAudioProcessorEditorTimer, ControllerSevenMovesTheVolume)
{
    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    render (*processor, blockSize,
            midiOf ({ { 0, juce::MidiMessage::controllerEvent (1, 7, 10) },
                      { 1, juce::MidiMessage::controllerEvent (1, 7, 64) } }));
    editor->runTimerTick();
    EXPECT_NEAR (editor->getMainView().getVolumeControl().getValue(), 0.50394f, 1e-4f) << "the last value";
    EXPECT_NEAR (processor->getOutputTrimVolumeDb(), MainViewEditState::outputVolumeDbForValue (0.50394f), 0.01)
        << "and the processor's trim follows";
}

TEST_F (VelmoraAudioProcessorEditorTimer, ControllersTheInstrumentRoutesLeaveVolumeAndPanAlone)
{
    auto processor = makePrepared (sampleRate, blockSize);
    auto region = velmora::test::makePlaybackRegion (
        velmora::test::makeGeneratedSample (4800, 1, 48000.0, [] (int, int) { return 0.5f; }));
    sfz::ControllerRoute route;
    route.target = sfz::ControllerTarget::amplitude;
    route.controller = 7;
    route.depth = 100.0;
    route.curve = sfz::ControllerCurves::builtIn (0);
    region.region.play.routes.push_back (route);
    processor->getEngine().publishInstrument (velmora::test::makeInstrument ({ region }));

    auto editor = makeEditor (*processor);
    const auto volume = editor->getMainView().getVolumeControl().getValue();
    const auto pan = editor->getMainView().getPanControl().getValue();
    render (*processor, blockSize,
            midiOf ({ { 0, juce::MidiMessage::controllerEvent (1, 7, 10) },
                      { 1, juce::MidiMessage::controllerEvent (1, 10, 0) } }));
    editor->runTimerTick();
    EXPECT_EQ (editor->getMainView().getVolumeControl().getValue(), volume) << "controller 7 is the instrument's";
    EXPECT_NE (editor->getMainView().getPanControl().getValue(), pan) << "controller 10 still pans";
}

TEST_F (VelmoraAudioProcessorEditorTimer, PlayedNotesSelectDrumNotesAndTriggeredRegionsSelectRows)
{
    writeSine ("sine.wav", 440.0);
    {
        SCOPED_TRACE ("a drum note");
        auto processor = makePrepared (sampleRate, blockSize);
        loadSfz (*processor, twoNoteKit, InstrumentPlaybackMode::drums);
        auto editor = makeEditor (*processor);
        auto& state = editor->getMainView().getEditState();
        ASSERT_TRUE (state.drumModeActive);

        render (*processor, blockSize, midiOf ({ { 0, noteOn (38) } }));
        editor->runTimerTick();
        EXPECT_EQ (state.focusedDrumNote, 38);
        EXPECT_TRUE (state.midiNoteSelectionPending) << "gathering while the key is held";

        render (*processor, blockSize, midiOf ({ { 0, noteOn (36) } }));
        editor->runTimerTick();
        EXPECT_EQ (state.focusedDrumNote, 36);
        EXPECT_EQ (state.selectedDrumNotes, (std::vector<int>{ 36, 38 })) << "both held notes selected";

        render (*processor, blockSize, midiOf ({ { 0, noteOff (36) }, { 1, noteOff (38) } }));
        editor->runTimerTick();
        EXPECT_FALSE (state.midiNoteSelectionPending);
    }
    {
        SCOPED_TRACE ("a tone region");
        auto processor = makePrepared (sampleRate, blockSize);
        loadSfz (*processor, twoRegionTone);
        auto editor = makeEditor (*processor);
        auto& state = editor->getMainView().getEditState();
        ASSERT_FALSE (state.drumModeActive);

        render (*processor, blockSize, midiOf ({ { 0, noteOn (72) } }));
        editor->runTimerTick();
        EXPECT_EQ (state.focusedRegionIndex, 1);
        render (*processor, blockSize, midiOf ({ { 0, noteOn (40) } }));
        editor->runTimerTick();
        EXPECT_EQ (state.focusedRegionIndex, 0);
    }
}

TEST_F (VelmoraAudioProcessorEditorTimer, AProgramChangeIsLearnedForTheWaitingFile)
{
    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    const auto patch = files.writeText ("Library/Piano.sfz", "<region> sample=none.wav\n");
    auto& view = editor->getMainView();

    // "Learn PC" on the table's row: the table waits, the editor shows its dialog.
    view.getLibraryTable().learnProgramChange (patch);
    EXPECT_TRUE (editor->getDialog().isVisible());
    EXPECT_EQ (editor->getDialog().getTitle(), "Learn Program Change");

    render (*processor, blockSize,
            midiOf ({ { 0, juce::MidiMessage::controllerEvent (1, 0, 3) },
                      { 1, juce::MidiMessage::controllerEvent (1, 32, 4) },
                      { 2, juce::MidiMessage::programChange (1, 5) } }));
    editor->runTimerTick();

    const library_settings::ProgramChangeAddress address{ 3, 4, 5 };
    EXPECT_FALSE (editor->getDialog().isVisible());
    EXPECT_TRUE (view.getToast().isVisible());
    EXPECT_EQ (view.getToast().getMessage(),
               "Program Change learned: " + library_settings::formatProgramChangeAddress (address));
    const auto& learned = view.getLibraryTable().settings.programChanges;
    ASSERT_EQ (learned.count (patch.getFullPathName()), 1u);
    EXPECT_EQ (learned.at (patch.getFullPathName()), address);

    // Cancel ends the wait: the next program change learns nothing.
    view.getLibraryTable().learnProgramChange (patch);
    editor->getDialog().cancel();
    render (*processor, blockSize, midiOf ({ { 0, juce::MidiMessage::programChange (1, 9) } }));
    std::vector<VelmoraAudioProcessorEditor::FileCommandRequest> commands;
    editor->onFileCommand = [&] (const auto& request) { commands.push_back (request); };
    editor->runTimerTick();
    EXPECT_EQ (learned.at (patch.getFullPathName()), address);
    EXPECT_TRUE (commands.empty()) << "program 9 is assigned to nothing";

    // Not learning, the learned address asks for its file.
    render (*processor, blockSize,
            midiOf ({ { 0, juce::MidiMessage::controllerEvent (1, 0, 3) },
                      { 1, juce::MidiMessage::controllerEvent (1, 32, 4) },
                      { 2, juce::MidiMessage::programChange (1, 5) } }));
    editor->runTimerTick();
    ASSERT_EQ (commands.size(), 1u);
    EXPECT_EQ (commands[0].command, VelmoraAudioProcessorEditor::FileCommand::loadProgramChange);
    EXPECT_EQ (commands[0].file, patch);
}

TEST_F (VelmoraAudioProcessorEditorTimer, ALoadWaitingForHeldKeysIsShown)
{
    writeSine ("sine.wav", 440.0);
    auto processor = makePrepared (sampleRate, blockSize);
    loadSfz (*processor, twoRegionTone);
    auto editor = makeEditor (*processor);
    auto& header = editor->getMainView().getProjectNameHeader();

    render (*processor, blockSize, midiOf ({ { 0, noteOn (60) } }));
    const auto next = files.writeText ("next.sfz", "// Velmora: Tone\n<region> sample=sine.wav\n");
    ASSERT_TRUE (processor->prepareSfzFileForDeferredActivation (next, InstrumentPlaybackMode::tone, &error, &warnings,
                                                                 {}, {}, {}));
    render (*processor, blockSize);
    editor->runTimerTick();
    EXPECT_TRUE (header.isProgressVisible());
    EXPECT_EQ (header.getDisplayText(), VelmoraAudioProcessorEditor::heldKeysNotice);

    // Released: the swap happens and the panels show the new instrument.
    render (*processor, blockSize, midiOf ({ { 0, noteOff (60) } }));
    for (int i = 0; i < 20 && processor->isDeferredSfzLoadPending(); ++i)
        render (*processor, blockSize);
    ASSERT_FALSE (processor->isDeferredSfzLoadPending());
    editor->runTimerTick();
    EXPECT_FALSE (header.isProgressVisible());
    EXPECT_EQ (editor->getMainView().getEditState().instrumentStructure.regions.size(), 1u);
    EXPECT_EQ (header.getProjectName(), "next");
}

TEST_F (VelmoraAudioProcessorEditorTimer, LoadProgressShowsWhileALoadRuns)
{
    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    auto& header = editor->getMainView().getProjectNameHeader();
    auto& progress = editor->getLoadProgress();

    progress.begin ("Loading");
    editor->runTimerTick();
    EXPECT_TRUE (header.isProgressVisible());
    EXPECT_TRUE (progress.read().indeterminate);
    progress.report ({ 0.4, "Reading samples" });
    editor->runTimerTick();
    EXPECT_FALSE (progress.read().indeterminate);
    EXPECT_DOUBLE_EQ (progress.read().fraction, 0.4);
    progress.report ({ std::nan (""), "bad" });
    EXPECT_DOUBLE_EQ (progress.read().fraction, 0.4) << "a fraction that is no number is not taken";
    progress.end();
    editor->runTimerTick();
    EXPECT_FALSE (header.isProgressVisible());
}

TEST_F (VelmoraAudioProcessorEditorTimer, ARestoredStateRunsTheIntakeAgain)
{
    writeSine ("sine.wav", 440.0);
    juce::MemoryBlock saved;
    {
        auto source = makePrepared (sampleRate, blockSize);
        loadSfz (*source, twoNoteKit, InstrumentPlaybackMode::drums);
        source->setOutputTrim (-12.0, 25.0);
        source->getStateInformation (saved);
    }

    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    auto& state = editor->getMainView().getEditState();
    EXPECT_TRUE (state.instrumentStructure.drumNotes.empty());

    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (50);
    editor->runTimerTick();
    EXPECT_TRUE (state.drumModeActive);
    EXPECT_EQ (state.instrumentStructure.drumNotes.size(), 2u);
    EXPECT_NEAR (MainViewEditState::outputVolumeDbForValue (editor->getMainView().getVolumeControl().getValue()), -12.0,
                 0.5);

    // The same generation again changes nothing: what the user did since stays.
    state.instrumentStructure.drumNotes.pop_back();
    editor->runTimerTick();
    EXPECT_EQ (state.instrumentStructure.drumNotes.size(), 1u);
}

// An instrument left alone costs the editor nothing: once the window has settled, a tick with nothing
// played or loading repaints nothing. A played note does (the meter moves), so the count can see it.
TEST_F (VelmoraAudioProcessorEditorTimer, AnIdleTickRepaintsNothing)
{
    writeSine ("sine.wav", 440.0);
    struct Case
    {
        const char* name;
        bool playsANote;
        bool repaints;
    };
    for (const auto& c : { Case{ "idle", false, false }, Case{ "a note played", true, true } })
    {
        SCOPED_TRACE (c.name);
        auto processor = makePrepared (sampleRate, blockSize);
        loadSfz (*processor, twoRegionTone);
        auto editor = makeEditor (*processor);
        for (int tick = 0; tick < 5; ++tick)
        {
            editor->runTimerTick();
            pumpMessages (10);
        }

        auto& counter = RepaintCounter::install (*editor);
        if (c.playsANote)
            render (*processor, blockSize, midiOf ({ { 0, noteOn (60) } }));
        for (int tick = 0; tick < 10; ++tick)
            editor->runTimerTick();
        EXPECT_EQ (counter.count > 0, c.repaints) << counter.count << " repaints";
    }
}

// The scrolling project name has no timer of its own in the editor: the editor's tick moves it.
TEST_F (VelmoraAudioProcessorEditorTimer, TheTickMovesAScrollingProjectName)
{
    auto processor = makePrepared (sampleRate, blockSize);
    VelmoraAudioProcessorEditor::Options options;
    options.displayArea = [] { return juce::Rectangle<int> (0, 0, 1920, 1200); };
    auto editor = std::make_unique<VelmoraAudioProcessorEditor> (*processor, options);
    auto& header = editor->getMainView().getProjectNameHeader();
    header.setProjectName ("A project name far too long for the header's field to show it whole at once");
    ASSERT_TRUE (header.isMarqueeRunning());
    ASSERT_EQ (header.getMarquee().offset, 0);

    // The wait after a reset (8 steps of 120 ms), then steps of 3 pixels.
    for (int waited = 0; waited < 5000 && header.getMarquee().offset == 0; waited += 50)
        pumpMessages (50);
    EXPECT_GT (header.getMarquee().offset, 0) << "the name did not move";
}

TEST_F (VelmoraAudioProcessorEditorTimer, ThePoolsCacheStateFollowsIntoTheMenu)
{
    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    auto& menu = editor->getMainView().getSettingsMenu();
    const bool before = processor->getSamplePool().isSampleCacheEnabled();
    EXPECT_EQ (menu.isSampleCacheEnabled(), before);

    processor->getSamplePool().setSampleCacheEnabled (! before);
    editor->runTimerTick();
    EXPECT_EQ (menu.isSampleCacheEnabled(), ! before);

    // Chosen in the menu: the pool and the stored settings take it.
    editor->getMainView().onSamplePoolOptionChanged (before);
    EXPECT_EQ (processor->getSamplePool().isSampleCacheEnabled(), before);
    EXPECT_EQ (ui_settings::load().sampleCacheEnabled, before);
}

TEST_F (VelmoraAudioProcessorEditorTimer, StandaloneDeviceSettingsAreRestoredOnceAndSavedAtTheEnd)
{
    auto& access = plugin::StandaloneDeviceAccess::get();
    int applied = 0;
    juce::String appliedRate;
    access.applyDeviceState = [&] (const juce::XmlElement& state)
    {
        ++applied;
        appliedRate = state.getStringAttribute ("audioDeviceRate");
    };
    access.createDeviceState = []
    {
        auto state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        state->setAttribute ("audioDeviceRate", "44100");
        return state;
    };

    juce::XmlElement section ("StandaloneAudioSettings");
    section.createNewChildElement ("AudioDeviceState")->createNewChildElement ("DEVICESETUP")->setAttribute ("audioDeviceRate", "96000");
    ASSERT_TRUE (app_settings_store::saveSection (section));

    auto processor = makePrepared (sampleRate, blockSize);
    {
        auto editor = makeEditor (*processor);
        EXPECT_EQ (applied, 0) << "not before the first tick";
        editor->runTimerTick();
        editor->runTimerTick();
        EXPECT_EQ (applied, 1);
        EXPECT_EQ (appliedRate, "96000");
    }
    const auto stored = app_settings_store::loadSection ("StandaloneAudioSettings");
    ASSERT_NE (stored, nullptr);
    const auto* device = stored->getChildByName ("AudioDeviceState");
    ASSERT_NE (device, nullptr);
    ASSERT_NE (device->getFirstChildElement(), nullptr);
    EXPECT_EQ (device->getFirstChildElement()->getStringAttribute ("audioDeviceRate"), "44100");
    access = {};
}
} // namespace velmora::ui::test

#include "tests/support/GoldenFiles.h"
#include "tests/support/Sf2Writer.h"
#include "tests/ui/plugineditor/FileCommandsFixture.h"
#include "tests/ui/support/Snapshot.h"
#include "ui/plugineditor/SampleEditorHandOff.h"

namespace velmora::ui::test
{
namespace
{
TEST_F (FileCommandsTest, DroppedFilesOpenByTheirKind)
{
    const auto tone = copyTone();
    const auto folder = tone.getParentDirectory();
    const auto drums = folder.getChildFile ("kit.sfz");
    drums.replaceWithText ("// Velmora: Drums\n<region> sample=tone.wav key=36\n");
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not an instrument");
    const auto brokenSf2 = folder.getChildFile ("broken.sf2");
    brokenSf2.replaceWithText ("RIFF nonsense");

    struct Case
    {
        juce::File file;
        bool loads;
        InstrumentPlaybackMode mode; // of what plays afterwards
        juce::String shownName;      // the project-name header's text afterwards
        juce::String toast;          // the message's start; empty: none
    };
    const Case cases[] = {
        { tone, true, InstrumentPlaybackMode::tone, "tone", {} },
        { text, false, InstrumentPlaybackMode::tone, "tone", "Could not open notes.txt: not an instrument file" },
        { drums, true, InstrumentPlaybackMode::drums, "kit", {} },
        { brokenSf2, false, InstrumentPlaybackMode::drums, "kit", "Could not open broken.sf2: " },
        { folder.getChildFile ("gone.sfz"), false, InstrumentPlaybackMode::drums, "kit", "Could not open gone.sfz: no such file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName().toStdString());
        editor->getMainView().getToast().setVisible (false);
        const auto before = processor->getEngine().getInstrument();
        ASSERT_TRUE (editor->isInterestedInFileDrag ({ c.file.getFullPathName() }));
        drop (c.file);
        finishLoads();
        const auto after = processor->getEngine().getInstrument();
        if (c.loads)
        {
            ASSERT_NE (after, nullptr);
            EXPECT_NE (after, before);
            EXPECT_EQ (processor->getLoadedSfzFile(), c.file);
        }
        else
        {
            EXPECT_EQ (after, before) << "a refused or failed open keeps what plays";
        }
        ASSERT_NE (after, nullptr);
        EXPECT_EQ (after->structure.mode, c.mode);
        EXPECT_EQ (editor->getMainView().getProjectNameHeader().getProjectName(), c.shownName);
        auto& toast = editor->getMainView().getToast();
        EXPECT_EQ (toast.isVisible(), c.toast.isNotEmpty()) << toastText();
        if (c.toast.isNotEmpty())
        {
            EXPECT_TRUE (toastText().startsWith (c.toast)) << toastText();
        }
    }
}

TEST_F (FileCommandsTest, TheMissingSamplesQuestionNamesTheFirstFewAndCountsTheRest)
{
    const auto folder = copyTone().getParentDirectory();
    struct Case
    {
        int missing;
        const char* message;
    };
    const Case cases[] = {
        { 1, "1 sample was not found: gone1.wav. Locate the folder that holds it?" },
        { 3, "3 samples were not found: gone1.wav, gone2.wav, gone3.wav. Locate the folder that holds them?" },
        { 5, "5 samples were not found: gone1.wav, gone2.wav, gone3.wav and 2 more. Locate the folder that holds them?" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.missing);
        juce::String text = "<region> sample=tone.wav key=60\n";
        for (int i = 1; i <= c.missing; ++i)
            text << "<region> sample=gone" << i << ".wav key=" << (60 + i) << "\n";
        const auto sfz = folder.getChildFile ("missing" + juce::String (c.missing) + ".sfz");
        sfz.replaceWithText (text);
        editor->getDialog().hide();
        drop (sfz);
        finishLoads();
        ASSERT_TRUE (editor->getDialog().isVisible());
        EXPECT_EQ (editor->getDialog().getTitle(), "Missing Samples");
        EXPECT_EQ (editor->getDialog().getMessage(), c.message);
    }
}

// Only samples that are not there are offered to be located; one that is there but does not decode is
// named as unreadable, and a generated wave is neither.
TEST_F (FileCommandsTest, TheSamplesQuestionTellsMissingFromUnreadable)
{
    const auto folder = copyTone().getParentDirectory();
    for (const auto* name : { "killer_bass_sustain_C2.wav", "killer_bass_sustain_D2.wav" })
        folder.getChildFile (name).replaceWithText ("RIFF nonsense");

    struct Case
    {
        const char* name;
        const char* regions;
        const char* title; // empty: no dialog
        const char* message;
        bool offersLocate;
    };
    const Case cases[] = {
        { "built-in waves", "sample=*silence\n<region> sample=*sine", "", "", false },
        { "one unreadable", "sample=killer_bass_sustain_C2.wav", "Unreadable Samples",
          "1 sample could not be read: killer_bass_sustain_C2.wav.", false },
        { "unreadable and missing",
          "sample=killer_bass_sustain_C2.wav\n<region> sample=*silence\n<region> sample=gone.wav\n"
          "<region> sample=killer_bass_sustain_D2.wav",
          "Missing Samples",
          "2 samples could not be read: killer_bass_sustain_C2.wav, killer_bass_sustain_D2.wav. "
          "1 sample was not found: gone.wav. Locate the folder that holds it?",
          true },
        { "long names",
          "sample=Samples/Basses/Electric/killer_bass_sustain_C2.wav\n<region> sample=Samples/Basses/Electric/"
          "killer_bass_sustain_D2_round_robin_2.wav\n<region> sample=Samples/Basses/Electric/killer_bass_E2.wav\n"
          "<region> sample=Samples/Basses/Electric/killer_bass_F2.wav",
          "Missing Samples",
          "4 samples were not found: Samples/Basses/Electric/killer_bass_sustain_C2.wav, "
          "Samples/Basses/Electric/killer_bass_sustain_D2_round_robin_2.wav, Samples/Basses/Electric/killer_bass_E2.wav "
          "and 1 more. Locate the folder that holds them?",
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = folder.getChildFile ("samples.sfz");
        sfz.replaceWithText (juce::String ("<region> sample=tone.wav key=60\n<region> ") + c.regions + "\n");
        editor->getDialog().hide();
        drop (sfz);
        finishLoads();
        auto& dialog = editor->getDialog();
        ASSERT_EQ (dialog.isVisible(), juce::String (c.title).isNotEmpty()) << dialog.getMessage();
        if (! dialog.isVisible())
            continue;
        EXPECT_EQ (dialog.getTitle(), c.title);
        EXPECT_EQ (dialog.getMessage(), c.message);
        EXPECT_EQ (dialog.getConfirmButton().getButtonText(), c.offersLocate ? "Locate" : "OK");
        snapshot (*editor, juce::String (c.name).replaceCharacter (' ', '_').toStdString());
    }
}

TEST_F (FileCommandsTest, LocateStartsWhereTheMissingSampleWasLookedFor)
{
    // "Samples" does not exist beside the instrument: the chooser opens in the instrument's folder; once
    // it does, in it.
    const auto sfz = copyTone ("missing.sfz");
    sfz.replaceWithText ("<region> sample=tone.wav key=60\n<region> sample=Samples/Piano/gone.wav key=61\n");
    const juce::File expected[] = { sfz.getParentDirectory(), sfz.getSiblingFile ("Samples") };
    for (const auto& folder : expected)
    {
        SCOPED_TRACE (folder.getFullPathName());
        if (folder != sfz.getParentDirectory())
            folder.createDirectory();
        editor->getDialog().hide();
        drop (sfz);
        finishLoads();
        ASSERT_TRUE (editor->getDialog().isVisible());
        chooser->questions.clear();
        editor->getDialog().confirm(); // Locate
        ASSERT_EQ (chooser->questions.size(), 1u);
        EXPECT_EQ (chooser->questions[0].title, "Locate Missing Samples");
        EXPECT_EQ (chooser->questions[0].startFolder, folder);
    }
}
TEST_F (FileCommandsTest, OfSeveralFilesTheFirstThatOpensStays)
{
    const auto tone = copyTone();
    const auto folder = tone.getParentDirectory();
    const auto broken = folder.getChildFile ("broken.sf2");
    broken.replaceWithText ("RIFF nonsense");
    const auto second = copyTone ("second.sfz");

    std::optional<FileCommands::OpenResult> reported;
    editor->getFileCommands().openFiles ({ folder.getChildFile ("gone.sfz"), broken, folder, tone, second },
                                         [&reported] (const FileCommands::OpenResult& r) { reported = r; });
    finishLoads();
    ASSERT_TRUE (reported.has_value());
    EXPECT_TRUE (reported->success);
    EXPECT_EQ (reported->file, tone);
    EXPECT_EQ (reported->regionCount, 1);
    EXPECT_EQ (reported->describe(), "Loaded tone.sfz: 1 region, 0 warnings");
    ASSERT_EQ (reported->failures.size(), 3u);
    EXPECT_EQ (reported->failures[0].error, "no such file (" + folder.getChildFile ("gone.sfz").getFullPathName() + ")");
    EXPECT_EQ (reported->failures[1].error, "it is a folder, not an instrument file");
    EXPECT_EQ (reported->failures[2].file, broken) << "a failed load is named after the files passed over unread";
    EXPECT_EQ (processor->getLoadedSfzFile(), tone);

    // Nothing that opens: every file named, the instrument kept.
    reported.reset();
    editor->getFileCommands().openFiles ({ broken, folder.getChildFile ("notes.txt") },
                                         [&reported] (const FileCommands::OpenResult& r) { reported = r; });
    finishLoads();
    ASSERT_TRUE (reported.has_value());
    EXPECT_FALSE (reported->success);
    EXPECT_EQ (reported->failures.size(), 2u);
    EXPECT_EQ (processor->getLoadedSfzFile(), tone);
}

TEST_F (FileCommandsTest, ALoadReportsProgressAndItsCompletionRunsTheIntake)
{
    const auto tone = copyTone();
    editor->openFiles ({ tone });
    EXPECT_TRUE (editor->getFileCommands().isLoading());
    EXPECT_EQ (editor->getFileCommands().getLoader().getProgress().getTitle(), "tone") << "the header fills the file's name";
    finishLoads();

    auto& state = editor->getMainView().getEditState();
    EXPECT_FALSE (state.drumModeActive);
    EXPECT_EQ (editor->getMainView().getProjectNameHeader().getProjectName(), "tone");
    EXPECT_GE (editor->getFileCommands().getLoader().getProgress().getFraction(), 0.97);
    const auto structure = processor->getLoadedInstrumentStructure();
    ASSERT_EQ (structure.toneGroups.size(), 1u);
    EXPECT_EQ (state.instrumentStructure, structure) << "the view shows what the engine plays";

    // A note through the processor sounds at the sample's pitch.
    EXPECT_NEAR (cents (playedFrequency (*processor, 69), 440.0), 0.0, 2.0);
}

TEST_F (FileCommandsTest, OfTwoQuickOpensTheSecondWins)
{
    const auto first = copyTone ("first.sfz");
    const auto second = copyTone ("second.sfz");
    editor->openFiles ({ first });
    editor->openFiles ({ second });
    finishLoads();
    pumpMessages (100); // a late completion of the first would arrive now
    editor->runTimerTick();
    EXPECT_EQ (processor->getLoadedSfzFile(), second);
    EXPECT_EQ (editor->getMainView().getProjectNameHeader().getProjectName(), "second");
}

TEST_F (FileCommandsTest, SaveAsAsksBeforeReplacingAndWritesWhatPlays)
{
    const auto tone = copyTone();
    editor->openFiles ({ tone });
    finishLoads();

    // A transpose still waiting in the panels is part of what is saved.
    auto& view = editor->getMainView();
    auto settings = processor->getLoadedGroupRuntimeSettings ("Tone");
    settings.transpose = 12;
    view.getEditState().onGroupRuntimeSettingsChanged ("Tone", settings);
    ASSERT_FALSE (editor->getPendingPlaybackEdits().isEmpty());

    const auto target = tone.getParentDirectory().getChildFile ("tone-saved.sfz");
    chooser->answers.push_back (tone.getParentDirectory().getChildFile ("tone-saved")); // ".sfz" added
    view.onSaveAsRequested();
    ASSERT_EQ (chooser->questions.size(), 1u);
    EXPECT_EQ (chooser->questions[0].kind, FileChooserPort::Kind::saveFile);
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_FALSE (editor->getDialog().isVisible()) << "a new file is written without a question";
    EXPECT_EQ (processor->getLoadedSfzFile(), target);
    EXPECT_EQ (view.getProjectNameHeader().getProjectName(), "tone-saved");
    EXPECT_TRUE (velmora::test::matchesGoldenFile ("ui/plugineditor/tone-saved.sfz", target.loadFileAsString()));

    // The saved file plays an octave up on its own.
    {
        auto fresh = makePrepared (sampleRate, blockSize);
        fresh->setSampleLoadingMode (engine::SampleLoadingMode::fullLoad, nullptr);
        juce::String loadError, loadWarnings;
        ASSERT_TRUE (fresh->prepareSfzFileForDeferredActivation (target, InstrumentPlaybackMode::tone, &loadError, &loadWarnings,
                                                                 {}, {}, {}));
        ASSERT_TRUE (fresh->activatePendingSfzLoadDirectly());
        EXPECT_NEAR (cents (playedFrequency (*processor, 69), 880.0), 0.0, 2.0) << "after the save";
        EXPECT_NEAR (cents (playedFrequency (*fresh, 69), 880.0), 0.0, 2.0) << "the saved file alone";
    }

    // Saving over it asks; Cancel keeps the file as it was, Replace writes it.
    target.replaceWithText ("// kept\n");
    chooser->answers.push_back (target);
    view.onSaveAsRequested();
    auto& dialog = editor->getDialog();
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Replace File");
    dialog.cancel();
    EXPECT_EQ (target.loadFileAsString().trim(), "// kept");

    chooser->answers.push_back (target);
    view.onSaveAsRequested();
    ASSERT_TRUE (dialog.isVisible());
    dialog.confirm();
    EXPECT_TRUE (velmora::test::matchesGoldenFile ("ui/plugineditor/tone-saved.sfz", target.loadFileAsString()));

    // Save writes the loaded file without asking while it carries this program's header line.
    target.replaceWithText ("// Velmora: Tone\n// old\n");
    view.onSaveRequested();
    EXPECT_EQ (chooser->questions.size(), 3u);
    EXPECT_TRUE (velmora::test::matchesGoldenFile ("ui/plugineditor/tone-saved.sfz", target.loadFileAsString()));

    // A cancelled chooser does nothing.
    view.onSaveAsRequested();
    EXPECT_FALSE (dialog.isVisible());
}

// An instrument built from included files saves as one file that holds all of it and plays the same;
// the included files are left as they were, and the first save's toast says so.
TEST_F (FileCommandsTest, AnInstrumentOfIncludedFilesSavesAsOneFile)
{
    const auto folder = copyTone().getParentDirectory();
    const auto low = folder.getChildFile ("maps/low.sfz");
    const auto high = folder.getChildFile ("maps/high.sfz");
    low.getParentDirectory().createDirectory();
    ASSERT_TRUE (low.replaceWithText ("<region> sample=tone.wav lokey=0 hikey=$SPLIT pitch_keycenter=69\n"));
    ASSERT_TRUE (high.replaceWithText ("<region> sample=tone.wav lokey=61 hikey=127 pitch_keycenter=57\n"));
    const auto main = folder.getChildFile ("split.sfz");
    ASSERT_TRUE (main.replaceWithText ("#define $SPLIT 60\n<group> group_label=Tone\n#include \"maps/low.sfz\"\n"
                                       "#include \"maps/high.sfz\"\n#include \"maps/low.sfz\"\n"));

    const auto lowText = low.loadFileAsString(), highText = high.loadFileAsString();
    editor->openFiles ({ main });
    finishLoads();
    ASSERT_EQ (processor->getLoadedSfzFile(), main);
    const auto before = std::make_pair (playedFrequency (*processor, 60), playedFrequency (*processor, 69 + 12));
    EXPECT_NEAR (cents (before.first, 440.0), -900.0, 2.0);
    EXPECT_NEAR (cents (before.second, 880.0 * 2.0), 0.0, 2.0) << "the high map plays an octave above its root";

    const auto mainText = main.loadFileAsString();
    editor->getMainView().onSaveRequested();
    auto& dialog = editor->getDialog();
    ASSERT_TRUE (dialog.isVisible()) << "the file was made for other players";
    dialog.getSecondaryButton().triggerClick(), pumpMessages (20);
    EXPECT_EQ (toastText(), "Saved as one file: the 2 included files were not changed. The original is kept as "
                            "split.sfz.orig.");
    EXPECT_EQ (folder.getChildFile ("split.sfz.orig").loadFileAsString(), mainText);
    EXPECT_EQ (low.loadFileAsString(), lowText);
    EXPECT_EQ (high.loadFileAsString(), highText);

    const auto saved = main.loadFileAsString();
    EXPECT_FALSE (saved.contains ("#include") || saved.contains ("$SPLIT")) << saved;

    // Opened again, the one file plays the same.
    auto fresh = makePrepared (sampleRate, blockSize);
    fresh->setSampleLoadingMode (engine::SampleLoadingMode::fullLoad, nullptr);
    juce::String loadError, loadWarnings;
    ASSERT_TRUE (fresh->prepareSfzFileForDeferredActivation (main, InstrumentPlaybackMode::tone, &loadError, &loadWarnings,
                                                             {}, {}, {}))
        << loadError;
    ASSERT_TRUE (fresh->activatePendingSfzLoadDirectly());
    EXPECT_NEAR (cents (playedFrequency (*fresh, 60), before.first), 0.0, 2.0);
    EXPECT_NEAR (cents (playedFrequency (*fresh, 69 + 12), before.second), 0.0, 2.0);

    // The file saved is one file now: a second save says no more than that.
    editor->getMainView().onSaveRequested();
    EXPECT_EQ (toastText(), "Saved split.sfz");
}

TEST_F (FileCommandsTest, ExportWritesACopyWithItsSamplesAfterAsking)
{
    const auto tone = copyTone();
    editor->openFiles ({ tone });
    finishLoads();

    const auto target = homeFolder.getChildFile ("export/tone-export.sfz");
    target.getParentDirectory().createDirectory();
    chooser->answers.push_back (target);
    editor->getMainView().onExportAsRequested();
    finishExports();
    ASSERT_TRUE (target.existsAsFile()) << toastText();
    EXPECT_EQ (toastText(), "Exported tone-export.sfz");
    const auto text = target.loadFileAsString();
    int samples = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.contains ("sample="))
        {
            const auto path = line.fromFirstOccurrenceOf ("sample=", false, false).trim(); // one opcode a line
            EXPECT_TRUE (target.getParentDirectory().getChildFile (path.replace ("\\", "/")).existsAsFile()) << path;
            EXPECT_FALSE (juce::File::isAbsolutePath (path)) << "the copy carries its samples";
            ++samples;
        }
    EXPECT_EQ (samples, 1);
    EXPECT_EQ (processor->getLoadedSfzFile(), tone) << "an export leaves the loaded file as it is";

    target.replaceWithText ("// kept\n");
    chooser->answers.push_back (target);
    editor->getMainView().onExportAsRequested();
    ASSERT_TRUE (editor->getDialog().isVisible());
    EXPECT_EQ (editor->getDialog().getTitle(), "Replace File");
    EXPECT_EQ (editor->getDialog().getMessage(), "\"tone-export.sfz\" and its samples folder \"tone-export Samples\" "
                                                 "already exist. Do you want to replace them?");
    editor->getDialog().cancel();
    finishExports();
    EXPECT_EQ (target.loadFileAsString().trim(), "// kept");

    // The samples folder alone is asked about too.
    target.deleteFile();
    chooser->answers.push_back (target);
    editor->getMainView().onExportAsRequested();
    ASSERT_TRUE (editor->getDialog().isVisible());
    EXPECT_EQ (editor->getDialog().getMessage(),
               "The samples folder \"tone-export Samples\" already exists. Do you want to replace it?");
    editor->getDialog().cancel();
}

TEST_F (FileCommandsTest, ALibraryFileWithoutMarkerAsksToneOrDrums)
{
    const auto tone = copyTone();
    const auto plain = tone.getParentDirectory().getChildFile ("plain.sfz");
    plain.replaceWithText ("<region> sample=tone.wav key=36\n");
    auto& dialog = editor->getDialog();

    struct Case
    {
        juce::File file;
        bool asks;
        int answer; // 0 Tone, 1 Drums, 2 Cancel
        std::optional<InstrumentPlaybackMode> plays;
    };
    const Case cases[] = {
        { tone, false, 0, InstrumentPlaybackMode::tone }, // "// Velmora: Tone"
        { plain, true, 1, InstrumentPlaybackMode::drums },
        { plain, true, 0, InstrumentPlaybackMode::tone },
        { plain, true, 2, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName().toStdString() + " answer " + std::to_string (c.answer));
        processor->getEngine().clearInstrument();
        editor->getMainView().onLibraryFileOpened (c.file);
        EXPECT_EQ (dialog.isVisible(), c.asks);
        if (c.asks)
        {
            EXPECT_EQ (dialog.getTitle(), "Open Instrument");
            if (c.answer == 0)
                dialog.confirm();
            else if (c.answer == 1)
                dialog.getSecondaryButton().triggerClick(), pumpMessages (20);
            else
                dialog.cancel();
        }
        finishLoads();
        const auto playing = processor->getEngine().getInstrument();
        if (! c.plays.has_value())
        {
            EXPECT_EQ (playing, nullptr);
            continue;
        }
        ASSERT_NE (playing, nullptr);
        EXPECT_EQ (playing->structure.mode, *c.plays);
        EXPECT_EQ (editor->getMainView().getEditState().drumModeActive, *c.plays == InstrumentPlaybackMode::drums);
    }
}

TEST_F (FileCommandsTest, NewInstrumentsAndLinks)
{
    const auto tone = copyTone();
    editor->openFiles ({ tone });
    finishLoads();

    editor->getMainView().onNewDrumInstrumentRequested();
    EXPECT_EQ (processor->getEngine().getInstrument(), nullptr);
    EXPECT_TRUE (editor->getMainView().getEditState().drumModeActive);
    EXPECT_EQ (editor->getMainView().getProjectNameHeader().getProjectName(), "New Drums");
    editor->getMainView().onNewToneInstrumentRequested();
    EXPECT_FALSE (editor->getMainView().getEditState().drumModeActive);
    EXPECT_EQ (editor->getMainView().getProjectNameHeader().getProjectName(), "New Tone");

    editor->getMainView().onUserManualRequested();
    ASSERT_EQ (openedLinks.size(), 1);
    EXPECT_TRUE (openedLinks[0].startsWith ("https://")) << openedLinks[0];
    editor->getMainView().onAboutRequested();
    EXPECT_EQ (editor->getDialog().getTitle(), "About Velmora");
    // The installed libraries are named, each "not installed" in a fresh home folder.
    EXPECT_TRUE (editor->getDialog().getMessage().contains ("\nDemo Library: ")) << editor->getDialog().getMessage();
    EXPECT_TRUE (editor->getDialog().getMessage().contains ("\nLibrary: ")) << editor->getDialog().getMessage();
}

TEST_F (FileCommandsTest, TheHandOffStartsTheProgramOnACopy)
{
    const auto tone = copyTone();
    editor->openFiles ({ tone });
    finishLoads();

    const auto record = homeFolder.getChildFile ("argument.txt");
    const auto program = homeFolder.getChildFile ("fake-editor.sh");
    program.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.getFullPathName() + "'\n", false, false, "\n");
    program.setExecutePermission (true);
    ASSERT_TRUE (SampleEditorHandOff::setProgram (program.getFullPathName()));

    editor->getMainView().onOpenInKestrelleRequested();
    EXPECT_EQ (toastText(), "");
    const auto until = juce::Time::getMillisecondCounter() + 10000;
    while (! record.existsAsFile() && juce::Time::getMillisecondCounter() < until)
        pumpMessages (10);
    pumpMessages (100);
    const auto lines = juce::StringArray::fromLines (record.loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 2) << record.loadFileAsString();
    EXPECT_EQ (lines[0], "1");
    const juce::File copy (lines[1]);
    EXPECT_TRUE (copy.existsAsFile());
    EXPECT_EQ (copy.getFileName(), "tone.sfz");
}

TEST_F (FileCommandsTest, RemovingARegionWithItsSampleMovesTheFileToTheTrash)
{
    const auto tone = copyTone();
    editor->openFiles ({ tone });
    finishLoads();

    const auto structure = processor->getLoadedInstrumentStructure();
    ASSERT_EQ (structure.regions.size(), 1u);
    const std::vector<RegionEditState> rows{ structure.regions[0] };
    InstrumentStructure without = structure;
    without.toneGroups[0].regions.clear();
    without.toneGroups[0].lanes.clear();

    auto& dialog = editor->getDialog();
    editor->getMainView().onRegionsRemovedWithSamples (without, rows);
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Remove and Delete Sample");
    dialog.cancel();
    EXPECT_TRUE (tone.getParentDirectory().getChildFile ("tone.wav").existsAsFile()) << "Cancel removes nothing";

    editor->getMainView().onRegionsRemovedWithSamples (without, rows);
    dialog.confirm();
    const auto trash = homeFolder.getChildFile (".local/share/Trash");
    EXPECT_FALSE (tone.getParentDirectory().getChildFile ("tone.wav").exists());
    EXPECT_TRUE (trash.getChildFile ("files/tone.wav").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/tone.wav.trashinfo").existsAsFile());
}
TEST_F (FileCommandsTest, ASoundFontOfSeveralPresetsAsksWhichOne)
{
    // "Whole" plays one zone over the keyboard, "Split" two zones split at middle C.
    using Spec = velmora::test::Sf2Spec;
    auto spec = velmora::test::wholeAndSplitSoundFont();
    const auto writeSoundFont = [this] (const juce::String& name, const Spec& s)
    {
        const auto bytes = velmora::test::writeSf2 (s);
        const auto file = homeFolder.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    };
    const auto set = writeSoundFont ("set.sf2", spec);
    spec.presets.pop_back();
    const auto single = writeSoundFont ("single.sf2", spec);
    const auto regionCount = [this]
    {
        const auto instrument = processor->getEngine().getInstrument();
        return instrument != nullptr ? (int) instrument->regions.size() : 0;
    };
    auto& choice = editor->getChoiceDialog();

    // One preset opens at once.
    drop (single);
    EXPECT_FALSE (choice.isVisible());
    finishLoads();
    EXPECT_EQ (regionCount(), 1);
    const auto before = processor->getEngine().getInstrument();

    // Several: the choice comes first, and Cancel opens nothing.
    drop (set);
    ASSERT_TRUE (choice.isVisible());
    ASSERT_EQ (choice.getMode(), Sf2PresetDialog::Mode::preset);
    EXPECT_EQ (choice.getSubtitle(), "set.sf2");
    ASSERT_EQ (choice.getPresets().size(), 2u);
    EXPECT_FALSE (editor->getFileCommands().isLoading()) << "nothing loads before the answer";
    EXPECT_TRUE (saveSnapshot (paintSnapshot (*editor), "preset-choice").existsAsFile());
    choice.getCancelButton().triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (choice.isVisible());
    finishLoads();
    EXPECT_EQ (processor->getEngine().getInstrument(), before);

    // An open that ends without a preset still reports (the standalone prints it): by Cancel, and by a
    // later open taking the question's place.
    std::vector<std::pair<juce::String, bool>> reports;
    const auto reportAs = [&reports] (const char* name)
    { return [&reports, name] (const FileCommands::OpenResult& r) { reports.push_back ({ name, r.success }); }; };
    editor->getFileCommands().openFiles ({ set }, reportAs ("cancelled"));
    ASSERT_TRUE (choice.isVisible());
    choice.getCancelButton().triggerClick();
    editor->getFileCommands().openFiles ({ set }, reportAs ("replaced"));
    ASSERT_TRUE (choice.isVisible());
    editor->getFileCommands().openFiles ({ single }, reportAs ("single"));
    finishLoads();
    EXPECT_EQ (reports, (std::vector<std::pair<juce::String, bool>>{ { "cancelled", false }, { "replaced", false },
                                                                    { "single", true } }));

    // The chosen preset is the one that opens.
    drop (set);
    ASSERT_TRUE (choice.isVisible());
    const auto& presets = choice.getPresets();
    const auto split = std::find_if (presets.begin(), presets.end(), [] (const auto& p) { return p.name == "Split"; });
    ASSERT_NE (split, presets.end());
    choice.getTable().selectRow ((int) std::distance (presets.begin(), split));
    choice.confirmSelection();
    finishLoads();
    EXPECT_EQ (regionCount(), 2);
    EXPECT_EQ (editor->getMainView().getProjectNameHeader().getProjectName(), "set");
}

TEST_F (FileCommandsTest, EveryChooserQuestionOpensInItsKindsFolder)
{
    using Kind = FileChooserPort::Kind;
    using DialogKind = file_dialog_settings::DialogKind;
    const auto tone = copyTone();
    editor->openFiles ({ tone });
    finishLoads();

    // Each kind remembers a folder of its own.
    const std::pair<DialogKind, const char*> kinds[] = { { DialogKind::openFile, "open" },
                                                         { DialogKind::saveFile, "save" },
                                                         { DialogKind::exportFile, "export" },
                                                         { DialogKind::libraryFolder, "library" },
                                                         { DialogKind::locateSamples, "locate" } };
    for (const auto& [kind, name] : kinds)
    {
        const auto folder = homeFolder.getChildFile ("folders").getChildFile (name);
        folder.createDirectory();
        file_dialog_settings::saveLastFolder (kind, folder.getChildFile ("picked.sfz"));
    }
    const auto folderOf = [this] (const char* name) { return homeFolder.getChildFile ("folders").getChildFile (name); };

    auto& view = editor->getMainView();
    struct Case
    {
        std::function<void()> command;
        Kind kind;
        juce::String title;
        const char* folder;
        juce::String patterns;
    };
    const Case cases[] = {
        { view.onLoadSfzRequested, Kind::openFile, "Load SFZ", "open", "*.sfz" },
        { view.onImportSoundFontRequested, Kind::openFile, "Import SoundFont", "open", "*.sf2" },
        { view.onImportExsRequested, Kind::openFile, "Import EXS", "open", "*.exs" },
        { view.onImportKorgRequested, Kind::openFiles, "Import Korg Multisample", "open", "*.kmp" },
        { view.onImportDecentSamplerRequested, Kind::openFile, "Import DecentSampler", "open", "*.dspreset;*.dslibrary" },
        { view.onImportKontaktRequested, Kind::openFile, "Import Kontakt", "open", "*.nki" },
        { view.onImportYamahaX7uRequested, Kind::openFile, "Import Yamaha X7U", "open", "*.x7u" },
        { view.onImportYamahaX8uRequested, Kind::openFile, "Import Yamaha X8U", "open", "*.x8u" },
        { view.onSaveAsRequested, Kind::saveFile, "Save As", "save", "*.sfz" },
        { view.onExportAsRequested, Kind::saveFile, "Export with Samples", "export", "*.sfz" },
        { view.onLocateMissingSamplesRequested, Kind::folder, "Locate Missing Samples", "locate", "" },
        { view.onChooseLibraryFolderRequested, Kind::folder, "Choose Library Folder", "library", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title.toStdString());
        chooser->questions.clear();
        ASSERT_TRUE (c.command);
        c.command(); // cancelled: nothing is answered
        ASSERT_EQ (chooser->questions.size(), 1u);
        const auto& question = chooser->questions.front();
        EXPECT_EQ (question.kind, c.kind);
        EXPECT_EQ (question.title, c.title);
        // Save As starts beside the instrument, where its samples are.
        EXPECT_EQ (question.startFolder, c.title == "Save As" ? tone.getParentDirectory() : folderOf (c.folder));
        EXPECT_EQ (question.patterns, c.patterns);
        EXPECT_EQ (processor->getLoadedSfzFile(), tone) << "a cancelled question changes nothing";
    }

    // A pick is remembered for its kind alone.
    const auto elsewhere = homeFolder.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    chooser->answers.push_back (elsewhere.getChildFile ("tone.sfz"));
    copyTone().copyFileTo (elsewhere.getChildFile ("tone.sfz"));
    view.onLoadSfzRequested();
    finishLoads();
    EXPECT_EQ (file_dialog_settings::getStartFolder (DialogKind::openFile), elsewhere);
    EXPECT_EQ (file_dialog_settings::getStartFolder (DialogKind::saveFile), folderOf ("save"));
}

} // namespace
} // namespace velmora::ui::test

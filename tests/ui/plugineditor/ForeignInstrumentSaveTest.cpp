// An instrument made for other players, opened, edited and saved through the real processor and editor:
// the question before its first save, the original kept beside it, what the saved file states, and how
// the saved file and the restored state play.

#include "tests/ui/plugineditor/FileCommandsFixture.h"

#include "sfz/document/SfzParser.h"
#include "tests/ui/support/Snapshot.h"
#include "ui/plugineditor/FileCommands.h"

#include <gmock/gmock.h>

#include <unistd.h>

namespace velmora::ui::test
{
namespace
{
using testing::HasSubstr;

constexpr const char* credits = "// ------------------------------\n"
                                "// Lantern Piano\n"
                                "// CC-BY 4.0, by the Lantern ensemble\n"
                                "// ------------------------------";

const juce::String mainText = juce::String (credits) + R"(

#define $VOL 7
<control>
label_cc$VOL=Volume
label_cc64=Pedal
<global>
off_time=0.5
ampeg_release=0.2
<effect>
type=lofi
bus=main
#include "parts/soft.txt"
#include "parts/loud.txt"
)";

constexpr const char* softText = "<group> group_label=Soft hivel=64 sustain_cc=90 hint_ram_based=1 volume=-3\n"
                                 "<region> sample=../tone.wav lokey=0 hikey=64 pitch_keycenter=69 label_cc1=Mod\n";
constexpr const char* loudText = "<group> group_label=Loud lovel=65 sustain_cc=91 hint_ram_based=0\n"
                                 "<region> sample=../tone.wav lokey=0 hikey=127 pitch_keycenter=57 volume=-2\n";

/** What the saved file must still state: each as "header word: opcode=value". The global "off_time"
    plays on every region, each stopped voice fading over it, and is saved there; the groups' pedal
    controllers, which play, are saved on their regions. */
const char* const keptStatements[] = { "control: label_cc7=Volume", "control: label_cc64=Pedal", "region: off_time=0.5",
                                       "region: off_mode=time",      "effect: type=lofi",          "effect: bus=main",
                                       "group: hint_ram_based=1",    "group: hint_ram_based=0",    "region: label_cc1=Mod",
                                       "region: sustain_cc=90",      "region: sustain_cc=91" };

/** The statements of a text, with the files it includes read from beside the file it stands for. */
juce::StringArray statementsOf (const juce::String& text, const juce::File& file = {})
{
    juce::StringArray statements;
    const auto parsed = sfz::SfzParser().parseText (text, file);
    for (const auto& block : parsed.document.blocks)
    {
        static const char* const words[] = { nullptr, "control", "global", "group", "region" };
        const auto word = block.type == sfz::SfzHeaderType::unknown ? block.headerWord : juce::String (words[(int) block.type]);
        for (const auto& opcode : block.opcodes)
            statements.add (word + ": " + opcode.name.text() + "=" + opcode.value.text());
    }
    return statements;
}

class ForeignInstrumentSave : public FileCommandsTest
{
protected:
    void SetUp() override
    {
        FileCommandsTest::SetUp();
        const auto folder = homeFolder.getChildFile ("instruments");
        folder.getChildFile ("parts").createDirectory();
        velmora::test::testDataFile ("ui/tone.wav").copyFileTo (folder.getChildFile ("tone.wav"));
        soft = folder.getChildFile ("parts/soft.txt");
        loud = folder.getChildFile ("parts/loud.txt");
        main = folder.getChildFile ("Lantern.sfz");
        ASSERT_TRUE (soft.replaceWithText (softText, false, false, "\n") && loud.replaceWithText (loudText, false, false, "\n")
                     && main.replaceWithText (mainText, false, false, "\n"));

        editor->openFiles ({ main });
        finishLoads();
        ASSERT_EQ (processor->getLoadedSfzFile(), main);
    }

    /** A soft and a loud note on the two groups' keys, each held and released, and their tails. */
    static juce::AudioBuffer<float> play (plugin::VelmoraAudioProcessor& p)
    {
        p.getEngine().requestVoiceReset (engine::SamplerEngine::VoiceReset::hardReset);
        p.getFxEngine().requestReset();
        render (p, blockSize);

        const std::vector<std::pair<int, juce::MidiMessage>> events{
            { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 40) },  { 4000, noteOff (60) },
            { 6000, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 110) }, { 9000, noteOff (64) }
        };
        constexpr int numBlocks = 40;
        juce::AudioBuffer<float> joined (2, numBlocks * blockSize);
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            for (const auto& [frame, message] : events)
                if (frame >= b * blockSize && frame < (b + 1) * blockSize)
                    midi.addEvent (message, frame - b * blockSize);
            auto block = render (p, blockSize, midi);
            for (int c = 0; c < 2; ++c)
                joined.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        }
        return joined;
    }

    std::unique_ptr<plugin::VelmoraAudioProcessor> opened (const juce::File& file)
    {
        auto fresh = makePrepared (sampleRate, blockSize);
        fresh->setSampleLoadingMode (engine::SampleLoadingMode::fullLoad, nullptr);
        juce::String loadError, loadWarnings;
        EXPECT_TRUE (fresh->prepareSfzFileForDeferredActivation (file, InstrumentPlaybackMode::tone, &loadError,
                                                                 &loadWarnings, {}, {}, {}))
            << loadError;
        EXPECT_TRUE (fresh->activatePendingSfzLoadDirectly());
        fresh->consumeDeferredSfzActivationFlag();
        fresh->applyInitialFxStateForLoadedDocument();
        return fresh;
    }

    std::unique_ptr<plugin::VelmoraAudioProcessor> restored (plugin::VelmoraAudioProcessor& from)
    {
        juce::MemoryBlock block;
        from.getStateInformation (block);
        auto fresh = makePrepared (sampleRate, blockSize);
        fresh->setSampleLoadingMode (engine::SampleLoadingMode::fullLoad, nullptr);
        fresh->setStateInformation (block.getData(), (int) block.getSize());
        fresh->consumeDeferredSfzActivationFlag();
        return fresh;
    }

    /** The loud group 4 dB down, as the group settings panel sends it. */
    void editLoudGroup()
    {
        auto settings = processor->getLoadedGroupRuntimeSettings ("Loud");
        settings.volumeDb -= 4.0;
        editor->getMainView().getEditState().onGroupRuntimeSettingsChanged ("Loud", settings);
        editor->flushAllPendingEdits();
    }

    /** The text as a file beside the small instrument, marked as made elsewhere, opened in the editor. */
    juce::File openMadeElsewhere (const char* name, const juce::String& text)
    {
        const auto file = main.getSiblingFile (name);
        EXPECT_TRUE (file.replaceWithText ("// made elsewhere\n" + text, false, false, "\n"));
        openInEditor (file);
        return file;
    }

    void openInEditor (const juce::File& file)
    {
        editor->openFiles ({ file });
        finishLoads();
    }

    /** File > Save, answered with Replace where it asks. */
    void saveReplacing()
    {
        editor->getMainView().onSaveRequested();
        editor->getDialog().getSecondaryButton().triggerClick(), pumpMessages (20);
    }

    void expectStatesWhatTheFileStated (const juce::String& text)
    {
        EXPECT_TRUE (text.startsWith ("// Velmora: Tone\n\n" + juce::String (credits) + "\n\n<")) << text;
        const auto statements = statementsOf (text);
        for (const auto* kept : keptStatements)
            EXPECT_TRUE (statements.contains (kept)) << kept << " is not in\n" << text;
        EXPECT_THAT (text.toStdString(), testing::Not (HasSubstr ("$VOL")));
    }

    juce::File main, soft, loud;
};

TEST_F (ForeignInstrumentSave, ReplaceKeepsTheOriginalAndTheSavedFilePlaysAsEdited)
{
    editLoudGroup();
    const auto edited = play (*processor);

    auto& dialog = editor->getDialog();
    editor->getMainView().onSaveRequested();
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getMessage(), "This instrument was made for other players. Replace it, or save a copy?");
    EXPECT_EQ (dialog.getConfirmButton().getButtonText(), "Save a Copy") << "the default answer keeps the file";
    EXPECT_EQ (dialog.getSecondaryButton().getButtonText(), "Replace");
    EXPECT_EQ (main.loadFileAsString(), mainText) << "nothing is written before the answer";
    const auto image = snapshot (*editor, "question");
    EXPECT_TRUE (dialog.getPanelBounds().contains (dialog.getConfirmButton().getBounds()));
    EXPECT_FALSE (dialog.getConfirmButton().getBounds().intersects (dialog.getSecondaryButton().getBounds()));

    dialog.getSecondaryButton().triggerClick(), pumpMessages (20);
    EXPECT_FALSE (dialog.isVisible());
    const auto original = main.getSiblingFile ("Lantern.sfz.orig");
    EXPECT_EQ (original.loadFileAsString(), mainText) << "the original is kept byte for byte";
    EXPECT_EQ (soft.loadFileAsString(), softText);
    EXPECT_EQ (loud.loadFileAsString(), loudText);
    EXPECT_EQ (toastText(), "Saved as one file: the 2 included files were not changed. The original is kept as "
                            "Lantern.sfz.orig.");
    const auto saved = main.loadFileAsString();
    expectStatesWhatTheFileStated (saved);

    // The next save goes ahead without a question and leaves the kept original alone.
    editor->getMainView().onSaveRequested();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (toastText(), "Saved Lantern.sfz");
    EXPECT_EQ (main.loadFileAsString(), saved) << "a save of the saved file writes it as it was";
    EXPECT_EQ (original.loadFileAsString(), mainText);

    // Reopened, and restored from the host's state, it plays as it did when edited.
    auto reopened = opened (main);
    EXPECT_LT (largestDifference (play (*reopened), edited), 1.0e-6f);
    auto back = restored (*reopened);
    EXPECT_LT (largestDifference (play (*back), edited), 1.0e-6f);
    juce::MemoryBlock state;
    back->getStateInformation (state);
    const auto snapshot = engine::PluginStateSerializer::readFromData (state.getData(), (int) state.getSize());
    ASSERT_TRUE (snapshot.has_value());
    expectStatesWhatTheFileStated (snapshot->sfzDocumentText);
}

TEST_F (ForeignInstrumentSave, SaveACopyLeavesTheOriginalUntouched)
{
    editLoudGroup();
    const auto edited = play (*processor);

    const auto copy = main.getSiblingFile ("Lantern mine.sfz");
    chooser->answers.push_back (copy);
    editor->getMainView().onSaveRequested();
    editor->getDialog().confirm();
    ASSERT_EQ (chooser->questions.size(), 1u);
    EXPECT_EQ (chooser->questions[0].title, "Save As");

    EXPECT_EQ (main.loadFileAsString(), mainText);
    EXPECT_FALSE (main.getSiblingFile ("Lantern.sfz.orig").exists()) << "nothing replaced, nothing to keep";
    EXPECT_EQ (processor->getLoadedSfzFile(), copy);
    expectStatesWhatTheFileStated (copy.loadFileAsString());
    EXPECT_LT (largestDifference (play (*opened (copy)), edited), 1.0e-6f);

    // The copy carries this program's header line: saving it asks nothing.
    editor->getMainView().onSaveRequested();
    EXPECT_FALSE (editor->getDialog().isVisible());

    // Cancel writes nothing at all.
    editor->openFiles ({ main });
    finishLoads();
    editor->getMainView().onSaveRequested();
    editor->getDialog().cancel();
    EXPECT_EQ (main.loadFileAsString(), mainText);
    EXPECT_EQ (chooser->questions.size(), 1u);
}

TEST_F (ForeignInstrumentSave, AnEarlierOrigOfOtherBytesIsNeverOverwritten)
{
    const auto earlier = main.getSiblingFile ("Lantern.sfz.orig");
    ASSERT_TRUE (earlier.replaceWithText ("// someone's own notes\n", false, false, "\n"));

    editor->getMainView().onSaveRequested();
    editor->getDialog().getSecondaryButton().triggerClick(), pumpMessages (20);
    EXPECT_EQ (earlier.loadFileAsString(), "// someone's own notes\n");
    EXPECT_EQ (main.getSiblingFile ("Lantern.sfz.2.orig").loadFileAsString(), mainText);
    EXPECT_THAT (toastText().toStdString(), HasSubstr ("The original is kept as Lantern.sfz.2.orig."));
}

TEST_F (ForeignInstrumentSave, NothingIsReplacedWhenTheOriginalCannotBeKept)
{
    // A folder that takes no new file: the copy fails, so the instrument's file stays as it was.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into a read-only folder";
    const auto folder = main.getParentDirectory();
    ASSERT_TRUE (folder.setReadOnly (true));
    editor->getMainView().onSaveRequested();
    editor->getDialog().getSecondaryButton().triggerClick(), pumpMessages (20);
    folder.setReadOnly (false);

    EXPECT_EQ (main.loadFileAsString(), mainText);
    EXPECT_FALSE (main.getSiblingFile ("Lantern.sfz.orig").exists());
    EXPECT_THAT (toastText().toStdString(), HasSubstr ("Could not keep the original as Lantern.sfz.orig"));
}
/** What the group settings panel and the region table show, as the editor's intake takes it from the
    processor: per group its level, pan, tuning and transposition, per region its row; sorted, as a save
    lays the regions out in its own order. */
juce::StringArray shownValues (plugin::VelmoraAudioProcessor& p)
{
    juce::StringArray shown;
    const auto number = [] (double value) { return juce::String (value, 3); };
    for (const auto& name : p.getLoadedGroupNames())
    {
        const auto g = p.getLoadedGroupRuntimeSettings (name);
        shown.add ("group " + name + ": volume " + number (g.volumeDb) + " pan " + number (g.pan) + " tune "
                   + number (g.tuneCents) + " transpose " + juce::String (g.transpose));
    }
    for (const auto& r : p.getLoadedInstrumentStructure().regions)
        shown.add ("region " + r.name + ": volume " + number (r.volumeDb) + " pan " + number (r.pan) + " tune "
                   + number (r.tuneCents) + " keys " + juce::String (r.keyLow) + "-" + juce::String (r.keyHigh)
                   + " root " + juce::String (r.keyCenter) + " velocities " + juce::String (r.velocityLow) + "-"
                   + juce::String (r.velocityHigh));
    shown.sort (false);
    return shown;
}

/** The pitch, level and pan statements of a file, as "header: opcode=value". */
juce::StringArray layeredStatementsOf (const juce::String& text, const juce::File& file = {})
{
    juce::StringArray layered;
    for (const auto& statement : statementsOf (text, file))
        for (const auto* name : { "transpose=", "tune=", "volume=", "pan=" })
            if (statement.fromFirstOccurrenceOf (": ", false, false).startsWith (name))
                layered.add (statement);
    return layered;
}

TEST_F (ForeignInstrumentSave, TheEditorShowsTheSameValuesBeforeAndAfterASaveAndARestore)
{
    // The small instrument, and the shared piano whose string resonance group adds a group_volume.
    juce::Array<juce::File> instruments{ main };
    if (const auto piano = velmora::test::sharedTestDataFolder().getChildFile ("sfz-real/SplendidGrandPiano"); piano.isDirectory())
    {
        const auto copy = homeFolder.getChildFile ("piano");
        ASSERT_TRUE (piano.copyDirectoryTo (copy));
        instruments.add (copy.getChildFile ("Splendid Grand Piano.sfz"));
    }

    // Instruments whose pitch, level or pan is set above their regions, as other players' files often
    // have it, where a region's own value replaces the outer one.
    const struct
    {
        const char* name;
        const char* text;
    } statedAbove[] = {
        { "global-transpose.sfz", "<global> transpose=-12\n<group> group_label=Low\n<region> sample=tone.wav pitch_keycenter=69\n" },
        { "master-tune.sfz", "<master> tune=-50\n<group> group_label=Low\n<region> sample=tone.wav pitch_keycenter=69\n" },
        { "group-octave.sfz", "<group> group_label=Low octave_offset=-1\n<region> sample=tone.wav pitch_keycenter=69\n" },
        { "control-note-offset.sfz", "<control> note_offset=12\n<group> group_label=Low\n<region> sample=tone.wav pitch_keycenter=69\n" },
        { "global-keycenter.sfz", "<global> pitch_keycenter=57\n<group> group_label=Low\n<region> sample=tone.wav\n" },
        { "global-tune.sfz", "<global> tune=-1200\n<region> sample=tone.wav pitch_keycenter=69 transpose=12\n" },
        { "group-tune.sfz", "<group> group_label=Low transpose=-12 tune=30\n<region> sample=tone.wav pitch_keycenter=69 tune=10\n" },
        { "master-tune-region.sfz", "<global> tune=20\n<master> tune=-50\n<group> group_label=Low\n"
                                    "<region> sample=tone.wav pitch_keycenter=69 tune=5\n<region> sample=tone.wav lokey=63 pitch_keycenter=81\n" },
        { "group-volume.sfz", "<group> group_label=Low volume=-6\n<region> sample=tone.wav pitch_keycenter=69 volume=-3\n" },
        { "global-volume.sfz", "<global> volume=-4\n<group> group_label=Low\n<region> sample=tone.wav pitch_keycenter=69 volume=-1\n"
                               "<group> group_label=High volume=0\n<region> sample=tone.wav lokey=63 pitch_keycenter=81\n" },
        { "global-pan.sfz", "<global> pan=30\n<group> group_label=Low\n<region> sample=tone.wav pitch_keycenter=69 pan=-20\n"
                            "<group> group_label=High pan=-10\n<region> sample=tone.wav lokey=63 pitch_keycenter=81\n" },
        { "added-levels.sfz", "<global> amplitude=50 volume=-1\n<group> group_label=Low group_volume=-4 volume=-2\n"
                              "<region> sample=tone.wav pitch_keycenter=69 volume=1\n" },
    };
    for (const auto& c : statedAbove)
    {
        const auto file = main.getSiblingFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("// made elsewhere\n" + juce::String (c.text), false, false, "\n"));
        instruments.add (file);
    }

    for (const auto& instrument : instruments)
    {
        SCOPED_TRACE (instrument.getFileName().toStdString());
        const auto original = instrument.loadFileAsString();
        openInEditor (instrument);
        const auto fresh = shownValues (*processor);
        ASSERT_FALSE (fresh.isEmpty());
        const auto played = play (*processor);
        {
            auto back = restored (*processor);
            EXPECT_EQ (shownValues (*back).joinIntoString ("\n"), fresh.joinIntoString ("\n")) << "restored as loaded";
            EXPECT_LT (largestDifference (play (*back), played), 1.0e-6f);
        }

        saveReplacing();
        EXPECT_EQ (shownValues (*processor).joinIntoString ("\n"), fresh.joinIntoString ("\n")) << "after the save";
        EXPECT_LT (largestDifference (play (*processor), played), 1.0e-6f);

        // The level the program adds to another player's file stays apart from the regions' own trims.
        const auto saved = instrument.loadFileAsString();
        const auto statements = statementsOf (saved);
        EXPECT_TRUE (statements.contains ("global: brevont_region_level=-6"));

        // Where a region replaces what is stated above it, the saved file says so and states the pitch,
        // level and pan where the original stated them, the regions nothing more.
        if (statements.contains ("global: brevont_sfz_layering=replace"))
        {
            const auto stated = layeredStatementsOf (original, instrument);
            for (const auto& statement : stated)
            {
                const auto onMaster = statement.startsWith ("master: ");
                const auto expected = onMaster ? "group: " + statement.fromFirstOccurrenceOf (": ", false, false) : statement;
                EXPECT_TRUE (statements.contains (expected)) << expected << " is not in\n" << saved;
            }
            for (const auto& statement : layeredStatementsOf (saved))
                if (statement.startsWith ("region: "))
                    EXPECT_TRUE (stated.contains (statement)) << statement << " was not in the original";
        }

        auto reopened = opened (instrument);
        EXPECT_EQ (shownValues (*reopened).joinIntoString ("\n"), fresh.joinIntoString ("\n")) << "reopened";
        EXPECT_LT (largestDifference (play (*reopened), played), 1.0e-6f);
        auto back = restored (*reopened);
        EXPECT_EQ (shownValues (*back).joinIntoString ("\n"), fresh.joinIntoString ("\n")) << "restored";
        EXPECT_LT (largestDifference (play (*back), played), 1.0e-6f);

        // The saved file is this program's own now: its next save asks nothing and writes the same text.
        editor->getMainView().onSaveRequested(), pumpMessages (20);
        EXPECT_EQ (instrument.loadFileAsString(), saved) << "saved again";

        if (instrument.getParentDirectory() == main.getParentDirectory())
            for (const auto& line : fresh)
                std::cout << instrument.getFileName() << " | " << line << std::endl;
    }
}

// Files whose groups state the pitch, level and pan their regions replace: the region table's and the
// group panel's edits on the saved file, reopened, change the sound as the same edits on the original.
TEST_F (ForeignInstrumentSave, EditsOnTheSavedFileActAsOnTheOriginal)
{
    const char* const texts[] = {
        "<global> tune=-1200 pan=30 volume=-2\n<group> group_label=Low transpose=-12 tune=30 volume=-6\n"
        "<region> sample=tone.wav pitch_keycenter=69 tune=10 volume=-3\n"
        "<region> sample=tone.wav lokey=63 pitch_keycenter=81 pan=-20\n",
        "<global> tune=-1200 pan=30\n<group> group_label=Low\n<region> sample=tone.wav pitch_keycenter=69 transpose=12\n"
        "<region> sample=tone.wav lokey=63 pitch_keycenter=81 tune=15 pan=10 volume=-1\n",
    };
    const auto edit = [this]
    {
        auto rows = processor->getLoadedInstrumentStructure().regions;
        for (auto& row : rows)
            row.tuneCents += 15.0, row.pan -= 10.0, row.volumeDb -= 2.0;
        editor->getMainView().onRegionEditStatesChanged (rows);
        editor->flushAllPendingEdits(), pumpMessages (20);
        const auto name = processor->getLoadedGroupNames()[0];
        auto settings = processor->getLoadedGroupRuntimeSettings (name);
        settings.volumeDb -= 4.0, settings.pan += 5.0;
        editor->getMainView().getEditState().onGroupRuntimeSettingsChanged (name, settings);
        editor->flushAllPendingEdits(), pumpMessages (20);
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        const auto file = openMadeElsewhere ("layered.sfz", text);
        const auto unedited = play (*processor);
        edit();
        const auto shown = shownValues (*processor);
        const auto played = play (*processor);
        EXPECT_GT (largestDifference (played, unedited), 1.0e-3f) << "the edits are heard";

        openInEditor (file);
        saveReplacing();
        ASSERT_TRUE (file.loadFileAsString().startsWith ("// Velmora: Tone"));
        openInEditor (file);
        EXPECT_LT (largestDifference (play (*processor), unedited), 1.0e-6f) << "reopened";
        edit();
        EXPECT_EQ (shownValues (*processor).joinIntoString ("\n"), shown.joinIntoString ("\n"));
        EXPECT_LT (largestDifference (play (*processor), played), 1.0e-6f);
    }
}

// Where no header of a saved file can state what the original states (a later global header starting
// a scope of its own, a pan past the group setting's range), the region gets the value that plays.
TEST_F (ForeignInstrumentSave, WhatNoHeaderCanStatePlaysTheSameAfterASave)
{
    const char* const texts[] = {
        "<global> tune=10 volume=-1\n<group> group_label=Low\n<region> sample=tone.wav pitch_keycenter=69\n"
        "<global> tune=-30 volume=-5\n<group> group_label=High\n<region> sample=tone.wav lokey=63 pitch_keycenter=81\n",
        "<global> pan=-40\n<group> group_label=Low pan=150 tune=30\n<region> sample=tone.wav pitch_keycenter=69\n"
        "<region> sample=tone.wav lokey=63 pitch_keycenter=81 pan=20\n",
    };
    const auto groupsOf = [] (const juce::StringArray& shown)
    {
        juce::StringArray groups;
        for (const auto& line : shown)
            if (line.startsWith ("group "))
                groups.add (line);
        return groups.joinIntoString ("\n");
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        const auto file = openMadeElsewhere ("scoped.sfz", text);
        const auto fresh = shownValues (*processor);
        const auto played = play (*processor);
        saveReplacing();
        EXPECT_LT (largestDifference (play (*processor), played), 1.0e-6f) << "after the save";

        auto reopened = opened (file);
        EXPECT_EQ (groupsOf (shownValues (*reopened)), groupsOf (fresh));
        EXPECT_LT (largestDifference (play (*reopened), played), 1.0e-6f) << "reopened";
    }
}

} // namespace
} // namespace velmora::ui::test

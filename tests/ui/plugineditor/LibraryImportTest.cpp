#include "tests/support/SfzLibWriter.h"
#include "tests/ui/plugineditor/FileCommandsFixture.h"
#include "tests/ui/support/Snapshot.h"

#include <complex>

namespace velmora::ui::test
{
namespace
{
/** The library files the imports read: a tone instrument with the groups "Low" (220 Hz) and "High"
    (660 Hz) and a drum kit with note 36 (220 Hz) and note 38 (660 Hz), each beside its samples, in a
    folder of their own so the samples only resolve from there. */
class LibraryImportTest : public FileCommandsTest
{
protected:
    juce::File libraryFolder() const { return homeFolder.getChildFile ("library"); }

    static juce::String toneText()
    {
        return "// Velmora: Tone\n"
               "<group> group_label=Low\n<region> sample=low.wav pitch_keycenter=69 loop_mode=loop_continuous\n"
               "<group> group_label=High polyphony=7\n<region> sample=high.wav pitch_keycenter=69 loop_mode=loop_continuous\n";
    }

    static juce::String kitText()
    {
        return "// Velmora: Drums\n"
               "<group> group_label=Kick\n<region> sample=low.wav key=36 loop_mode=loop_continuous\n"
               "<group> group_label=Snare\n<region> sample=high.wav key=38 loop_mode=loop_continuous\n";
    }

    void writeSamples()
    {
        libraryFolder().createDirectory();
        for (const auto& [sample, frequency] : { std::pair{ "low.wav", 220.0 }, std::pair{ "high.wav", 660.0 } })
            if (! libraryFolder().getChildFile (sample).existsAsFile())
                writeSine (sample, frequency).moveFileTo (libraryFolder().getChildFile (sample));
    }

    juce::File writeLibraryFile (const juce::String& name, const juce::String& text)
    {
        writeSamples();
        const auto file = libraryFolder().getChildFile (name);
        file.replaceWithText (text);
        return file;
    }

    /** The same library as an archive: the instrument and its samples are entries of "Lib.sfzlib". */
    juce::File writeArchive (const juce::String& entry, const juce::String& text)
    {
        writeSamples();
        velmora::test::SfzLibWriter writer;
        writer.addEntry ("Strings/" + entry, text);
        for (const auto* sample : { "low.wav", "high.wav" })
        {
            juce::MemoryBlock bytes;
            libraryFolder().getChildFile (sample).loadFileAsData (bytes);
            writer.addEntry (juce::String ("Strings/") + sample, bytes);
        }
        writer.addPatch ("Strings/" + entry);
        const auto archive = writer.write (homeFolder.getChildFile ("archives/Lib.sfzlib"));
        return juce::File (archive.getFullPathName() + "/Strings/" + entry);
    }

    /** The loaded instrument: tone.sfz (440 Hz on every key), or a drum kit of note 60 at 440 Hz. */
    void loadOwn (bool drums)
    {
        const auto tone = copyTone();
        if (drums)
        {
            const auto kit = tone.getParentDirectory().getChildFile ("own-kit.sfz");
            kit.replaceWithText ("// Velmora: Drums\n<group> group_label=Own\n<region> sample=tone.wav key=60\n");
            editor->openFiles ({ kit });
        }
        else
        {
            editor->openFiles ({ tone });
        }
        finishLoads();
    }

    /** The library table's pick while an import waits, then the background read. */
    void pick (const juce::File& file)
    {
        ASSERT_TRUE (editor->getMainView().isLibraryImportActive());
        editor->getMainView().getLibraryTable().onImportFile (file);
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (editor->getFileCommands().isReadingLibraryFile() && juce::Time::getMillisecondCounter() < until)
            pumpMessages (5);
        ASSERT_FALSE (editor->getFileCommands().isReadingLibraryFile()) << "the library file was never read";
    }

    /** The strength of one frequency in the left channel (a single-bin DFT). */
    static double magnitudeAt (const juce::AudioBuffer<float>& audio, double frequency)
    {
        std::complex<double> sum;
        const auto* x = audio.getReadPointer (0);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) x[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);
        return std::abs (sum) / audio.getNumSamples();
    }

    /** The note held for 40 blocks, past its attack; the voices released afterwards. */
    juce::AudioBuffer<float> held (int note)
    {
        auto audio = renderBlocks (*processor, 40, midiOf ({ { 0, noteOn (note) } }));
        render (*processor, blockSize, midiOf ({ { 0, noteOff (note) } }));
        for (int i = 0; i < 400 && processor->getEngine().voiceManager.getActiveVoiceCount() > 0; ++i)
            render (*processor, blockSize);
        juce::AudioBuffer<float> tail (1, audio.getNumSamples() - 4096);
        tail.copyFrom (0, 0, audio, 0, 4096, tail.getNumSamples());
        return tail;
    }

    /** The tone groups as the structure names them, in order. */
    juce::String groupNames() const
    {
        juce::StringArray names;
        for (const auto& group : processor->getLoadedInstrumentStructure().toneGroups)
            names.add (group.name);
        return names.joinIntoString (",");
    }

    void expectImportEnded()
    {
        auto& view = editor->getMainView();
        EXPECT_FALSE (view.isLibraryImportActive());
        EXPECT_EQ (view.getContentView(), MainView::ContentView::Editor);
        EXPECT_FALSE (editor->getChoiceDialog().isVisible());
        EXPECT_EQ (view.getEditState().instrumentStructure, processor->getLoadedInstrumentStructure())
            << "the panels show what the engine plays";
    }
};

TEST_F (LibraryImportTest, TheChosenGroupOfAToneFileIsAddedAndSounds)
{
    struct Case
    {
        const char* source;
        bool archive;
    };
    for (const auto& c : { Case{ "a plain file", false }, Case{ "an archive entry", true } })
    {
        SCOPED_TRACE (c.source);
        loadOwn (false);
        const auto file = c.archive ? writeArchive ("strings.sfz", toneText()) : writeLibraryFile ("strings.sfz", toneText());

        editor->getMainView().getGroupsPanel().onImportGroup();
        EXPECT_EQ (editor->getMainView().getContentView(), MainView::ContentView::Library);
        pick (file);
        auto& choice = editor->getChoiceDialog();
        ASSERT_TRUE (choice.isVisible()) << toastText();
        ASSERT_EQ (choice.getMode(), Sf2PresetDialog::Mode::group);
        EXPECT_EQ (choice.getSubtitle(), "strings");
        ASSERT_EQ (choice.getTable().getNumRows(), 2);
        EXPECT_EQ (groupNames(), "Tone") << "nothing is added before the choice";
        if (! c.archive)
        {
            EXPECT_TRUE (saveSnapshot (paintSnapshot (*editor), "group-choice").existsAsFile());
        }

        choice.getTable().selectRow (1); // "High"
        choice.confirmSelection();
        EXPECT_EQ (groupNames(), "Tone,High");
        EXPECT_EQ (toastText(), "Imported High from strings");
        expectImportEnded();

        // The panels hold the new group's own settings: publishing them keeps what its header says.
        const auto added = processor->getLoadedInstrumentStructure().toneGroups.back();
        const auto target = added.runtimeGroupNames.isEmpty() ? "__velmora_group_" + juce::String (added.sourceIndex)
                                                               : added.runtimeGroupNames[0];
        ASSERT_EQ (processor->getLoadedGroupRuntimeSettings (target).polyphony, 7);
        editor->getMainView().getEditState().publishAllGroupRuntimeSettings();
        editor->flushAllPendingEdits();
        EXPECT_EQ (processor->getLoadedGroupRuntimeSettings (target).polyphony, 7);

        // Both groups sound on note 69: the loaded one at 440 Hz, the imported one at 660 Hz.
        const auto audio = held (69);
        const auto own = magnitudeAt (audio, 440.0), imported = magnitudeAt (audio, 660.0);
        EXPECT_GT (imported, 0.05);
        EXPECT_GT (own, 0.05);
        EXPECT_LT (magnitudeAt (audio, 220.0), 0.01) << "the group not chosen stays out";
    }

    // Into a new instrument, where it sounds alone, and a second time under a name of its own.
    editor->getMainView().onNewToneInstrumentRequested();
    const auto file = libraryFolder().getChildFile ("strings.sfz");
    for (const auto* expected : { "Low", "Low,Low 2" })
    {
        editor->getMainView().getGroupsPanel().onImportGroup();
        pick (file);
        editor->getChoiceDialog().getTable().selectRow (0);
        editor->getChoiceDialog().confirmSelection();
        EXPECT_EQ (groupNames(), expected);
        if (juce::String (expected) == "Low")
        {
            // The new instrument's default settings vary its pitch a little per note: the band counts.
            const auto audio = held (69);
            EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.2f);
            EXPECT_GT (magnitudeAt (audio, 220.0), 0.05);
            EXPECT_LT (magnitudeAt (audio, 660.0), 0.01);
        }
        expectImportEnded();
    }
}

TEST_F (LibraryImportTest, TheChosenDrumNotesArePastedFromTheTargetNote)
{
    loadOwn (true);
    const auto kit = writeLibraryFile ("kit.sfz", kitText());
    auto& choice = editor->getChoiceDialog();

    // "Import Note" on note 40: the chosen notes land from 40 upwards, keeping their distance.
    editor->getMainView().getGroupsPanel().onImportNote (40);
    pick (kit);
    ASSERT_TRUE (choice.isVisible()) << toastText();
    ASSERT_EQ (choice.getMode(), Sf2PresetDialog::Mode::note);
    EXPECT_TRUE (choice.getNoteKeyboard().isNoteAvailable (36));
    EXPECT_TRUE (choice.getNoteKeyboard().isNoteAvailable (38));
    EXPECT_FALSE (choice.getNoteKeyboard().isNoteAvailable (37));
    choice.getNoteKeyboard().setSelectedNotes ({ 36, 38 }, 36);
    EXPECT_TRUE (saveSnapshot (paintSnapshot (*editor), "note-choice").existsAsFile());
    choice.confirmSelection();
    EXPECT_EQ (toastText(), "Imported 2 notes from kit");
    expectImportEnded();

    std::vector<int> notes;
    for (const auto& note : processor->getLoadedInstrumentStructure().drumNotes)
        notes.push_back (note.note);
    std::sort (notes.begin(), notes.end());
    EXPECT_EQ (notes, (std::vector<int>{ 40, 42, 60 }));
    EXPECT_NEAR (cents (playedFrequency (*processor, 40), 220.0), 0.0, 2.0) << "a pasted note keeps its pitch";
    EXPECT_NEAR (cents (playedFrequency (*processor, 42), 660.0), 0.0, 2.0);
    EXPECT_NEAR (cents (playedFrequency (*processor, 60), 440.0), 0.0, 2.0) << "the own note stays";

    // "Import Group" in a drum instrument: the chosen note keeps its own key.
    editor->getMainView().getGroupsPanel().onImportGroup();
    pick (kit);
    ASSERT_EQ (choice.getMode(), Sf2PresetDialog::Mode::note);
    choice.getNoteKeyboard().setSelectedNote (38);
    choice.confirmSelection();
    expectImportEnded();
    EXPECT_NEAR (cents (playedFrequency (*processor, 38), 660.0), 0.0, 2.0);
    EXPECT_EQ (processor->getLoadedInstrumentStructure().drumNotes.size(), 4u);

    // A new drum instrument takes them as its first notes.
    editor->getMainView().onNewDrumInstrumentRequested();
    editor->getMainView().getGroupsPanel().onImportNote (60);
    pick (kit);
    ASSERT_TRUE (choice.isVisible()) << toastText();
    choice.getNoteKeyboard().setSelectedNotes ({ 36, 38 }, 36);
    choice.confirmSelection();
    expectImportEnded();
    EXPECT_EQ (processor->getLoadedInstrumentStructure().drumNotes.size(), 2u) << toastText();
    EXPECT_NEAR (cents (playedFrequency (*processor, 62), 660.0), 0.0, 2.0);
}

TEST_F (LibraryImportTest, AFileThatOffersNothingChangesNothing)
{
    const auto kit = writeLibraryFile ("kit.sfz", kitText());
    const auto strings = writeLibraryFile ("strings.sfz", toneText());
    const auto empty = writeLibraryFile ("empty.sfz", "");
    const auto bare = writeLibraryFile ("bare.sfz", "// Velmora: Tone\n<control> default_path=./\n");

    struct Case
    {
        bool drums; // the loaded instrument; a drum import asks for notes from note 40
        juce::File file;
        juce::String toast;
    };
    const Case cases[] = {
        { false, kit, "kit.sfz is a drum instrument. Choose a tone instrument to import groups from." },
        { true, strings, "strings.sfz is a tone instrument. Choose a drum instrument to import notes from." },
        { false, libraryFolder().getChildFile ("gone.sfz"), "Could not import from gone.sfz: the file was not found." },
        { false, empty, "Could not import from empty.sfz: SFZ file is empty or could not be read." },
        { false, bare, "bare.sfz has no groups to import." },
        { false, libraryFolder().getChildFile ("low.wav"), "Could not import from low.wav: it is not an SFZ instrument." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName().toStdString());
        loadOwn (c.drums);
        const auto before = processor->getEngine().getInstrument();
        if (c.drums)
            editor->getMainView().getGroupsPanel().onImportNote (40);
        else
            editor->getMainView().getGroupsPanel().onImportGroup();
        pick (c.file);
        EXPECT_EQ (toastText(), c.toast);
        if (c.file == kit)
        {
            EXPECT_TRUE (saveSnapshot (paintSnapshot (*editor), "other-mode").existsAsFile());
        }
        EXPECT_TRUE (editor->getMainView().getToast().isVisible());
        EXPECT_FALSE (editor->getChoiceDialog().isVisible());
        EXPECT_EQ (processor->getEngine().getInstrument(), before) << "nothing changed";
        EXPECT_TRUE (editor->getMainView().isLibraryImportActive()) << "another file may still be picked";
        editor->getMainView().getLibraryTable().onCancelImport();
    }
}

TEST_F (LibraryImportTest, ACancelledChoiceAddsNothingAndALaterPickReplacesAnEarlierOne)
{
    loadOwn (false);
    const auto strings = writeLibraryFile ("strings.sfz", toneText());
    const auto other = writeLibraryFile ("other.sfz", "// Velmora: Tone\n<group> group_label=Solo\n<region> sample=low.wav\n");
    editor->getMainView().getGroupsPanel().onImportGroup();
    pick (strings);
    editor->getChoiceDialog().getCancelButton().triggerClick();
    pumpMessages (20);
    EXPECT_FALSE (editor->getChoiceDialog().isVisible());
    EXPECT_EQ (groupNames(), "Tone");
    EXPECT_TRUE (editor->getMainView().isLibraryImportActive());

    // Two picks in a row: only the second is offered.
    editor->getMainView().getLibraryTable().onImportFile (strings);
    pick (other);
    pumpMessages (50);
    ASSERT_TRUE (editor->getChoiceDialog().isVisible());
    EXPECT_EQ (editor->getChoiceDialog().getSubtitle(), "other");
    EXPECT_EQ (editor->getChoiceDialog().getTable().getNumRows(), 1);
}
} // namespace
} // namespace velmora::ui::test

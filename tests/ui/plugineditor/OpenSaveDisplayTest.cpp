#include "tests/ui/plugineditor/WindowedEditorFixture.h"
#include "ui/tuning/MicrotuningScaleEditor.h"
#include "ui/tuning/ScalePresets.h"
#include "ui/widgets/ValueEditDialog.h"

#include <gmock/gmock.h>

namespace velmora::ui::test
{
namespace
{
/** The standalone's window on a virtual screen: the real processor and its editor on the desktop,
    instruments opened through the window's own open road and saved through its File menu. */
class OpenSaveDisplay : public WindowedEditorTest
{
protected:
    /** Opens the file as a drop or the command line does; the load's warnings. */
    juce::StringArray open (const juce::File& file)
    {
        const auto reported = openAndWait ({ file });
        EXPECT_TRUE (reported.has_value() && reported->success) << file.getFullPathName();
        EXPECT_EQ (processor->getLoadedSfzFile(), file);
        return reported.has_value() ? reported->warnings : juce::StringArray();
    }

    /** File > Save As, answered with the file. */
    void saveAs (const juce::File& file)
    {
        chooser->answers.push_back (file);
        view().getFileMenu().onSaveAs();
        pumpMessages (20);
        ASSERT_TRUE (file.existsAsFile());
    }

    /** File > Save, in place. */
    void save()
    {
        view().setCurrentFileContext (processor->getLoadedSfzFile());
        view().getFileMenu().onSave();
        pumpMessages (20);
    }

    static juce::StringArray linesOf (const juce::File& file)
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        return lines;
    }

    void shot (const juce::String& name)
    {
        EXPECT_TRUE (saveSnapshotAs (paintSnapshot (*editor), "OpenSave", name).existsAsFile());
    }
};

/** The lines two files differ in, as "line N: a -> b"; a different line count is one entry. */
juce::StringArray differingLines (const juce::StringArray& a, const juce::StringArray& b)
{
    if (a.size() != b.size())
        return { "line counts " + juce::String (a.size()) + " and " + juce::String (b.size()) };
    juce::StringArray differing;
    for (int i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            differing.add ("line " + juce::String (i + 1) + ": " + a[i] + " -> " + b[i]);
    return differing;
}

/** The first value of an opcode in the file's text; empty without one. */
juce::String opcodeValue (const juce::StringArray& lines, const juce::String& name)
{
    for (const auto& line : lines)
        if (line.startsWith (name + "="))
            return line.fromFirstOccurrenceOf ("=", false, false);
    return {};
}

/** A 19-tone equal division of the octave as a Scala file. */
juce::File write19ToneScale (const juce::File& folder)
{
    juce::String text ("! 19-edo.scl\n19 equal divisions of the octave\n 19\n!\n");
    for (int i = 1; i <= 19; ++i)
        text << " " << juce::String (1200.0 * i / 19.0, 5) << "\n";
    const auto file = folder.getChildFile ("19-edo.scl");
    file.replaceWithText (text);
    return file;
}

TEST_F (OpenSaveDisplay, TheBendRangeIsOpenedShownAndSaved)
{
    struct Case
    {
        const char* name;
        const char* opcodes; // of the <global> block, then of the <group> block
        const char* shownUp;
        const char* shownDown;
        const char* savedUp;
        const char* savedDown;
    };
    const Case cases[] = {
        { "global", "bend_up=700 bend_down=-500\n<group> group_label=Keys", "7st", "-5st", "700", "-500" },
        { "group", "volume=0\n<group> group_label=Keys bend_up=300 bend_down=-1200", "3st", "-12st", "300", "-1200" },
        { "group over global", "bend_up=700\n<group> group_label=Keys bend_down=-100", "7st", "-1st", "700", "-100" },
        { "cents", "bend_up=750 bend_down=-25\n<group> group_label=Keys", "8st", "0st", "750", "-25" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = write ("bend.sfz", juce::String ("// Velmora: Tone\n<global> ") + c.opcodes
                                                 + "\n<region> sample=sine.wav lokey=0 hikey=127\n");
        open (file);
        EXPECT_EQ (view().getPitchBendUpControl().getValueText(), c.shownUp);
        EXPECT_EQ (view().getPitchBendDownControl().getValueText(), c.shownDown);
        if (juce::String (c.name) == "global")
            shot ("bend-range-shown.png");

        // An unrelated edit, then File > Save: the file keeps the range it was opened with.
        auto* volume = view().getEditorPanel().getSection (EditorSection::Type::amp).getKnob (0);
        ASSERT_NE (volume, nullptr);
        volume->setValueInternal (-3.0, juce::sendNotification);
        save();
        const auto saved = linesOf (file);
        EXPECT_EQ (opcodeValue (saved, "bend_up"), c.savedUp);
        EXPECT_EQ (opcodeValue (saved, "bend_down"), c.savedDown);
        EXPECT_EQ (opcodeValue (saved, "volume"), "-3");
    }

    // A bend control the user moves sends what it shows.
    open (write ("moved.sfz", "// Velmora: Tone\n<global> bend_up=750\n<region> sample=sine.wav\n"));
    typeIntoValueBox (view().getPitchBendUpControl(), "5");
    save();
    EXPECT_EQ (opcodeValue (linesOf (processor->getLoadedSfzFile()), "bend_up"), "500");
}

struct SavedFileCase
{
    const char* name;
    const char* source;
    /** What the user does to the opened source before saving it the first time. */
    std::function<void (MainView&)> prepare;
    /** How lines of the first save start, which the case is about. */
    std::vector<const char*> holds;
};

const char* const toneSource = "// Velmora: Tone\n<group> group_label=Keys\n"
                               "<region> sample=sine.wav lokey=0 hikey=127 pitch_keycenter=69\n";

TEST_F (OpenSaveDisplay, AFileThisProgramSavedOpensAndSavesUnchanged)
{
    const auto scl = write19ToneScale (folder);
    const SavedFileCase cases[] = {
        { "tone", toneSource, {}, { "group_label=Keys" } },
        { "drums",
          "// Velmora: Drums\n<group> group_label=Kick\n<region> sample=sine.wav key=36\n"
          "<group> group_label=Snare\n<region> sample=sine.wav key=38\n",
          {}, { "group_label=Snare", "lokey=38" } },
        { "drumfx",
          "// Velmora: Drums\n<group> group_label=Kick\n<region> sample=sine.wav key=36\n"
          "<group> group_label=Snare\n<region> sample=sine.wav key=38\n",
          [] (MainView& v)
          {
              auto& groups = v.getGroupsPanel();
              groups.onDrumNotesSelected (38, { 38 });
              v.getEditState().handleFxSlotEffectEdited (fx::RackType::group, 0, fx::EffectType::phaser);
              groups.onDrumSendLevelChanged (0, 0.35f);
          }, { "brevont_group_fx1=phaser", "effect1=35" } },
        { "global",
          "// Velmora: Tone\n<global> volume=-6 pan=20\n<group> group_label=Keys\n"
          "<region> sample=sine.wav lokey=0 hikey=127 pitch_keycenter=69\n",
          [] (MainView& v)
          {
              typeIntoValueBox (v.getPitchBendUpControl(), "7");
              typeIntoValueBox (v.getPitchBendDownControl(), "-4");
          }, { "volume=-6", "pan=20", "bend_up=700", "bend_down=-400" } },
        { "rich",
          "// Velmora: Tone\n<group> group_label=Lead lovel=20 hivel=110 polyphony=4 group=3 off_by=3\n"
          " cutoff=1200 resonance=6 fil_type=hpf_2p ampeg_attack=0.2 ampeg_release=1.5 ampeg_sustain=60\n"
          " lfo01_freq=5 lfo01_pitch=30 amp_veltrack=50 pitch_keytrack=50 sustain_sw=off\n"
          "<region> sample=sine.wav lokey=10 hikey=90 pitch_keycenter=60 loop_mode=one_shot\n",
          {}, { "polyphony=4", "off_by=3" } },
        { "microtuning", toneSource,
          [scl] (MainView& v)
          {
              auto& scales = v.getMicrotuningEditor();
              scales.importFileChosen (scl, MicrotuningScaleEditor::ImportKind::scl);
              scales.getMapBox().setSelectedId (2, juce::sendNotificationSync); // the sequential map: 19 keys an octave
          }, { "brevont_scale_note_cents" } },
        { "effects", toneSource,
          [] (MainView& v)
          {
              auto& s = v.getEditState();
              s.handleFxSlotEffectEdited (fx::RackType::send, 1, fx::EffectType::delay);
              s.handleFxSlotEffectEdited (fx::RackType::group, 0, fx::EffectType::chorus);
              s.handleFxSlotAmountEdited (fx::RackType::group, 0, 0.4f);
              s.handleFxSlotEffectEdited (fx::RackType::master, 2, fx::EffectType::compressor);
          }, { "brevont_send_fx2=delay", "brevont_group_fx1=chorus", "brevont_master_fx3=compressor" } },
        { "roundrobin",
          "// Velmora: Tone\n<group> group_label=Hits seq_length=2 seq_position=1\n"
          "<region> sample=sine.wav lokey=0 hikey=127\n<group> group_label=Hits seq_length=2 seq_position=2\n"
          "<region> sample=sine.wav lokey=0 hikey=127 tune=10\n",
          {}, { "seq_length=2", "seq_position=2" } },
        { "twogroups",
          "// Velmora: Tone\n<group> group_label=Low volume=-3 cutoff=2000 fil_type=lpf_2p\n"
          "<region> sample=sine.wav lokey=0 hikey=59\n<group> group_label=High transpose=12 pan=-30\n"
          "<region> sample=sine.wav lokey=60 hikey=127\n",
          {}, { "group_label=Low", "group_label=High" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sourceWarnings = open (write (juce::String (c.name) + "-source.sfz", c.source));
        if (c.prepare)
            c.prepare (view());
        const auto saved = folder.getChildFile (juce::String (c.name) + ".sfz");
        saveAs (saved);
        const auto written = linesOf (saved);
        for (const auto* start : c.holds)
            EXPECT_TRUE (std::any_of (written.begin(), written.end(), [start] (const auto& line) { return line.startsWith (start); }))
                << start;

        // Opened and saved with no edit: the same bytes, and no warning on opening it but the one that
        // names what the source states and the program does not play, which the save kept.
        const auto bytes = saved.loadFileAsString();
        const auto warnings = open (saved);
        juce::StringArray unplayed;
        for (const auto& line : sourceWarnings)
            if (line.startsWith ("Not played by Velmora:"))
                unplayed.add (line);
        EXPECT_EQ (warnings.joinIntoString ("\n"), unplayed.joinIntoString ("\n"));
        save();
        EXPECT_EQ (saved.loadFileAsString(), bytes) << differingLines (written, linesOf (saved)).joinIntoString ("\n");

        // Opened, the focused group's or note's volume turned down, saved: that opcode alone changes.
        open (saved);
        auto* volume = view().getEditorPanel().getSection (EditorSection::Type::amp).getKnob (0);
        ASSERT_NE (volume, nullptr);
        volume->setValueInternal (volume->getValue() - 4.5, juce::sendNotification);
        pumpMessages (5);
        save();
        const auto edited = differingLines (written, linesOf (saved));
        ASSERT_EQ (edited.size(), 1) << edited.joinIntoString ("\n");
        EXPECT_THAT (edited[0].toStdString(), testing::MatchesRegex ("line [0-9]+: volume=.* -> volume=.*")) << edited[0];
        shot (juce::String (c.name) + ".png");
    }
}

/** Each MIDI note's offset as the scale plays it: its per-note offset, or its pitch class's degree. */
std::array<double, 128> noteOffsets (const MicrotuningScale& s)
{
    std::array<double, 128> offsets {};
    for (int n = 0; n < 128; ++n)
        offsets[(size_t) n] = s.noteCentsEnabled ? s.noteCents[(size_t) n]
                                                 : s.cents[(size_t) ((((n - s.key) % 12) + 12) % 12)];
    return offsets;
}

TEST_F (OpenSaveDisplay, AMicrotuningSurvivesOneCellEditSavedAndReopened)
{
    const auto scl = write ("bp.scl", "! bp.scl\nBohlen-Pierce\n 13\n!\n 27/25\n 25/21\n 9/7\n 7/5\n 75/49\n"
                                      " 5/3\n 9/5\n 49/25\n 15/7\n 7/3\n 63/25\n 25/9\n 3/1\n");
    const auto kbm = write ("bp.kbm", "! bp.kbm\n13\n0\n127\n60\n69\n440.0\n13\n0\n1\n2\n3\n4\n5\n6\n"
                                      "7\n8\n9\n10\n11\n12\n");
    const auto choosePreset = [] (MainView& v, const char* name)
    {
        for (const auto& preset : getScalePresets())
            if (juce::String (preset.name) == name)
                v.getMicrotuningEditor().getPresetBox().setSelectedId (preset.id, juce::sendNotificationSync);
    };
    struct Case
    {
        const char* name;
        std::function<void (MainView&)> prepare;
        bool perNote; // the file holds per-note offsets, and the edit changes one note only
    };
    const Case cases[] = {
        { "bohlen-pierce", [&] (MainView& v) { choosePreset (v, "Bohlen-Pierce"); }, true },
        { "scl-kbm",
          [&] (MainView& v)
          {
              v.getMicrotuningEditor().importFileChosen (scl, MicrotuningScaleEditor::ImportKind::scl);
              v.getMicrotuningEditor().importFileChosen (kbm, MicrotuningScaleEditor::ImportKind::kbm);
          },
          true },
        { "kirnberger", [&] (MainView& v) { choosePreset (v, "Kirnberger III"); }, false },
    };
    constexpr int editedCell = 4; // E, to +20 cents
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        open (write (juce::String (c.name) + "-source.sfz", toneSource));
        c.prepare (view());
        pumpMessages (5);
        const auto saved = folder.getChildFile (juce::String (c.name) + ".sfz");
        saveAs (saved);

        // Reopened: the scale as the file holds it.
        open (saved);
        const auto reopened = view().getMicrotuningEditor().getScale();
        ASSERT_EQ (reopened.noteCentsEnabled, c.perNote);
        const auto editedNote = std::min (127, 60 + (reopened.key < 0 ? 0 : reopened.key % 12) + ((editedCell - reopened.key % 12) + 12) % 12);

        // One cell typed, as the user does in its value editor, then File > Save and open again.
        view().getMicrotuningEditor().getKeyCell (editedCell).showValueEditor();
        auto* dialog = ValueEditDialog::getCurrent();
        ASSERT_NE (dialog, nullptr);
        dialog->getEditor().setText ("+20", false);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages (10);
        editor->runTimerTick();
        pumpMessages (5);
        save();
        const auto lines = linesOf (saved);
        EXPECT_EQ (opcodeValue (lines, "brevont_scale_note_cents").isNotEmpty(), c.perNote) << "the per-note list";
        shot (juce::String ("microtuning-") + c.name + ".png");
        open (saved);
        const auto after = view().getMicrotuningEditor().getScale();

        EXPECT_EQ (after.noteCentsEnabled, c.perNote);
        EXPECT_EQ (after.key, reopened.key);
        const auto was = noteOffsets (reopened), now = noteOffsets (after);
        int checked = 0;
        for (int n = 0; n < 128; ++n)
        {
            const bool edited = c.perNote ? n == editedNote : (n - reopened.key - editedCell) % 12 == 0;
            if (edited)
                EXPECT_NEAR (now[(size_t) n], 20.0, 0.01) << "note " << n;
            else
                checked += std::abs (now[(size_t) n] - was[(size_t) n]) <= 0.01 ? 1 : 0;
        }
        EXPECT_EQ (checked, c.perNote ? 127 : 128 - 11) << "notes other than the edited one changed";
        // Offsets past a semitone and fractions of a cent are among those kept.
        EXPECT_TRUE (std::any_of (was.begin(), was.end(), [] (double v) { return std::abs (v - std::round (v)) > 0.005; }));
        if (c.perNote)
            EXPECT_TRUE (std::any_of (was.begin(), was.end(), [] (double v) { return std::abs (v) > 100.0; }));
    }
}

TEST_F (OpenSaveDisplay, TheTemperamentPresetsPlayAndSaveTheirDefinedCents)
{
    struct Case
    {
        const char* name;
        std::array<double, 12> cents; // from equal temperament, C to B
        const char* saved;
    };
    const Case cases[] = {
        { "Werckmeister III", { 0, -9.78, -7.82, -5.87, -9.78, -1.96, -11.73, -3.91, -7.82, -11.73, -3.91, -7.82 },
          "0.000,-9.780,-7.820,-5.870,-9.780,-1.960,-11.730,-3.910,-7.820,-11.730,-3.910,-7.820" },
        { "Kirnberger III", { 0, -9.78, -6.84, -5.87, -13.69, -1.96, -9.78, -3.42, -7.82, -10.26, -3.91, -11.73 },
          "0.000,-9.780,-6.840,-5.870,-13.690,-1.960,-9.780,-3.420,-7.820,-10.260,-3.910,-11.730" },
        { "Vallotti", { 0, -5.87, -3.91, -1.96, -7.82, 1.96, -7.82, -1.96, -3.91, -5.87, 0, -9.78 },
          "0.000,-5.870,-3.910,-1.960,-7.820,1.960,-7.820,-1.960,-3.910,-5.870,0.000,-9.780" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        open (write ("temperament.sfz", toneSource));
        auto& scales = view().getMicrotuningEditor();
        for (const auto& preset : getScalePresets())
            if (juce::String (preset.name) == c.name)
                scales.getPresetBox().setSelectedId (preset.id, juce::sendNotificationSync);
        ASSERT_EQ (scales.getScaleName(), c.name);
        editor->flushAllPendingEdits();

        // What the instrument plays, what the cells show and what the file keeps.
        const auto played = processor->getLoadedInstrumentStructure().microtuning;
        EXPECT_EQ (played.key, 60);
        for (int i = 0; i < 12; ++i)
        {
            EXPECT_NEAR (played.cents[(size_t) i], c.cents[(size_t) i], 1.0e-9) << "pitch class " << i;
            EXPECT_NEAR (scales.getKeyCell (i).centsValue, c.cents[(size_t) i], 1.0e-9) << "cell " << i;
        }
        const auto saved = folder.getChildFile (juce::String (c.name).removeCharacters (" ") + ".sfz");
        saveAs (saved);
        EXPECT_EQ (opcodeValue (linesOf (saved), "brevont_scale_cents"), c.saved);
        if (juce::String (c.name) == "Kirnberger III")
        {
            view().setContentView (MainView::ContentView::Scales);
            pumpMessages (10);
            shot ("temperament-kirnberger.png");
            view().setContentView (MainView::ContentView::Editor);
        }
    }
}
} // namespace
} // namespace velmora::ui::test

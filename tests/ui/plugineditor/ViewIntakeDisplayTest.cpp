#include "tests/support/Sf2Writer.h"
#include "tests/ui/plugineditor/WindowedEditorFixture.h"
#include "ui/tuning/MicrotuningScaleEditor.h"

#include <cmath>

namespace velmora::ui::test
{
namespace
{
/** What the user has picked in the panels: the tone group focus and selection, the drum note focus
    and selection, the layer focus and selection. */
struct ViewPick
{
    int focusedGroup = 0;
    juce::String focusedGroupName;
    std::vector<int> groups;
    int focusedNote = 0;
    std::vector<int> notes;
    int focusedLayer = -1;
    std::vector<int> layers;

    bool operator== (const ViewPick&) const = default;
};

std::ostream& operator<< (std::ostream& out, const ViewPick& pick)
{
    const auto list = [&out] (const std::vector<int>& values)
    {
        out << "{";
        for (const auto v : values)
            out << " " << v;
        out << " }";
    };
    out << "group " << pick.focusedGroup << " (" << pick.focusedGroupName << ") of ";
    list (pick.groups);
    out << ", note " << pick.focusedNote << " of ";
    list (pick.notes);
    out << ", layer " << pick.focusedLayer << " of ";
    list (pick.layers);
    return out;
}

/** The standalone's window driven as a user does, for what the view takes from the processor after a
    save, an export, located samples, a region edit, an import and a conversion. */
class ViewIntakeDisplay : public WindowedEditorTest
{
protected:
    void open (const juce::File& file) { EXPECT_TRUE (openAndWait ({ file }).has_value()) << file.getFullPathName(); }

    ViewPick pick()
    {
        auto& s = state();
        juce::String name;
        for (const auto& group : s.instrumentStructure.toneGroups)
            if (group.sourceIndex == s.selectedGroupId)
                name = group.name;
        return { s.selectedGroupId, name, s.selectedGroupIds, s.focusedDrumNote, s.selectedDrumNotes,
                 s.focusedDrumLayer, s.selectedDrumLayers };
    }

    void shot (const juce::String& name)
    {
        EXPECT_TRUE (saveSnapshotAs (paintSnapshot (*editor), "ViewIntake", name).existsAsFile());
    }
};

const char* const oneToneGroup = "// Velmora: Tone\n<group> group_label=Keys\n"
                               "<region> sample=sine.wav lokey=0 hikey=127 pitch_keycenter=69\n";

TEST_F (ViewIntakeDisplay, TheScalesViewShowsTheInstrumentsScaleAndACellEditKeepsIt)
{
    // A 19-tone scale laid key by key, saved by the program.
    juce::String scl ("! 19-edo.scl\n19 equal divisions of the octave\n 19\n!\n");
    for (int i = 1; i <= 19; ++i)
        scl << " " << juce::String (1200.0 * i / 19.0, 5) << "\n";
    const auto sclFile = write ("19-edo.scl", scl);
    open (write ("source.sfz", oneToneGroup));
    auto& scales = view().getMicrotuningEditor();
    scales.importFileChosen (sclFile, MicrotuningScaleEditor::ImportKind::scl);
    scales.getMapBox().setSelectedId (2, juce::sendNotificationSync);
    const auto saved = folder.getChildFile ("nineteen.sfz");
    chooser->answers.push_back (saved);
    view().getFileMenu().onSaveAs();
    ASSERT_TRUE (saved.loadFileAsString().contains ("brevont_scale_note_cents"));

    // A fresh instrument resets the Scales view; opening the saved file shows its scale there.
    view().getFileMenu().onNewTone();
    EXPECT_FALSE (scales.getScale().hasActiveCents());
    open (saved);
    const auto loaded = processor->getLoadedInstrumentStructure().microtuning;
    ASSERT_TRUE (loaded.noteCentsEnabled);
    EXPECT_EQ (scales.getScale(), loaded);
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        EXPECT_EQ (scales.getKeyCell (pitchClass).centsValue, loaded.noteCents[(size_t) (60 + pitchClass)])
            << "key " << pitchClass;
    view().setContentView (MainView::ContentView::Scales);
    pumpMessages (10);
    shot ("scales-19-tone-opened.png");

    // The user edits the cell of D: what goes out is the opened scale with that one note changed, not
    // a scale the view held before the instrument was opened, and not the twelve cells alone.
    auto& d = scales.getKeyCell (2);
    d.centsValue += 7.0;
    d.onCentsChanged();
    editor->flushAllPendingEdits();
    const auto sent = state().instrumentStructure.microtuning;
    ASSERT_TRUE (sent.noteCentsEnabled);
    for (int note = 0; note < 128; ++note)
        EXPECT_NEAR (sent.noteCents[(size_t) note], loaded.noteCents[(size_t) note] + (note == 62 ? 7.0 : 0.0), 1.0e-9)
            << "note " << note;
    const auto played = processor->getLoadedInstrumentStructure().microtuning;
    EXPECT_EQ (played.noteCents, sent.noteCents);
    view().setContentView (MainView::ContentView::Editor);
}

TEST_F (ViewIntakeDisplay, SaveExportAndLocateKeepWhatTheUserPicked)
{
    struct Case
    {
        const char* name;
        const char* source;
        std::function<void (MainView&)> pick;
    };
    const Case cases[] = {
        { "tone",
          "// Velmora: Tone\n<group> group_label=Low\n<region> sample=sine.wav lokey=0 hikey=40\n"
          "<group> group_label=Mid\n<region> sample=sine.wav lokey=41 hikey=80\n"
          "<group> group_label=High\n<region> sample=sine.wav lokey=81 hikey=127\n",
          [] (MainView& v)
          {
              // The second and third group selected, the second focused, as the list reports a click.
              auto& groups = v.getGroupsPanel();
              const auto& s = v.getEditState();
              const auto mid = s.instrumentStructure.toneGroups.at (1).sourceIndex;
              const auto high = s.instrumentStructure.toneGroups.at (2).sourceIndex;
              groups.selectGroupsByIds ({ mid, high }, mid);
              groups.onSelectionChanged (mid, true, { mid, high });
          } },
        { "drums",
          "// Velmora: Drums\n<group> group_label=Kick\n<region> sample=sine.wav key=36\n"
          "<group> group_label=Soft\n<region> sample=sine.wav key=38 hivel=64\n"
          "<group> group_label=Hard\n<region> sample=sine.wav key=38 lovel=65\n",
          [] (MainView& v)
          {
              auto& groups = v.getGroupsPanel();
              groups.onDrumNotesSelected (38, { 38 });
              groups.setSelectedDrumLayers ({ 1 }, 1);
              groups.onDrumLayerSelected (1);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = write (juce::String (c.name) + ".sfz", c.source);
        open (file);
        c.pick (view());
        pumpMessages (5);
        const auto picked = pick();
        ASSERT_GT (picked.groups.size() + picked.layers.size(), 1u) << picked;

        const auto expectKept = [&] (const char* step)
        {
            pumpMessages (10);
            EXPECT_EQ (pick(), picked) << step;
        };
        view().setCurrentFileContext (file);
        view().getFileMenu().onSave();
        expectKept ("Save");
        const auto savedAs = folder.getChildFile (juce::String (c.name) + "-copy.sfz");
        chooser->answers.push_back (savedAs);
        view().getFileMenu().onSaveAs();
        ASSERT_EQ (processor->getLoadedSfzFile(), savedAs);
        expectKept ("Save As");
        if (juce::String (c.name) == "drums")
            shot ("drums-after-save-as.png");

        const auto exported = homeFolder.getChildFile ("export/" + juce::String (c.name) + ".sfz");
        exported.getParentDirectory().createDirectory();
        chooser->answers.push_back (exported);
        view().getFileMenu().onExport();
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (editor->getFileCommands().isExporting() && juce::Time::getMillisecondCounter() < until)
            pumpMessages (5);
        ASSERT_TRUE (exported.existsAsFile());
        expectKept ("Export");

        chooser->answers.push_back (folder);
        view().onLocateMissingSamplesRequested();
        expectKept ("Locate");
    }
}

TEST_F (ViewIntakeDisplay, ARegionEditHandsTheSelectionOverAgainAndSendsEveryGroup)
{
    open (write ("two.sfz", "// Velmora: Tone\n<group> group_label=Low volume=-6\n<region> sample=sine.wav lokey=0 hikey=59\n"
                            "<group> group_label=High pan=30\n<region> sample=sine.wav lokey=60 hikey=127\n"));
    auto& s = state();
    const auto high = s.instrumentStructure.toneGroups.at (1).sourceIndex;
    auto& groups = view().getGroupsPanel();
    groups.selectGroupsByIds ({ high }, high);
    groups.onSelectionChanged (high, true, { high });
    editor->flushAllPendingEdits();

    // The table's edit of the region of "High": its tune, as a typed cell reports it.
    auto rows = s.getRegionEditRowsForSelection();
    ASSERT_EQ (rows.size(), 1u);
    rows[0].tuneCents = 25;
    view().getEditorPanel().onRegionsEdited (rows);
    editor->flushPendingRebuildEdits();

    // Both groups went out again with what the panels hold, the focus stayed on "High".
    juce::StringArray sent;
    for (const auto& edit : editor->getPendingPlaybackEdits().groupSettings)
        sent.add (edit.groupName);
    for (const auto& group : s.instrumentStructure.toneGroups)
    {
        bool reached = sent.contains (group.name);
        for (const auto& name : group.runtimeGroupNames)
            reached = reached || sent.contains (name);
        EXPECT_TRUE (reached) << group.name << " not in " << sent.joinIntoString (", ");
    }
    EXPECT_EQ (pick().focusedGroupName, "High");
    EXPECT_EQ (s.selectedGroupIds, std::vector<int> ({ s.selectedGroupId }));
    editor->flushAllPendingEdits();
    EXPECT_DOUBLE_EQ (processor->getLoadedInstrumentStructure().regions.at ((size_t) rows[0].regionIndex).tuneCents, 25.0);
    EXPECT_DOUBLE_EQ (processor->getLoadedGroupRuntimeSettings ("Low").volumeDb, -6.0);
    EXPECT_DOUBLE_EQ (processor->getLoadedGroupRuntimeSettings ("High").pan, 30.0);
}

TEST_F (ViewIntakeDisplay, ImportsAndConversionsTakeTheSavedToneDefaults)
{
    // The user makes a quieter, panned tone group with a chorus the Tone defaults.
    view().getFileMenu().onNewTone();
    auto& amp = view().getEditorPanel().getSection (EditorSection::Type::amp);
    amp.getKnob (0)->setValueInternal (-9.0, juce::sendNotification);
    amp.getKnob (1)->setValueInternal (-40.0, juce::sendNotification);
    state().handleFxSlotEffectEdited (fx::RackType::master, 0, fx::EffectType::chorus);
    view().getSettingsMenu().onSetDefaults();
    pumpMessages (10);

    const auto expectDefaults = [this] (const char* step)
    {
        SCOPED_TRACE (step);
        editor->flushAllPendingEdits();
        const auto& s = state();
        ASSERT_GE (s.selectedGroupId, 1);
        EXPECT_DOUBLE_EQ (s.editorStates.at (s.selectedGroupId).volumeDb, -9.0);
        auto& shown = view().getEditorPanel().getSection (EditorSection::Type::amp);
        EXPECT_DOUBLE_EQ (shown.getKnob (0)->getValue(), -9.0);
        EXPECT_DOUBLE_EQ (shown.getKnob (1)->getValue(), -40.0);
        EXPECT_EQ (processor->getFxEngine().getState().slots[(size_t) fx::FxState::slotIndex (fx::RackType::master, 0)].type,
                   fx::EffectType::chorus);
        const auto playing = processor->getEngine().getPlaybackState();
        ASSERT_NE (playing, nullptr);
        for (const auto& [id, names] : s.toneGroupRuntimeNames)
            for (const auto& name : names)
            {
                const auto played = playing->getSettingsForGroup (name);
                EXPECT_DOUBLE_EQ (played.volumeDb, -9.0) << name;
                EXPECT_DOUBLE_EQ (played.pan, -40.0) << name;
            }
    };
    view().getFileMenu().onNewTone();
    expectDefaults ("New Tone");

    // A SoundFont import.
    auto spec = velmora::test::wholeAndSplitSoundFont();
    spec.presets.pop_back();
    const auto bytes = velmora::test::writeSf2 (spec);
    const auto sf2 = folder.getChildFile ("whole.sf2");
    sf2.replaceWithData (bytes.data(), bytes.size());
    open (sf2);
    ASSERT_NE (processor->getEngine().getInstrument(), nullptr);
    expectDefaults ("SoundFont import");
    EXPECT_EQ (view().getEditorPanel().getPanelSubtitle(), "Whole") << "the subtitle names the imported group";
    shot ("sf2-import-with-tone-defaults.png");

    // A drum kit converted to Tone.
    open (write ("kit.sfz", "// Velmora: Drums\n<group> group_label=Kick volume=3\n<region> sample=sine.wav key=36\n"));
    ASSERT_TRUE (state().drumModeActive);
    view().getFileMenu().onConvert();
    pumpMessages (10);
    ASSERT_FALSE (state().drumModeActive);
    expectDefaults ("Convert to Tone");
}
} // namespace
} // namespace velmora::ui::test

/*
 * Tests the microtuning scale editor through its own controls: scale and map names, the root key,
 * cell edits, presets, file import and export, layout and painted look. Each test builds an
 * EditorFixture, which records the published scales and status messages, then acts on boxes,
 * cells, dialogs or the file completion methods. The checks compare what the editor shows with the
 * last scale it published. Steps that go through a dialog's buttons or typed entry run the message
 * loop before their results are read.
 */
#include "ui/tuning/MicrotuningScaleEditor.h"

#include "tests/support/TestFiles.h"
#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"
#include "ui/tuning/ScalePresets.h"
#include "ui/widgets/ValueEditDialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora::ui
{
namespace
{
// An editor whose callbacks are recorded in order of arrival, so a test can count the
// notifications as well as read the last one. The callbacks capture this, so a fixture has to stay
// where it was built.
struct EditorFixture
{
    EditorFixture()
    {
        // The layout test's first set of expected rectangles holds for this size.
        editor.setSize (900, 700);
        editor.onScaleChanged = [this] (const MicrotuningScale& s) { published.push_back (s); };
        editor.onStatusMessage = [this] (const juce::String& m) { messages.add (m); };
    }

    // Cells are indexed by pitch class, C being 0 and B 11, whatever the root key is.
    std::vector<double> cellValues()
    {
        std::vector<double> values;
        for (int i = 0; i < 12; ++i)
            values.push_back (editor.getKeyCell (i).centsValue);
        return values;
    }

    // Picks a preset as a user would, by its exact name. The synchronous notification means the
    // scale is applied and published before this returns. A name that matches no preset selects
    // nothing.
    void choosePreset (const char* name)
    {
        for (const auto& preset : getScalePresets())
            if (juce::String (preset.name) == name)
                editor.getPresetBox().setSelectedId (preset.id, juce::sendNotificationSync);
    }

    MicrotuningScaleEditor editor;
    std::vector<MicrotuningScale> published;
    juce::StringArray messages;
};

// The cents count in degrees above the key, so with key 62 the first value belongs to D. Values
// left out are zero: { 0, 5 } retunes one degree only. The active flag follows from the cents
// instead of being given by the caller.
MicrotuningScale twelveCents (std::array<double, 12> cents, int key = 60)
{
    MicrotuningScale s;
    s.cents = cents;
    s.key = key;
    s.active = s.hasActiveCents();
    return s;
}

// Walks one editor through a chain of scales, so each expected name depends on the steps before
// it.
TEST (MicrotuningScaleEditor, SetScaleNamesAndNotifies)
{
    EditorFixture f;
    EXPECT_EQ (f.editor.getScaleName(), "Equal");

    // Active cents while "Equal" make "Custom"; per-note cents make the map "Stored".
    auto perNote = twelveCents ({});
    perNote.noteCentsEnabled = true;
    // Note 61 is the C# just above the key, so the cell of pitch class 1 has to show the 25.
    perNote.noteCents[61] = 25.0;
    // twelveCents worked out the flag from twelve zeros, before the per-note value was set, so it
    // is set by hand here.
    perNote.active = true;
    f.editor.setScale (perNote, juce::dontSendNotification);
    EXPECT_EQ (f.editor.getScaleName(), "Custom");
    EXPECT_EQ (f.editor.getMapName(), "Stored");
    EXPECT_EQ (f.editor.getKeyCell (1).centsValue, 25.0);
    EXPECT_EQ (f.editor.getMapBox().getText(), "Stored");
    // None of the steps so far asked for a notification, which lets the count of 1 below stand for
    // a single call.
    EXPECT_TRUE (f.published.empty());

    // Nothing retuned and no degrees: back to "Equal"; the first preset shows.
    f.editor.setScale (MicrotuningScale(), juce::sendNotificationAsync);
    EXPECT_EQ (f.editor.getScaleName(), "Equal");
    EXPECT_EQ (f.editor.getMapName(), "Default");
    EXPECT_EQ (f.editor.getPresetBox().getSelectedId(), 1);
    ASSERT_EQ (f.published.size(), 1u); // asynchronous notification arrives before setScale returns

    // A preset name stays when another scale is pushed; preset 1 shows its own name, not "Equal".
    f.choosePreset ("Pythagorean Tuning");
    // Exact comparison: the preset's 13.69 has to reach both the cell and the published scale
    // unrounded.
    EXPECT_EQ (f.editor.getKeyCell (1).centsValue, 13.69);
    EXPECT_EQ (f.published.back().cents[1], 13.69);
    f.choosePreset ("Equal Temperament 12-TET");
    EXPECT_FALSE (f.published.back().hasActiveCents());
    EXPECT_EQ (f.editor.getScaleName(), "Equal Temperament 12-TET");
    f.editor.setScale (twelveCents ({ 0, 5 }), juce::dontSendNotification);
    EXPECT_EQ (f.editor.getScaleName(), "Equal Temperament 12-TET");

    // Non-finite cents never reach the engine.
    auto broken = twelveCents ({ 0, std::nan (""), INFINITY });
    // The scale is still published, with 0 in place of both the NaN and the infinity.
    f.editor.setScale (broken, juce::sendNotification);
    EXPECT_EQ (f.published.back().cents[1], 0.0);
    EXPECT_EQ (f.published.back().cents[2], 0.0);
}

TEST (MicrotuningScaleEditor, RootKeyAndExactValues)
{
    // Pairs of key and expected box id, which is the pitch class plus 1: 127 % 12 is 7, giving 8,
    // and 62 % 12 is 2, giving 3. The negative key does not wrap: -5 shows C, where wrapping would
    // give pitch class 7 and id 8.
    const std::pair<int, int> roots[] = { { 48, 1 }, { 72, 1 }, { -5, 1 }, { 127, 8 }, { 62, 3 } };
    for (const auto& [key, id] : roots)
    {
        EditorFixture f;
        f.editor.setScale (twelveCents ({ 0, 1 }, key), juce::dontSendNotification);
        EXPECT_EQ (f.editor.getRootKeyBox().getSelectedId(), id) << key;
    }

    EditorFixture f;
    // Key 60 puts degree 0 on the C cell, so the cells list the values in the order given here.
    f.editor.setScale (twelveCents ({ 0, 12.5, -12.5, 1500, -1500, 13.69 }), juce::dontSendNotification);
    // Fractions stay; only what lies beyond the cells' range is limited to it.
    const std::vector<double> expected { 0, 12.5, -12.5, 1200, -1200, 13.69, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ (f.cellValues(), expected);
    EXPECT_EQ (f.editor.getScale().cents[5], 13.69); // the scale keeps the exact value
}

// Without a map the degrees belong to the key and travel with it; with per-note cents the offsets
// belong to the MIDI notes and stay put.
TEST (MicrotuningScaleEditor, RootChangeMovesThePatternOrOnlyTheKey)
{
    EditorFixture f;
    f.editor.setScale (twelveCents ({ 7, 0, 0, 0, -9 }), juce::dontSendNotification);
    // Id 3 is pitch class 2, so the key goes from 60 to 62, and degree 4 moves from cell 4 to cell
    // 6.
    f.editor.getRootKeyBox().setSelectedId (3, juce::sendNotificationSync); // D
    ASSERT_EQ (f.published.size(), 1u);
    EXPECT_EQ (f.published.back().key, 62);
    EXPECT_EQ (f.editor.getKeyCell (2).centsValue, 7.0);  // D shows what C showed
    EXPECT_EQ (f.editor.getKeyCell (6).centsValue, -9.0); // F# shows what E showed

    // With per-note cents only the key and the shown octave change.
    f.editor.getMapBox().setSelectedId (2, juce::sendNotificationSync);
    // A copy, because published grows with the steps below and a reference into it could be left
    // dangling.
    const auto mapped = f.published.back();
    ASSERT_TRUE (mapped.noteCentsEnabled);
    f.editor.getRootKeyBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (f.published.back().key, 60);
    EXPECT_EQ (f.published.back().noteCents, mapped.noteCents);

    // A cell edit after a map keeps the map and changes that one note.
    f.editor.getKeyCell (4).centsValue = 20.0;
    // The value was written straight into the cell, so the editor has to be told which cell
    // changed.
    f.editor.emitScaleChanged (4);
    EXPECT_EQ (f.editor.getMapName(), "Sequential");
    EXPECT_EQ (f.editor.getScaleName(), "Custom");
    ASSERT_TRUE (f.published.back().noteCentsEnabled);
    auto expected = mapped.noteCents;
    // With the key at 60, cell 4 stands for note 64 alone; the other Es, such as 52 and 76, keep
    // their offsets.
    expected[64] = 20.0;
    EXPECT_EQ (f.published.back().noteCents, expected);
    EXPECT_EQ (f.published.back().cents, mapped.cents);
}

/** Each MIDI note's offset as the scale plays it: its per-note offset, or its pitch class's degree. */
std::array<double, 128> noteOffsets (const MicrotuningScale& s)
{
    std::array<double, 128> offsets {};
    // The remainder of a negative number is negative in C++, so notes below the key need 12 added
    // and a second remainder. With key 60, note 59 gives -1 and then degree 11, and note 40 gives
    // -8 and then degree 4.
    for (int n = 0; n < 128; ++n)
        offsets[(size_t) n] = s.noteCentsEnabled ? s.noteCents[(size_t) n]
                                                 : s.cents[(size_t) ((((n - s.key) % 12) + 12) % 12)];
    return offsets;
}

// Types +20 into one cell for four kinds of scale and compares all 128 notes before and after.
// With per-note cents one note may change; with twelve cents the pitch class changes in every
// octave.
TEST (MicrotuningScaleEditor, OneCellEditChangesThatNoteAndNoOther)
{
    struct Case
    {
        const char* name;
        std::function<void (EditorFixture&)> prepare;
        int cell;                 // pitch class edited, to +20 cents
        std::vector<int> changed; // the notes that change
    };
    // Has to outlive the loop below, where the prepare functions read its files.
    const velmora::test::TempFolder folder;
    // Thirteen steps that repeat at 3/1, not at the octave. The same key an octave higher
    // therefore has another offset, and a cell can stand for one note only.
    const auto scl = folder.writeText ("bp.scl", "! bp.scl\nBohlen-Pierce\n 13\n!\n 27/25\n 25/21\n 9/7\n 7/5\n 75/49\n"
                                                 " 5/3\n 9/5\n 49/25\n 15/7\n 7/3\n 63/25\n 25/9\n 3/1\n");
    // Maps thirteen keys to degrees 0 to 12, matching the thirteen steps of the scale, with degree
    // 0 on note 60.
    const auto kbm = folder.writeText ("bp.kbm", "! bp.kbm\n13\n0\n127\n60\n69\n440.0\n13\n0\n1\n2\n3\n4\n5\n6\n"
                                                 "7\n8\n9\n10\n11\n12\n");
    // The eleven Es from note 4 to note 124.
    std::vector<int> pitchClassE;
    for (int n = 4; n < 128; n += 12)
        pitchClassE.push_back (n);
    // In the per-note cases cells 4 and 2 mean notes 64 and 62, from the octave starting at 60. In
    // the last case the key is D, so cell 6 is degree 4 and covers notes 6, 18 and so on up to
    // 126.
    const Case cases[] = {
        { "Bohlen-Pierce preset", [] (EditorFixture& f) { f.choosePreset ("Bohlen-Pierce"); }, 4, { 64 } },
        { "SCL with KBM",
          [&] (EditorFixture& f)
          {
              // The scale goes first, since a keyboard map is refused while no scale is loaded.
              f.editor.importFileChosen (scl, MicrotuningScaleEditor::ImportKind::scl);
              f.editor.importFileChosen (kbm, MicrotuningScaleEditor::ImportKind::kbm);
          },
          2, { 62 } },
        { "Kirnberger III", [] (EditorFixture& f) { f.choosePreset ("Kirnberger III"); }, 4, pitchClassE },
        { "fractional twelve cents on D",
          [] (EditorFixture& f) { f.editor.setScale (twelveCents ({ 0, 11.73, -3.91, 250.5 }, 62), juce::dontSendNotification); },
          6, [] { std::vector<int> v; for (int n = 6; n < 128; n += 12) v.push_back (n); return v; }() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorFixture f;
        c.prepare (f);
        // A copy of the state before the edit, as are the map name and cell values below.
        const auto before = f.editor.getScale();
        const auto mapName = f.editor.getMapName();
        const auto shown = f.cellValues();

        // The user types +20 into the cell's value editor.
        auto& cell = f.editor.getKeyCell (c.cell);
        cell.showValueEditor();
        auto* dialog = ValueEditDialog::getCurrent();
        // Ends the test here, as the next lines use the dialog.
        ASSERT_NE (dialog, nullptr);
        dialog->getEditor().setText ("+20", false);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Runs what the commit posted to the message loop before the results are read.
        test::pumpMessages();

        // In the last case setScale was silent, so the edit itself has to publish the first scale;
        // back() needs at least one.
        ASSERT_FALSE (f.published.empty());
        const auto& after = f.published.back();
        EXPECT_EQ (after.noteCentsEnabled, before.noteCentsEnabled);
        EXPECT_EQ (after.degreeCents, before.degreeCents);
        EXPECT_EQ (after.key, before.key);
        EXPECT_EQ (f.editor.getMapName(), mapName) << "the keyboard map was dropped";
        const auto was = noteOffsets (before), now = noteOffsets (after);
        for (int n = 0; n < 128; ++n)
        {
            // The edited notes may differ from 20 by rounding, but the others have to be exactly
            // what they were.
            const bool edited = std::find (c.changed.begin(), c.changed.end(), n) != c.changed.end();
            if (edited)
                EXPECT_NEAR (now[(size_t) n], 20.0, 1e-9) << "note " << n;
            else
                EXPECT_EQ (now[(size_t) n], was[(size_t) n]) << "note " << n;
        }
        for (int i = 0; i < 12; ++i)
            if (i != c.cell)
                EXPECT_EQ (f.cellValues()[(size_t) i], shown[(size_t) i]) << "cell " << i;
    }
}

TEST (MicrotuningScaleEditor, PresetsMapsAndReset)
{
    EditorFixture f;
    f.choosePreset ("Arabic 24-TET / Quarter Tone");
    EXPECT_EQ (f.editor.getMapName(), "Sequential");
    EXPECT_EQ (f.editor.getMapBox().getSelectedId(), 2);
    // A reference into published, valid only until f publishes again, so it is read before the
    // next preset is chosen.
    const auto& quarter = f.published.back();
    // A key now steps 50 cents instead of 100, so each key above the root falls 50 further behind:
    // note 61 is 50 low and note 62 is 2 * 50 - 2 * 100 = -100.
    EXPECT_NEAR (quarter.noteCents[60], 0.0, 1e-9);
    EXPECT_NEAR (quarter.noteCents[61], -50.0, 1e-9);
    EXPECT_NEAR (quarter.noteCents[62], -100.0, 1e-9);

    // The sequential map of a twelve-cents scale repeats cents[1..11] every octave, 0 on the key.
    EditorFixture g;
    // The 30 on degree 0 does not reach the map, whose key notes are expected at 0.
    g.editor.setScale (twelveCents ({ 30, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, -5 }), juce::dontSendNotification);
    g.editor.getMapBox().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (g.published.size(), 1u);
    EXPECT_EQ (g.editor.getMapName(), "Sequential");
    const auto& sequential = g.published.back();
    // Covers octaves below and above the key, from note 36 to note 107.
    for (const int octave : { -24, 0, 12, 36 })
    {
        EXPECT_NEAR (sequential.noteCents[(size_t) (60 + octave)], 0.0, 1e-9);
        EXPECT_NEAR (sequential.noteCents[(size_t) (61 + octave)], 10.0, 1e-9);
        EXPECT_NEAR (sequential.noteCents[(size_t) (71 + octave)], -5.0, 1e-9);
    }

    f.choosePreset ("Werckmeister III");
    // A preset with twelve cents also takes the editor out of the sequential map.
    EXPECT_EQ (f.editor.getMapName(), "Default");
    f.editor.getRootKeyBox().setSelectedId (5, juce::sendNotificationSync); // E
    // Calling the handler directly completes the reset at once, whereas triggerClick would only
    // post it. The root chosen above survives: id 5 is pitch class 4, so the key stays at 64.
    f.editor.getResetButton().onClick();
    EXPECT_EQ (f.editor.getScaleName(), "Equal");
    EXPECT_EQ (f.published.back().key, 64);
    EXPECT_FALSE (f.published.back().hasActiveCents());
}

// Calls the completion methods directly with the files a dialog would have returned. The messages
// build up over the whole test, so their indexes follow the steps: 0 the refused map, 1 the SCL
// import, 2 the KBM import and 3 the export. A step that added an unexpected message would shift
// the later ones.
TEST (MicrotuningScaleEditor, ImportAndExportCompletions)
{
    velmora::test::TempFolder folder;
    EditorFixture f;

    // A KBM needs a scale first; the failure changes nothing and sends no scale.
    const auto map = folder.writeText ("map.kbm", "12\n0\n127\n60\n69\n440\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    f.editor.importFileChosen (map, MicrotuningScaleEditor::ImportKind::kbm);
    EXPECT_EQ (f.messages.joinIntoString ("|"), "Load an SCL scale before applying a KBM keyboard map.");
    EXPECT_TRUE (f.published.empty());

    // A missing file, a folder and a cancelled dialog say nothing.
    f.editor.importFileChosen (folder.getFolder().getChildFile ("none.scl"), MicrotuningScaleEditor::ImportKind::scl);
    f.editor.importFileChosen (folder.getFolder(), MicrotuningScaleEditor::ImportKind::scl);
    f.editor.importFileChosen ({}, MicrotuningScaleEditor::ImportKind::scl);
    f.editor.exportFileChosen ({});
    EXPECT_EQ (f.messages.size(), 1);

    // Twelve equal steps from 100.0 to 1200.0. The decimal point matters, because an SCL value
    // without one is read as a ratio and not as cents.
    juce::String tet = "tet\n12\n";
    for (int i = 1; i <= 12; ++i)
        tet << (100 * i) << ".0\n";
    f.editor.importFileChosen (folder.writeText ("even.scl", tet), MicrotuningScaleEditor::ImportKind::scl);
    EXPECT_EQ (f.editor.getScaleName(), "even"); // no active cents, but a degree list
    EXPECT_EQ (f.messages[1], "Imported SCL: even.scl");
    EXPECT_EQ (f.editor.getPresetBox().getText(), "even");

    f.choosePreset ("Werckmeister III");
    f.editor.importFileChosen (map, MicrotuningScaleEditor::ImportKind::kbm);
    EXPECT_EQ (f.editor.getMapName(), "map");
    EXPECT_EQ (f.messages[2], "Imported KBM: map.kbm");
    // The map fixes the pitch of note 69, not of the key, so note 60 can carry an offset of its
    // own.
    EXPECT_NEAR (f.published.back().noteCents[60], 11.73, 1e-9);

    // Export to tuning.txt writes tuning.scl; with tuning.scl present it asks and Cancel leaves it alone.
    f.choosePreset ("Werckmeister III");
    const auto chosen = folder.getFolder().getChildFile ("tuning.txt");
    f.editor.exportFileChosen (chosen);
    const auto written = folder.getFolder().getChildFile ("tuning.scl");
    EXPECT_EQ (f.messages[3], "Exported SCL: tuning.scl");
    // Checks the line format too: CRLF endings and a space before the value.
    EXPECT_TRUE (written.loadFileAsString().contains ("\r\n 90.22\r\n"));
    EXPECT_FALSE (chosen.exists());

    // Known contents that show whether a later export has overwritten the file.
    written.replaceWithText ("keep me");
    f.editor.exportFileChosen (chosen);
    ASSERT_TRUE (f.editor.getConfirmDialog().isVisible());
    // triggerClick only posts the click, so the message loop has to run before the outcome can be
    // checked.
    f.editor.getConfirmDialog().getCancelButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (written.loadFileAsString(), "keep me");
    // Cancelling adds no message.
    EXPECT_EQ (f.messages.size(), 4);

    f.editor.exportFileChosen (chosen);
    // The same question answered the other way: the export replaces the marker text.
    f.editor.getConfirmDialog().getConfirmButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (written.loadFileAsString().startsWith ("! tuning.scl\r\n"));

    // The parent folder does not exist, so the file cannot be created.
    f.editor.exportFileChosen (folder.getFolder().getChildFile ("missing-folder").getChildFile ("x.scl"));
    EXPECT_EQ (f.messages.strings.getLast(), "Could not write SCL file.");
}

TEST (MicrotuningScaleEditor, LayoutAt900By700)
{
    EditorFixture f;
    f.editor.setUiScale (1.0f);
    struct Case
    {
        const char* name;
        juce::Rectangle<int> actual, expected;
    };
    // Rectangles are x, y, width, height. The right edges of the key panel and the reset button
    // both fall at 882, 18 short of the editor's width. The C# cell starts at 108, before the C
    // cell ends at 144, so black cells overlap white ones.
    const Case cases[] = {
        { "keyLabel", f.editor.getKeyLabel().getBounds(), { 18, 44, 92, 18 } },
        { "rootKeyBox", f.editor.getRootKeyBox().getBounds(), { 18, 62, 92, 28 } },
        { "resetButton", f.editor.getResetButton().getBounds(), { 800, 62, 82, 28 } },
        { "keyPanelArea", f.editor.getKeyPanelArea(), { 18, 117, 864, 417 } },
        { "C", f.editor.getKeyCell (0).getBounds(), { 26, 125, 118, 401 } },
        { "C#", f.editor.getKeyCell (1).getBounds(), { 108, 125, 73, 281 } },
        { "presetBox", f.editor.getPresetBox().getBounds(), { 18, 575, 220, 28 } },
        { "mapBox", f.editor.getMapBox().getBounds(), { 246, 575, 220, 28 } },
        { "exportSclButton", f.editor.getExportSclButton().getBounds(), { 18, 647, 112, 28 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.name << " " << c.actual.toString();

    // Scale is clamped and reaches the cells; the key panel never passes r(525 s).
    f.editor.setUiScale (3.0f);
    EXPECT_EQ (f.editor.getKeyCell (0).uiScale, 2.0f);
    f.editor.setUiScale (1.0f);
    // The height stops at its limit while the width keeps following the editor, less 18 on each
    // side.
    f.editor.setSize (3000, 2000);
    EXPECT_EQ (f.editor.getKeyPanelArea().getHeight(), 525);
    EXPECT_EQ (f.editor.getKeyPanelArea().getWidth(), 3000 - 36);

    // Too short: an empty key panel, white cells 0 high, black cells 1.
    f.editor.setSize (900, 150);
    EXPECT_EQ (f.editor.getKeyPanelArea().getHeight(), 0);
    EXPECT_EQ (f.editor.getKeyCell (0).getHeight(), 0);
    EXPECT_EQ (f.editor.getKeyCell (1).getHeight(), 1);
}

// Saves one picture per state for viewing, and checks one pixel in each so that an unpainted key
// panel fails the test.
TEST (MicrotuningScaleEditor, Snapshots)
{
    struct State
    {
        const char* name;
        float scale;
        std::function<void (EditorFixture&)> apply;
    };
    const State states[] = {
        { "equal", 1.0f, [] (EditorFixture&) {} },
        { "preset", 1.0f, [] (EditorFixture& f) { f.choosePreset ("Pythagorean Tuning"); } },
        { "dragged", 1.0f,
          [] (EditorFixture& f)
          {
              test::SyntheticMouse mouse;
              // Positions are relative to the cell; the drag goes 45 pixels upwards.
              mouse.press (f.editor.getKeyCell (4), { 40, 200 });
              mouse.drag ({ 40, 155 });
              mouse.release ({ 40, 155 });
          } },
        { "typed", 1.0f,
          [] (EditorFixture& f)
          {
              test::SyntheticMouse mouse;
              mouse.press (f.editor.getKeyCell (1), { 30, 100 }, test::SyntheticMouse::right);
              mouse.release ({ 30, 100 });
              auto* dialog = ValueEditDialog::getCurrent();
              // Leaves only this lambda, so the loop below still paints and saves the state.
              ASSERT_NE (dialog, nullptr);
              dialog->getEditor().setText ("-250", false);
              dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
              test::pumpMessages();
              EXPECT_EQ (f.published.back().cents[1], -250.0);
          } },
        { "scale2", 2.0f, [] (EditorFixture& f) { f.choosePreset ("Arabic 24-TET / Quarter Tone"); } },
        // The value editor open on the F# cell, over its value box.
        { "editing", 1.0f,
          [] (EditorFixture& f)
          {
              f.choosePreset ("Kirnberger III");
              // The editor stays open while the picture is painted.
              f.editor.getKeyCell (6).showValueEditor();
          } },
    };
    for (const auto& state : states)
    {
        EditorFixture f;
        // Size and scale grow together, so "scale2" is 1800 by 1400 with everything twice as
        // large.
        f.editor.setSize ((int) (900 * state.scale), (int) (700 * state.scale));
        f.editor.setUiScale (state.scale);
        state.apply (f);
        const auto image = test::snapshot (f.editor, state.name);
        const auto panel = f.editor.getKeyPanelArea();
        // The point lies in the margin between the cells and the panel's bottom edge, so no
        // state's cell values affect it. At scale 1 it is (28, 530): the panel ends at 534 and the
        // C cell at 526.
        EXPECT_EQ (test::argbAt (image, panel.getX() + (int) (10 * state.scale), panel.getBottom() - (int) (4 * state.scale)),
                   0xff0a0a0au)
            << state.name;
    }
}
} // namespace
} // namespace velmora::ui

/*
 * Covers the keytrack editor, which holds one centre note and draws a sloped line, and the panel
 * that shows one of three such editors at a time. Notes are stored as the MIDI number divided by
 * 127, so the tests go back and forth between note text and that fraction. Edits by the user
 * report through onChange, while setState stays silent. The panel passes its enabled flag and
 * scale on to its editors, hidden ones included.
 */
#include "ui/modulation/KeytrackEditor.h"

#include "ui/kit/Theme.h"

#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SnapshotSheet.h"
#include "tests/ui/support/SyntheticMouse.h"
#include "tests/ui/support/ValueBoxTyping.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

TEST (KeytrackEditor, TypedCentreNotes)
{
    // Names count C4 as 60, so G9 is 10 * 12 + 7 = 127. Numbers drop their fraction ("60.7" is 60)
    // and are limited to 0 to 127, also when they are too large for a 32-bit int.
    const std::pair<const char*, std::optional<int>> cases[] = {
        { "C4", 60 },   { "60", 60 },   { "c4", 60 },       { " C#4 ", 61 }, { "db4", 61 },
        { "200", 127 }, { "60.7", 60 }, { "-5", 0 },        { "G9", 127 },   { "99999999999", 127 },
        { "-99999999999", 0 },          { "12abc", 12 },    { "xyz", std::nullopt },
        { "", std::nullopt },           { "  ", std::nullopt }, { "nan", std::nullopt },
    };
    for (const auto& [text, note] : cases)
    {
        const auto got = KeytrackEditor::parseRootNoteNormalised (text);
        // A refused entry has no note to divide, so it needs its own comparison.
        if (! note)
            EXPECT_EQ (got, std::nullopt) << text;
        else
            EXPECT_EQ (got, (float) *note / 127.0f) << text;
    }
    // 64 is 5 * 12 + 4: the fourth semitone above C is E, and octaves start at -1, which gives E4.
    EXPECT_EQ (KeytrackEditor::noteText (64.0f / 127.0f), "E4");
    EXPECT_EQ (KeytrackEditor::noteText (0.0f), "C-1");
}

TEST (KeytrackEditor, EditsReportAndSetStateIsSilent)
{
    KeytrackEditor editor;
    editor.setSize (200, 120);
    int changes = 0;
    editor.onChange = [&] { ++changes; };
    auto& box = editor.getCentreNoteControl();
    EXPECT_EQ (box.getValueText(), "E4");
    EXPECT_EQ (box.getLabel(), "Center Note");
    // The box sits at the bottom with a margin of 4: 200 - 8 = 192 wide, and its top at 120 - 4 -
    // 26 = 90.
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (4, 90, 192, 26));

    // 1.2 is limited to 1.0, which is note 127 or G9. The NaN that follows is ignored and leaves
    // that value in place.
    editor.setState ({ 1.2f });
    EXPECT_EQ (box.getValueText(), "G9");
    EXPECT_EQ (editor.getState().centerNote, 1.0f);
    editor.setState ({ std::numeric_limits<float>::quiet_NaN() });
    EXPECT_EQ (editor.getState().centerNote, 1.0f);
    EXPECT_EQ (changes, 0);

    typeIntoValueBox (box, "c#4");
    EXPECT_EQ (editor.getState().centerNote, 61.0f / 127.0f);
    EXPECT_EQ (box.getValueText(), "C#4");
    typeIntoValueBox (box, "xyz"); // changes nothing
    EXPECT_EQ (editor.getState().centerNote, 61.0f / 127.0f);
    EXPECT_EQ (changes, 1);
    // A double-click goes back to the E4 of a new editor and counts as an edit, so it reports,
    // unlike setState.
    SyntheticMouse().doubleClick (box, { 10, 10 });
    EXPECT_EQ (box.getValueText(), "E4");
    EXPECT_EQ (changes, 2);
    closeValueBoxEntry();
}

TEST (KeytrackEditor, SlopeGeometryAndDepthRepaints)
{
    // 100-pixel line area: height 100 + 16 (inset) + 4 + 26 + 8 = 154 at scale 1.
    const auto g = KeytrackEditor::graphGeometry (216, 154, 1.0f, 0.5f, 1.0f);
    ASSERT_TRUE (g.visible);
    EXPECT_FLOAT_EQ (g.bottom - g.top, 100.0f);
    // An inset of 12 on both sides leaves 192 of the 216 pixels, so the note position 0.5 lands at
    // x = 108.
    EXPECT_FLOAT_EQ (g.cx, 12.0f + 0.5f * 192.0f);
    // At full depth each end of the line is 42% of the area's height away from the middle, here 42
    // of 100 pixels.
    EXPECT_FLOAT_EQ (g.yLeft - g.cy, 42.0f);  // low notes below the middle
    EXPECT_FLOAT_EQ (g.cy - g.yRight, 42.0f); // high notes above: a positive depth rises
    const auto steep = KeytrackEditor::graphGeometry (216, 154, 1.0f, 0.5f, 5.0f);
    EXPECT_FLOAT_EQ (steep.yRight, g.yRight); // depth limited to 1
    // The fixed parts take 54 pixels of height at scale 1, more than the 30 given, so there is no
    // room for a graph.
    EXPECT_FALSE (KeytrackEditor::graphGeometry (30, 30, 1.0f, 0.5f, 0.0f).visible);

    KeytrackEditor editor;
    editor.setSize (216, 154);
    auto& repaints = RepaintCounter::install (editor);
    editor.setVisualDepth (2.0f);
    EXPECT_EQ (editor.getVisualDepth(), 1.0f);
    EXPECT_EQ (repaints.count, 1);
    // The comparison uses the limited depth: 2 was stored as 1, so setting 1 is no change and does
    // not repaint.
    editor.setVisualDepth (1.0f);
    EXPECT_EQ (repaints.count, 1);
}

TEST (KeytrackPanel, ActiveEditorEnabledFlagAndSnapshots)
{
    KeytrackPanel panel;
    panel.setSize (220, 150);
    EXPECT_TRUE (panel.getEditor (0)->isVisible());
    EXPECT_FALSE (panel.getEditor (1)->isVisible());
    EXPECT_EQ (panel.getEditor (3), nullptr);
    // An index out of range is limited to the nearest editor, 5 to 2 and -1 to 0, whereas
    // getEditor answers such an index with null.
    panel.setActiveKeytrack (5);
    EXPECT_EQ (panel.getActiveKeytrack(), 2);
    EXPECT_TRUE (panel.getEditor (2)->isVisible());
    panel.setActiveKeytrack (-1);
    EXPECT_EQ (panel.getActiveKeytrack(), 0);

    const juce::Colour colours[] = { Theme::accentAmp, Theme::accentFilter, Theme::accentPitch };
    SnapshotSheet sheet (3, 2, 230, 160, Theme::mainCanvasBg, 1.0f);
    const float depths[] = { 0.5f, -1.0f, 0.0f };
    const float notes[] = { 64.0f / 127.0f, 36.0f / 127.0f, 96.0f / 127.0f };
    for (int i = 0; i < 3; ++i)
    {
        panel.setKeytrackAccentColour (i, colours[i]);
        panel.getEditor (i)->setVisualDepth (depths[i]);
        panel.getEditor (i)->setState ({ notes[i] });
        // An editor has to be made active before the snapshot, since the panel hides the others.
        panel.setActiveKeytrack (i);
        sheet.add (snapshot (panel, "key" + std::to_string (i + 1)), i, 0);
    }
    panel.setActiveKeytrack (0);
    const auto enabled = paintSnapshot (panel);
    // The middle of the top edge of the 220 pixel wide panel, on the ring.
    const auto ringOn = juce::Colour (argbAt (enabled, 110, 1));
    // The ring's alpha 0x6B is 107 of 255, so the accent covers about 42% of the 0xFF171717 behind
    // it.
    EXPECT_TRUE (nearlyEqual (ringOn, juce::Colour (0xFF171717).interpolatedWith (Theme::accentAmp, 0x6B / 255.0f), 10))
        << hexArgb (ringOn.getARGB());

    panel.setKeytrackEnabled (false);
    EXPECT_FALSE (panel.getEditor (1)->isEnabled());
    // Both start as true, so the false values below must have been written by the panel.
    bool self = true, children = true;
    panel.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (panel.ringColour(), Theme::disabledText);
    EXPECT_EQ (panel.getEditor (0)->graphColour(), Theme::disabledText);
    const auto disabled = snapshot (panel, "disabled");
    sheet.add (disabled, 0, 1);
    const auto ringOff = juce::Colour (argbAt (disabled, 110, 1));
    EXPECT_TRUE (nearlyEqual (ringOff, juce::Colour (0xFF171717).interpolatedWith (Theme::disabledText, 0x6B / 255.0f), 10))
        << hexArgb (ringOff.getARGB());
    // The pivot dot in the disabled grey, not the accent.
    const auto graph = KeytrackEditor::graphGeometry (220, 150, 1.0f, notes[0], depths[0]);
    // The pivot's x is 12 + 64/127 * 196, about 110.8, so pixel column 111 is read.
    const auto dot = juce::Colour (argbAt (disabled, juce::roundToInt (graph.cx), juce::roundToInt (graph.cy)));
    EXPECT_TRUE (nearlyEqual (dot, juce::Colour (0xFF4D4D4D), 24)) << hexArgb (dot.getARGB());

    panel.setKeytrackEnabled (true);
    panel.setUiScale (2.0f);
    // Editor 2 is hidden at this point, as 0 is active, and must still take the new scale.
    EXPECT_EQ (panel.getEditor (2)->getUiScale(), 2.0f);
    panel.setSize (440, 300);
    sheet.save ("sheet");
    snapshot (panel, "key1_x2");
}
} // namespace
} // namespace velmora::ui::test

/*
 * Drives the LFO editor through setState, its value boxes and mouse clicks, then checks its state,
 * texts, geometry and pixels. The fixture replaces the clock, so an animation moves when a test
 * changes the time and calls timerCallback itself. A click in the display flips the bipolar flag
 * at once, while the zero line glides to its new place and a shorter flash runs beside it. User
 * edits are counted through onChange, and setState must leave that count alone.
 */
#include "ui/modulation/LfoEditor.h"

#include "ui/kit/Theme.h"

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
using State = LfoEditor::State;

/** A 300 x 160 editor on a fake clock, its change calls counted. */
struct LfoFixture
{
    LfoEditor editor;
    // Fake time in milliseconds. Changing it has no visible effect until timerCallback runs.
    double now = 10000.0;
    int changes = 0;
    SyntheticMouse mouse;

    LfoFixture()
    {
        editor.setSize (300, 160);
        // This callback and the next capture the fixture's address, so the fixture must stay where
        // it was constructed.
        editor.setClock ([this] { return now; });
        editor.onChange = [this] { ++changes; };
    }
    // The destructor body runs before the members are destroyed, so an open entry is closed while
    // its editor still exists.
    ~LfoFixture() { closeValueBoxEntry(); }

    juce::Point<float> displayCentre() const { return editor.getDisplayArea().getCentre(); }
};

TEST (LfoEditor, NewEditorAndLayout)
{
    LfoFixture f;
    EXPECT_EQ (f.editor.getState(), State {});
    EXPECT_EQ (f.editor.getWaveBox().getSelectedId(), 1);
    EXPECT_EQ (f.editor.getWaveBox().getText(), "S: Sine");
    EXPECT_EQ (f.editor.getRateBox().getValueText(), "5.0Hz");
    EXPECT_EQ (f.editor.getDelayBox().getValueText(), "0ms");
    EXPECT_EQ (f.editor.getAccentColour(), Theme::accentPitch);
    EXPECT_EQ (f.editor.getWaveBox().getTooltip(), LfoEditor::waveTooltip);
    EXPECT_FALSE (f.editor.isAnimating());
    // pad 4, rows 26 high, gap 4: 292 wide rows split 144 | 4 | 144.
    EXPECT_EQ (f.editor.getWaveBox().getBounds(), juce::Rectangle<int> (4, 4, 144, 26));
    EXPECT_EQ (f.editor.getRateBox().getBounds(), juce::Rectangle<int> (152, 4, 144, 26));
    EXPECT_EQ (f.editor.getDelayBox().getBounds(), juce::Rectangle<int> (4, 130, 144, 26));
    EXPECT_EQ (f.editor.getAttackBox().getBounds(), juce::Rectangle<int> (152, 130, 144, 26));
    // The display takes what the two rows leave: its top is 4 + 26 + 4 = 34 and its height 160 - 2
    // * 34 = 92.
    EXPECT_EQ (f.editor.getDisplayArea(), juce::Rectangle<float> (4, 34, 292, 92));
    // The drawing area is inset by 5 pixels at the sides and 6 at the top and bottom, so 292 by 92
    // becomes 282 by 80.
    EXPECT_EQ (f.editor.getInnerArea(), juce::Rectangle<float> (9, 40, 282, 80));
}

TEST (LfoEditor, SetStateLimitsAndIsSilent)
{
    LfoFixture f;
    State s;
    s.waveform = 4;
    s.freeRunning = true;
    s.rate = 100.0f;
    s.delay = -1.0f;
    s.attack = std::numeric_limits<float>::quiet_NaN();
    s.bipolar = false;
    f.editor.setState (s);
    EXPECT_EQ (f.changes, 0);
    const auto got = f.editor.getState();
    EXPECT_EQ (got.rate, 20.0f);
    EXPECT_EQ (got.delay, 0.0f);
    EXPECT_EQ (got.attack, 0.0f);
    // The decimals depend on the size of the rate: 20 shows none, 5 shows one and 0.01 shows two.
    EXPECT_EQ (f.editor.getRateBox().getValueText(), "20Hz");
    EXPECT_EQ (f.editor.getDelayBox().getValueText(), "0ms");
    // The row id holds two fields: the waveform, plus 100 when free running. Waveform 4 under Free
    // is therefore 104.
    EXPECT_EQ (f.editor.getWaveBox().getSelectedId(), 104);
    EXPECT_EQ (f.editor.getWaveBox().getText(), "F: Random S&H");
    EXPECT_EQ (LfoWaveComboBoxLookAndFeel::stripModePrefix ("F: Random S&H"), "Random S&H");
    // The prefix is a letter with a colon, so a name that merely begins with S is left whole.
    EXPECT_EQ (LfoWaveComboBoxLookAndFeel::stripModePrefix ("Sync"), "Sync");
    EXPECT_EQ (f.editor.getZeroLinePosition(), 1.0f); // unipolar: at the bottom at once
}

TEST (LfoEditor, UserEditsReportOnce)
{
    LfoFixture f;
    // The synchronous notification makes the box report before this call returns, so the count can
    // be read on the next line.
    f.editor.getWaveBox().setSelectedId (105, juce::sendNotificationSync); // Triangle under Free
    EXPECT_EQ (f.changes, 1);
    EXPECT_EQ (f.editor.getState().waveform, 5);
    EXPECT_TRUE (f.editor.getState().freeRunning);

    // A bare number is read in the unit the box shows.
    State s;
    // 1.5 s is shown in seconds, so the typed "250" means 250 s and is limited to 10 s. The attack
    // of 0.4 s is shown in milliseconds, where the same text means 0.25 s.
    s.delay = 1.5f;
    s.attack = 0.4f;
    f.editor.setState (s);
    typeIntoValueBox (f.editor.getDelayBox(), "250");
    EXPECT_EQ (f.editor.getState().delay, 10.0f);
    EXPECT_EQ (f.editor.getDelayBox().getValueText(), "10s");
    typeIntoValueBox (f.editor.getAttackBox(), "250");
    EXPECT_NEAR (f.editor.getState().attack, 0.25f, 1e-4f);
    // Both entries are refused and do not report. The count of 3 below is the wave choice, the
    // delay and the attack.
    typeIntoValueBox (f.editor.getRateBox(), "nan");
    typeIntoValueBox (f.editor.getRateBox(), "hello");
    EXPECT_EQ (f.editor.getState().rate, 5.0f);
    EXPECT_EQ (f.changes, 3);

    // A double-click goes to position 0: the lowest rate, no delay.
    f.mouse.doubleClick (f.editor.getRateBox(), { 10, 10 });
    EXPECT_FLOAT_EQ (f.editor.getState().rate, 0.01f);
    EXPECT_EQ (f.editor.getRateBox().getValueText(), "0.01Hz");
    f.mouse.doubleClick (f.editor.getDelayBox(), { 10, 10 });
    EXPECT_EQ (f.editor.getState().delay, 0.0f);
    EXPECT_EQ (f.changes, 5);
}

TEST (LfoEditor, ClickInTheDisplayTogglesBipolarWithAGlide)
{
    LfoFixture f;
    // Three clicks that must not toggle: the wrong button, x = 2 left of the display's edge at 4,
    // and y = 15 above its top at 34.
    f.mouse.click (f.editor, f.displayCentre(), SyntheticMouse::right);
    f.mouse.click (f.editor, { 2.0f, 80.0f });   // the margin
    f.mouse.click (f.editor, { 150.0f, 15.0f }); // over the boxes' row
    EXPECT_EQ (f.changes, 0);
    EXPECT_TRUE (f.editor.getState().bipolar);

    f.mouse.click (f.editor, f.displayCentre());
    EXPECT_EQ (f.changes, 1);
    EXPECT_FALSE (f.editor.getState().bipolar);
    EXPECT_TRUE (f.editor.isAnimating());
    // Half of the 520 ms glide. The easing is symmetrical, so the line is then halfway, at 0.5.
    f.now += 260.0;
    f.editor.timerCallback();
    EXPECT_NEAR (f.editor.getZeroLinePosition(), 0.5f, 1e-5f);
    EXPECT_EQ (f.editor.getFlash(), 0.0f); // the flash is over after 220 ms

    // A second click 200 ms after the first turns back from where the line is.
    f.now -= 60.0;
    f.editor.timerCallback();
    const auto turnAt = f.editor.getZeroLinePosition();
    EXPECT_GT (turnAt, 0.2f);
    EXPECT_LT (turnAt, 0.5f);
    f.mouse.click (f.editor, f.displayCentre());
    EXPECT_TRUE (f.editor.getState().bipolar);
    EXPECT_EQ (f.changes, 2);
    // One millisecond into the return the line must still be near turnAt. A glide that started
    // from the unipolar end at 1.0 would jump.
    f.now += 1.0;
    f.editor.timerCallback();
    EXPECT_NEAR (f.editor.getZeroLinePosition(), turnAt, 0.01f);
    EXPECT_GT (f.editor.getFlash(), 0.0f);
    // With the earlier 1 ms this is 521 ms after the click, just past the end, so the line rests
    // exactly at 0.
    f.now += 520.0;
    f.editor.timerCallback();
    EXPECT_EQ (f.editor.getZeroLinePosition(), 0.0f);
    EXPECT_FALSE (f.editor.isAnimating());

    // setState ends an animation at once.
    f.mouse.click (f.editor, f.displayCentre());
    // Without a running animation the checks after setState would pass without testing anything.
    ASSERT_TRUE (f.editor.isAnimating());
    f.editor.setState ({});
    EXPECT_FALSE (f.editor.isAnimating());
    EXPECT_EQ (f.editor.getZeroLinePosition(), 0.0f);
}

TEST (LfoEditor, WaveGeometry)
{
    EXPECT_FLOAT_EQ (LfoEditor::cyclesShown (0.01f), 1.0f);
    EXPECT_FLOAT_EQ (LfoEditor::cyclesShown (20.0f), 6.0f);
    // The cycles grow evenly with the rate box's position and not with the rate itself: halfway
    // between 1 and 6 is 3.5.
    EXPECT_NEAR (LfoEditor::cyclesShown (LfoValueMapper::rateFromPosition (0.5f)), 3.5f, 1e-5f);

    const juce::Rectangle<float> inner (10, 20, 200, 100); // mid 70, amplitude 43
    State s;
    s.waveform = 2; // saw starts at +1
    auto start = LfoEditor::wavePath (s, inner).getPointAlongPath (0.0f);
    EXPECT_NEAR (start.x, 10.0f, 1e-3f);
    // y grows downwards, so a level of +1 lies above the middle at 27 and a level of -1 below it
    // at 113.
    EXPECT_NEAR (start.y, 70.0f - 43.0f, 1e-3f);
    s.waveform = 5; // triangle at -1
    EXPECT_NEAR (LfoEditor::wavePath (s, inner).getPointAlongPath (0.0f).y, 113.0f, 1e-3f);

    // Delay 10 s: a flat line to 42% of the width, then the wave.
    s.delay = 10.0f;
    const auto path = LfoEditor::wavePath (s, inner);
    EXPECT_NEAR (path.getPointAlongPath (0.0f).y, 70.0f, 1e-3f);
    // 42% of the 200 pixel width is 84, so the flat part ends at x = 10 + 84 = 94. The wave is
    // fitted into the remaining 116 pixels and still ends at 210.
    EXPECT_NEAR (path.getPointAlongPath (84.0f).x, 94.0f, 1e-2f);
    EXPECT_NEAR (path.getPointAlongPath (84.0f).y, 70.0f, 1e-2f);
    EXPECT_NEAR (path.getBounds().getRight(), 210.0f, 1e-3f);

    // Stepped shapes draw vertical edges.
    State square;
    square.waveform = 3;
    // The lowest rate shows a single cycle, which puts the square's middle edge at x = 10 + 100 =
    // 110.
    square.rate = 0.01f;
    const auto bounds = LfoEditor::wavePath (square, inner).getBounds();
    EXPECT_NEAR (bounds.getY(), 27.0f, 1e-3f);
    EXPECT_NEAR (bounds.getBottom(), 113.0f, 1e-3f);
    bool vertical = false;
    // The iterator refers to the path and does not copy it, so the path needs a name that outlives
    // the loop.
    const auto squarePath = LfoEditor::wavePath (square, inner);
    for (juce::Path::Iterator it (squarePath); it.next();)
        vertical = vertical || (it.elementType == juce::Path::Iterator::lineTo && std::abs (it.x1 - 110.0f) < 2.0f
                                && std::abs (it.y1 - 27.0f) < 1e-3f);
    EXPECT_TRUE (vertical);
}

TEST (LfoEditor, WaveBoxPopupRowsDropTheModePrefix)
{
    LfoWaveComboBoxLookAndFeel look;
    int prefixedWidth = 0, prefixedHeight = 0, bareWidth = 0, bareHeight = 0;
    // Measured with the Free prefix here and drawn with the Sync prefix below, so both modes are
    // covered.
    look.getIdealPopupMenuItemSize ("F: Pulse 12.5%", false, 24, prefixedWidth, prefixedHeight);
    look.getIdealPopupMenuItemSize ("Pulse 12.5%", false, 24, bareWidth, bareHeight);
    EXPECT_EQ (prefixedWidth, bareWidth);
    EXPECT_EQ (prefixedHeight, bareHeight);

    // Drawn rows: the same pixels as the bare name.
    const auto row = [&look] (const juce::String& text)
    {
        // The image starts out transparent, so pixels that neither row draws compare as equal.
        juce::Image image (juce::Image::ARGB, 160, 24, true);
        juce::Graphics g (image);
        look.drawPopupMenuItem (g, { 0, 0, 160, 24 }, false, true, false, false, false, text, {}, nullptr, nullptr);
        return image;
    };
    const auto a = row ("S: Random S&H"), b = row ("Random S&H");
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << ", " << y;
}

TEST (LfoEditor, SnapshotsOfTheToggleAnimation)
{
    LfoFixture f;
    f.editor.setAccentColour (Theme::accentFilter);
    LfoEditor::State s;
    s.waveform = 5;
    f.editor.setState (s);
    SnapshotSheet sheet (3, 1, 310, 170, Theme::mainCanvasBg, 1.0f);
    sheet.add (snapshot (f.editor, "bipolar"), 0, 0);
    f.mouse.click (f.editor, f.displayCentre());
    // The flash rises during the first 28% of its 220 ms and then fades, so it peaks after 61.6
    // ms.
    f.now += 0.28 * 220.0; // the flash at its peak
    f.editor.timerCallback();
    EXPECT_NEAR (f.editor.getFlash(), 1.0f, 1e-4f);
    sheet.add (snapshot (f.editor, "flash"), 1, 0);
    // Well past both the 220 ms flash and the 520 ms glide, so this image shows the unipolar state
    // at rest.
    f.now += 1000.0;
    f.editor.timerCallback();
    sheet.add (snapshot (f.editor, "unipolar"), 2, 0);
    sheet.save ("sheet");
}

TEST (LfoEditor, TooSmallDrawsNothing)
{
    LfoEditor editor;
    editor.setSize (120, 60); // 52 px of height: no display left
    EXPECT_LE (editor.getDisplayArea().getHeight(), 1.0f);
    juce::Image image (juce::Image::ARGB, 120, 60, true);
    juce::Graphics g (image);
    // Calling paint directly leaves out the child boxes, so a pixel with any alpha comes from the
    // editor's own drawing.
    editor.paint (g);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST (LfoEditor, ShowsItsTooltipsAsTheUserReadsThem)
{
    LfoFixture f;
    // The text is written out and not taken from waveTooltip, so a change to that constant is
    // noticed here.
    expectTooltipsShown (f.editor, { "Sync restarts the LFO on note-on. Free runs independently of note-on." });
}

} // namespace
} // namespace velmora::ui::test

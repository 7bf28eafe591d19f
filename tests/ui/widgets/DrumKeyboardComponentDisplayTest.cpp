#include "ui/widgets/DrumKeyboardComponent.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::ui::test
{
namespace
{
/** A horizontal keyboard of all 128 keys, 10 px per white key, and a log of what it reports. */
struct DrumKeyboardComponentDisplay : ::testing::Test
{
    DrumKeyboardComponentDisplay()
    {
        keyboard.setSize (760, 80);
        // Key lookup asks whether a point is really on the keyboard, which only a component in a window
        // can answer: these tests run on a (virtual) display.
        parent.setSize (1200, 700);
        parent.addAndMakeVisible (keyboard);
        if (hasDisplay())
        {
            parent.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            parent.setVisible (true);
            pumpMessages (100);
        }
    }

    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display to open a window on";
        keyboard.setKeyWidth (10.0f);
        keyboard.onSelectionChanged = [this] (int focus, const std::vector<int>& notes)
        {
            log.push_back ("select " + std::to_string (focus) + " x" + std::to_string (notes.size()));
        };
        keyboard.onNoteAuditionStart = [this] (int note, float velocity)
        {
            log.push_back ("start " + std::to_string (note));
            velocities.push_back (velocity);
        };
        keyboard.onNoteAuditionStop = [this] (int note) { log.push_back ("stop " + std::to_string (note)); };
        keyboard.onNoteContextMenu = [this] (int note, juce::Point<int>) { log.push_back ("menu " + std::to_string (note)); };
    }

    /** A point on the key of note: low on a white key (below the black ones), mid-way on a black key. */
    juce::Point<float> on (int note)
    {
        const auto key = keyboard.getRectangleForKey (note);
        return juce::MidiMessage::isMidiNoteBlack (note) ? key.getCentre() : key.getCentre().withY (70.0f);
    }

    ~DrumKeyboardComponentDisplay() override
    {
        if (parent.isOnDesktop())
            parent.removeFromDesktop();
    }

    juce::MidiKeyboardState state;
    juce::Component parent;
    DrumKeyboardComponent keyboard { state, juce::KeyboardComponentBase::horizontalKeyboard };
    std::vector<std::string> log;
    std::vector<float> velocities;
    SyntheticMouse mouse;
};

TEST_F (DrumKeyboardComponentDisplay, DragAuditionsEachKeyInTurnAndSelectsFollowingIt)
{
    mouse.press (keyboard, on (36));
    EXPECT_TRUE (state.isNoteOn (1, 36));
    mouse.drag (on (36) + juce::Point<float> (2, 0)); // same key: nothing new
    mouse.drag (on (37));
    mouse.drag (on (38));
    EXPECT_TRUE (state.isNoteOn (1, 38));
    EXPECT_FALSE (state.isNoteOn (1, 36));
    EXPECT_FALSE (state.isNoteOn (1, 37));
    mouse.release (on (38));
    EXPECT_FALSE (state.isNoteOn (1, 38));
    EXPECT_EQ (log, (std::vector<std::string> { "select 36 x1", "start 36", "select 37 x1", "stop 36", "start 37",
                                                "select 38 x1", "stop 37", "start 38", "stop 38" }));
    EXPECT_EQ (keyboard.getSelectedNotes(), std::vector<int> { 38 });
    for (const auto v : velocities)
    {
        EXPECT_GE (v, 1.0f / 127.0f);
        EXPECT_LE (v, 1.0f);
    }

    // With Shift held the selection stays while the audition moves.
    log.clear();
    mouse.press (keyboard, on (36), SyntheticMouse::shift);
    mouse.drag (on (38));
    mouse.release (on (38));
    EXPECT_EQ (log, (std::vector<std::string> { "select 36 x3", "start 36", "stop 36", "start 38", "stop 38" }));
}

TEST_F (DrumKeyboardComponentDisplay, RightClickRequestsTheMenuWithoutPlaying)
{
    mouse.click (keyboard, on (36));
    mouse.click (keyboard, on (40), SyntheticMouse::command);
    log.clear();

    mouse.press (keyboard, on (40), SyntheticMouse::right);
    EXPECT_FALSE (state.isNoteOn (1, 40));
    mouse.release (on (40));
    EXPECT_EQ (log, std::vector<std::string> { "menu 40" });
    EXPECT_EQ (keyboard.getSelectedNotes(), (std::vector<int> { 36, 40 }));

    log.clear();
    mouse.press (keyboard, on (43), SyntheticMouse::right);
    mouse.release (on (43));
    EXPECT_EQ (log, (std::vector<std::string> { "select 43 x1", "menu 43" }));
}

TEST_F (DrumKeyboardComponentDisplay, ExitStopsTheAuditionOnceAndFallbackCallbackGetsTheFocus)
{
    mouse.press (keyboard, on (41));
    keyboard.mouseExit (mouse.event (keyboard, { 300, 40 }));
    mouse.release ({ 300, 40 });
    EXPECT_EQ (log, (std::vector<std::string> { "select 41 x1", "start 41", "stop 41" }));
    EXPECT_FALSE (state.isNoteOn (1, 41));

    keyboard.onSelectionChanged = nullptr;
    int focus = -1;
    keyboard.onNoteSelected = [&] (int note) { focus = note; };
    mouse.click (keyboard, on (45));
    EXPECT_EQ (focus, 45);

    // A press reported at a point outside the keyboard auditions at the lowest velocity.
    velocities.clear();
    struct Probe : DrumKeyboardComponent
    {
        using DrumKeyboardComponent::DrumKeyboardComponent;
        using DrumKeyboardComponent::mouseDownOnKey;
    };
    Probe probe { state, juce::KeyboardComponentBase::horizontalKeyboard };
    probe.setSize (100, 80);
    parent.addAndMakeVisible (probe);
    float velocity = 0;
    probe.onNoteAuditionStart = [&] (int, float v) { velocity = v; };
    probe.mouseDownOnKey (60, mouse.event (probe, { -20, 40 }));
    EXPECT_FLOAT_EQ (velocity, 1.0f / 127.0f);
}

TEST_F (DrumKeyboardComponentDisplay, AvailabilityAndProgrammaticSelection)
{
    EXPECT_TRUE (keyboard.isNoteAvailable (0) && keyboard.isNoteAvailable (127));
    keyboard.setAvailableNotes ({ 36, 200, -1 });
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (keyboard.isNoteAvailable (n), n == 36) << n;
    EXPECT_FALSE (keyboard.isNoteAvailable (200));

    keyboard.setSelectedNote (999);
    EXPECT_EQ (keyboard.getFocusNote(), 127);
    EXPECT_TRUE (log.empty()) << "no callback";
}

TEST_F (DrumKeyboardComponentDisplay, PaintsUnavailableAndSelectedKeys)
{
    keyboard.setSize (1100, 90);
    std::vector<int> available;
    for (int n = 36; n < 60; ++n)
        if (n % 3 != 0)
            available.push_back (n);
    keyboard.setAvailableNotes (available);
    keyboard.setKeyWidth (1100.0f / 75.0f);
    mouse.click (keyboard, on (38));
    mouse.click (keyboard, on (41), SyntheticMouse::shift);
    const auto image = snapshot (keyboard);

    const auto keyPixel = [&] (int note) { return juce::Colour (argbAt (image, (int) on (note).x, 60)); };
    const auto white = juce::Colours::white;
    EXPECT_TRUE (nearlyEqual (keyPixel (38), white.overlaidWith (juce::Colour (0xFF523760).withAlpha ((juce::uint8) 0xD1)), 3))
        << "selected: " << hexArgb (keyPixel (38).getARGB());
    EXPECT_TRUE (nearlyEqual (keyPixel (36), white.overlaidWith (juce::Colour (DrumKeyboardComponent::unavailableWhiteTint)), 3))
        << "unavailable: " << hexArgb (keyPixel (36).getARGB());
    EXPECT_EQ (keyPixel (43), white) << "available, not selected";
    // The outline of an unavailable key runs along its whole-pixel box, here its top row.
    const auto x36 = (int) on (36).x;
    const auto top = juce::Colour (argbAt (image, x36, 0));
    const auto below = juce::Colour (argbAt (image, x36, 1));
    EXPECT_TRUE (nearlyEqual (top, below.overlaidWith (juce::Colour (DrumKeyboardComponent::unavailableWhiteOutline)), 3))
        << "outline " << hexArgb (top.getARGB()) << " over " << hexArgb (below.getARGB());

    juce::MidiKeyboardState verticalState;
    DrumKeyboardComponent vertical (verticalState, juce::KeyboardComponentBase::verticalKeyboardFacingLeft);
    vertical.setSize (60, 600);
    vertical.setKeyWidth (8.0f);
    vertical.setAvailableNotes (available);
    vertical.setSelectedNote (40);
    snapshot (vertical, "vertical");
}
} // namespace
} // namespace velmora::ui::test

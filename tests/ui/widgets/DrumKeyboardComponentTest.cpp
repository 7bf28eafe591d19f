#include "ui/widgets/DrumKeyboardComponent.h"

#include "ui/kit/SFZLookAndFeel.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
/** The toolkit's own keyboard with the same settings, as the drum keyboard's paint must match it where
    it adds nothing. */
struct PlainKeyboard : juce::MidiKeyboardComponent
{
    explicit PlainKeyboard (juce::MidiKeyboardState& state) : juce::MidiKeyboardComponent (state, horizontalKeyboard)
    {
        setAvailableRange (0, 127);
        setOctaveForMiddleC (4);
        setScrollButtonsVisible (false);
    }
};

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

// With every note available and none selected the drum keyboard draws exactly the toolkit's keys, for
// held keys too, at a key width that puts the edges between pixels.
TEST (DrumKeyboardComponent, PaintsTheToolkitsKeysWhereItAddsNothing)
{
    SFZLookAndFeel lookAndFeel;
    installAsDefaultLookAndFeel (&lookAndFeel);
    {
        juce::MidiKeyboardState state;
        state.noteOn (1, 60, 1.0f);
        state.noteOn (1, 61, 1.0f);
        DrumKeyboardComponent drums (state, juce::KeyboardComponentBase::horizontalKeyboard);
        PlainKeyboard plain (state);
        for (auto* keyboard : { (juce::KeyboardComponentBase*) &drums, (juce::KeyboardComponentBase*) &plain })
        {
            keyboard->setSize (1100, 90);
            keyboard->setKeyWidth (1100.0f / 75.0f);
        }
        drums.setSelectedNotes ({}, -1);
        EXPECT_EQ (differingPixels (paintSnapshot (drums), paintSnapshot (plain)), 0);
    }
    installAsDefaultLookAndFeel (nullptr);
}
} // namespace
} // namespace velmora::ui::test

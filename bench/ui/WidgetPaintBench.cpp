#include "bench/ui/PaintAgainstFill.h"
#include "ui/kit/SFZLookAndFeel.h"
#include "ui/widgets/DrumKeyboardComponent.h"
#include "ui/widgets/SFZKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using velmora::bench::paintAgainstFill;

// A knob at scale 2 (120 x 160) with its label, a value text and the value arc, as a panel repaints it
// while it is dragged.
void BM_SFZKnobPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    velmora::ui::SFZLookAndFeel lookAndFeel;
    velmora::ui::installAsDefaultLookAndFeel (&lookAndFeel);
    {
        velmora::ui::SFZKnob knob;
        knob.setUiScale (2.0f);
        knob.setSize (120, 160);
        knob.setLabel ("Cutoff");
        knob.setValueInternal (0.62, juce::dontSendNotification);
        paintAgainstFill (state, knob);
    }
    velmora::ui::installAsDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_SFZKnobPaint)->UseManualTime()->Unit (benchmark::kMicrosecond);

// The import chooser's keyboard: 1100 x 90, all 128 keys, 20 of them without a drum note and 5 selected.
void BM_DrumKeyboardPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    velmora::ui::SFZLookAndFeel lookAndFeel;
    velmora::ui::installAsDefaultLookAndFeel (&lookAndFeel);
    {
        juce::MidiKeyboardState keyboardState;
        // A Shift press on 64 after selecting 60 selects 60 ... 64, as a user's range click does.
        struct Keyboard : velmora::ui::DrumKeyboardComponent
        {
            using DrumKeyboardComponent::DrumKeyboardComponent;
            using DrumKeyboardComponent::mouseDownOnKey;
        };
        Keyboard keyboard (keyboardState, juce::KeyboardComponentBase::horizontalKeyboard);
        keyboard.setSize (1100, 90);
        keyboard.setKeyWidth (1100.0f / 75.0f);
        std::vector<int> available;
        for (int note = 0; note < 128; ++note)
            if (note < 30 || note >= 50) // 20 notes without a drum note
                available.push_back (note);
        keyboard.setAvailableNotes (available);
        keyboard.setSelectedNote (60);
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent shiftPress (juce::Desktop::getInstance().getMainMouseSource(), {},
                                           juce::ModifierKeys (juce::ModifierKeys::shiftModifier
                                                               | juce::ModifierKeys::leftButtonModifier),
                                           0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &keyboard, &keyboard, now, {}, now, 1, false);
        keyboard.mouseDownOnKey (64, shiftPress);
        if (keyboard.getSelectedNotes().size() != 5)
            state.SkipWithError ("the keyboard did not select five notes");
        paintAgainstFill (state, keyboard);
    }
    velmora::ui::installAsDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_DrumKeyboardPaint)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace

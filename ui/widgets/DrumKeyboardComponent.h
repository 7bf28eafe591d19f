#pragma once

#include "ui/widgets/DrumKeySelection.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::ui
{
/** The piano keyboard of drum mode: one key per drum note (0 ... 127). Greys out keys that hold no drum
    note, highlights the selected ones, and turns clicks into selection (plain, Shift range, Command
    toggle), context-menu requests (right button) and audition start/stop for its owner; the toolkit's
    note-on and note-off still go to the given keyboard state, which the owner keeps alive. Exactly one
    selection notification per selection change. Unlike the toolkit's keyboard it runs no timer: a
    note turning on or off in the state repaints its key at the next message. Message thread only. */
class DrumKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    DrumKeyboardComponent (juce::MidiKeyboardState& keyboardState, juce::KeyboardComponentBase::Orientation keyOrientation);
    ~DrumKeyboardComponent() override;

    /** Fallback selection callback (when onSelectionChanged is not set): the focus note. */
    std::function<void (int)> onNoteSelected;
    /** The focus note and all selected notes, ascending. */
    std::function<void (int, const std::vector<int>&)> onSelectionChanged;
    /** A right-click on a key: the note and the mouse position on the screen. */
    std::function<void (int, juce::Point<int>)> onNoteContextMenu;
    /** A note starts sounding under the mouse, with a velocity within 1/127 ... 1. */
    std::function<void (int, float)> onNoteAuditionStart;
    std::function<void (int)> onNoteAuditionStop;

    /** Marks the listed notes as holding drum notes and every other as not (numbers outside 0 ... 127
        are ignored). */
    void setAvailableNotes (const std::vector<int>& notes);
    bool isNoteAvailable (int note) const;

    /** Selects the note alone (clamped to 0 ... 127), as focus and anchor. No callback. */
    void setSelectedNote (int note);
    /** Selects the notes (ascending, unique, 0 ... 127) with the focus as focus and anchor. No callback. */
    void setSelectedNotes (std::vector<int> notes, int focus);
    int getFocusNote() const noexcept { return selection.getFocusNote(); }
    const std::vector<int>& getSelectedNotes() const noexcept { return selection.getSelectedNotes(); }
    const DrumKeySelection& getSelection() const noexcept { return selection; }

    void setHighlightColour (juce::Colour);
    void setMultiSelectEnabled (bool);

    static constexpr juce::uint32 unavailableWhiteTint = 0xB85C5C5C;
    static constexpr juce::uint32 unavailableWhiteOutline = 0x57121212;
    static constexpr juce::uint32 unavailableBlackTint = 0xE0606060;
    static constexpr juce::uint32 unavailableBlackOutline = 0x80161616;

    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    struct KeyStateWatch;
    /** The toolkit keyboard's own timer, a private base of it, which it starts at 20 Hz for good. */
    juce::Timer& toolkitTimer() noexcept;
    std::unique_ptr<KeyStateWatch> keyStateWatch;

protected:
    void drawWhiteNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
    bool mouseDownOnKey (int note, const juce::MouseEvent&) override;
    bool mouseDraggedToKey (int note, const juce::MouseEvent&) override;
    void mouseUpOnKey (int note, const juce::MouseEvent&) override;

private:
    void drawWhiteNoteText (int note, juce::Graphics&, juce::Rectangle<float> area, juce::Colour textColour);
    void notify();
    void endAudition();
    float auditionVelocity (const juce::MouseEvent&);
    void drawOverlays (int note, juce::Graphics&, juce::Rectangle<float> area, juce::Colour tint, juce::Colour outline);

    DrumKeySelection selection;
    int auditionNote = -1;
    std::array<bool, 128> noteAvailable;
    juce::Colour highlightColour { 0xFF523760 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumKeyboardComponent)
};
} // namespace velmora::ui

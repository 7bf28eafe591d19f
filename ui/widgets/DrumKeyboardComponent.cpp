#include "ui/widgets/DrumKeyboardComponent.h"

#include "ui/kit/UiMath.h"

namespace velmora::ui
{
/** Brings the keys up to date with the state once a note changed in it (on any thread): the toolkit
    keyboard's timer check, run as a message instead of twenty times a second for as long as the
    keyboard exists. */
struct DrumKeyboardComponent::KeyStateWatch final : juce::MidiKeyboardState::Listener, juce::AsyncUpdater
{
    KeyStateWatch (DrumKeyboardComponent& k, juce::MidiKeyboardState& s) : keyboard (k), state (s)
    {
        state.addListener (this);
    }
    ~KeyStateWatch() override
    {
        state.removeListener (this);
        cancelPendingUpdate();
    }
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override { triggerAsyncUpdate(); }
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { keyboard.toolkitTimer().timerCallback(); }

    DrumKeyboardComponent& keyboard;
    juce::MidiKeyboardState& state;
};

DrumKeyboardComponent::DrumKeyboardComponent (juce::MidiKeyboardState& keyboardState,
                                              juce::KeyboardComponentBase::Orientation keyOrientation)
    : juce::MidiKeyboardComponent (keyboardState, keyOrientation),
      keyStateWatch (std::make_unique<KeyStateWatch> (*this, keyboardState))
{
    toolkitTimer().stopTimer();
    noteAvailable.fill (true);
    setAvailableRange (0, 127);
    setOctaveForMiddleC (4);
    setScrollButtonsVisible (false);
    setVelocity (1.0f, true);
}

DrumKeyboardComponent::~DrumKeyboardComponent() = default;

juce::Timer& DrumKeyboardComponent::toolkitTimer() noexcept
{
    // The cast that reaches a private base class: the toolkit keyboard keeps its timer to itself.
    return (juce::Timer&) *this;
}

void DrumKeyboardComponent::setAvailableNotes (const std::vector<int>& notes)
{
    noteAvailable.fill (false);
    for (const auto note : notes)
        if (note >= 0 && note <= 127)
            noteAvailable[(size_t) note] = true;
    repaint();
}

bool DrumKeyboardComponent::isNoteAvailable (int note) const
{
    return note >= 0 && note <= 127 && noteAvailable[(size_t) note];
}

void DrumKeyboardComponent::setSelectedNote (int note)
{
    selection.selectOnly (note);
    repaint();
}

void DrumKeyboardComponent::setSelectedNotes (std::vector<int> notes, int focus)
{
    selection.assign (std::move (notes), focus);
    repaint();
}

void DrumKeyboardComponent::setHighlightColour (juce::Colour c)
{
    highlightColour = c;
    repaint();
}

void DrumKeyboardComponent::setMultiSelectEnabled (bool enabled)
{
    selection.setMultiSelectEnabled (enabled);
}

void DrumKeyboardComponent::notify()
{
    if (onSelectionChanged)
        onSelectionChanged (selection.getFocusNote(), selection.getSelectedNotes());
    else if (onNoteSelected)
        onNoteSelected (selection.getFocusNote());
}

float DrumKeyboardComponent::auditionVelocity (const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo (this).position;
    const auto v = getLocalBounds().toFloat().contains (position) ? getNoteAndVelocityAtPosition (position).velocity : 0.0f;
    return juce::jlimit (1.0f / 127.0f, 1.0f, v);
}

bool DrumKeyboardComponent::mouseDownOnKey (int note, const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (selection.popupPress (note))
        {
            repaint();
            notify();
        }
        if (onNoteContextMenu)
            onNoteContextMenu (note, e.getScreenPosition());
        return false;
    }

    selection.press (note, e.mods.isShiftDown(), e.mods.isCommandDown());
    repaint();
    notify();

    auditionNote = note;
    if (onNoteAuditionStart)
        onNoteAuditionStart (note, auditionVelocity (e));
    return true;
}

bool DrumKeyboardComponent::mouseDraggedToKey (int note, const juce::MouseEvent& e)
{
    if (selection.dragTo (note, e.mods.isShiftDown(), e.mods.isCommandDown()))
    {
        repaint();
        notify();
    }

    // A drag that began with a popup click has no audition to move.
    if (auditionNote >= 0 && auditionNote != note)
    {
        if (onNoteAuditionStop)
            onNoteAuditionStop (auditionNote);
        auditionNote = note;
        if (onNoteAuditionStart)
            onNoteAuditionStart (note, auditionVelocity (e));
    }
    return true;
}

void DrumKeyboardComponent::endAudition()
{
    if (auditionNote >= 0 && onNoteAuditionStop)
        onNoteAuditionStop (auditionNote);
    auditionNote = -1;
}

void DrumKeyboardComponent::mouseUpOnKey (int, const juce::MouseEvent&)
{
    endAudition();
}

void DrumKeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    endAudition();
    juce::MidiKeyboardComponent::mouseUp (e);
}

void DrumKeyboardComponent::mouseExit (const juce::MouseEvent& e)
{
    endAudition();
    juce::MidiKeyboardComponent::mouseExit (e);
}

void DrumKeyboardComponent::drawOverlays (int note, juce::Graphics& g, juce::Rectangle<float> area, juce::Colour tint,
                                          juce::Colour outline)
{
    if (! isNoteAvailable (note))
    {
        g.setColour (tint);
        g.fillRect (area);
        g.setColour (outline);
        // On whole pixels, so the outline stays crisp between keys whose edges fall between pixels. Its
        // four sides go to the renderer as one list: four separate fills cost more than the tint itself.
        const juce::Rectangle<int> box (roundHalfAway (area.getX()), roundHalfAway (area.getY()),
                                        roundHalfAway (area.getWidth()), roundHalfAway (area.getHeight()));
        juce::RectangleList<int> sides (box);
        sides.subtract (box.reduced (1));
        g.fillRectList (sides);
    }
    if (selection.isSelected (note))
    {
        g.setColour (highlightColour.withAlpha ((juce::uint8) 0xD1));
        g.fillRect (area);
    }
}

void DrumKeyboardComponent::drawWhiteNoteText (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                               juce::Colour textColour)
{
    const auto text = getWhiteNoteText (note);
    if (text.isEmpty())
        return;
    g.setColour (textColour);
    g.setFont (juce::Font (std::min (12.0f, getKeyWidth() * 0.9f)).withHorizontalScale (0.8f));
    switch (getOrientation())
    {
        case horizontalKeyboard:
            g.drawText (text, area.withTrimmedLeft (1.0f).withTrimmedBottom (2.0f), juce::Justification::centredBottom, false);
            break;
        case verticalKeyboardFacingLeft:
            g.drawText (text, area.reduced (2.0f), juce::Justification::centredLeft, false);
            break;
        case verticalKeyboardFacingRight:
            g.drawText (text, area.reduced (2.0f), juce::Justification::centredRight, false);
            break;
    }
}

void DrumKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                           bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    // The toolkit keyboard's white key, in its order (overlay, label, separator), except that a key
    // neither held nor under the pointer fills nothing: the toolkit fills it with a fully transparent
    // colour, which changes no pixel and cost most of the keyboard's paint.
    auto overlay = juce::Colours::transparentWhite;
    if (isDown)
        overlay = findColour (keyDownOverlayColourId);
    if (isOver)
        overlay = overlay.overlaidWith (findColour (mouseOverKeyOverlayColourId));
    if (! overlay.isTransparent())
    {
        g.setColour (overlay);
        g.fillRect (area);
    }
    drawWhiteNoteText (note, g, area, textColour);
    if (! lineColour.isTransparent())
    {
        g.setColour (lineColour);
        const auto last = note == getRangeEnd();
        switch (getOrientation())
        {
            case horizontalKeyboard:
                g.fillRect (area.withWidth (1.0f));
                if (last)
                    g.fillRect (area.expanded (1.0f, 0.0f).removeFromRight (1.0f));
                break;
            case verticalKeyboardFacingLeft:
                g.fillRect (area.withHeight (1.0f));
                if (last)
                    g.fillRect (area.expanded (0.0f, 1.0f).removeFromBottom (1.0f));
                break;
            case verticalKeyboardFacingRight:
            {
                // The last key's line is measured from above the bottom line, as the toolkit does.
                auto above = area;
                g.fillRect (above.removeFromBottom (1.0f));
                if (last)
                    g.fillRect (above.expanded (0.0f, 1.0f).removeFromTop (1.0f));
            }
                break;
        }
    }

    drawOverlays (note, g, area, juce::Colour (unavailableWhiteTint), juce::Colour (unavailableWhiteOutline));

    // The grey of a note without a sample would hide its octave label: drawn again above it, so a sparse
    // kit's keyboard still reads.
    if (! isNoteAvailable (note))
        drawWhiteNoteText (note, g, area, textColour);
}

void DrumKeyboardComponent::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                           bool isOver, juce::Colour noteFillColour)
{
    juce::MidiKeyboardComponent::drawBlackNote (note, g, area, isDown, isOver, noteFillColour);
    drawOverlays (note, g, area, juce::Colour (unavailableBlackTint), juce::Colour (unavailableBlackOutline));
}
} // namespace velmora::ui

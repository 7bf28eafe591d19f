#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** A text field that costs nothing while nobody types into it. The toolkit's text editor registers a
    desktop-wide mouse listener for as long as it exists (it only tells touch screens' virtual keyboards
    whether a press landed in the field), and any such listener keeps the desktop polling the pointer ten
    times a second; its caret, once placed, blinks on a timer even while the field has no focus. This one
    takes itself off the desktop's listeners and has a caret only while it has the keyboard focus.
    Message thread only. */
class QuietTextEditor : public juce::TextEditor
{
public:
    QuietTextEditor();

    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuietTextEditor)
};
} // namespace velmora::ui

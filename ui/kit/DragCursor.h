#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** The cursor shown over something the pointer drags (an envelope point, the glide curve, a library
    row). JUCE's dragging hand is decoded from a GIF it embeds, and on Linux that decoder reads past the
    end of its data (sanitizer builds stop on it as soon as the cursor is made); the window system's own
    move cursor says the same and needs no image. */
inline juce::MouseCursor dragCursor()
{
    return juce::MouseCursor::UpDownLeftRightResizeCursor;
}
} // namespace velmora::ui

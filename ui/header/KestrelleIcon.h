#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::ui
{
/** The sample editor's mark on the "Edit in Kestrelle" button: a red waveform of seven rounded bars,
    drawn from a path in a 512 x 512 design square. */
juce::Path createKestrelleIconPath();

/** The mark as a square ARGB image of size pixels (at least 1), rendered from the path once per size
    and kept in the framework's image cache, so every button of that size shares one copy. Message
    thread. */
juce::Image getKestrelleIcon (int size);

/** The design size of the mark, the size the button's icon is made at. */
inline constexpr int kestrelleIconDesignSize = 512;
} // namespace velmora::ui

#pragma once

namespace velmora::ui::test
{
/** JUCE leaves X errors to the application outside a standalone JUCE app, and Xlib's default handler
    ends the process on the first one (a bare virtual screen without a window manager answers some
    window hints with BadAtom). Installs a handler that ignores them, as a JUCE application does. The
    library is the one JUCE itself loads at run time; without it there is no display anyway. Call it
    before JUCE opens the display. */
void ignoreXErrors();
} // namespace velmora::ui::test

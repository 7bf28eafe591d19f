#include "ui/mainview/MainView.h"

#include "ui/kit/UiMath.h"

#include <algorithm>

// The follow of MIDI controllers 7 and 10 by the Volume and Pan controls; the editor's timer hands in
// the last value of each.

namespace velmora::ui
{
void MainView::handleMidiControllerEvent (int controller, int value)
{
    if (controller != 7 && controller != 10)
        return;

    // A value out of the MIDI range is taken as the nearest end: a negative one is silence or full
    // left, never full volume.
    const auto v = std::clamp (value, 0, 127);
    auto& control = controller == 7 ? volumeControl : panControl;
    float target = 0.0f;
    if (controller == 7)
    {
        target = normalisedIn ((double) v / 127.0 * 102.0 - 96.0, -96.0, 6.0);
    }
    else
    {
        // The two halves around the centre 64 are scaled apart, so 0, 64 and 127 land on the ends and
        // the middle.
        const auto pan = v < 64 ? (double) v * 100.0 / 64.0 - 100.0 : (double) (v - 64) * 100.0 / 63.0;
        target = normalisedIn (pan, -100.0, 100.0);
    }

    if (! approxEqual (target, control.getValue()))
    {
        control.setValue (target);
        if (control.onValueChange)
            control.onValueChange (target);
        control.repaint();
    }
    updateGlobalControlDisplays();
}
} // namespace velmora::ui

#include "sfz/settings/CcCrossfadeSettings.h"

#include <algorithm>

namespace velmora
{
void giveHardEdges (CcCrossfadeSettings& crossfade, int low, int high) noexcept
{
    if (crossfade.hasFadeIn || crossfade.hasFadeOut)
        return;

    // The controller's values are whole steps: at the step below low the layer is silent, at low whole.
    const auto from = std::clamp (std::min (low, high), 0, 127);
    const auto to = std::clamp (std::max (low, high), 0, 127);
    if (from > 0)
    {
        crossfade.hasFadeIn = true;
        crossfade.fadeInLow = from - 1;
        crossfade.fadeInHigh = from;
    }
    if (to < 127)
    {
        crossfade.hasFadeOut = true;
        crossfade.fadeOutLow = to;
        crossfade.fadeOutHigh = to + 1;
    }
}
} // namespace velmora

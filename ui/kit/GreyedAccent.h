#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brevont::ui
{
/** How an accent looks on a control whose group is switched off or whose content is inactive: the
    colour without saturation, taken 0.72 of the way toward a dark grey. */
inline juce::Colour greyedAccent (juce::Colour accent)
{
    return accent.withSaturation (0.0f).interpolatedWith (juce::Colour (0xFF484848), 0.72f);
}
} // namespace brevont::ui

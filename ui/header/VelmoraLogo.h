#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::ui
{
/** The product's emblem in the header: a rounded square ring around a "V" whose right arm ends in a
    wave, drawn from paths in a 1024 x 1024 design square. */
juce::Path createVelmoraLogoRingPath();
juce::Path createVelmoraLogoMarkPath();

/** The emblem as a square ARGB image of size pixels (at least 1) in the logo gradient, rendered once per
    size and shared through the framework's image cache. Message thread. */
juce::Image getVelmoraLogo (int size);

inline constexpr int velmoraLogoDesignSize = 1024;
} // namespace velmora::ui

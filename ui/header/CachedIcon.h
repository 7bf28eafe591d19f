#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace velmora::ui
{
/** A square ARGB image of size pixels (at least 1) that draw paints once per size; later calls of the
    same hash base and size get the copy kept in the framework's image cache. Message thread. */
juce::Image getCachedIcon (juce::int64 hashBase, int size, const std::function<void (juce::Graphics&, int size)>& draw);
} // namespace velmora::ui

/*
 * Paints a square icon on first request and then serves it from the image cache.
 */
#include "ui/header/CachedIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace velmora::ui
{
juce::Image getCachedIcon (juce::int64 hashBase, int size, const std::function<void (juce::Graphics&, int size)>& draw)
{
    size = std::max (1, size);
    // Bases must lie further apart than the sizes used: 100 with size 20 and 104 with size 16
    // collide.
    const auto hash = hashBase + size;
    if (auto cached = juce::ImageCache::getFromHashCode (hash); cached.isValid())
        return cached;

    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        draw (g, size);
    }
    juce::ImageCache::addImageToCache (image, hash);
    return image;
}
} // namespace velmora::ui

/*
 * Builds the waveform mark as a vector path and renders it to a square image of a requested size.
 * The path stays in design units; the drawing callback scales it to the image, so a change to the
 * bars reaches every size.
 */
#include "ui/header/KestrelleIcon.h"

#include "ui/header/CachedIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>

namespace velmora::ui
{
namespace
{
// Bar heights as fractions of the square: a short burst that swells and decays, as a sample looks.
constexpr std::array<float, 7> barHeights{ 0.30f, 0.58f, 0.86f, 0.70f, 0.94f, 0.52f, 0.26f };
constexpr juce::int64 iconHashBase = 0x4b65737472656c00; // per size: the base plus the size
} // namespace

juce::Path createKestrelleIconPath()
{
    constexpr auto size = (float) kestrelleIconDesignSize;
    // Each bar sits centred in an equal slot: 512 / 7 is about 73.1 units, of which the bar fills
    // about 43.9.
    constexpr auto slot = size / (float) barHeights.size();
    constexpr auto barWidth = slot * 0.6f;
    juce::Path path;
    for (size_t i = 0; i < barHeights.size(); ++i)
    {
        // The first bar is 0.30 * 512 = 153.6 units high and starts at 179.2, centred vertically.
        const auto h = barHeights[i] * size;
        const auto x = slot * (float) i + (slot - barWidth) / 2.0f;
        path.addRoundedRectangle (x, (size - h) / 2.0f, barWidth, h, barWidth / 2.0f);
    }
    return path;
}

juce::Image getKestrelleIcon (int size)
{
    return getCachedIcon (iconHashBase, size,
                          [] (juce::Graphics& g, int side)
                          {
                              const auto scale = (float) side / (float) kestrelleIconDesignSize;
                              // The gradient is given in image pixels, since the transform passed
                              // to fillPath scales the path alone.
                              g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff5260), 0.0f, 0.0f,
                                                                       juce::Colour (0xffa4343d), 0.0f,
                                                                       (float) side, false));
                              g.fillPath (createKestrelleIconPath(), juce::AffineTransform::scale (scale));
                          });
}
} // namespace velmora::ui

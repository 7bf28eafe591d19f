/*
 * Draws the logo from two outlines, a rounded ring and a mark inside it, both kept in design units
 * and scaled together to the requested image size. Each outline is a line already turned into a
 * filled shape, so its thickness scales with the rest.
 */
#include "ui/header/VelmoraLogo.h"

#include "ui/header/CachedIcon.h"
#include "ui/kit/Theme.h"

namespace velmora::ui
{
namespace
{
constexpr juce::int64 logoHashBase = 0x56656c6d6f726100; // per size: the base plus the size
constexpr float ringInset = 72.0f, ringCorner = 230.0f, ringStroke = 56.0f, markStroke = 104.0f;
} // namespace

juce::Path createVelmoraLogoRingPath()
{
    juce::Path ring;
    // The stroke spreads 28 units to each side of this line, so the ring's outer edge lies 72 - 28
    // = 44 units inside the square.
    const auto side = (float) velmoraLogoDesignSize - 2.0f * ringInset;
    ring.addRoundedRectangle (ringInset, ringInset, side, side, ringCorner);
    juce::Path stroked;
    juce::PathStrokeType (ringStroke).createStrokedPath (stroked, ring);
    return stroked;
}

juce::Path createVelmoraLogoMarkPath()
{
    // The left arm falls to the point, the right one rises and turns over into half a wave.
    juce::Path mark;
    mark.startNewSubPath (300.0f, 318.0f);
    mark.lineTo (512.0f, 724.0f);
    mark.lineTo (650.0f, 430.0f);
    mark.quadraticTo (690.0f, 330.0f, 744.0f, 360.0f);
    juce::Path stroked;
    // The line is open and has no area of its own to show, so its shape comes from this stroke,
    // with curved joints and rounded ends.
    juce::PathStrokeType (markStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (stroked, mark);
    return stroked;
}

juce::Image getVelmoraLogo (int size)
{
    return getCachedIcon (logoHashBase, size,
                          [] (juce::Graphics& g, int side)
                          {
                              const auto s = (float) side;
                              const auto scale = s / (float) velmoraLogoDesignSize;
                              // One diagonal gradient in image pixels serves both fills, so the
                              // colours run on unbroken from ring to mark.
                              g.setGradientFill (juce::ColourGradient (brevont::ui::Theme::sfzLogoGradientStart, 0.0f,
                                                                       0.0f, brevont::ui::Theme::sfzLogoGradientEnd, s,
                                                                       s, false));
                              g.fillPath (createVelmoraLogoRingPath(), juce::AffineTransform::scale (scale));
                              g.fillPath (createVelmoraLogoMarkPath(), juce::AffineTransform::scale (scale));
                          });
}
} // namespace velmora::ui

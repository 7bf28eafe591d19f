#include "ui/kit/PanelFrame.h"

#include "ui/kit/Theme.h"

#include <algorithm>
#include <cmath>

namespace brevont::ui
{
namespace
{
juce::Colour greyAt (juce::uint32 rgb, juce::uint8 alpha)
{
    return juce::Colour ((juce::uint32) alpha << 24 | rgb);
}
} // namespace

void fillVerticalGradientRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area,
                                           const juce::ColourGradient& gradient, float cornerSize)
{
    const auto whole = area.toNearestInt();
    const auto band = (int) std::ceil (cornerSize) + 1;
    bool opaque = true;
    for (int i = 0; i < gradient.getNumColours(); ++i)
        opaque = opaque && gradient.getColour (i).isOpaque();
    const auto fast = ! gradient.isRadial && std::abs (gradient.point1.x - gradient.point2.x) < 0.001f
                      && gradient.point2.y > gradient.point1.y && opaque && whole.toFloat() == area
                      && whole.getHeight() > 2 * band && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    if (! fast)
    {
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (area, cornerSize);
        return;
    }

    // The corner rows as the renderer fills them.
    const auto firstRow = whole.getY() + band, endRow = whole.getBottom() - band;
    for (const auto& rows : { juce::Range<int> (whole.getY(), firstRow), juce::Range<int> (endRow, whole.getBottom()) })
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (whole.getX(), rows.getStart(), whole.getWidth(), rows.getLength());
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (area, cornerSize);
    }

    // The rows between, each in the colour the renderer's gradient gives it: its lookup table, sampled
    // at pixel centres in steps of 1/4096 of an entry.
    juce::HeapBlock<juce::PixelARGB> table;
    const auto entries = gradient.createLookupTable ({}, table) - 1;
    constexpr int scaleBits = 12;
    const auto p1 = gradient.point1.y - 0.5f, p2 = gradient.point2.y - 0.5f;
    const auto scale = juce::roundToInt ((double) ((juce::int64) entries << scaleBits) / (double) (p2 - p1));
    const auto start = juce::roundToInt (p1 * (float) scale);
    for (int y = firstRow; y < endRow; ++y)
    {
        g.setColour (juce::Colour (table[juce::jlimit (0, entries, (y * scale - start) >> scaleBits)]));
        g.fillRect (whole.getX(), y, whole.getWidth(), 1);
    }
}

juce::Path createPanelArcPath (juce::Point<float> centre, float radius, float a0, float a1)
{
    juce::Path path;
    for (int k = 0; k <= 12; ++k)
    {
        const auto a = a0 + (a1 - a0) * (float) k / 12.0f;
        const juce::Point<float> p{ centre.x + radius * std::cos (a), centre.y + radius * std::sin (a) };
        if (k == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}

void drawPanelFrameBorder (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour outline, juce::Colour highlight,
                           float cornerSize, float)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (! (w > 0.0f && h > 0.0f))
        return;

    // The outline and the rim lie within 3 pixels of the edge, and within the corners' squares: a
    // paint of an area clear of both (a field inside the panel painted again) builds no stroke.
    const auto painted = g.getClipBounds().toFloat();
    const auto reach = std::max (0.0f, cornerSize) + 3.0f;
    if (area.reduced (reach, 3.0f).contains (painted) || area.reduced (3.0f, reach).contains (painted))
        return;

    g.setColour (outline);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), cornerSize, 1.0f);

    const auto r = std::max (0.0f, cornerSize - 1.5f);
    if (r <= 0.0f)
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (area, cornerSize);
    g.reduceClipRegion (clip);

    const auto alpha = highlight.getAlpha();
    const auto light = greyAt (0x505050, alpha);
    const auto dark = greyAt (0x282828, alpha);
    drawFrameRim (g, { x + 1.5f, y + 1.5f, std::max (0.0f, w - 3.0f), std::max (0.0f, h - 3.0f) }, r, light, dark,
                  1.0f);
}

void drawFrameRim (juce::Graphics& g, juce::Rectangle<float> inner, float radius, juce::Colour light, juce::Colour dark,
                   float strokeWidth)
{
    const auto ix = inner.getX(), iy = inner.getY(), iw = inner.getWidth(), ih = inner.getHeight();
    const auto r = radius;
    constexpr auto pi = juce::MathConstants<float>::pi;
    const juce::PathStrokeType stroke{ strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };

    g.setColour (light);
    g.strokePath (createPanelArcPath ({ ix + r, iy + r }, r, pi, 1.5f * pi), stroke);

    const juce::Point<float> topStart{ ix + r, iy }, topEnd{ ix + iw - r, iy };
    if (topEnd.x > topStart.x)
    {
        g.setGradientFill (juce::ColourGradient (light, topStart, dark, topEnd, false));
        g.drawLine ({ topStart, topEnd }, strokeWidth);
    }

    const juce::Point<float> leftStart{ ix, iy + r }, leftEnd{ ix, iy + ih - r };
    if (leftEnd.y > leftStart.y)
    {
        g.setGradientFill (juce::ColourGradient (light, leftStart, dark, leftEnd, false));
        g.drawLine ({ leftStart, leftEnd }, strokeWidth);
    }

    const auto fadeArc = [&] (juce::Point<float> centre, float a0, float a1)
    {
        const auto arc = createPanelArcPath (centre, r, a0, a1);
        const juce::Point<float> first{ centre.x + r * std::cos (a0), centre.y + r * std::sin (a0) };
        const juce::Point<float> last{ centre.x + r * std::cos (a1), centre.y + r * std::sin (a1) };
        g.setGradientFill (juce::ColourGradient (dark, first, dark.withAlpha ((juce::uint8) 0), last, false));
        g.strokePath (arc, stroke);
    };
    fadeArc ({ ix + iw - r, iy + r }, 1.5f * pi, 1.75f * pi);
    fadeArc ({ ix + r, iy + ih - r }, pi, 0.75f * pi);
}

void drawGreyGradientPanelFrame (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom,
                                 float, float)
{
    if (! (area.getWidth() > 0.0f && area.getHeight() > 0.0f))
        return;

    juce::ColourGradient gradient (top, area.getX(), area.getY(), bottom, area.getX(), area.getBottom(), false);
    gradient.addColour (1.0 / 3.0, top.interpolatedWith (bottom, 2.0f / 3.0f));
    fillVerticalGradientRoundedRectangle (g, area, gradient, 8.0f);
    drawPanelFrameBorder (g, area, juce::Colour (0xff050505), juce::Colour (0xcc464646), 8.0f);
}

void drawAccentScrollbar (juce::Graphics& g, int x, int y, int width, int height, bool vertical, int thumbStart,
                          int thumbSize, bool mouseOver, bool mouseDown, juce::Colour thumbColour,
                          juce::Colour outlineColour)
{
    if (width <= 0 || height <= 0)
        return;

    g.setColour (Theme::panelBg.brighter (0.06f).withAlpha ((juce::uint8) 0xb8));
    g.fillRoundedRectangle ((float) x + 1.0f, (float) y + 1.0f, (float) std::max (0, width - 2),
                            (float) std::max (0, height - 2), 3.0f);

    if (thumbSize <= 0)
        return;

    const auto thumb = vertical ? juce::Rectangle<float> ((float) x + 2.0f, (float) thumbStart + 1.0f,
                                                          (float) (width - 4), (float) (thumbSize - 2))
                                : juce::Rectangle<float> ((float) thumbStart + 1.0f, (float) y + 2.0f,
                                                          (float) (thumbSize - 2), (float) (height - 4));
    const auto thumbAlpha = mouseDown ? 0xeb : mouseOver ? 0xc7 : 0x94;
    g.setColour (thumbColour.withAlpha ((juce::uint8) thumbAlpha));
    if (thumb.getWidth() > 0.0f && thumb.getHeight() > 0.0f)
        g.fillRoundedRectangle (thumb, 3.0f);

    g.setColour (outlineColour.withAlpha ((juce::uint8) (mouseDown ? 0x57 : 0x38)));
    g.drawRoundedRectangle (thumb.getX() + 0.5f, thumb.getY() + 0.5f, std::max (0.0f, thumb.getWidth() - 1.0f),
                            std::max (0.0f, thumb.getHeight() - 1.0f), 3.0f, 1.0f);
}
} // namespace brevont::ui

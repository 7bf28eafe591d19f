/*
 * Paints one frame of the envelope editor from the values in a description, keeping nothing
 * between calls. The layers go from back to front: grid, translucent fill, dark outline, curve,
 * dashed guides, handles, and last the value bubble, so a later layer covers an earlier one. Small
 * helpers work out the handle radius, the text width and a bubble rectangle that stays within the
 * curve area.
 */
#include "ui/modulation/EnvelopeCurvePainter.h"

#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
juce::Font bubbleFont (float scale)
{
    return juce::Font ("Montserrat", 13.0f * scale, juce::Font::bold);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // A count of -1 takes in every glyph from the first on, and true includes white space in the
    // width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

/** Moves [start, start + size) inside [low, high): not before low, not past high when it fits. */
void fitInside (float& start, float& size, float low, float high)
{
    // The size is cut to the range first, so that moving the start back from the high end can't
    // push it below low. A size of 120 at -10 in 0 ... 100 becomes 100 at 0.
    size = std::min (size, std::max (0.0f, high - low));
    if (start + size > high)
        start = high - size;
    if (start < low)
        start = low;
}

void drawDashed (juce::Graphics& g, juce::Line<float> line)
{
    // The sustain guide shrinks to nothing when decay 2 reaches the release start, and such a line
    // is skipped.
    if (line.getLength() < 0.1f)
        return;
    const float dashes[] = { 5.0f, 5.0f };
    g.drawDashedLine (line, dashes, 2, 1.0f);
}
} // namespace

float EnvelopeCurvePainter::handleRadius (const HandleRecord& h, float scale) noexcept
{
    return scale * ((h.curve ? 7.5f : 5.0f) + (h.dragged ? 1.0f : h.hovered ? 0.5f : 0.0f));
}

juce::Rectangle<float> EnvelopeCurvePainter::bubbleArea (juce::Point<float> anchor, float width,
                                                         juce::Rectangle<float> area, float scale) noexcept
{
    auto w = std::max (48.0f * scale, std::ceil (width) + 18.0f * scale);
    auto h = 26.0f * scale;
    // Centred 24 x scale above the anchor, but no higher than half the bubble's height below the
    // top edge. A text 40.2 wide at (100, 50), scale 1, in an area starting at (0, 0) and large
    // enough, gives a 59 x 26 box at (70.5, 13).
    const auto cy = std::max (anchor.y - 24.0f * scale, area.getY() + 13.0f * scale);
    auto x = anchor.x - w * 0.5f;
    auto y = cy - h * 0.5f;
    fitInside (x, w, area.getX(), area.getRight());
    fitInside (y, h, area.getY(), area.getBottom());
    return { x, y, w, h };
}

void EnvelopeCurvePainter::paint (juce::Graphics& g, const Description& d)
{
    const auto area = d.curveArea;
    const auto s = d.scale;
    if (area.getWidth() <= 1.0f || area.getHeight() <= 1.0f)
        return;

    g.setColour (juce::Colour (gridColour));
    for (int i = 1; i <= 6; ++i)
    {
        // Whole coordinates keep the 1 px grid lines from being smeared over two pixel columns.
        const auto x = roundHalfAway (area.getX() + area.getWidth() * (float) i / 7.0f);
        g.fillRect (juce::Rectangle<float> ((float) x, area.getY(), 1.0f, area.getHeight()));
    }
    for (const auto q : { 0.25f, 0.5f, 0.75f })
    {
        const auto y = roundHalfAway (area.getY() + area.getHeight() * q);
        g.fillRect (juce::Rectangle<float> (area.getX(), (float) y, area.getWidth(), 1.0f));
    }

    // The outline is closed along the bottom on a copy, because d.curve is stroked below and must
    // stay open, without a line along the base.
    auto fill = d.curve;
    fill.lineTo (d.release.x, area.getBottom());
    fill.lineTo (d.start.x, area.getBottom());
    fill.closeSubPath();
    g.setColour (d.accent.withAlpha ((juce::uint8) 0x2E));
    g.fillPath (fill);

    // Wider than the curve by 1.8 x scale, so a dark rim of 0.9 x scale shows on either side once
    // the curve is drawn over it.
    const juce::PathStrokeType shadow (4.2f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x7A));
    g.strokePath (d.curve, shadow);
    g.setColour (d.accent);
    g.strokePath (d.curve, juce::PathStrokeType (2.4f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (d.accent.withAlpha ((juce::uint8) 0x38));
    drawDashed (g, { d.sustain.x, area.getY(), d.sustain.x, area.getBottom() });
    drawDashed (g, { d.decay2, d.sustain });

    for (const auto& h : d.handles)
    {
        const auto a = std::clamp (h.opacity, 0.0f, 1.0f);
        if (a <= 0.001f)
            continue;
        const auto r = handleRadius (h, s);
        // Points get a dark disc reaching 1 px beyond the ring, which hides the curve behind them.
        // Curve handles stay hollow, so the curve shows through.
        if (! h.curve)
        {
            g.setColour (juce::Colours::black.withAlpha (0.72f * a));
            g.fillEllipse (juce::Rectangle<float> (2.0f * (r + 1.0f), 2.0f * (r + 1.0f)).withCentre (h.position));
        }
        g.setColour (d.accent.withAlpha (a * (h.dragged ? 1.0f : h.hovered ? 0.96f : 0.82f)));
        // The ring of a curve handle grows with the scale, while points use fixed pixel widths.
        const auto thickness = h.curve ? s : (h.dragged ? 2.1f : 1.6f);
        g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (h.position), thickness);
        if (h.dragged && ! h.curve)
        {
            g.setColour (d.accent.withAlpha (0.78f * a));
            g.fillEllipse (juce::Rectangle<float> (4.0f * s, 4.0f * s).withCentre (h.position));
        }
    }

    if (d.bubble.visible)
    {
        const auto font = bubbleFont (s);
        // The text is measured with the same font it is drawn in below; a different one would make
        // the box too narrow or too wide.
        const auto box = bubbleArea (d.bubble.anchor, textWidth (font, d.bubble.text), area, s);
        g.setColour (juce::Colour (0xF5181818));
        g.fillRoundedRectangle (box, 4.0f * s);
        g.setColour (d.accent.withAlpha ((juce::uint8) 0xDB));
        g.drawRoundedRectangle (box, 4.0f * s, 1.2f * s);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xE0));
        g.setFont (font);
        g.drawText (d.bubble.text, box.toNearestInt(), juce::Justification::centred, false);
    }
}
} // namespace velmora::ui

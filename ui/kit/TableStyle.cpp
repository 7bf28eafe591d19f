/*
 * Supplies the table font and draws the sort marker. sortMarkerBadge alone decides size and
 * position, and paintSortMarker builds the disc, ring and chevron on its result.
 */
#include "ui/kit/TableStyle.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/UiMath.h"

#include <algorithm>

namespace brevont::ui
{
juce::Font TableStyle::font (float uiScale, bool bold)
{
    return { velmora::ui::fonts::montserratFamily, 13.0f * uiScale, bold ? juce::Font::bold : juce::Font::plain };
}

// For a cell 100 x 20 at the origin and scale 1, z is 16 and padding 6, so the badge is at (78, 2)
// and ends 6 pixels before the right edge.
juce::Rectangle<int> TableStyle::sortMarkerBadge (juce::Rectangle<int> cell, float uiScale)
{
    const auto z = std::max (12, velmora::roundHalfAway (16.0 * uiScale));
    const auto half = z / 2;
    const auto padding = velmora::roundHalfAway (6.0 * uiScale);
    const auto cy = cell.getY() + cell.getHeight() / 2;
    return { cell.getX() + cell.getWidth() - (2 * half + padding), cy - half, z, z };
}

void TableStyle::paintSortMarker (juce::Graphics& g, juce::Rectangle<int> cell, juce::Colour colour, bool forwards,
                                  float uiScale)
{
    const auto badge = sortMarkerBadge (cell, uiScale);
    const auto z = (float) badge.getWidth();
    const auto half = badge.getWidth() / 2;
    const auto cy = (float) (cell.getY() + cell.getHeight() / 2);

    // withAlpha replaces the alpha the caller's colour came with.
    g.setColour (colour.withAlpha ((juce::uint8) 0x38));
    g.fillEllipse (badge.toFloat());
    g.setColour (colour.withAlpha ((juce::uint8) 0xcc));
    // The half-pixel inset keeps a ring 1 pixel thick inside the badge.
    g.drawEllipse ((float) badge.getX() + 0.5f, (float) badge.getY() + 0.5f, std::max (0.0f, z - 1.0f),
                   std::max (0.0f, z - 1.0f), std::max (uiScale, 1.0f));

    const auto cx = (float) (badge.getX() + half);
    const auto halfWidth = 3.5f * uiScale;
    const auto u = 4.0f * uiScale;
    // y grows downwards: with cy = 10 and scale 1, forwards puts the base at 11.8 and the apex at
    // 7.8, pointing up.
    const auto base = forwards ? cy + 0.45f * u : cy - 0.45f * u;
    const auto apex = forwards ? cy - 0.55f * u : cy + 0.55f * u;
    juce::Path chevron;
    chevron.startNewSubPath (cx - halfWidth, base);
    chevron.lineTo (cx, apex);
    chevron.lineTo (cx + halfWidth, base);
    g.strokePath (chevron, juce::PathStrokeType (std::max (1.8f * uiScale, 1.4f), juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}
} // namespace brevont::ui

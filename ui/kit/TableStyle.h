#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brevont::ui
{
/** The font and the sort-direction marker of the library table and the region table. */
struct TableStyle
{
    /** Montserrat, 13 x scale, bold or plain. */
    static juce::Font font (float uiScale, bool bold);

    /** A round badge with a chevron (up when forwards) at the cell's right end; at least 12 pixels wide,
        so in a narrow cell it reaches past the cell's left edge. */
    static void paintSortMarker (juce::Graphics& g, juce::Rectangle<int> cell, juce::Colour colour, bool forwards,
                                 float uiScale);

    /** The badge square paintSortMarker fills. */
    static juce::Rectangle<int> sortMarkerBadge (juce::Rectangle<int> cell, float uiScale);
};
} // namespace brevont::ui

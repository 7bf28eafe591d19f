#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brevont::ui
{
/** The 1-pixel outline of a rounded panel and a soft lit rim along its top-left inner edge. The rim
    uses only the highlight's alpha (its greys are fixed); a corner of 1.5 or less draws no rim. The
    last argument is accepted for the callers' sake and not read. Message thread, from paint. */
void drawPanelFrameBorder (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour outline, juce::Colour highlight,
                           float cornerSize, float unused = 0.0f);

/** The lit rim along the top-left inside edge of a rounded frame, within the inner rectangle and
    with the given radius: a solid top-left arc in light, the top and left edges fading from light to
    dark, and the ends of the two neighbouring corners fading from dark to transparent. Strokes have the
    given width. The caller clips to its frame. */
void drawFrameRim (juce::Graphics& g, juce::Rectangle<float> inner, float radius, juce::Colour light, juce::Colour dark,
                   float strokeWidth);

/** Fills a rounded rectangle with a vertical gradient (its two points one above the other). Rows clear
    of the corners are filled one solid line each, in the colour the gradient has at the row, which is
    several times faster than the gradient fill and gives the same pixels within a unit; the corner
    rows (and an area off the pixel grid) take the gradient fill. */
void fillVerticalGradientRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area,
                                           const juce::ColourGradient& gradient, float cornerSize);
/** A rounded panel (radius 8, not scaled) filled with a three-stop vertical gradient from top to
    bottom colour, finished with the standard frame border. The two floats are not read. */
void drawGreyGradientPanelFrame (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom,
                                 float unused1 = 0.0f, float unused2 = 0.0f);

/** The polyline of 13 points on the circle around centre from angle a0 to a1 (radians, y downwards),
    the arcs of the frame rim are drawn with. */
juce::Path createPanelArcPath (juce::Point<float> centre, float radius, float a0, float a1);

/** The scrollbar both look-and-feels draw: a dark rounded track and a thumb in the accent, brighter
    while hovered or dragged. */
void drawAccentScrollbar (juce::Graphics& g, int x, int y, int width, int height, bool vertical, int thumbStart,
                          int thumbSize, bool mouseOver, bool mouseDown, juce::Colour thumbColour,
                          juce::Colour outlineColour);
} // namespace brevont::ui

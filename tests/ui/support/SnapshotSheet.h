#pragma once

#include "tests/ui/support/Snapshot.h"

#include <string>

namespace velmora::ui::test
{
/** Several snapshots laid out in a grid on one background and enlarged, so the states of a widget
    can be looked at side by side in one PNG. */
class SnapshotSheet
{
public:
    SnapshotSheet (int columns, int rows, int cellWidthPixels, int cellHeightPixels, juce::Colour background,
                   float zoomFactor = 2.0f)
        : cellWidth (cellWidthPixels), cellHeight (cellHeightPixels), zoom (zoomFactor),
          sheet (juce::Image::ARGB, juce::roundToInt ((float) (columns * cellWidth) * zoom),
                 juce::roundToInt ((float) (rows * cellHeight) * zoom), true)
    {
        juce::Graphics g (sheet);
        g.fillAll (background);
    }

    /** Draws the image into its cell, 5 design pixels in from the cell's corner. */
    void add (const juce::Image& image, int column, int row)
    {
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale (zoom));
        g.drawImageAt (image, column * cellWidth + 5, row * cellHeight + 5);
    }

    /** Saves the sheet as a snapshot of the running test. */
    void save (const std::string& name) const { saveSnapshot (sheet, name); }

private:
    int cellWidth, cellHeight;
    float zoom;
    juce::Image sheet;
};
} // namespace velmora::ui::test

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmora::ui
{
/** Where the modulation matrix puts its three column headers and six rows (source, depth, destination)
    for a size and scale: margins of 4 x scale, a depth column of 44 ... 88 x scale between two equal
    side columns, rows of at most 26 x scale sitting at the bottom. Pure. */
struct ModulationMatrixLayout
{
    struct Row
    {
        juce::Rectangle<int> source, depth, destination;
        bool visible = false;
    };

    struct Result
    {
        juce::Rectangle<int> sourceHeader, depthHeader, destinationHeader;
        std::array<Row, 6> rows{};
        bool isEmpty = true;
    };

    /** Only the bounds' width and height are read. */
    static Result calculate (juce::Rectangle<int> bounds, float scale);
};
} // namespace velmora::ui

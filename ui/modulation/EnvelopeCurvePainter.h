#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmora::ui
{
/** Draws an envelope editor from a plain description of what to show: grid, area fill, shadow and
    curve, the sustain guides, the ten handles and the bend bubble of a dragged curve handle. Stateless;
    message thread (fonts). */
struct EnvelopeCurvePainter
{
    struct HandleRecord
    {
        juce::Point<float> position;
        bool dragged = false, hovered = false, curve = false;
        float opacity = 1.0f;
    };

    struct Bubble
    {
        bool visible = false;
        juce::Point<float> anchor;
        juce::String text;
    };

    struct Description
    {
        juce::Path curve;
        juce::Rectangle<float> curveArea;
        juce::Point<float> start, decay1, decay2, sustain, release;
        juce::Colour accent;
        float scale = 1.0f;
        std::array<HandleRecord, 10> handles{};
        Bubble bubble;
    };

    static constexpr juce::uint32 gridColour = 0x38464646;

    /** The handle's radius: 7.5 (curve) or 5 (point) x scale, plus 1 when dragged, else 0.5 when hovered. */
    static float handleRadius (const HandleRecord&, float scale) noexcept;
    /** The bubble's rectangle inside the curve area for a text of the given width. */
    static juce::Rectangle<float> bubbleArea (juce::Point<float> anchor, float textWidth, juce::Rectangle<float> curveArea,
                                              float scale) noexcept;

    static void paint (juce::Graphics&, const Description&);
};
} // namespace velmora::ui

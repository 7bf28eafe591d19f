#pragma once

#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace velmora::ui
{
/** The scale of the in-window dialogs: the width they cover divided by 1500, limited to 0.75 ... 1.5. */
inline float dialogScaleFor (int width) noexcept
{
    return std::clamp ((float) width / 1500.0f, 0.75f, 1.5f);
}

/** The dialogs' text face: Montserrat at a height already scaled. */
inline juce::Font dialogFont (float height, bool bold)
{
    return juce::Font ("Montserrat", height, bold ? juce::Font::bold : juce::Font::plain);
}

/** A panel's or button's drawn shape: half a pixel in, one pixel smaller, never negative, so a one-pixel
    outline lands on whole pixels. */
inline juce::Rectangle<float> halfPixelInside (juce::Rectangle<int> r)
{
    return { (float) r.getX() + 0.5f, (float) r.getY() + 0.5f, std::max (0.0f, (float) r.getWidth() - 1.0f),
             std::max (0.0f, (float) r.getHeight() - 1.0f) };
}

/** A dialog's panel: filled in the dialog colour, outlined in the accent, corners of 6 x scale. */
inline void paintDialogPanel (juce::Graphics& g, juce::Rectangle<int> panel, float scale)
{
    const auto shape = halfPixelInside (panel);
    g.setColour (brevont::ui::Theme::dialogPanelBg.withAlpha ((juce::uint8) 0xF7));
    g.fillRoundedRectangle (shape, 6.0f * scale);
    g.setColour (brevont::ui::Theme::accentPrimary);
    g.drawRoundedRectangle (shape, 6.0f * scale, std::max (1.5f * scale, 1.5f));
}
} // namespace velmora::ui

#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::ui
{
/** The frame of the sound editor's module panels (envelope, modulation matrix, LFOs, keytrack): a
    rounded (8 px) vertical gradient from 0xFF171717 to 0xFF0E0E0E with a third stop at one third of the
    height, and a 1-px 0xFF050505 outline. Nothing in it scales. */
void paintModulePanelFrame (juce::Graphics& g, int width, int height);

/** The inner ring of the LFO and keytrack modules: 1.5 px in from the edge, corner 7, 1 px thick, in
    colour at alpha 0x6B. Does not scale. */
void paintModulePanelRing (juce::Graphics& g, int width, int height, juce::Colour colour);

/** The faint grid behind the LFO wave and the keytrack line: 1-px bars in 0x2E464646 at a quarter, half
    and three quarters of the width and at a third and two thirds of the height (whole pixels). */
void paintModuleGrid (juce::Graphics& g, juce::Rectangle<float> area);

inline constexpr juce::uint8 modulePanelRingAlpha = 0x6B;
inline constexpr juce::uint32 modulePanelTop = 0xFF171717;
inline constexpr juce::uint32 modulePanelBottom = 0xFF0E0E0E;
inline constexpr juce::uint32 modulePanelOutline = 0xFF050505;
} // namespace velmora::ui

#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::ui
{
/** The frame of the sound editor's module panels (envelope, modulation matrix, LFOs, keytrack): a
    rounded (8 px) vertical gradient from 0xFF171717 to 0xFF0E0E0E with a third stop at one third of the
    height, and a 1-px 0xFF050505 outline. Nothing in it scales. */
void paintModulePanelFrame (juce::Graphics& g, int width, int height);

inline constexpr juce::uint32 modulePanelTop = 0xFF171717;
inline constexpr juce::uint32 modulePanelBottom = 0xFF0E0E0E;
inline constexpr juce::uint32 modulePanelOutline = 0xFF050505;
} // namespace velmora::ui

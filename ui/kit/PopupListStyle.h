#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::ui
{
/** How a row of the editor's own popup lists (the header menus, the library table's context menu) looks:
    an optional rounded highlight in the accent colour and a left-aligned label. Stateless. */
struct PopupListStyle
{
    /** Montserrat bold, 14 x scale high (not rounded). A new font on every call. */
    static juce::Font getFont (float scale);

    /** Paints one row into area: the highlight only when the row is enabled and highlighted; the label in
        the interface text colour, dim when disabled. The accent decides only the highlight. */
    static void drawItem (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, bool enabled,
                          bool highlighted, juce::Colour accent, float scale);

    /** The row body: area shrunk by 4 design pixels left and right and 2 at top and bottom (not below 0). */
    static juce::Rectangle<int> bodyFor (juce::Rectangle<int> area, float scale);
    /** The label's box: the body shrunk by 10 design pixels left and right (width not below 0). */
    static juce::Rectangle<int> labelAreaFor (juce::Rectangle<int> area, float scale);
    /** The highlight's corner size, 4 x scale. */
    static float cornerSize (float scale) noexcept { return 4.0f * scale; }

    static constexpr juce::uint8 highlightAlpha = 0xAD;
    static constexpr juce::uint8 enabledTextAlpha = 0xF0;
    static constexpr juce::uint8 disabledTextAlpha = 0x6B;
};

} // namespace velmora::ui

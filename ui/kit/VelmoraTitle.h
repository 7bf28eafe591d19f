#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** The product name as a logo in the main view's header: the mark "Vel" in Montserrat Bold filled with
    the logo gradient, then "mora" in Montserrat Regular in white, on one band. Draws no background and
    takes no input; everything is computed in paint from its size and scale. Message thread only. */
class VelmoraTitle : public juce::Component
{
public:
    VelmoraTitle();
    ~VelmoraTitle() override;

    /** Stores the scale and repaints when it differs (approximately) from the stored one; not limited. */
    void setUiScale (float newScale);
    float getUiScale() const noexcept { return uiScale; }

    void paint (juce::Graphics&) override;

private:
    float uiScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraTitle)
};

namespace detail
{
/** The title's geometry for a scale and size, from its two fonts. */
struct VelmoraTitleLayout
{
    float markWidth = 0;            // m: the glyph width of the mark
    float bandTop = 0;              // t
    float bandHeight = 0;           // b
    juce::Rectangle<float> markBox; // (0, t, max (m + 1, 0), max (b, 0))
    juce::Rectangle<int> maskArea;  // the mark's box in whole pixels, grown by 2
    juce::Rectangle<float> restBox; // (m + 6s, t, max (W - m - 6s, 0), b)
};

/** A font for the given face at height; without a face, one that asks for "Montserrat" by name with
    the style flags instead. */
juce::Font makeTitleFont (float height, juce::Typeface::Ptr typeface, int styleFlags);

/** The width of the glyphs' bounding box of text laid out on one line in font. */
float getTextWidth (const juce::Font& font, const juce::String& text);

VelmoraTitleLayout layoutVelmoraTitle (float scale, int width, int height, const juce::Font& markFont,
                                       const juce::Font& restFont);

/** The two fonts paint uses: the embedded Bold and Regular faces, or their by-name fallbacks. */
std::pair<juce::Font, juce::Font> makeVelmoraTitleFonts (float scale);
} // namespace detail
} // namespace velmora::ui

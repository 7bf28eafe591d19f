/*
 * Draws a two-tone word from a single scale value: paint asks for the fonts, hands them with the
 * component's size to the layout function, and draws from the rectangles it returns. The first
 * part is drawn into an off-screen image that serves as a stencil for a gradient, the second
 * straight onto the component. Nothing is cached, so a change of scale needs only a repaint.
 */
#include "ui/kit/VelmoraTitle.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;

const char* const markText = "Vel";
const char* const restText = "mora";
} // namespace

namespace detail
{
juce::Font makeTitleFont (float height, juce::Typeface::Ptr typeface, int styleFlags)
{
    // A given face carries its own weight, so styleFlags count only in the by-name fallback below.
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);
    juce::Font font (height, styleFlags);
    font.setTypefaceName (fonts::montserratFamily);
    return font;
}

float getTextWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    // The huge line width keeps the text from ever being curtailed, so the full width is measured.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

VelmoraTitleLayout layoutVelmoraTitle (float scale, int width, int height, const juce::Font& markFont,
                                       const juce::Font& restFont)
{
    VelmoraTitleLayout layout;
    const auto m = getTextWidth (markFont, markText);
    layout.markWidth = m;
    // At scale 1 the fonts are 32 and 30 high, so the band is 32 + 4 = 36, or the component's
    // height if that is less.
    layout.bandHeight = std::min (std::max (markFont.getHeight(), restFont.getHeight()) + 4.0f * scale, (float) height);
    // Negative for positive scales: at scale 1 the band starts at -4, above the component's top
    // edge.
    layout.bandTop = (float) roundHalfEven (-4.0 * (double) scale);
    layout.markBox = { 0.0f, layout.bandTop, std::max (m + 1.0f, 0.0f), std::max (layout.bandHeight, 0.0f) };
    layout.maskArea = layout.markBox.getSmallestIntegerContainer().expanded (2);
    const auto restX = m + 6.0f * scale;
    layout.restBox = { restX, layout.bandTop, std::max ((float) width - restX, 0.0f), layout.markBox.getHeight() };
    return layout;
}

std::pair<juce::Font, juce::Font> makeVelmoraTitleFonts (float scale)
{
    return { makeTitleFont (32.0f * scale, fonts::getMontserrat (fonts::MontserratFace::bold), juce::Font::bold),
             makeTitleFont (30.0f * scale, fonts::getMontserrat (fonts::MontserratFace::regular), juce::Font::plain) };
}
} // namespace detail

VelmoraTitle::VelmoraTitle() = default;

VelmoraTitle::~VelmoraTitle() = default;

void VelmoraTitle::setUiScale (float newScale)
{
    if (approxEqual (newScale, uiScale))
        return;
    uiScale = newScale;
    repaint();
}

void VelmoraTitle::paint (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto [markFont, restFont] = detail::makeVelmoraTitleFonts (s);
    const auto layout = detail::layoutVelmoraTitle (s, getWidth(), getHeight(), markFont, restFont);
    const auto& box = layout.markBox;
    const auto& mask = layout.maskArea;

    if (mask.getWidth() > 0 && mask.getHeight() > 0)
    {
        juce::Image image (juce::Image::ARGB, mask.getWidth(), mask.getHeight(), true);
        {
            juce::Graphics mg (image);
            mg.setColour (juce::Colours::white);
            mg.setFont (markFont);
            mg.drawText (markText, juce::Rectangle<float> (2.0f, 2.0f, box.getWidth(), box.getHeight()),
                         juce::Justification::centredLeft, false);
        }
        const auto midY = layout.bandTop + box.getHeight() / 2.0f;
        // Both gradient points share midY, so the colour changes only from left to right, across
        // the mark's width.
        g.setGradientFill (juce::ColourGradient (Theme::sfzLogoGradientStart, 0.0f, midY, Theme::sfzLogoGradientEnd,
                                                 layout.markWidth, midY, false));
        // The final true makes the image's alpha a stencil for the current gradient fill; the
        // white it was drawn in never shows.
        g.drawImageAt (image, mask.getX(), mask.getY(), true);
    }

    g.setColour (juce::Colour (0xFFFFFFFF));
    g.setFont (restFont);
    g.drawText (restText, layout.restBox, juce::Justification::centredLeft, false);
}
} // namespace velmora::ui

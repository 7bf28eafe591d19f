/*
 * Draws a header button made of a body gradient, a border, a rim, the Kestrelle mark and a fixed
 * label. paint reads one highlight flag and uses it for all colours and opacities, then takes
 * every position from layoutFor. That function depends only on its arguments, so the geometry can
 * be worked out without a component.
 */
#include "ui/header/KestrelleEditButton.h"

#include "ui/header/KestrelleIcon.h"
#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

namespace velmora::ui
{
KestrelleEditButton::KestrelleEditButton() : icon (getKestrelleIcon (kestrelleIconDesignSize)) {}

KestrelleEditButton::~KestrelleEditButton() = default;

KestrelleEditButton::Layout KestrelleEditButton::layoutFor (int width, int height, float scale)
{
    // At 200 x 40 and scale 1 the paddings are 8 and 6, the icon is { 8, 7, 26, 26 } and the label
    // is { 42, 0, 150, 40 }.
    Layout l;
    const auto h = std::max (0, height);
    l.paddingX = std::max (1, roundHalfAway (8.0 * scale));
    l.contentWidth = std::max (0, width - 2 * l.paddingX);
    l.paddingY = std::max (1, roundHalfAway (6.0 * scale));
    // The height less one paddingY caps the icon, so a 30 pixel high button gets 24 instead of 26.
    // The outer max keeps it at 1 or more even at height 0.
    l.iconSize = std::max (1, std::min (std::max (1, roundHalfAway (26.0 * scale)), h - l.paddingY));
    l.iconColumn = std::min (l.contentWidth, l.iconSize);
    const auto remaining = l.contentWidth - l.iconColumn;
    // Limiting the gap to what the icon column leaves keeps the label width from going negative.
    // At width 30 and scale 1 both are 0, and the icon starts at x = 2.
    l.gap = std::min (l.paddingX, remaining);
    // Integer division truncates towards zero, also for the negative half of a narrow icon column.
    l.icon = { l.paddingX + (l.iconColumn - l.iconSize) / 2, (h - l.iconSize) / 2, l.iconSize, l.iconSize };
    l.label = { l.paddingX + l.iconColumn + l.gap, 0, remaining - l.gap, h };
    return l;
}

void KestrelleEditButton::paint (juce::Graphics& g)
{
    const auto highlighted = isHighlighted();
    if (getWidth() >= 1 && getHeight() >= 1)
    {
        fillBody (g, juce::Colour (highlighted ? 0xff222222 : 0xff1e1e1e),
                  juce::Colour (highlighted ? 0xff0e0e0e : 0xff0a0a0a), false);
        strokeBorder (g, juce::Colour (highlighted ? 0xb8ff5260 : 0xff050505));
        drawRim (g, juce::Colour (highlighted ? 0xb8ff5260 : 0xbd606060),
                 juce::Colour (highlighted ? 0x57a4343d : 0x6b2a2a2a), std::max (getBorderWidth(), 1.15f * uiScale));
    }

    const auto layout = layoutFor (getWidth(), getHeight(), uiScale);
    if (icon.isValid())
    {
        // The mark is rendered at the size it is shown (never enlarged past its design size), so it
        // stays sharp at every scale; the cache keeps one copy per size.
        const auto shown = layout.iconSize < icon.getWidth() ? getKestrelleIcon (layout.iconSize) : icon;
        g.setOpacity (highlighted ? 1.0f : 0.9f);
        g.drawImageWithin (shown, layout.icon.getX(), layout.icon.getY(), layout.icon.getWidth(),
                           layout.icon.getHeight(),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        g.setOpacity (1.0f);
    }

    g.setFont (juce::Font (fonts::montserratFamily, 18.0f * uiScale, juce::Font::bold).withExtraKerningFactor (0.04f));
    g.setColour (brevont::ui::Theme::interfaceText.withAlpha ((juce::uint8) (highlighted ? 0xFA : 0xE6)));
    g.drawText (labelText, layout.label, juce::Justification::centredLeft, false);
}
} // namespace velmora::ui

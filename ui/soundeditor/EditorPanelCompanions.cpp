/*
 * Arranges and decorates the modulation panel and draws the gear toggle of the sound editor. The
 * modulation panel shows an LFO block above a keytrack block, each a selector column over its
 * editor; it keeps plain pointers to these four components, which belong to the caller and must
 * outlive its use of them. Its resized and paint both start from getContent and repeat the same
 * design lengths, so a changed length has to be changed in both. The gear button keeps only its
 * toggle state and picks its colours in coloursFor.
 */
#include "ui/soundeditor/EditorPanelCompanions.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using brevont::ui::Theme;

// ---- Modulation panel ----

ModulationPanel::ModulationPanel (LfoSwitcherPanel& lfos, KeytrackPanel& keytracks, SectionToggleColumn& lfoSelector,
                                  SectionToggleColumn& keytrackSelector)
    : lfoSwitcherPanel (&lfos), keytrackPanel (&keytracks), lfoToggles (&lfoSelector), keytrackToggles (&keytrackSelector)
{
    backgroundColour = juce::Colour (0xFF141414);
    frameColour = juce::Colour (0xFF050505);
    frameHighlightColour = juce::Colour (0xCC464646);
    title = "Modulators";
    useGradient = true;
    gradientBottomStop = 0.5f;

    // The selectors are laid out again at once, because a changed direction does not alter their
    // bounds and so triggers no layout by itself.
    for (auto* selector : { lfoToggles, keytrackToggles })
    {
        selector->setHorizontal (true);
        selector->resized();
    }
    addAndMakeVisible (*lfoToggles);
    addAndMakeVisible (*lfoSwitcherPanel);
    addAndMakeVisible (*keytrackToggles);
    addAndMakeVisible (*keytrackPanel);
}

ModulationPanel::~ModulationPanel() = default;

void ModulationPanel::setUiScale (float newScale)
{
    SFZPanel::setUiScale (newScale);
    // A new scale leaves the panel's bounds unchanged, so the toolkit would not call this on its
    // own.
    resized();
    repaint();
}

// The area inside the margin and below the title, less a padding on each side. With a margin of 8,
// a padding of 4 and a title of 20, a panel of 300 x 400 gives x0 12, y0 32, width 276 and height
// 356. In a very small panel the width or height can fall below zero, so callers test isEmpty
// first.
ModulationPanel::Content ModulationPanel::getContent() const
{
    const auto px = [this] (float n) { return designLength (n, uiScale); };
    const auto m = px (8);
    const auto innerWidth = std::max (getWidth() - 2 * m, 0);
    const auto innerHeight = std::max (getHeight() - 2 * m, 0);
    const auto titleHeight = std::min (getTitleLineHeight(), innerHeight);
    const auto p = px (4);
    return { m + p, m + titleHeight + p, innerWidth - 2 * p, innerHeight - titleHeight - 2 * p };
}

void ModulationPanel::resized()
{
    const auto px = [this] (float n) { return designLength (n, uiScale); };
    const auto c = getContent();
    if (c.isEmpty())
    {
        // Empty bounds keep the children from staying at their old places when there is no room.
        for (auto* child : std::initializer_list<juce::Component*>{ lfoToggles, lfoSwitcherPanel, keytrackToggles, keytrackPanel })
            child->setBounds ({});
        return;
    }
    const auto p = px (4);
    const auto gap = px (16);
    // Both blocks get the same height. A content height of 356 with a gap of 16 gives 170 each; at
    // 357 the odd pixel stays free at the bottom.
    const auto half = std::max ((c.height - gap) / 2, 0);

    const auto lfoHeight = std::min (half, c.height);
    const auto lfoSelectorWidth = std::min (px (168), c.width);
    const auto lfoSelectorHeight = std::min (px (24), lfoHeight);
    lfoToggles->setBounds (c.x0 + c.width - lfoSelectorWidth, c.y0, lfoSelectorWidth, lfoSelectorHeight);
    // Limited to the block height so the editor never gets a negative height: in a block of 20 the
    // selector takes all 20 and the editor gets 0.
    const auto lfoStep = std::min (lfoSelectorHeight + p, lfoHeight);
    lfoSwitcherPanel->setBounds (c.x0, c.y0 + lfoStep, c.width, lfoHeight - lfoStep);

    // The gap shrinks to what is left below the LFO block, which keeps the keytrack block inside
    // the content. In the example above it starts at 32 + 170 + 16 = 218.
    const auto gapTaken = std::min (gap, c.height - lfoHeight);
    const auto keytrackTop = c.y0 + lfoHeight + gapTaken;
    const auto keytrackHeight = std::min (c.height - lfoHeight - gapTaken, half);
    const auto keytrackSelectorWidth = std::min (px (100), c.width);
    const auto keytrackSelectorHeight = std::min (px (24), keytrackHeight);
    keytrackToggles->setBounds (c.x0 + c.width - keytrackSelectorWidth, keytrackTop, keytrackSelectorWidth,
                                keytrackSelectorHeight);
    const auto keytrackStep = std::min (px (4) + keytrackSelectorHeight, keytrackHeight);
    keytrackPanel->setBounds (c.x0, keytrackTop + keytrackStep, c.width, keytrackHeight - keytrackStep);
}

void ModulationPanel::paint (juce::Graphics& g)
{
    SFZPanel::paint (g);
    const auto c = getContent();
    if (c.isEmpty())
        return;
    const auto px = [this] (float n) { return designLength (n, uiScale); };

    const auto x0 = (float) c.x0, x1 = (float) (c.x0 + c.width);
    // The middle of the content lies in the gap between the blocks: with y0 32 and height 356 it
    // is 210, between 202 and 218.
    const auto dividerY = roundHalfAway ((double) (c.y0 + c.height / 2) + 0.5);
    const auto clear = Theme::disabledText.withAlpha ((juce::uint8) 0);
    const auto faint = Theme::disabledText.withAlpha ((juce::uint8) 0x6B);
    // The line fades in over the first 12 percent of the width and out over the last 12. Only x
    // matters, as both end points share the same y.
    juce::ColourGradient divider (clear, x0, 0.0f, clear, x1, 0.0f, false);
    divider.addColour (0.12, faint);
    divider.addColour (0.88, faint);
    g.setGradientFill (divider);
    g.fillRect (c.x0, dividerY, c.width, 1);

    g.setFont (juce::Font (fonts::montserratFamily, 13.0f * uiScale, juce::Font::bold));
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0x9E));
    // The caption shares its row with the selector at the right edge, so its width leaves out the
    // selector's 168 plus 4; the keytrack caption below does the same with 100 plus 4.
    g.drawText ("LFO", juce::Rectangle<int> (c.x0, c.y0, std::max (1, c.width - px (172)), px (24)),
                juce::Justification::centredLeft, false);
    // Half the gap below the middle, which is where resized puts the keytrack selector: 32 + 178 +
    // 8 = 218 in the example. A different gap there needs a different offset here.
    g.drawText ("KEYTRACK",
                juce::Rectangle<int> (c.x0, c.y0 + c.height / 2 + px (8), std::max (1, c.width - px (104)), px (24)),
                juce::Justification::centredLeft, false);
}

// ---- Gear button ----

EditorGearButton::EditorGearButton() : juce::Button ("Region Editor")
{
    // The toggle flips before onClick runs, which the sound editor relies on when it reads the
    // state in its click handler.
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

EditorGearButton::~EditorGearButton() = default;

EditorGearButton::Colours EditorGearButton::coloursFor (bool on, bool highlighted, bool down)
{
    Colours c;
    c.background = on ? Theme::accentOrange.withAlpha ((juce::uint8) 0x29) : juce::Colour (0xFF1A1A1A);
    if (down)
        c.background = c.background.brighter (0.05f);
    // Hovering brightens the icon only while the toggle is off; when on, the icon has the full
    // accent colour already.
    c.icon = on ? Theme::accentOrange : Theme::interfaceText.withAlpha ((juce::uint8) (highlighted ? 0xB8 : 0x6B));
    // withAlpha replaces the icon's alpha instead of scaling it, so the outline of an idle,
    // switched-off button (0xB8) is stronger than its icon (0x6B).
    c.outline = c.icon.withAlpha ((juce::uint8) (down ? 0xF2 : 0xB8));
    return c;
}

void EditorGearButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto s = uiScale;
    // Inset by one scaled pixel on each side, since the outline is stroked centred on this edge
    // and would otherwise be cut off by the button's bounds.
    const juce::Rectangle<float> r (s, s, std::max ((float) getWidth() - 2.0f * s, 0.0f),
                                    std::max ((float) getHeight() - 2.0f * s, 0.0f));
    const auto colours = coloursFor (getToggleState(), highlighted, down);

    g.setColour (colours.background);
    g.fillRoundedRectangle (r, 4.0f * s);
    g.setColour (colours.outline);
    g.drawRoundedRectangle (r, 4.0f * s, std::max (1.0f, s));

    if (g.getClipBounds().isEmpty())
        return;
    const auto centre = r.getCentre();
    // Sizes follow the shorter side, so the gear stays round in a button that is not square. A 28
    // x 28 button at scale 1 has a 26 x 26 face, an inner radius of about 6.8 and an outer one of
    // about 8.0.
    const auto inner = 0.26f * std::min (r.getWidth(), r.getHeight());
    const auto outer = 1.18f * inner;
    // Sixteen points alternating between the two radii, clockwise from straight up.
    juce::Path gear;
    for (int k = 0; k < 16; ++k)
    {
        const auto angle = juce::degreesToRadians (22.5f * (float) k);
        const auto radius = k % 2 == 0 ? outer : inner;
        // Sine goes to x and the negated cosine to y because y grows downwards: k = 0 lies
        // straight above the centre and k = 4, at 90 degrees, to its right. Even points take the
        // outer radius, which makes eight teeth.
        const juce::Point<float> point (centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle));
        if (k == 0)
            gear.startNewSubPath (point);
        else
            gear.lineTo (point);
    }
    gear.closeSubPath();
    g.setColour (colours.icon);
    g.strokePath (gear, juce::PathStrokeType (1.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.drawEllipse (centre.x - 0.42f * inner, centre.y - 0.42f * inner, 0.84f * inner, 0.84f * inner, 1.6f * s);
}
} // namespace velmora::ui

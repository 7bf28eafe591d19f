#include "ui/widgets/FilterOptionToggle.h"

#include "ui/kit/PanelFrame.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <cmath>

namespace velmora::ui
{
namespace
{
const juce::Colour litFill { 0xFF081623 };
const juce::Colour glowCentre { 0xFF1E333C };
} // namespace

FilterOptionToggle::FilterOptionToggle() = default;

FilterOptionToggle::~FilterOptionToggle() = default;

void FilterOptionToggle::setOptions (std::vector<Option> newOptions)
{
    options = std::move (newOptions);
    const auto known = std::any_of (options.begin(), options.end(), [this] (const Option& o) { return o.id == selectedId; });
    if (! options.empty() && ! known)
        selectedId = options.front().id;
    repaint();
}

void FilterOptionToggle::setSelectedId (int id)
{
    const auto known = std::any_of (options.begin(), options.end(), [id] (const Option& o) { return o.id == id; });
    const auto chosen = known || options.empty() ? id : options.front().id;
    if (chosen == selectedId)
        return;
    selectedId = chosen;
    repaint();
}

void FilterOptionToggle::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    setInterceptsMouseClicks (active, active);
    repaint();
}

void FilterOptionToggle::setBypassed (bool shouldBeBypassed)
{
    if (shouldBeBypassed == bypassed)
        return;
    bypassed = shouldBeBypassed;
    repaint();
}

void FilterOptionToggle::setAccentColour (juce::Colour c)
{
    accentColour = c;
    repaint();
}

void FilterOptionToggle::setTextColour (juce::Colour c)
{
    textColour = c;
    repaint();
}

void FilterOptionToggle::setUiScale (float scale)
{
    if (std::isnan (scale))
        return;
    uiScale = juce::jlimit (0.5f, 2.0f, scale);
    repaint();
}

int FilterOptionToggle::segmentAt (int x, int width, int count)
{
    const auto w = juce::jmax (width, 1);
    const auto clampedX = juce::jlimit (0, w - 1, x);
    return juce::jlimit (0, juce::jmax (0, count - 1), (int) ((long long) count * clampedX / w));
}

float FilterOptionToggle::labelFontHeight (float scale)
{
    const auto h = 12.0f * scale;
    return h < 9.0f ? 9.0f : juce::jmin (h, 16.0f);
}

void FilterOptionToggle::selectAt (const juce::MouseEvent& e)
{
    // Also guards the handlers against events delivered while inactive (setInterceptsMouseClicks keeps
    // the toolkit from sending them, a direct call does not).
    if (options.empty() || ! active)
        return;
    const auto& option = options[(size_t) segmentAt (e.getPosition().x, getWidth(), (int) options.size())];
    if (! option.enabled || option.id == selectedId)
        return;
    selectedId = option.id;
    repaint();
    if (onChange)
        onChange();
}

void FilterOptionToggle::mouseDown (const juce::MouseEvent& e)
{
    selectAt (e);
}

void FilterOptionToggle::mouseDrag (const juce::MouseEvent& e)
{
    selectAt (e);
}

void FilterOptionToggle::mouseUp (const juce::MouseEvent& e)
{
    selectAt (e);
}

void FilterOptionToggle::paintLitHighlight (juce::Graphics& g, juce::Rectangle<float> h) const
{
    juce::Graphics::ScopedSaveState outer (g);
    juce::Path rounded;
    rounded.addRoundedRectangle (h, 8.0f);
    g.reduceClipRegion (rounded);
    g.setColour (litFill);
    g.fillRect (h);

    {
        juce::Graphics::ScopedSaveState inner (g);
        g.reduceClipRegion (h.toNearestInt());

        // The glow sits below the pad's bottom edge; its radii are pulled towards their geometric mean so
        // wide pads do not get a flat streak, and grown until the ellipse reaches the farthest corner.
        const auto cx = h.getX() + h.getWidth() / 2.0f;
        const auto cy = h.getY() + h.getHeight() + 0.12f * h.getHeight();
        const auto rx0 = juce::jmax (h.getWidth() / 2.0f, 1.0f);
        const auto ry0 = juce::jmax (h.getHeight() / 2.0f, 1.0f);
        const auto gm = std::sqrt (rx0 * ry0);
        const auto rx = rx0 + 0.2f * (gm - rx0);
        const auto ry = ry0 + 0.2f * (gm - ry0);
        auto k = 1.0f;
        for (const auto corner : { h.getTopLeft(), h.getTopRight(), h.getBottomLeft(), h.getBottomRight() })
            k = juce::jmax (k, std::hypot ((corner.x - cx) / rx, (corner.y - cy) / ry));
        auto bigRx = 0.8f * k * rx;
        auto bigRy = 0.8f * k * ry;
        if (bigRx <= 1.0f)
            bigRx = 1.0f;
        if (bigRy <= 1.0f)
            bigRy = 1.0f;

        g.addTransform (juce::AffineTransform::scale (bigRx, bigRy).translated (cx, cy));
        juce::ColourGradient glow (glowCentre, 0.0f, 0.0f, litFill, 0.0f, -1.0f, true);
        glow.addColour (0.45, glowCentre.interpolatedWith (litFill, 0.38f));
        g.setGradientFill (glow);
        g.fillEllipse (-1.0f, -1.0f, 2.0f, 2.0f);
    }

    brevont::ui::drawPanelFrameBorder (g, h, juce::Colour (0xFF050505), juce::Colour (0xCC464646), 8.0f);
}

void FilterOptionToggle::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    if (width <= 0 || height <= 0 || options.empty())
        return;

    const auto s = uiScale;
    const auto n = (int) options.size();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (brevont::ui::Theme::panelBg);
    g.fillRoundedRectangle (bounds, 8.0f);
    brevont::ui::drawPanelFrameBorder (g, bounds, juce::Colours::black, juce::Colour (0xCC464646), 8.0f);

    const auto pad = juce::jmax (1, roundHalfAway (2.0f * s));
    const auto innerW = (float) juce::jmax (0, width - 2 * pad);
    const auto innerH = (float) juce::jmax (0, height - 2 * pad);
    const auto sw = innerW / (float) n;

    auto sel = 0;
    for (int i = 0; i < n; ++i)
        if (options[(size_t) i].id == selectedId)
            sel = i;

    const auto inset = (float) juce::jmax (1, roundHalfAway (3.0f * s));
    const auto highlight = juce::Rectangle<float> ((float) pad + (float) sel * sw + inset, (float) pad + inset,
                                                   juce::jmax (0.0f, sw - 2.0f * inset),
                                                   juce::jmax (0.0f, innerH - 2.0f * inset));
    const auto lit = isLit();
    if (highlight.getWidth() > 0.0f && highlight.getHeight() > 0.0f)
    {
        if (lit)
            paintLitHighlight (g, highlight);
        else
        {
            g.setColour (juce::Colour (0xD1363636));
            g.fillRoundedRectangle (highlight, 4.0f * s);
            g.setColour (juce::Colour (0x9E525252));
            g.drawRoundedRectangle (highlight, 4.0f * s, juce::jmax (s, 1.0f));
        }
    }

    const auto t = juce::jmax (1, roundHalfAway (4.0f * s));
    if (height - t > t)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xBF));
        for (int i = 1; i < n; ++i)
            g.fillRect (roundHalfAway ((double) i * width / n), t, 1, height - 2 * t);
    }

    g.setFont (juce::Font (labelFontHeight (s), juce::Font::bold));
    const auto m = juce::jmax (1, roundHalfAway (s));
    for (int i = 0; i < n; ++i)
    {
        const auto& option = options[(size_t) i];
        juce::Colour colour;
        if (! option.enabled)
            colour = textColour.withAlpha ((juce::uint8) 0x40);
        else if (lit)
            colour = i == sel ? accentColour.brighter (1.15f) : textColour.withAlpha ((juce::uint8) 0x9E);
        else
            colour = textColour.withAlpha ((juce::uint8) (i == sel ? 0x6B : 0x47));
        g.setColour (colour);
        const auto box = juce::Rectangle<int> (roundHalfEven (pad + i * sw) + m, pad,
                                               juce::jmax (0, roundHalfEven (sw) - 2 * m),
                                               juce::jmax (0, roundHalfEven (innerH)));
        g.drawFittedText (option.label, box, juce::Justification::centred, 1);
    }
}
} // namespace velmora::ui

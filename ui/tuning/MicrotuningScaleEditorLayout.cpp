// The microtuning editor's size-dependent side: the scale reaching its children, where each child sits,
// and the header lines and key panel it paints itself.
#include "ui/tuning/MicrotuningScaleEditor.h"

#include "ui/kit/PanelFrame.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using brevont::ui::Theme;

namespace
{
constexpr int whiteKeys[7] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr std::pair<int, int> blackKeys[5] = { { 1, 1 }, { 3, 2 }, { 6, 4 }, { 8, 5 }, { 10, 6 } }; // index, k

/** Removes a strip of min (h, remaining height) from the top of area. */
juce::Rectangle<int> take (juce::Rectangle<int>& area, int h)
{
    return area.removeFromTop (std::min (std::max (0, h), area.getHeight()));
}
} // namespace

juce::Font MicrotuningScaleEditor::makeLabelFont (float scale)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f * scale, juce::Font::plain);
}

void MicrotuningScaleEditor::setUiScale (float newScale)
{
    if (std::isnan (newScale))
        return;

    const auto s = std::clamp (newScale, 0.5f, 2.0f);
    SFZPanel::setUiScale (s);
    uiScale = s;
    comboLookAndFeel.controlScale = s;
    for (auto* label : { &keyLabel, &sclLabel, &kbmLabel })
        label->setFont (makeLabelFont (uiScale));
    for (auto* button : { &resetButton, &importSclButton, &importKbmButton, &exportSclButton })
        button->setUiScale (s);
    for (auto& cell : keyCells)
    {
        cell->uiScale = s;
        cell->repaint();
    }
    resized();
}

void MicrotuningScaleEditor::resized()
{
    const auto s = uiScale;
    const auto r = [s] (float v) { return roundHalfAway ((double) (v * s)); };

    confirmDialog.setBounds (getLocalBounds());

    auto area = getLocalBounds().reduced (std::min (r (18), getWidth() / 2), std::min (r (18), getHeight() / 2));
    take (area, r (26));

    auto row = take (area, r (18) + r (28));
    auto column = row.withWidth (std::min (r (92), area.getWidth()));
    keyLabel.setBounds (take (column, r (18)));
    rootKeyBox.setBounds (take (column, r (28)));
    const auto resetWidth = std::min (area.getWidth() - column.getWidth(), r (82));
    resetButton.setBounds (area.getRight() - resetWidth, rootKeyBox.getY(), resetWidth, r (28));

    take (area, r (12));

    const auto footer = r (18) + 3 * r (28) + 2 * r (8);
    const auto keyHeight = std::clamp (area.getHeight() - (r (30) + r (15) + footer), 0, r (525));
    const auto strip = take (area, keyHeight);
    keyPanelArea = { area.getX(), strip.getY() + r (15), area.getWidth(), keyHeight };

    const auto cellArea = keyPanelArea.reduced (std::min (r (8), keyPanelArea.getWidth() / 2),
                                                std::min (r (8), keyPanelArea.getHeight() / 2));
    const auto gap = r (3);
    auto whiteWidth = (cellArea.getWidth() - 6 * gap) / 7;
    if (whiteWidth < 2)
        whiteWidth = 1;
    auto blackWidth = roundHalfAway (0.62 * whiteWidth);
    auto blackHeight = roundHalfAway (0.7 * cellArea.getHeight());
    blackWidth = blackWidth < 2 ? 1 : blackWidth;
    blackHeight = blackHeight < 2 ? 1 : blackHeight;

    for (int k = 0; k < 7; ++k)
        keyCells[(size_t) whiteKeys[k]]->setBounds (cellArea.getX() + k * (whiteWidth + gap), cellArea.getY(), whiteWidth,
                                                    cellArea.getHeight());
    for (const auto [index, k] : blackKeys)
    {
        auto& cell = *keyCells[(size_t) index];
        cell.setBounds (cellArea.getX() + k * whiteWidth + (k - 1) * gap - blackWidth / 2, cellArea.getY(), blackWidth,
                        blackHeight);
        cell.toFront (false);
    }

    take (area, r (30) + r (8));
    area.setHeight (std::min (area.getHeight(), footer));
    const auto left = std::min (r (220), area.getWidth());
    const auto rightX = area.getX() + r (8) + left;
    const auto rightWidth = std::min (std::max (0, area.getWidth() - left - r (8)), r (220));

    auto placeRow = [&] (juce::Component& leftComponent, juce::Component& rightComponent, int leftWidth, int rightW,
                         juce::Rectangle<int> band)
    {
        leftComponent.setBounds (area.getX(), band.getY(), leftWidth, band.getHeight());
        rightComponent.setBounds (rightX, band.getY(), rightW, band.getHeight());
    };

    row = take (area, r (18) + r (28));
    placeRow (sclLabel, kbmLabel, left, rightWidth, take (row, r (18)));
    placeRow (presetBox, mapBox, left, rightWidth, take (row, r (28)));

    take (area, r (8));
    placeRow (importSclButton, importKbmButton, std::min (left, r (112)), std::min (rightWidth, r (112)),
              area.withHeight (std::min (r (28), area.getHeight())));
    take (area, std::min (r (28), area.getHeight()));
    take (area, r (8));
    exportSclButton.setBounds (area.getX(), area.getY(), std::min (left, r (112)), std::min (area.getHeight(), r (28)));

    repaint();
}

void MicrotuningScaleEditor::paintLoadedScaleHeader (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto p = getUiScale();
    const auto valueFont = getTitleFont();
    const auto labelFont = valueFont.boldened();
    const auto lineHeight = roundHalfAway (labelFont.getHeight());
    const auto y1 = roundHalfAway (8.0 * s) + std::max (1, roundHalfAway (8.0 * p))
                    + roundHalfAway (4.0 * p + valueFont.getHeight());
    const auto y2 = y1 + roundHalfAway (12.0 * s) + lineHeight;

    g.setColour (Theme::accentPitch);
    const auto drawLine = [&] (const juce::String& caption, const juce::String& name, int y)
    {
        const auto wL = labelFont.getStringWidthFloat (caption);
        const auto wV = valueFont.getStringWidthFloat (name);
        const auto x = (float) (getWidth() / 2) - (wL + wV) / 2.0f;
        g.setFont (labelFont);
        g.drawText (caption, roundHalfAway (x), y, (int) std::ceil (wL), lineHeight, juce::Justification::centredLeft, false);
        g.setFont (valueFont);
        g.drawText (name, roundHalfAway (x + wL), y, (int) std::ceil (wV), lineHeight, juce::Justification::centredLeft,
                    false);
    };
    drawLine ("Scale: ", getScaleName(), y1);
    drawLine ("Map: ", getMapName(), y2);
}

void MicrotuningScaleEditor::paint (juce::Graphics& g)
{
    SFZPanel::paint (g);
    paintLoadedScaleHeader (g);

    if (keyPanelArea.getWidth() > 0 && keyPanelArea.getHeight() > 0)
    {
        const auto panel = keyPanelArea.toFloat();
        g.setColour (juce::Colour (0xff0a0a0a));
        g.fillRoundedRectangle (panel, 8.0f);
        brevont::ui::drawPanelFrameBorder (g, panel, juce::Colour (0xff050505), juce::Colour (0xcc464646), 8.0f);
    }
}
} // namespace velmora::ui

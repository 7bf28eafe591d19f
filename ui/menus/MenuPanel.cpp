#include "ui/menus/MenuPanel.h"

#include "ui/kit/Theme.h"

namespace velmora::ui::menu_panel
{
void paintPanel (juce::Graphics& g, juce::Rectangle<int> bounds, float scale)
{
    const auto b = bounds.toFloat();
    const juce::Rectangle<float> shape (b.getX() + 0.5f, b.getY() + 0.5f, std::max (0.0f, b.getWidth() - 1.0f),
                                        std::max (0.0f, b.getHeight() - 1.0f));
    const auto corner = 5.0f * scale;
    g.setColour (brevont::ui::Theme::popupPanelBg.withAlpha ((juce::uint8) 0xF7));
    g.fillRoundedRectangle (shape, corner);
    g.setColour (brevont::ui::Theme::popupPanelOutline.withAlpha ((juce::uint8) 0xEB));
    g.drawRoundedRectangle (shape, corner, std::max (scale, 1.0f));
}

juce::Rectangle<int> corridor (juce::Rectangle<int> row, juce::Rectangle<int> panel, int slackX, int slackY)
{
    const auto area = panel.isEmpty() ? row : row.getUnion (panel);
    return { area.getX() - slackX, area.getY() - slackY, area.getWidth() + 2 * slackX, area.getHeight() + 2 * slackY };
}
} // namespace velmora::ui::menu_panel

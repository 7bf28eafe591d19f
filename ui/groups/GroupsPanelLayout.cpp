/*
 * Splits the panel below its title between the two modes and stacks the group rows in the
 * scrolling content. The inactive mode gets empty bounds. A scale change updates every size the
 * layout reads, then lays out again.
 */
#include "ui/groups/GroupsPanel.h"

#include "ui/kit/UiMath.h"

namespace velmora::ui
{
namespace
{
int px (double n, float s)
{
    return std::max (1, roundHalfAway (n * s));
}
} // namespace

void GroupsPanel::resized()
{
    const auto margin = px (8, uiScale);
    const auto innerW = std::max (0, getWidth() - 2 * margin);
    const auto innerH = std::max (0, getHeight() - 2 * margin);
    const auto band = std::min (innerH, getTitleLineHeight());

    const juce::Rectangle<int> listArea (margin, margin + band, innerW, innerH - band);
    layoutDrumControls (drumModeActive ? listArea : juce::Rectangle<int>());
    viewport.setBounds (drumModeActive ? juce::Rectangle<int>() : listArea);
    layoutGroupItems();
}

void GroupsPanel::layoutGroupItems()
{
    if (drumModeActive)
        return;
    const auto gap = px (4, uiScale);
    const auto rowHeight = px (48, uiScale);
    const auto n = (int) groupItems.size();
    // One gap above each row and one below the last: three rows at scale 1 need 4 * 4 + 3 * 48 =
    // 160.
    const auto contentHeight = gap * (std::max (n, 1) + 1) + rowHeight * n;

    auto width = std::max (0, viewport.getWidth());
    // Rows give up the scroll bar's width only when they overflow the viewport.
    if (viewport.getHeight() < contentHeight)
        width = std::max (0, width - viewport.getScrollBarThickness());
    content.setSize (width, std::max (contentHeight, viewport.getHeight()));

    for (int i = 0; i < n; ++i)
    {
        auto& row = *groupItems[(std::size_t) i];
        const auto indent = px (row.indentLevel * 18.0, uiScale);
        row.setBounds (gap + indent, gap + i * (gap + rowHeight), std::max (0, width - 2 * gap - indent), rowHeight);
    }
}

void GroupsPanel::setUiScale (float scale)
{
    // NaN would pass through jlimit unchanged, so it is refused here.
    if (std::isnan (scale))
        return;
    // Comes first because the lines below read uiScale.
    SFZPanel::setUiScale (juce::jlimit (0.5f, 2.0f, scale));
    lookAndFeel.controlScale = uiScale;
    // Set before resized(), which subtracts this thickness from the row width.
    viewport.setScrollBarThickness (std::max (8, roundHalfAway (10.0 * uiScale)));
    for (auto& row : groupItems)
        row->setUiScale (uiScale);
    scaleDrumControls();
    resized();
    repaint();
}
} // namespace velmora::ui

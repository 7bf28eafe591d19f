#include "ui/plugineditor/EditorSizeRules.h"

#include <cmath>

namespace velmora::ui::editor_size
{
int clampPercent (int percent) noexcept
{
    return juce::jlimit (minPercent, maxPercent, percent);
}

juce::Point<int> sizeForPercent (int percent) noexcept
{
    const auto p = clampPercent (percent);
    return { (int) std::lround (designWidth * p / 100.0), (int) std::lround (designHeight * p / 100.0) };
}

int percentForWidth (int width) noexcept
{
    return clampPercent ((int) std::lround (width * 100.0 / designWidth));
}

int initialPercentForDisplay (juce::Rectangle<int> displayArea) noexcept
{
    if (displayArea.isEmpty())
        return 100; // no display to fit: the design size
    for (const int percent : { 100, 90, 80, 70 })
    {
        const auto size = sizeForPercent (percent);
        if (size.x <= displayArea.getWidth() && size.y <= displayArea.getHeight())
            return percent;
    }
    return 70;
}
} // namespace velmora::ui::editor_size

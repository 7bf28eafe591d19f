#include "ui/kit/PopupListStyle.h"

#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

namespace velmora::ui
{
juce::Font PopupListStyle::getFont (float scale)
{
    return juce::Font ("Montserrat", 14.0f * scale, juce::Font::bold);
}

juce::Rectangle<int> PopupListStyle::bodyFor (juce::Rectangle<int> area, float scale)
{
    return area.reduced (designLength (4.0f, scale), designLength (2.0f, scale));
}

juce::Rectangle<int> PopupListStyle::labelAreaFor (juce::Rectangle<int> area, float scale)
{
    return bodyFor (area, scale).reduced (designLength (10.0f, scale), 0);
}

void PopupListStyle::drawItem (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, bool enabled,
                               bool highlighted, juce::Colour accent, float scale)
{
    const auto body = bodyFor (area, scale);
    if (enabled && highlighted && ! body.isEmpty())
    {
        g.setColour (accent.withAlpha (highlightAlpha));
        g.fillRoundedRectangle (body.toFloat(), cornerSize (scale));
    }
    g.setFont (getFont (scale));
    g.setColour (brevont::ui::Theme::interfaceText.withAlpha (enabled ? enabledTextAlpha : disabledTextAlpha));
    const auto text = labelAreaFor (area, scale);
    if (! text.isEmpty())
        g.drawText (label, text, juce::Justification::centredLeft, false);
}
} // namespace velmora::ui

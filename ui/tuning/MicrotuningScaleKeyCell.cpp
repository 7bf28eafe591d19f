#include "ui/tuning/MicrotuningScaleKeyCell.h"

#include "ui/kit/LeadingNumber.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/widgets/ValueEditDialog.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using brevont::ui::Theme;
}

namespace velmora::ui
{
namespace
{
double wholeClampedCents (double cents)
{
    return std::clamp ((double) roundHalfAway (cents), -MicrotuningScaleKeyCell::maxCents,
                       MicrotuningScaleKeyCell::maxCents);
}

/** The pointer's y in the top-level component's space, through every parent and transform. */
int topLevelY (const juce::MouseEvent& e)
{
    auto* component = e.eventComponent;
    auto* top = component->getTopLevelComponent();
    return roundHalfAway (top->getLocalPoint (component, e.position).y);
}
} // namespace

MicrotuningScaleKeyCell::MicrotuningScaleKeyCell (const juce::String& name, bool black)
    : noteName (name), isBlackKey (black)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

MicrotuningScaleKeyCell::~MicrotuningScaleKeyCell() = default;

juce::String MicrotuningScaleKeyCell::formatCents (double cents)
{
    // Hundredths, as scales give their offsets ("-9.78"); whole cents without a fraction ("+14").
    const auto hundredths = std::round (cents * 100.0);
    if (std::abs (hundredths) < 0.5)
        return "0";
    const auto sign = hundredths > 0.0 ? "+" : "";
    if (std::fmod (hundredths, 100.0) == 0.0)
        return sign + juce::String ((juce::int64) (hundredths / 100.0));
    auto text = juce::String (hundredths / 100.0, 2);
    if (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);
    return sign + text;
}

void MicrotuningScaleKeyCell::setCentsFromUser (double newCents)
{
    if (std::abs (newCents - centsValue) < 0.0001)
        return;

    centsValue = newCents;
    repaint();
    if (onCentsChanged)
        onCentsChanged();
}

// isEnabled is false when the cell or any parent is disabled.
void MicrotuningScaleKeyCell::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    if (! isEnabled())
        return;

    if (e.mods.isPopupMenu())
    {
        showValueEditor();
        return;
    }

    if (e.mods.isLeftButtonDown())
    {
        dragStartY = topLevelY (e);
        dragStartCents = centsValue;
        dragging = true;
    }
}

void MicrotuningScaleKeyCell::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! dragging || ! e.mods.isLeftButtonDown())
        return;

    setCentsFromUser (wholeClampedCents (dragStartCents + (dragStartY - topLevelY (e)) * centsPerPixel));
}

void MicrotuningScaleKeyCell::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled())
        setCentsFromUser (0.0);
}

void MicrotuningScaleKeyCell::showValueEditor()
{
    juce::Component::SafePointer<MicrotuningScaleKeyCell> safeThis (this);
    const auto commit = [safeThis] (const juce::String& text)
    {
        if (safeThis == nullptr || text.trim().isEmpty())
            return;

        // Text without a number changes nothing rather than setting 0.
        if (const auto typed = readLeadingNumber (text))
            safeThis->setCentsFromUser (wholeClampedCents (*typed));
    };

    const auto box = getValueBox().getSmallestIntegerContainer();
    ValueEditDialog::showFor (*this, noteName + " Cents", formatCents (centsValue), commit, {}, box);

    // The field lies over the value box it edits, not beside the key.
    if (auto* dialog = ValueEditDialog::getCurrent(); dialog != nullptr && dialog->getParentComponent() != nullptr)
    {
        const auto* top = dialog->getParentComponent();
        const auto area = top->getLocalArea (this, box);
        const auto width = std::max (dialog->getWidth(), area.getWidth());
        const auto x = std::clamp (area.getCentreX() - width / 2, 0, std::max (0, top->getWidth() - width));
        const auto y = std::clamp (area.getCentreY() - dialog->getHeight() / 2, 0, std::max (0, top->getHeight() - dialog->getHeight()));
        dialog->setBounds (x, y, width, dialog->getHeight());
    }
}

juce::Rectangle<float> MicrotuningScaleKeyCell::getValueBox() const
{
    const auto s = uiScale;
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    const auto pad = std::max (3.0f * s, 2.0f);
    const auto innerW = std::max (0.0f, width - 2.0f * pad);
    const auto innerH = std::max (0.0f, height - 2.0f * pad);
    const auto boxW = std::max (innerW * (isBlackKey ? 0.64f : 0.48f), 26.0f * s);
    const auto boxH = 24.0f * s;
    const auto topInset = isBlackKey ? 0.0f : 25.0f * s;
    const auto centreY = topInset + pad + 0.75f * innerH - boxH / 2.0f;
    const auto minY = pad + 6.0f * s;
    const auto maxY = pad + innerH - boxH - 6.0f * s;
    const auto y = centreY < minY ? minY : std::min (centreY, maxY);

    return { pad + innerW / 2.0f - boxW / 2.0f, y, boxW, boxH };
}

void MicrotuningScaleKeyCell::paint (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto enabled = isEnabled();
    const auto line = std::max (s, 1.0f);

    const juce::Rectangle<float> body (s, s, std::max (0.0f, getWidth() - 2.0f * s), std::max (0.0f, getHeight() - 2.0f * s));
    const auto corner = s * (isBlackKey ? 3.0f : 4.0f);

    const auto top = juce::Colour (! enabled ? 0xff262626 : isBlackKey ? 0xff282828 : 0xff5a5a5a);
    const auto bottom = juce::Colour (! enabled ? 0xff181818 : isBlackKey ? 0xff0a0a0a : 0xff323232);
    juce::ColourGradient gradient (top, 0.0f, body.getY(), bottom, 0.0f, body.getBottom(), false);
    gradient.addColour (1.0 / 3.0, top);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (body, corner);

    g.setColour (juce::Colour (isBlackKey ? 0xff565656 : 0xff080808));
    g.drawRoundedRectangle (body, corner, line);

    const auto box = getValueBox();
    g.setColour (juce::Colour (0xff1e1e1e));
    g.fillRoundedRectangle (box, 3.0f * s);
    g.setColour (enabled ? Theme::accentPitch.withAlpha ((juce::uint8) 0x8c) : Theme::disabledText.withAlpha ((juce::uint8) 0x70));
    g.drawRoundedRectangle (box, 3.0f * s, line);

    g.setColour (! enabled ? Theme::disabledText.withAlpha ((juce::uint8) 0xdb)
                 : isBlackKey ? juce::Colour (0xffe0e0e0)
                              : Theme::interfaceText);
    g.setFont (juce::Font (14.0f * s, juce::Font::bold));
    g.drawText (formatCents (centsValue), box, juce::Justification::centred, false);

    const auto k = isBlackKey ? 26.0f : 30.0f;
    g.setFont (juce::Font (26.0f * s, juce::Font::bold));
    g.drawText (noteName,
                juce::Rectangle<int> (0, getHeight() - roundHalfAway (25.0f * s) - roundHalfAway (k * s), getWidth(),
                                      roundHalfAway (40.0f * s)),
                juce::Justification::centred, false);
}
} // namespace velmora::ui

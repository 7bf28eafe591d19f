#include "ui/fx/SfzEqCurveComponent.h"

#include "ui/fx/FxParameterText.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/widgets/ValueEditDialog.h"

namespace velmora::ui
{
namespace
{
using Layout = fx::EqParameterLayout;
using eqcurve::BoxKind;
using brevont::ui::Theme;

int units (float n, float s)
{
    return std::max (roundHalfAway (n * s), 1);
}

constexpr float qResetPosition = 0.29330155f; // Q 0.63
} // namespace

SfzEqCurveComponent::ParameterEditor::ParameterEditor (SfzEqCurveComponent& curve, int bandIndex)
    : owner (curve), band (bandIndex), uiScale (curve.getUiScale())
{
    setWantsKeyboardFocus (true);

    for (int i = 0; i < boxCount(); ++i)
    {
        auto& box = controls[(size_t) i];
        const auto kind = kindOf (i);
        box.setName (kind == BoxKind::output ? "Output" : i == 0 ? frequencyTitle : i == 1 ? gainTitle : qTitle);
        box.setUiScale (uiScale);
        box.setAccentColour (owner.getAccentColour());
        box.setTextColours (Theme::interfaceText.withAlpha ((juce::uint8) 0xe0), Theme::interfaceText.withAlpha ((juce::uint8) 0xf0));
        box.setDefaultValue (kind == BoxKind::frequency ? eqcurve::positionFromValue (kind, Layout::defaultFrequenciesHz[(size_t) band])
                             : kind == BoxKind::q       ? qResetPosition
                                                        : 0.5f);
        box.onValueChange = [this, i] (float v) { applyBoxValue (i, v); };
        box.setValueTextEditor (
            [kind] (float v) {
                const auto value = eqcurve::valueFromPosition (kind, v);
                return kind == BoxKind::frequency ? juce::String (roundHalfAway (value))
                       : kind == BoxKind::q       ? juce::String (0.2 * std::pow (50.0, (double) std::clamp (v, 0.0f, 1.0f)), 2)
                                                  : juce::String ((double) v * 48.0 - 24.0, 1);
            },
            [kind] (const juce::String& text) { return eqcurve::parseBoxEntry (kind, text); });
        addAndMakeVisible (box);
    }

    syncValues();

    const int cw = units (92.0f, uiScale), ch = units (27.0f, uiScale), gap = units (8.0f, uiScale);
    const int title = units (18.0f, uiScale), spacing = units (2.0f, uiScale), n = boxCount();
    setSize (n * cw + (n + 1) * gap, title + spacing + ch + 2 * gap);
}

SfzEqCurveComponent::ParameterEditor::~ParameterEditor()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

BoxKind SfzEqCurveComponent::ParameterEditor::kindOf (int index) const noexcept
{
    if (band < 0)
        return BoxKind::output;
    return index == 0 ? BoxKind::frequency : index == 1 ? BoxKind::gain : BoxKind::q;
}

void SfzEqCurveComponent::ParameterEditor::syncValues()
{
    const auto show = [this] (int index, float value, const juce::String& text) {
        auto& box = controls[(size_t) index];
        const auto v = eqcurve::positionFromValue (kindOf (index), value);
        if (! approxEqual (v, box.getValue()))
            box.setValue (v);
        box.setValueText (text);
    };

    if (band < 0)
    {
        const auto gain = Layout::readOutputGain (owner.parameters);
        show (0, gain, formatGain (gain));
        return;
    }
    const auto b = Layout::readBand (owner.parameters, band);
    show (0, b.frequency, formatFrequency (b.frequency, false));
    show (1, b.gain, formatGain (b.gain));
    show (2, b.q, formatFixedDecimals (b.q, 2));
}

void SfzEqCurveComponent::ParameterEditor::applyBoxValue (int index, float position)
{
    if (! owner.isEnabled())
        return;

    const auto kind = kindOf (index);
    const auto value = eqcurve::valueFromPosition (kind, position);
    if (kind == BoxKind::output)
        owner.parameters[Layout::outputIndex] = value;
    else
    {
        auto b = Layout::readBand (owner.parameters, band);
        (kind == BoxKind::frequency ? b.frequency : kind == BoxKind::gain ? b.gain : b.q) = value;
        Layout::writeBand (owner.parameters, band, b);
        owner.selectedBand = band;
    }
    owner.notify();
    syncValues();
}

void SfzEqCurveComponent::ParameterEditor::refreshColours()
{
    for (auto& box : controls)
    {
        box.setAccentColour (owner.getAccentColour());
        box.setTextColours (Theme::interfaceText.withAlpha ((juce::uint8) 0xe0), Theme::interfaceText.withAlpha ((juce::uint8) 0xf0));
    }
    repaint();
}

void SfzEqCurveComponent::ParameterEditor::listenForDismissal()
{
    juce::WeakReference<ParameterEditor> weak (this);
    juce::MessageManager::callAsync ([weak] {
        if (auto* popup = weak.get(); popup != nullptr && popup->isVisible())
            juce::Desktop::getInstance().addGlobalMouseListener (popup);
    });
}

void SfzEqCurveComponent::ParameterEditor::dismiss()
{
    setVisible (false);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    juce::WeakReference<ParameterEditor> weak (this);
    juce::MessageManager::callAsync ([weak] {
        if (auto* popup = weak.get())
            popup->owner.closeParameterEditor();
    });
}

void SfzEqCurveComponent::ParameterEditor::mouseDown (const juce::MouseEvent& e)
{
    auto* c = e.originalComponent;
    if (c == nullptr)
    {
        dismiss();
        return;
    }
    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<ValueEditDialog*> (p) != nullptr)
            return;
    if (c == this || isParentOf (c))
        return;
    dismiss();
}

bool SfzEqCurveComponent::ParameterEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    if (plain && (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::escapeKey))
    {
        dismiss();
        return true;
    }
    return false;
}

void SfzEqCurveComponent::ParameterEditor::resized()
{
    const int cw = units (92.0f, uiScale), ch = units (27.0f, uiScale), gap = units (8.0f, uiScale);
    const int title = units (18.0f, uiScale), spacing = units (2.0f, uiScale);
    const auto content = getLocalBounds().reduced (gap);
    int x = content.getX();
    const int y = gap + std::min (content.getHeight(), title + spacing);
    for (int i = 0; i < boxCount(); ++i)
    {
        const int remaining = std::max (content.getRight() - x, 0);
        const int w = std::min (remaining, cw);
        controls[(size_t) i].setBounds (x, y, w, ch);
        x += w + std::min (std::max (remaining - w, 0), gap);
    }
}

void SfzEqCurveComponent::ParameterEditor::paint (juce::Graphics& g)
{
    const auto area = juce::Rectangle<float> (0.5f, 0.5f, (float) std::max (getWidth() - 1, 0), (float) std::max (getHeight() - 1, 0));
    g.setColour (Theme::dialogPanelBg.withAlpha ((juce::uint8) 0xf7));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (owner.getAccentColour().withAlpha ((juce::uint8) 0xb8));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    const int title = units (18.0f, uiScale), spacing = units (2.0f, uiScale);
    g.setColour (Theme::interfaceText);
    g.setFont (juce::Font ("Montserrat", 14.0f * uiScale, juce::Font::bold));
    for (int i = 0; i < boxCount(); ++i)
    {
        const auto& box = controls[(size_t) i];
        if (box.isVisible())
            g.drawText (box.getName(), box.getX(), box.getY() - title - spacing, box.getWidth(), title, juce::Justification::centred, true);
    }
}
} // namespace velmora::ui

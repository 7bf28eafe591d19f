// Geometry, scale and colours of the group settings panel.
#include "ui/groups/GroupSettingsPanel.h"

#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <algorithm>

namespace velmora::ui
{
using brevont::ui::Theme;

juce::Font GroupSettingsPanelStyle::labelFont (float scale)
{
    return juce::Font ("Montserrat", 14.0f * scale, juce::Font::bold);
}

void GroupSettingsPanelStyle::configureLabel (juce::Label& label, const juce::String& text, float scale)
{
    label.setText (text, juce::dontSendNotification);
    const auto font = labelFont (scale);
    if (label.getFont() != font)
    {
        label.setFont (font);
        label.repaint();
    }
    label.setJustificationType (juce::Justification::centred);
    label.setMinimumHorizontalScale (0.72f);
    label.setColour (juce::Label::textColourId, Theme::interfaceText.withAlpha ((juce::uint8) 0xC7));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
}

void GroupSettingsPanelStyle::configureEnvelopeControl (EnvelopeParameterControl& control, float scale,
                                                        float defaultValue, float value, const juce::String& text)
{
    control.setAccentColour (Theme::accentGroup);
    control.setUiScale (scale);
    control.setDefaultValue (std::clamp (defaultValue, 0.0f, 1.0f));
    control.setValue (std::clamp (value, 0.0f, 1.0f));
    control.setValueText (text);
}

// ---- colours and enablement -----------------------------------------------------------------------

void GroupSettingsPanel::applyComboColours (juce::ComboBox& box, bool enabled)
{
    const auto tone = enabled ? Theme::accentGroup : Theme::disabledText;
    box.setColour (juce::ComboBox::outlineColourId, tone.withAlpha ((juce::uint8) (enabled ? 0x9E : 0x70)));
    box.setColour (juce::ComboBox::buttonColourId, tone.withAlpha ((juce::uint8) (enabled ? 0x47 : 0x1F)));
    box.setColour (juce::ComboBox::textColourId, enabled ? Theme::interfaceText.withAlpha ((juce::uint8) 0xF0)
                                                         : Theme::disabledText.withAlpha ((juce::uint8) 0xDB));
}

void GroupSettingsPanel::applyLabelColour (juce::Label& label, bool enabled)
{
    label.setColour (juce::Label::textColourId, enabled ? Theme::interfaceText.withAlpha ((juce::uint8) 0xC7)
                                                        : Theme::disabledText.withAlpha ((juce::uint8) 0xEB));
}

void GroupSettingsPanel::applyControlColours (EnvelopeParameterControl& control, bool enabled)
{
    control.setAccentColour (enabled ? Theme::accentGroup : Theme::disabledText);
    control.setTextColours (enabled ? Theme::interfaceText.withAlpha ((juce::uint8) 0xC7)
                                    : Theme::disabledText.withAlpha ((juce::uint8) 0xEB),
                            enabled ? Theme::interfaceText.withAlpha ((juce::uint8) 0xF0)
                                    : Theme::disabledText.withAlpha ((juce::uint8) 0xDB));
}

void GroupSettingsPanel::setPart (juce::Component& c, bool enabled)
{
    c.setEnabled (enabled);
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        applyLabelColour (*label, enabled);
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        applyComboColours (*box, enabled);
    else if (auto* control = dynamic_cast<EnvelopeParameterControl*> (&c))
        applyControlColours (*control, enabled);
    c.repaint();
}

void GroupSettingsPanel::updateRoundRobinPositionState()
{
    const auto kind = settingsEnabled && roundRobinAvailable && roundRobinKindEditable;
    const auto position = settingsEnabled && roundRobinAvailable && roundRobinPositionEditable;
    setPart (roundRobinField.label, kind);
    setPart (roundRobinField.comboBox, kind);
    setPart (roundRobinPositionField.label, position);
    auto& control = roundRobinPositionField.control;
    control.setEnabled (position);
    control.setInterceptsMouseClicks (position, position);
    control.setColours (position ? Theme::accentGroup : Theme::disabledText,
                        position ? Theme::interfaceText.withAlpha ((juce::uint8) 0xF0)
                                 : Theme::disabledText.withAlpha ((juce::uint8) 0xDB));
}

void GroupSettingsPanel::updateVisualAccents()
{
    const auto e = settingsEnabled;
    const auto c = e && (! drumModeActive || drumLayerCcEnabled);
    const auto x = c && ! ccTriggerOff;

    for (auto* f : { &triggerField, &repeatField, &exclusiveGroupField })
    {
        setPart (f->label, e);
        setPart (f->comboBox, e);
    }
    setPart (polyphonyField.label, e && ! drumModeActive);
    setPart (polyphonyField.comboBox, e && ! drumModeActive);
    updateRoundRobinPositionState();

    for (juce::Component* part : { (juce::Component*) &ccRangeField.primaryLabel, (juce::Component*) &ccRangeField.secondaryLabel,
                                   (juce::Component*) &ccRangeField.lowControl, (juce::Component*) &ccRangeField.highControl,
                                   (juce::Component*) &ccTriggerField.label, (juce::Component*) &ccTriggerField.control })
        setPart (*part, c);
    for (juce::Component* part : { (juce::Component*) &crossfadeField.shapeLabel, (juce::Component*) &crossfadeField.rangeLabel,
                                   (juce::Component*) &crossfadeField.shapeBox, (juce::Component*) &crossfadeField.percentControl })
        setPart (*part, x);
    for (auto* range : { &velocityRangeField, &keyRangeField })
        for (juce::Component* part : { (juce::Component*) &range->primaryLabel, (juce::Component*) &range->secondaryLabel,
                                       (juce::Component*) &range->lowControl, (juce::Component*) &range->highControl })
            setPart (*part, e);
    setPart (transposeField.label, e);
    setPart (transposeField.control, e);
    setPart (portamentoLabel, e);
    portamentoToggle.setEnabled (e);
    const auto toggleText = e ? Theme::interfaceText.withAlpha ((juce::uint8) 0xF0)
                              : Theme::disabledText.withAlpha ((juce::uint8) 0xDB);
    portamentoToggle.setColour (juce::TextButton::textColourOffId, toggleText);
    portamentoToggle.setColour (juce::TextButton::textColourOnId, toggleText);
    portamentoToggle.repaint();

    const auto subtitleTone = e ? Theme::accentGroupText : Theme::disabledText;
    if (subtitleColour != subtitleTone)
    {
        subtitleColour = subtitleTone;
        repaint();
    }
}

// ---- scale and layout -----------------------------------------------------------------------------

std::vector<juce::Label*> GroupSettingsPanel::allLabels()
{
    return { &triggerField.label, &repeatField.label, &polyphonyField.label, &roundRobinField.label,
             &exclusiveGroupField.label, &portamentoLabel, &crossfadeField.shapeLabel, &crossfadeField.rangeLabel,
             &ccRangeField.primaryLabel, &ccRangeField.secondaryLabel, &velocityRangeField.primaryLabel,
             &velocityRangeField.secondaryLabel, &keyRangeField.primaryLabel, &keyRangeField.secondaryLabel,
             &ccTriggerField.label, &transposeField.label, &roundRobinPositionField.label };
}

std::vector<EnvelopeParameterControl*> GroupSettingsPanel::allValueControls()
{
    return { &ccRangeField.lowControl, &ccRangeField.highControl, &velocityRangeField.lowControl,
             &velocityRangeField.highControl, &keyRangeField.lowControl, &keyRangeField.highControl,
             &ccTriggerField.control, &transposeField.control, &crossfadeField.percentControl };
}

void GroupSettingsPanel::setUiScale (float newScale)
{
    SFZPanel::setUiScale (newScale);
    accentLookAndFeel.controlScale = uiScale;
    portamentoToggle.getProperties().set ("sfzControlScale", (double) uiScale);
    const auto font = GroupSettingsPanelStyle::labelFont (uiScale);
    for (auto* label : allLabels())
        if (label->getFont() != font)
            label->setFont (font);
    for (auto* control : allValueControls())
        control->setUiScale (uiScale);
    roundRobinPositionField.control.setUiScale (uiScale);
    resized();
    updateVisualAccents();
}

GroupSettingsPanel::Split GroupSettingsPanel::splitColumn (int x, int w, int m4) noexcept
{
    const auto s = std::min (m4, std::max (2, w) - 2);
    const auto a = std::min (w, std::max (1, (w - s) / 2));
    const auto r = w - a;
    const auto s2 = std::min (s, r);
    return { x, a, x + a + s2, r - s2 };
}

void GroupSettingsPanel::resized()
{
    layoutGrid (getWidth(), getHeight());
}

void GroupSettingsPanel::layoutGrid (int w, int h)
{
    const auto px = [this] (double k) { return std::max (1, roundHalfAway (k * uiScale)); };
    const auto pad = px (8), m4 = px (4), m2 = px (2), gap = px (8), labelH = px (18), maxControlH = px (28),
               minColumnW = px (88);

    const auto W = std::max (0, w - 2 * pad);
    const auto H = std::max (0, h - 2 * pad);
    const auto header = std::min (roundHalfAway (4.0 * uiScale + (double) getTitleFont().getHeight()), H);
    const auto W2 = W - 2 * m4;
    const auto H2 = H - header - 2 * m2;
    if (W2 <= 0 || H2 <= 0)
        return;

    const auto left = pad + m4;
    const auto columns = drumModeActive ? 6 : 7;
    const auto available = W2 - (columns + 1) * gap;
    const auto wide = available >= columns * minColumnW;

    // The narrow layout stacks two blocks of two rows below the grid: the controls shrink and the
    // whole stack is centred, so no row is pushed out of the panel.
    auto ch = std::min (maxControlH, std::max (1, std::max (1, (H2 - gap) / 2) - (m2 + labelH)));
    const auto narrowFixedH = 5 * gap + 6 * labelH + 4 * m2;
    if (! wide)
        ch = std::min (ch, std::max (1, (H2 - narrowFixedH) / 6));
    const auto rowH = labelH + m2 + ch;
    const auto gridH = gap + 2 * rowH;
    const auto contentH = wide ? gridH : narrowFixedH + 6 * ch;
    const auto top = std::max (0, (H2 - contentH) / 2) + header + pad + m2;
    const auto row2 = top + rowH + gap;

    const auto place = [&] (juce::Component& label, juce::Component* control, int x, int y, int width)
    {
        label.setBounds (x, y, width, labelH);
        if (control != nullptr)
            control->setBounds (x, y + labelH + m2, width, ch);
    };
    const auto placeSplit = [&] (juce::Component& label, RangeField& range, int x, int y, int width)
    {
        label.setBounds (x, y, width, labelH);
        const auto s = splitColumn (x, width, m4);
        range.lowControl.setBounds (s.lowX, y + labelH + m2, s.lowWidth, ch);
        range.highControl.setBounds (s.highX, y + labelH + m2, s.highWidth, ch);
    };

    if (wide)
    {
        const auto base = available / columns, rem = available % columns;
        std::array<int, 7> xs{}, ws{};
        for (int i = 0, x = left + gap; i < columns; ++i)
        {
            ws[(size_t) i] = base + (i < rem ? 1 : 0);
            xs[(size_t) i] = x;
            x += ws[(size_t) i] + gap;
        }
        const auto col = [&] (int i) { return std::pair (xs[(size_t) i], ws[(size_t) i]); };

        auto [x0, w0] = col (0);
        place (triggerField.label, &triggerField.comboBox, x0, top, w0);
        place (repeatField.label, &repeatField.comboBox, x0, row2, w0);
        auto [x1, w1] = col (1);
        place (ccTriggerField.label, &ccTriggerField.control, x1, top, w1);
        placeSplit (ccRangeField.secondaryLabel, ccRangeField, x1, row2, w1);
        auto [x2, w2] = col (2);
        place (crossfadeField.shapeLabel, &crossfadeField.shapeBox, x2, top, w2);
        place (crossfadeField.rangeLabel, &crossfadeField.percentControl, x2, row2, w2);
        auto [x3, w3] = col (3);
        place (roundRobinField.label, &roundRobinField.comboBox, x3, top, w3);
        place (roundRobinPositionField.label, &roundRobinPositionField.control, x3, row2, w3);
        auto [x4, w4] = col (4);
        if (! drumModeActive)
        {
            placeSplit (keyRangeField.secondaryLabel, keyRangeField, x4, top, w4);
            placeSplit (velocityRangeField.secondaryLabel, velocityRangeField, x4, row2, w4);
            auto [x5, w5] = col (5);
            place (transposeField.label, &transposeField.control, x5, top, w5);
            place (portamentoLabel, &portamentoToggle, x5, row2, w5);
            auto [x6, w6] = col (6);
            place (polyphonyField.label, &polyphonyField.comboBox, x6, top, w6);
            place (exclusiveGroupField.label, &exclusiveGroupField.comboBox, x6, row2, w6);
        }
        else
        {
            place (polyphonyField.label, &polyphonyField.comboBox, x4, top, w4);
            place (exclusiveGroupField.label, &exclusiveGroupField.comboBox, x4, row2, w4);
            auto [x5, w5] = col (5);
            place (velocityRangeField.primaryLabel, &velocityRangeField.highControl, x5, top, w5);
            place (velocityRangeField.secondaryLabel, &velocityRangeField.lowControl, x5, row2, w5);
        }
    }
    else
    {
        const auto colX = [&] (int i) { return left + i * (minColumnW + gap); };
        place (triggerField.label, &triggerField.comboBox, colX (0), top, minColumnW);
        place (repeatField.label, &repeatField.comboBox, colX (0), row2, minColumnW);
        place (roundRobinField.label, &roundRobinField.comboBox, colX (3), top, minColumnW);
        place (roundRobinPositionField.label, &roundRobinPositionField.control, colX (3), row2, minColumnW);
        const auto polyColumn = drumModeActive ? 4 : 6;
        if (! drumModeActive)
        {
            placeSplit (keyRangeField.secondaryLabel, keyRangeField, colX (4), top, minColumnW);
            placeSplit (velocityRangeField.secondaryLabel, velocityRangeField, colX (4), row2, minColumnW);
        }
        place (polyphonyField.label, &polyphonyField.comboBox, colX (polyColumn), top, minColumnW);
        place (exclusiveGroupField.label, &exclusiveGroupField.comboBox, colX (polyColumn), row2, minColumnW);

        const auto hw = std::min (minColumnW, std::max (1, (W2 - gap) / 2));
        const auto leftX = left, rightX = left + hw + gap;
        const auto blockH = 2 * labelH + m2 + gap + 2 * ch;
        const auto rowB = [&] (int y) { return y + labelH + m2 + ch + m2; };

        const auto y0 = top + gridH + gap;
        place (ccTriggerField.label, &ccTriggerField.control, leftX, y0, hw);
        placeSplit (ccRangeField.secondaryLabel, ccRangeField, leftX, rowB (y0), hw);
        place (crossfadeField.shapeLabel, &crossfadeField.shapeBox, rightX, y0, hw);
        place (crossfadeField.rangeLabel, &crossfadeField.percentControl, rightX, rowB (y0), hw);

        const auto y3 = y0 + blockH + gap;
        if (! drumModeActive)
        {
            place (transposeField.label, &transposeField.control, leftX, y3, hw);
            place (portamentoLabel, &portamentoToggle, leftX, rowB (y3), hw);
        }
        else
        {
            place (velocityRangeField.primaryLabel, &velocityRangeField.highControl, leftX, y3, hw);
            place (velocityRangeField.secondaryLabel, &velocityRangeField.lowControl, leftX, rowB (y3), hw);
        }
    }

    ccRangeField.primaryLabel.setBounds ({});
    keyRangeField.primaryLabel.setBounds ({});
    if (drumModeActive)
        for (juce::Component* c : { (juce::Component*) &keyRangeField.secondaryLabel, (juce::Component*) &keyRangeField.lowControl,
                                    (juce::Component*) &keyRangeField.highControl })
            c->setBounds ({});
    else
        velocityRangeField.primaryLabel.setBounds ({});
}
} // namespace velmora::ui

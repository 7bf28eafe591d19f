// Geometry, scale and colours of the group settings panel.
#include "ui/groups/GroupSettingsPanel.h"

#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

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
    // shareFontSizes replaces this font with the common caption size at the end of a layout, so
    // the height set here is only a starting point. The comparison spares a repaint when nothing
    // changes.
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
    // Going disabled changes more than the tone: the outline drops from alpha 0x9E to 0x70 and the
    // button fill from 0x47 to 0x1F, so a greyed box also recedes behind the active ones.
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
    // The first text colour uses the alphas of applyLabelColour and the second those of the combo
    // text in applyComboColours. Change them together, or the value boxes drift apart from the
    // fields beside them.
    control.setAccentColour (enabled ? Theme::accentGroup : Theme::disabledText);
    control.setTextColours (enabled ? Theme::interfaceText.withAlpha ((juce::uint8) 0xC7)
                                    : Theme::disabledText.withAlpha ((juce::uint8) 0xEB),
                            enabled ? Theme::interfaceText.withAlpha ((juce::uint8) 0xF0)
                                    : Theme::disabledText.withAlpha ((juce::uint8) 0xDB));
}

// Switches one child on or off and recolours it by its runtime type. The colours follow the
// argument rather than isEnabled(), which in JUCE is also false while a parent is disabled. A
// component of another type, such as a TextButton, gets only the enablement and a repaint, so its
// caller has to colour it.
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

// The kind box and the position box share two conditions, the panel being enabled and round robin
// being available, and each adds its own editable flag. One can therefore be locked while the
// other still takes edits.
void GroupSettingsPanel::updateRoundRobinPositionState()
{
    const auto kind = settingsEnabled && roundRobinAvailable && roundRobinKindEditable;
    const auto position = settingsEnabled && roundRobinAvailable && roundRobinPositionEditable;
    setPart (roundRobinField.label, kind);
    setPart (roundRobinField.comboBox, kind);
    setPart (roundRobinPositionField.label, position);
    auto& control = roundRobinPositionField.control;
    // The position box is an IntegerDragControl, which setPart has no colours for, so it is
    // handled here. While disabled it also stops intercepting the mouse, and clicks pass to
    // whatever lies behind it.
    control.setEnabled (position);
    control.setInterceptsMouseClicks (position, position);
    control.setColours (position ? Theme::accentGroup : Theme::disabledText,
                        position ? Theme::interfaceText.withAlpha ((juce::uint8) 0xF0)
                                 : Theme::disabledText.withAlpha ((juce::uint8) 0xDB));
}

void GroupSettingsPanel::updateVisualAccents()
{
    // Three nested conditions: e for the whole panel, c for the CC trigger and range, x for the
    // crossfade. In drum mode c also needs drumLayerCcEnabled. x needs a controller as well: with
    // the trigger off, the crossfade greys out but the trigger stays live, so the user can switch
    // it on again.
    const auto e = settingsEnabled;
    const auto c = e && (! drumModeActive || drumLayerCcEnabled);
    const auto x = c && ! ccTriggerOff;

    for (auto* f : { &triggerField, &repeatField, &exclusiveGroupField })
    {
        setPart (f->label, e);
        setPart (f->comboBox, e);
    }
    // Polyphony keeps its place in the drum layout but is disabled there, whatever the other flags
    // say.
    setPart (polyphonyField.label, e && ! drumModeActive);
    setPart (polyphonyField.comboBox, e && ! drumModeActive);
    updateRoundRobinPositionState();

    // The casts give the braced list one element type; without them the list of labels and
    // controls has no common type to deduce and the loop does not compile.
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
    // setPart would not colour a TextButton, so the toggle is set by hand. On and off share one
    // text colour, which means the text alone does not tell the two states apart.
    portamentoToggle.setEnabled (e);
    const auto toggleText = e ? Theme::interfaceText.withAlpha ((juce::uint8) 0xF0)
                              : Theme::disabledText.withAlpha ((juce::uint8) 0xDB);
    portamentoToggle.setColour (juce::TextButton::textColourOffId, toggleText);
    portamentoToggle.setColour (juce::TextButton::textColourOnId, toggleText);
    portamentoToggle.repaint();

    // This runs after many small state changes, so the whole panel is repainted only when the tone
    // differs from the one already stored.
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
    // Rebuilt on each call; the pointers refer to members and stay valid as long as the panel.
    // setUiScale and shareFontSizes both walk this list, so a label left out gets neither the new
    // scale nor the common caption size.
    return { &triggerField.label, &repeatField.label, &polyphonyField.label, &roundRobinField.label,
             &exclusiveGroupField.label, &portamentoLabel, &crossfadeField.shapeLabel, &crossfadeField.rangeLabel,
             &ccRangeField.primaryLabel, &ccRangeField.secondaryLabel, &velocityRangeField.primaryLabel,
             &velocityRangeField.secondaryLabel, &keyRangeField.primaryLabel, &keyRangeField.secondaryLabel,
             &ccTriggerField.label, &transposeField.label, &roundRobinPositionField.label };
}

std::vector<EnvelopeParameterControl*> GroupSettingsPanel::allValueControls()
{
    // The round-robin position box is missing because it is of another type; setUiScale passes the
    // scale to it separately.
    return { &ccRangeField.lowControl, &ccRangeField.highControl, &velocityRangeField.lowControl,
             &velocityRangeField.highControl, &keyRangeField.lowControl, &keyRangeField.highControl,
             &ccTriggerField.control, &transposeField.control, &crossfadeField.percentControl };
}

void GroupSettingsPanel::setUiScale (float newScale)
{
    // Must come first: everything below reads the uiScale member and not newScale, so the children
    // follow the value the panel actually holds.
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
    // A new scale does not alter the panel's bounds, so JUCE would not lay it out again by itself.
    // This also ends in shareFontSizes, which refits the full-size fonts set above.
    resized();
    updateVisualAccents();
}

// Shares a column between a low and a high box so that both widths and the gap add up to the width
// exactly. With width 101 and m4 4 the low box gets 48 at x and the high box 49 at x + 52, the odd
// pixel going to the high side. Tight columns give up the gap first: width 3 becomes 1 + 1 + 1,
// width 2 becomes 1 + 0 + 1. At width 1 the high box is empty, and neither width goes negative.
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
    // Scales a design size to whole pixels and keeps at least 1, so gaps and caption heights never
    // vanish at small scales.
    const auto px = [this] (double k) { return std::max (1, roundHalfAway (k * uiScale)); };
    const auto pad = px (8), m4 = px (4), m2 = px (2), gap = px (8), labelH = px (18), maxControlH = px (28),
               minColumnW = px (88);

    const auto W = std::max (0, w - 2 * pad);
    const auto H = std::max (0, h - 2 * pad);
    // The header holds the title plus a scaled margin, but no more than the height left inside the
    // padding.
    const auto header = std::min (roundHalfAway (4.0 * uiScale + (double) getTitleFont().getHeight()), H);
    const auto W2 = W - 2 * m4;
    const auto H2 = H - header - 2 * m2;
    // Without any room the children keep their previous bounds and the font sizes are not
    // recomputed.
    if (W2 <= 0 || H2 <= 0)
        return;

    const auto left = pad + m4;
    const auto columns = drumModeActive ? 6 : 7;
    const auto available = W2 - (columns + 1) * gap;
    // The single grid is used only if each column can have its minimum width. At scale 1 seven
    // columns need W2 of 7 * 88 + 8 * 8 = 680, the six of drum mode 6 * 88 + 7 * 8 = 584; anything
    // less takes the stacked layout.
    const auto wide = available >= columns * minColumnW;

    // The narrow layout stacks two grids of two rows: the range and choice fields above, the CC,
    // crossfade and transpose fields below, on shared columns. The controls shrink and the whole stack
    // is centred, so no row is pushed out of the panel.
    auto ch = std::min (maxControlH, std::max (1, std::max (1, (H2 - gap) / 2) - (m2 + labelH)));
    // The part of the narrow stack that cannot shrink: three gaps and four captions with their
    // margins, 3 * 8 + 4 * (18 + 2) = 104 at scale 1. With H2 at 180 each control then gets (180 -
    // 104) / 4 = 19 pixels instead of 28.
    const auto narrowFixedH = 3 * gap + 4 * (labelH + m2);
    if (! wide)
        ch = std::min (ch, std::max (1, (H2 - narrowFixedH) / 4));
    const auto rowH = labelH + m2 + ch;
    const auto gridH = gap + 2 * rowH;
    const auto contentH = wide ? gridH : narrowFixedH + 4 * ch;
    // Half of the spare height goes above the rows. When the content is taller than H2 the offset
    // is 0, so the first row starts right under the header and does not climb into it.
    const auto top = std::max (0, (H2 - contentH) / 2) + header + pad + m2;
    const auto row2 = top + rowH + gap;

    const auto place = [&] (juce::Component& label, juce::Component* control, int x, int y, int width)
    {
        label.setBounds (x, y, width, labelH);
        if (control != nullptr)
            control->setBounds (x, y + labelH + m2, width, ch);
    };
    // One caption spans the column and the low and high boxes share the row under it, at the same
    // height as the controls place() sets.
    const auto placeSplit = [&] (juce::Component& label, RangeField& range, int x, int y, int width)
    {
        label.setBounds (x, y, width, labelH);
        const auto s = splitColumn (x, width, m4);
        range.lowControl.setBounds (s.lowX, y + labelH + m2, s.lowWidth, ch);
        range.highControl.setBounds (s.highX, y + labelH + m2, s.highWidth, ch);
    };

    if (wide)
    {
        // The pixels lost in the division go one each to the first columns, so the grid fills the
        // width exactly. For 618 over 7 columns the base is 88 and the remainder 2: two columns of
        // 89 and five of 88. In drum mode the seventh entry of the arrays stays unused.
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
            // Key range, transpose and portamento have a place only outside drum mode, which is
            // why the grid has one column fewer there.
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
            // With a column to itself the velocity range is stacked rather than split: the high
            // box on top under its primary label, the low box below under the secondary one.
            place (velocityRangeField.primaryLabel, &velocityRangeField.highControl, x5, top, w5);
            place (velocityRangeField.secondaryLabel, &velocityRangeField.lowControl, x5, row2, w5);
        }
    }
    else
    {
        // Four columns (three for a drum layer), spread over the whole width like the wide grid.
        const auto n = drumModeActive ? 3 : 4;
        // Equal columns here, without spreading the remainder: for W2 = 410 and four columns each
        // gets (410 - 40) / 4 = 92, and the 2 pixels left over stay at the right edge.
        const auto cw = std::max (1, (W2 - (n + 1) * gap) / n);
        const auto colX = [&] (int i) { return left + gap + i * (cw + gap); };
        place (triggerField.label, &triggerField.comboBox, colX (0), top, cw);
        place (repeatField.label, &repeatField.comboBox, colX (0), row2, cw);
        place (roundRobinField.label, &roundRobinField.comboBox, colX (1), top, cw);
        place (roundRobinPositionField.label, &roundRobinPositionField.control, colX (1), row2, cw);
        if (! drumModeActive)
        {
            placeSplit (keyRangeField.secondaryLabel, keyRangeField, colX (2), top, cw);
            placeSplit (velocityRangeField.secondaryLabel, velocityRangeField, colX (2), row2, cw);
        }
        // The last column is index 3 normally and 2 for a drum layer, where it takes the place the
        // key and velocity ranges have otherwise.
        place (polyphonyField.label, &polyphonyField.comboBox, colX (n - 1), top, cw);
        place (exclusiveGroupField.label, &exclusiveGroupField.comboBox, colX (n - 1), row2, cw);

        const auto row3 = row2 + rowH + gap, row4 = row3 + rowH + gap;
        // The lower two rows reuse the same columns. Outside drum mode the fourth has nothing
        // here; for a drum layer the third holds the stacked velocity boxes, below polyphony and
        // exclusive group.
        place (ccTriggerField.label, &ccTriggerField.control, colX (0), row3, cw);
        placeSplit (ccRangeField.secondaryLabel, ccRangeField, colX (0), row4, cw);
        place (crossfadeField.shapeLabel, &crossfadeField.shapeBox, colX (1), row3, cw);
        place (crossfadeField.rangeLabel, &crossfadeField.percentControl, colX (1), row4, cw);
        if (! drumModeActive)
        {
            place (transposeField.label, &transposeField.control, colX (2), row3, cw);
            place (portamentoLabel, &portamentoToggle, colX (2), row4, cw);
        }
        else
        {
            place (velocityRangeField.primaryLabel, &velocityRangeField.highControl, colX (2), row3, cw);
            place (velocityRangeField.secondaryLabel, &velocityRangeField.lowControl, colX (2), row4, cw);
        }
    }

    // Labels and boxes the current mode does not place get empty bounds, which also wipes the
    // position a previous mode gave them. shareFontSizes skips labels with empty bounds, so an
    // unused caption cannot shrink the others.
    ccRangeField.primaryLabel.setBounds ({});
    keyRangeField.primaryLabel.setBounds ({});
    if (drumModeActive)
        for (juce::Component* c : { (juce::Component*) &keyRangeField.secondaryLabel, (juce::Component*) &keyRangeField.lowControl,
                                    (juce::Component*) &keyRangeField.highControl })
            c->setBounds ({});
    else
        velocityRangeField.primaryLabel.setBounds ({});
    // Has to stay last, because it measures the texts against the bounds just set.
    shareFontSizes();
}

std::vector<juce::ComboBox*> GroupSettingsPanel::allComboBoxes()
{
    return { &triggerField.comboBox, &repeatField.comboBox, &polyphonyField.comboBox, &roundRobinField.comboBox,
             &exclusiveGroupField.comboBox, &crossfadeField.shapeBox };
}

// The cap only ever lowers the inherited height; 0 means no cap, the state shareFontSizes needs
// while it measures.
juce::Font GroupSettingsPanel::AccentLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    auto font = AccentComboBoxLookAndFeel::getComboBoxFont (box);
    if (comboFontCap > 0.0f && comboFontCap < font.getHeight())
        font.setHeight (comboFontCap);
    return font;
}

void GroupSettingsPanel::AccentLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    AccentComboBoxLookAndFeel::positionComboBoxText (box, label);
    // No arrow is drawn, so the text may come closer to the rounded sides than a label's usual border.
    const auto side = std::max (2, roundHalfAway (3.0 * controlScale));
    // Set after the base class has positioned the label, so this border is the one that stays. The
    // sides are 3 pixels at scale 1 and never below 2.
    label.setBorderSize ({ 1, side, 1, side });
}

// JUCE's ComboBox keeps its text label private, so it is looked up among the children. The box
// owns it and may replace it when its look changes, so use the pointer at once and do not store
// it.
juce::Label* GroupSettingsPanel::comboText (juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// Gives the captions one common height and the values another, each set by the text that fits
// worst. Both start at the label font's height, shrink as needed and stop at the minimum the value
// controls allow. It depends on finished bounds, so it belongs after a layout.
void GroupSettingsPanel::shareFontSizes()
{
    const auto base = GroupSettingsPanelStyle::labelFont (uiScale).getHeight();
    const auto floor = EnvelopeParameterControl::minFontHeight (uiScale);
    // Text width grows with the font height, so the height a text fits at is the base scaled by the
    // room over the width; half-pixel steps keep the sizes from flickering between layouts.
    const auto fitting = [] (float height, float room, float width)
    {
        // Rounds down, so the result still fits: height 14 with 40 pixels of room for a text 50
        // wide gives floor (22.4) / 2 = 11. An empty text has no width to divide by and keeps the
        // full height.
        return width <= room || width <= 0.0f ? height : std::floor (2.0f * height * room / width) * 0.5f;
    };

    auto caption = base;
    for (auto* label : allLabels())
        if (! label->getBounds().isEmpty() && label->getText().isNotEmpty())
        {
            // The width is measured in the full-size font, not the label's current one, which an
            // earlier layout may have shrunk. The result then depends only on the present bounds
            // and captions.
            const auto room = (float) getLookAndFeel().getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds()).getWidth();
            caption = std::min (caption, fitting (base, room, GroupSettingsPanelStyle::labelFont (uiScale).getStringWidthFloat (label->getText())));
        }
    caption = std::max (caption, floor);
    captionFontHeight = caption;
    const auto captionFont = GroupSettingsPanelStyle::labelFont (uiScale).withHeight (caption);
    for (auto* label : allLabels())
        if (label->getFont() != captionFont)
        {
            label->setFont (captionFont);
            label->repaint();
        }

    // Combo texts: every item a box can show, so the size does not change with the selection.
    accentLookAndFeel.comboFontCap = 0.0f;
    // The cap was cleared just above because getComboBoxFont applies it: with the old cap still in
    // force, a size shrunk in a narrow layout could never grow back in a wide one.
    auto value = base;
    for (auto* box : allComboBoxes())
    {
        if (box->getBounds().isEmpty())
            continue;
        const auto font = accentLookAndFeel.getComboBoxFont (*box);
        value = std::min (value, font.getHeight());
        // The room comes from the inner text label, less its border, since the box itself is wider
        // than the area its text can use.
        auto* text = comboText (*box);
        if (text == nullptr)
            continue;
        const auto room = (float) text->getBorderSize().subtractedFrom (text->getLocalBounds()).getWidth();
        for (int i = 0; i < box->getNumItems(); ++i)
            value = std::min (value, fitting (font.getHeight(), room, font.getStringWidthFloat (box->getItemText (i))));
    }
    value = std::max (value, floor);
    accentLookAndFeel.comboFontCap = value;
    // The toggle is neither a combo box nor a value control, so the common value height travels to
    // it as a component property.
    portamentoToggle.getProperties().set ("sfzValueFontHeight", (double) value);
    portamentoToggle.repaint();
    for (auto* box : allComboBoxes())
    {
        // A changed cap does not change the box's size, so the repositioning has to be requested
        // here.
        box->resized(); // the text label takes the capped font
        box->repaint();
    }
    // The value controls follow the size found from the combo texts as an upper limit; their own
    // texts play no part in finding it.
    for (auto* control : allValueControls())
        control->setMaxFontHeight (value);
}
} // namespace velmora::ui

/*
 * Implements one row of the group list, with an editable name, an on/off switch and an optional
 * round-robin badge. User actions leave through callbacks, while the setters for name and switch
 * update the display without notifying anyone. Layout runs from both edges: the switch goes to the
 * right, the badge is placed relative to it, and the name gets the remaining width. The selected,
 * lane and enabled states drive the colours, so the label style has to be refreshed when one of
 * them changes. A reorder drag is bracketed by a flag set on press and cleared on release.
 */
#include "ui/groups/GroupItemComponent.h"

#include "ui/kit/GreyedAccent.h"
#include "ui/kit/PanelFrame.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

namespace velmora::ui
{
using brevont::ui::Theme;

namespace
{
const juce::Colour disabledText (0xFF4D4D4D);

int px (double n, float s)
{
    // The minimum of 1 px keeps small measures visible at low scales; it also means that an input
    // of 0 gives 1.
    return std::max (1, roundHalfAway (n * s));
}

juce::String nameOrDefault (const juce::String& name, int id)
{
    // Names made up of spaces count as empty, so group 7 would become "Group 7". The constructor,
    // setGroupName and nameEdited share this rule.
    const auto trimmed = name.trim();
    return trimmed.isEmpty() ? "Group " + juce::String (id) : trimmed;
}
} // namespace

//==============================================================================
class GroupItemComponent::GroupNameEditableLabel : public juce::Label
{
public:
    // Copied from the row by setUiScale; it sets the text indent when an editor opens.
    float uiScale = 1.0f;

    juce::TextEditor* createEditorComponent() override
    {
        auto* textEditor = juce::Label::createEditorComponent();
        textEditor->setSelectAllWhenFocused (true);
        applyEditorStyle (*textEditor);
        return textEditor;
    }

    void editorShown (juce::TextEditor* textEditor) override
    {
        juce::Label::editorShown (textEditor);
        // The label puts its text into the editor after creating it, so the style is applied again
        // to cover that text.
        applyEditorStyle (*textEditor);
        juce::Component::SafePointer<juce::TextEditor> weak (textEditor);
        // Selecting is postponed until the current event has been handled, so that the click which
        // opened the editor can't undo it. The editor may be gone by then, in which case the safe
        // pointer is null.
        juce::MessageManager::callAsync ([weak]
                                         {
                                             if (weak != nullptr)
                                                 weak->selectAll();
                                         });
    }

private:
    void applyEditorStyle (juce::TextEditor& textEditor) const
    {
        textEditor.applyFontToAllText (getFont());
        textEditor.setJustification (juce::Justification::centredLeft);
        textEditor.setMultiLine (false, false);
        textEditor.setReturnKeyStartsNewLine (false);
        textEditor.setScrollbarsShown (false);
        textEditor.setBorder (juce::BorderSize<int> (0));
        // A zero border with a small left indent keeps the text near where the label shows it; the
        // indent is at least 2 px.
        textEditor.setIndents (std::max (2, roundHalfAway (3.0 * uiScale)), 0);
        textEditor.setColour (juce::TextEditor::textColourId, Theme::interfaceText);
        textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xEB181818));
        textEditor.setColour (juce::TextEditor::outlineColourId, Theme::interfaceText.withAlpha ((juce::uint8) 0x47));
        textEditor.setColour (juce::TextEditor::focusedOutlineColourId, Theme::accentGroup.withAlpha ((juce::uint8) 0x94));
        textEditor.setColour (juce::TextEditor::highlightColourId, Theme::accentGroup.withAlpha ((juce::uint8) 0xD1));
        textEditor.setColour (juce::TextEditor::highlightedTextColourId, Theme::interfaceText);
    }
};

//==============================================================================
class GroupItemComponent::GroupEnableSwitch : public juce::Button
{
public:
    GroupEnableSwitch() : juce::Button ("Group on off") {}

    float uiScale = 1.0f;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        auto colour = getToggleState() ? Theme::interfaceText : juce::Colour (0xFF606060);
        // Pressed wins over hovered: the colour is faded while the button is down and brightened
        // only when the pointer merely rests on it.
        if (down)
            colour = colour.withAlpha ((juce::uint8) std::min (255, roundHalfAway (colour.getAlpha() * 0.7)));
        else if (highlighted)
            colour = colour.brighter (0.12f);

        const auto w = (float) getWidth(), h = (float) getHeight();
        const auto cx = w / 2.0f, cy = h / 2.0f;
        // The radius is a third of the shorter side, about 9.2 px for a 28 px switch.
        const auto r = std::min (w, h) * 0.66f * 0.5f;
        const auto thickness = std::max (1.7f, 2.0f * uiScale);
        const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        juce::Path arc;
        // Angles run clockwise from the top, so 45 to 315 degrees leaves a quarter open there for
        // the stem. The centre is lowered by 0.12 r because the stem rises above it, which
        // balances the symbol in its bounds.
        arc.addCentredArc (cx, cy + 0.12f * r, r, r, 0.0f, juce::MathConstants<float>::pi / 4.0f,
                           juce::MathConstants<float>::pi * 7.0f / 4.0f, true);
        g.setColour (colour);
        g.strokePath (arc, stroke);

        juce::Path stem;
        stem.startNewSubPath (cx, cy - 1.02f * r);
        stem.lineTo (cx, cy + 0.16f * r);
        g.strokePath (stem, stroke);
    }
};

//==============================================================================
GroupItemComponent::GroupItemComponent (int id, juce::String name)
    : editGroupId (id), groupName (nameOrDefault (name, id)), nameLabel (std::make_unique<GroupNameEditableLabel>()),
      enableSwitch (std::make_unique<GroupEnableSwitch>())
{
    nameLabel->setText (groupName, juce::dontSendNotification);
    // A single click doesn't edit but a double click does, and losing the focus commits the text
    // instead of discarding it.
    nameLabel->setEditable (false, true, false);
    nameLabel->setJustificationType (juce::Justification::centredLeft);
    nameLabel->onTextChange = [this] { nameEdited(); };
    // Presses on the label or its children are also delivered to this row, so clicking the name
    // selects the group. mouseDown has to filter out those meant for the open editor.
    nameLabel->addMouseListener (this, true);

    enableSwitch->setClickingTogglesState (true);
    enableSwitch->setToggleState (true, juce::dontSendNotification);
    enableSwitch->onClick = [this] { switchClicked(); };

    addAndMakeVisible (*nameLabel);
    addAndMakeVisible (*enableSwitch);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    updateLabelStyle();
}

GroupItemComponent::~GroupItemComponent()
{
    // The label still exists here, because members are destroyed after the destructor body; it
    // must not keep a pointer to this row.
    nameLabel->removeMouseListener (this);
}

juce::Label& GroupItemComponent::getNameLabel() noexcept
{
    return *nameLabel;
}

juce::Button& GroupItemComponent::getEnableSwitch() noexcept
{
    return *enableSwitch;
}

void GroupItemComponent::setGroupName (juce::String name)
{
    // The name is normalised before the comparison, so a name differing only in outer spaces
    // causes no update. onNameChanged is not called from here.
    name = nameOrDefault (name, editGroupId);
    if (name == groupName)
        return;
    groupName = name;
    nameLabel->setText (groupName, juce::dontSendNotification);
    updateLabelStyle();
    repaint();
}

void GroupItemComponent::setEnabledSwitchState (bool on)
{
    // Sets just the switch's appearance. The enabled field is left alone, and without a
    // notification switchClicked doesn't run.
    enableSwitch->setToggleState (on, juce::dontSendNotification);
}

void GroupItemComponent::setUiScale (float scale)
{
    // NaN falls back to 1 before the clamp, which would otherwise let it through.
    uiScale = juce::jlimit (0.5f, 2.0f, std::isnan (scale) ? 1.0f : scale);
    enableSwitch->uiScale = std::max (0.5f, uiScale);
    enableSwitch->repaint();
    nameLabel->uiScale = uiScale;
    updateLabelStyle();
    // Called directly because a new scale changes the child bounds even though the row's own size
    // stays the same.
    resized();
    repaint();
}

void GroupItemComponent::updateLabelStyle()
{
    const juce::Font font ("Montserrat", 14.0f * uiScale, juce::Font::bold);
    // The font is set only when it differs, which spares the label needless updates.
    if (nameLabel->getFont() != font)
    {
        nameLabel->setFont (font);
        nameLabel->repaint();
    }

    juce::Colour text = disabledText;
    if (enabled)
        text = Theme::interfaceText.withAlpha ((juce::uint8) (selected ? 0xFA : isLane ? 0xAD : 0xD6));
    nameLabel->setColour (juce::Label::textColourId, text);
    nameLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    nameLabel->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    nameLabel->setColour (juce::Label::textWhenEditingColourId, Theme::interfaceText);
    nameLabel->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xEB181818));
    nameLabel->setColour (juce::Label::outlineWhenEditingColourId, Theme::interfaceText.withAlpha ((juce::uint8) 0x47));
    // The label copies its explicitly set colours to the editor it creates, so setting text editor
    // colours on the label does have an effect.
    nameLabel->setColour (juce::TextEditor::focusedOutlineColourId, Theme::accentGroup.withAlpha ((juce::uint8) 0x94));
    nameLabel->setColour (juce::TextEditor::highlightColourId, Theme::accentGroup.withAlpha ((juce::uint8) 0xD1));
    nameLabel->setColour (juce::TextEditor::highlightedTextColourId, Theme::interfaceText);
}

bool GroupItemComponent::showsBadge() const noexcept
{
    // Positions count from 1, so 0 or less means there is no number to show.
    return ! isLane && roundRobinKind != RoundRobinKind::none && roundRobinPosition >= 1;
}

juce::Rectangle<int> GroupItemComponent::getBadgeBounds() const
{
    const auto s = uiScale;
    const auto w = px (40, s), h = px (22, s);
    // The box starts 46 units left of the switch and is 40 wide, leaving a gap of 6. It reads the
    // switch's position, so resized has to have placed the switch first.
    return { enableSwitch->getX() - px (46, s), (getHeight() - h) / 2, w, h };
}

void GroupItemComponent::resized()
{
    const auto s = uiScale;
    const auto pad = px (8, s);
    // Example at scale 1, 200 x 40 px, indent level 1: the inner width is 184, the indent 18 and
    // the switch slot 28, so the switch lands at x = 164, y = 6. The remaining 138 shrink to 92
    // with a badge. The label then starts at x = 28 and is 80 wide, ending 10 px before the badge
    // at 118.
    const auto innerW = std::max (0, getWidth() - 2 * pad);
    const auto h = std::max (0, getHeight());
    const auto indent = std::min (innerW, px (indentLevel * 18.0, s));
    const auto switchSize = px (28, s);
    const auto slot = std::min (innerW - indent, switchSize);
    // If the row is too narrow for the whole switch, the slot shrinks but the switch keeps its
    // size and stays centred on the slot.
    enableSwitch->setBounds (pad + innerW - slot + (slot - switchSize) / 2, (h - switchSize) / 2, switchSize,
                             switchSize);

    auto room = innerW - indent - slot;
    // The badge takes its width from the name, so a change in what showsBadge returns needs a new
    // layout as well as a repaint.
    if (showsBadge())
        room -= std::min (room, px (46, s));
    const auto gapX = px (2, s), gapY = px (5, s);
    nameLabel->setBounds (pad + indent + gapX, gapY, std::max (0, room - std::min (room, px (8, s)) - 2 * gapX),
                          std::max (0, h - 2 * gapY));
}

std::pair<juce::Colour, juce::Colour> GroupItemComponent::gradientColours (bool isSelected, bool lane, bool on)
{
    juce::Colour top (0xFF323232), bottom (0xFF141414);
    // Selection takes precedence over lane. Being off is applied last, so an unselected and a
    // selected row still differ when greyed.
    if (isSelected)
    {
        top = Theme::accentGroup.brighter (0.12f);
        bottom = Theme::accentGroup.darker (0.72f);
    }
    else if (lane)
    {
        top = juce::Colour (0xFF262626);
        bottom = juce::Colour (0xFF0E0E0E);
    }
    if (! on)
    {
        top = brevont::ui::greyedAccent (top).darker (0.34f);
        bottom = brevont::ui::greyedAccent (bottom).darker (0.34f);
    }
    return { top, bottom };
}

void GroupItemComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto [top, bottom] = gradientColours (selected, isLane, enabled);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) getHeight(), false));
    g.fillRoundedRectangle (bounds, 8.0f);
    brevont::ui::drawPanelFrameBorder (g, bounds, juce::Colour (0xFF050505),
                                       juce::Colour (enabled ? 0xCC464646 : 0x70303030), 8.0f);

    if (! showsBadge())
        return;
    const auto s = uiScale;
    // The badge fades with the row: both its outline and its text switch to weaker colours when
    // the group is off.
    const auto badge = getBadgeBounds().toFloat();
    g.setColour (Theme::accentGroup.withAlpha ((juce::uint8) (enabled ? 0x99 : 0x33)));
    g.drawRoundedRectangle (badge, 3.0f * s, std::max (s, 1.0f));
    g.setColour (enabled ? Theme::interfaceText : disabledText);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 11.0f * s, juce::Font::bold));
    g.drawText ("RR" + juce::String (roundRobinPosition), badge, juce::Justification::centred, true);
}

void GroupItemComponent::nameEdited()
{
    const auto newName = nameOrDefault (nameLabel->getText(), editGroupId);
    // Shows the cleaned name when it differs from what was typed, without triggering another edit.
    if (nameLabel->getText() != newName)
        nameLabel->setText (newName, juce::dontSendNotification);
    const auto oldName = groupName;
    // The new name is stored before the callback, so a listener that reads the row sees it. A
    // false result restores the old name in both field and label; with no callback set, the edit
    // stands.
    groupName = newName;
    if (onNameChanged && ! onNameChanged (oldName, newName))
    {
        groupName = oldName;
        nameLabel->setText (oldName, juce::dontSendNotification);
    }
    updateLabelStyle();
}

void GroupItemComponent::switchClicked()
{
    // The button has already flipped its own state when this runs, so the value read here is the
    // new one.
    const auto on = enableSwitch->getToggleState();
    if (on == enabled)
    {
        setEnabledSwitchState (enabled);
        return;
    }
    // Field, switch and label agree before the listener is told.
    enabled = on;
    setEnabledSwitchState (enabled);
    updateLabelStyle();
    if (onEnabledChanged)
        onEnabledChanged (enabled);
    repaint();
}

void GroupItemComponent::mouseDown (const juce::MouseEvent& e)
{
    // The label's editor exists only during editing; the null check makes the test false the rest
    // of the time. Child components count as inside.
    const auto inside = [&e] (juce::Component* c)
    { return c != nullptr && (e.originalComponent == c || c->isParentOf (e.originalComponent)); };
    if (inside (enableSwitch.get()) || inside (nameLabel->getCurrentTextEditor()))
        return;

    // Tested before the left button, because on macOS a Ctrl-click is a popup request made with
    // the left button.
    if (e.mods.isPopupMenu())
    {
        if (onContextMenuRequested)
            onContextMenuRequested (localPointToGlobal (e.getEventRelativeTo (this).getPosition()));
        return;
    }
    if (! e.mods.isLeftButtonDown())
        return;
    // With Shift also held, or with no reorder listener, the press falls through to ordinary
    // selection.
    if (e.mods.isCommandDown() && ! e.mods.isShiftDown() && onReorderDragStarted)
    {
        reorderDragActive = true;
        // Keeps an enclosing viewport from scrolling by drag while the row is being moved.
        setViewportIgnoreDragFlag (true);
        onReorderDragStarted (e);
        return;
    }
    if (onSelectRequested)
        onSelectRequested (e);
}

void GroupItemComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Drags that didn't begin as a reorder are ignored, so moving the mouse after a plain
    // selection does nothing.
    if (reorderDragActive && onReorderDragMoved)
        onReorderDragMoved (e);
}

void GroupItemComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! reorderDragActive)
        return;
    // The flag and the viewport setting are restored before the callback, as no member may be
    // touched after it.
    reorderDragActive = false;
    setViewportIgnoreDragFlag (false);
    if (auto ended = onReorderDragEnded) // a copy: the call may destroy this row
        ended (e);
}
} // namespace velmora::ui

/*
 * Runs the panel's drum mode, in which a note keyboard, a layer strip and four send controls take
 * the place of the scrolling group list. The controls are built hidden, and user actions on them
 * leave through optional callbacks that are tested before being called. Selections and send levels
 * come back in through setters that clamp or filter their input first. Building has to happen
 * before layout, scaling or a mode switch, because those dereference the send controls without a
 * null check. The note menu is shown asynchronously, and its result is routed by the item ids it
 * was built with.
 */
#include "ui/groups/GroupSettingsPanel.h"
#include "ui/groups/GroupsPanel.h"
#include "ui/groups/GroupsPanelToneReorderDrag.h"

#include "ui/kit/LeadingNumber.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;

int px (float v, float s)
{
    return designLength (v, s);
}

juce::String sendCaption (int i)
{
    return "Send FX " + juce::String (i + 1);
}
} // namespace

void GroupsPanel::initialiseDrumControls()
{
    auto& k = drumKeyboard;
    k.setAvailableRange (0, 127);
    k.setScrollButtonsVisible (false);
    k.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0xFFE6E6E0));
    k.setColour (juce::MidiKeyboardComponent::blackNoteColourId, juce::Colours::black);
    k.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x6B));
    k.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, Theme::accentGroup.withAlpha ((juce::uint8) 0x33));
    k.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, Theme::accentGroup.withAlpha ((juce::uint8) 0x5C));
    k.setColour (juce::MidiKeyboardComponent::textLabelColourId, juce::Colour (0xFF121212));
    k.setHighlightColour (Theme::accentGroup);
    k.onNoteSelected = [this] (int note) { if (onDrumNoteSelected) onDrumNoteSelected (note); };
    // The callback that takes the whole selection wins. The single-note one is a fallback and then
    // gets just the focused note, so one change is not reported through both.
    k.onSelectionChanged = [this] (int focused, const std::vector<int>& notes)
    {
        if (onDrumNotesSelected)
            onDrumNotesSelected (focused, notes);
        else if (onDrumNoteSelected)
            onDrumNoteSelected (focused);
    };
    k.onNoteAuditionStart = [this] (int note, float velocity) { if (onDrumNotePressed) onDrumNotePressed (note, velocity); };
    k.onNoteAuditionStop = [this] (int note) { if (onDrumNoteReleased) onDrumNoteReleased (note); };
    k.onNoteContextMenu = [this] (int note, juce::Point<int> screen) { showDrumNoteMenu (note, screen); };

    layerStrip.onLayerFocused = [this] (int layer) { if (onDrumLayerSelected) onDrumLayerSelected (layer); };
    layerStrip.onLayersMoved = [this] (const std::vector<int>& moved, int insertIndex)
    { if (onDrumLayersReordered) onDrumLayersReordered (moved, insertIndex); };

    for (int i = 0; i < 4; ++i)
    {
        auto& label = sendLabels[(std::size_t) i];
        GroupSettingsPanelStyle::configureLabel (label, sendCaption (i), uiScale);
        label.setJustificationType (juce::Justification::centredLeft);

        auto& control = sendControls[(std::size_t) i];
        control = std::make_unique<EnvelopeParameterControl> (juce::String());
        control->setAccentColour (Theme::accentSendFx);
        control->setTextColours (Theme::interfaceText.withAlpha ((juce::uint8) 0x00), Theme::interfaceText.withAlpha ((juce::uint8) 0xF0));
        control->setDefaultValue (0.0f);
        control->setValueTextEditor (formatSendLevel, parseSendLevel);
        control->setValueText (formatSendLevel (0.0f));
        // The index is captured by value because the loop variable is gone when the callback runs.
        // The text is refreshed before the level is passed on, so the display is right even with
        // no listener attached.
        control->onValueChange = [this, i] (float level)
        {
            auto& c = *sendControls[(std::size_t) i];
            c.setValueText (formatSendLevel (level));
            c.repaint();
            if (onDrumSendLevelChanged)
                onDrumSendLevelChanged (i, level);
        };
        // addChildComponent leaves a component invisible, unlike addAndMakeVisible, so nothing
        // here shows until setDrumModeActive (true).
        addChildComponent (label);
        addChildComponent (*control);
    }
    addChildComponent (drumKeyboard);
    addChildComponent (layerStrip);
}

void GroupsPanel::setDrumModeActive (bool drums)
{
    // A tone drag refers to the list being shown or hidden, so it is dropped before the mode
    // changes.
    toneReorderDrag.reset();
    drumModeActive = drums;
    title = drums ? "Notes" : "Groups";
    viewport.setVisible (! drums);
    drumKeyboard.setVisible (drums);
    layerStrip.setVisible (drums);
    for (int i = 0; i < 4; ++i)
    {
        sendLabels[(std::size_t) i].setVisible (drums);
        sendControls[(std::size_t) i]->setVisible (drums);
    }
    // Must follow the assignment of drumModeActive: resized() reads it to decide whether the
    // viewport or the drum controls get the list area.
    resized();
    repaint();
}

// MIDI notes 0 to 127 contain 75 white keys, so this width makes the full range fill the height:
// 750 px gives 10 px a key. The floor of 1 keeps the width positive for tiny heights.
float GroupsPanel::drumKeyWidthFor (int listHeight)
{
    return std::max (1.0f, (float) listHeight / 75.0f);
}

void GroupsPanel::layoutDrumControls (juce::Rectangle<int> area)
{
    // resized() passes an empty rectangle while groups are shown, which collapses the drum
    // controls instead of leaving stale bounds.
    if (area.isEmpty())
    {
        drumKeyboard.setBounds ({});
        layerStrip.setBounds ({});
        for (int i = 0; i < 4; ++i)
        {
            sendLabels[(std::size_t) i].setBounds ({});
            sendControls[(std::size_t) i]->setBounds ({});
        }
        return;
    }
    const auto s = uiScale;
    const auto x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto kw = std::min (w, px (92, s));
    if (const auto keyWidth = drumKeyWidthFor (h); ! juce::approximatelyEqual (keyWidth, drumKeyboard.getKeyWidth()))
        drumKeyboard.setKeyWidth (keyWidth);
    drumKeyboard.setBounds (x0 + w - kw, y0, kw, h);

    // Uses the keyboard position set just above. The clamp to 0 covers a panel too narrow for
    // anything beside the keyboard.
    const auto free = std::max (0, drumKeyboard.getX() - px (4, s) - x0);
    // The strip is centred in the free space. In design units, a width of 300 puts the keyboard at
    // 208, leaves 204 free, and starts the 115 wide strip at 44.
    const auto sw = std::min (free, px (111, s) + 2 * px (2, s));
    layerStrip.setBounds (x0 + (free - sw) / 2, y0, sw, h);

    const auto a = px (2, s), lh = px (18, s), ch = px (28, s), gap = px (12, s), bottom = px (6, s);
    const auto sendW = std::min (px (74, s), px (88, s) - 2 * a);
    const auto x = x0 + px (8, s) + a;
    // The send stack is anchored to the bottom, so its top is found by subtracting its full
    // height. In design units that is 6 + 4 * (2 + 18 + 28) + 3 * 12 = 234 above the lower edge.
    auto y = y0 + h - bottom - 4 * (a + lh + ch) - 3 * gap;
    for (int i = 0; i < 4; ++i)
    {
        auto& label = sendLabels[(std::size_t) i];
        auto& control = *sendControls[(std::size_t) i];
        label.setBounds (x, y, sendW, lh);
        control.setBounds (x, y + a + lh, sendW, ch);
        // The stack can overlap the layer strip, which spans the full height, so the sends are
        // raised above it. Passing false leaves keyboard focus where it is.
        label.toFront (false);
        control.toFront (false);
        y += gap + a + lh + ch;
    }
}

void GroupsPanel::scaleDrumControls()
{
    layerStrip.setUiScale (uiScale);
    for (int i = 0; i < 4; ++i)
    {
        auto& label = sendLabels[(std::size_t) i];
        // Passing the label's own text back keeps its caption while the style is redone for the
        // new scale. The justification is then applied again, in the same order as at set-up.
        GroupSettingsPanelStyle::configureLabel (label, label.getText(), uiScale);
        label.setJustificationType (juce::Justification::centredLeft);
        sendControls[(std::size_t) i]->setUiScale (uiScale);
    }
}

//==============================================================================
void GroupsPanel::setSelectedDrumNotes (std::vector<int> notes, int focusedNote, juce::NotificationType)
{
    // Clamping comes before the duplicate test, so 127 and 130 end up as one entry. An empty
    // request falls back to the focused note, which means the keyboard is always given at least
    // one.
    std::vector<int> list;
    for (auto n : notes)
        if (const auto c = juce::jlimit (0, 127, n); std::find (list.begin(), list.end(), c) == list.end())
            list.push_back (c);
    const auto focus = juce::jlimit (0, 127, focusedNote);
    if (list.empty())
        list.push_back (focus);
    // Has to run before the sort, so that a focus outside the selection falls back to the first
    // note the caller listed, not the lowest. Notes 40, 36 with focus 50 show 40.
    const auto shown = std::find (list.begin(), list.end(), focus) != list.end() ? focus : list.front();
    std::sort (list.begin(), list.end());
    drumKeyboard.setSelectedNotes (std::move (list), shown);
}

void GroupsPanel::setSelectedDrumLayers (const std::vector<int>& layers, int focusedLayer)
{
    // Layers are checked against the strip's current names, so the names must be set first. Unlike
    // notes, bad indices are dropped, not clamped.
    const auto count = layerStrip.layerNames.size();
    std::vector<int> list;
    for (auto k : layers)
        if (k >= 0 && k < count && std::find (list.begin(), list.end(), k) == list.end())
            list.push_back (k);
    // A valid focus is kept even if it is not among the selected layers. Otherwise the first
    // accepted layer is used, or -1 when there is none. This reads the list, so it must precede
    // the move below.
    const auto focus = focusedLayer >= 0 && focusedLayer < count ? focusedLayer : (list.empty() ? -1 : list.front());
    layerStrip.selectedLayers = std::move (list);
    layerStrip.focusedLayer = layerStrip.anchorLayer = focus;
    layerStrip.repaint();
}

void GroupsPanel::setDrumSendLevels (const std::array<float, 4>& levels, juce::NotificationType)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        auto& control = *sendControls[i];
        const auto v = juce::jlimit (0.0f, 1.0f, levels[i]);
        // The value is set only on a change, but the text is rewritten either way.
        if (v != control.getValue())
            control.setValue (v);
        control.setValueText (formatSendLevel (v));
        control.repaint();
    }
}

// Multiplying as double would show "0%" here, since 0.005f is slightly below 0.005.
juce::String GroupsPanel::formatSendLevel (float level)
{
    // In single precision: 100 x 0.005f is 0.5 there, and shows "1%".
    return juce::String (roundHalfAway ((double) (100.0f * level))) + "%";
}

// Turns typed percent text into a level from 0 to 1: "50%" gives 0.5 and "250" is limited to 1.
// Text that is blank or only percent signs yields no value.
std::optional<float> GroupsPanel::parseSendLevel (const juce::String& text)
{
    auto t = text.trim();
    while (t.endsWithChar ('%'))
        t = t.dropLastCharacters (1);
    if (t.isEmpty())
        return std::nullopt;
    // Text without a number changes nothing rather than setting 0.
    const auto number = readLeadingNumber (t);
    if (! number)
        return std::nullopt;
    return (float) juce::jlimit (0.0, 1.0, *number / 100.0);
}

//==============================================================================
juce::PopupMenu GroupsPanel::createDrumNoteMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // Ids are not in display order. They must match the cases in handleDrumNoteMenuResult.
    menu.addItem (1, drumKeyboard.getSelectedNotes().size() < 2 ? "Copy Note" : "Copy Notes");
    // Paste items stay disabled unless their query callback is set and returns true. It is asked
    // while the menu is being built.
    menu.addItem (2, "Paste Note", canPasteDrumNotes && canPasteDrumNotes());
    menu.addItem (4, "Copy Settings");
    menu.addItem (5, "Paste Settings", canPasteDrumNoteSettings && canPasteDrumNoteSettings());
    menu.addItem (3, "Import Note");
    return menu;
}

void GroupsPanel::handleDrumNoteMenuResult (int note, int result)
{
    const auto call = [note] (const std::function<void (int)>& f) { if (f) f (note); };
    switch (result)
    {
        case 1: call (onCopyDrumNotes); break;
        case 2: call (onPasteDrumNotes); break;
        case 3: call (onImportNote); break;
        case 4: call (onCopyDrumNoteSettings); break;
        case 5: call (onPasteDrumNoteSettings); break;
        // JUCE reports 0 when a menu is dismissed without a choice, and that ends here.
        default: break;
    }
}

// Places the menu's right edge at the click, kept 4 px inside the window. With scale 1 and a
// window from 0 to 1000, a click at 500 gives 324, at 100 gives 4, and at 1000 gives 820.
int GroupsPanel::drumNoteMenuX (int clickX, juce::Rectangle<int> window, float scale)
{
    const auto mw = roundHalfAway (176.0 * (double) scale);
    const auto left = window.getX();
    const auto x = clickX - mw;
    if (x < left + 4)
        return left + 4;
    return std::min (x, left + 4 + std::max (window.getWidth() - 8, 0) - mw);
}

void GroupsPanel::showDrumNoteMenu (int note, juce::Point<int> screenPosition)
{
    auto* top = getTopLevelComponent();
    const auto window = top != nullptr ? top->getScreenBounds() : getScreenBounds();
    const juce::Point<int> at (drumNoteMenuX (screenPosition.x, window, uiScale), screenPosition.y);
    // The panel may be deleted while the menu is open, so the callback checks a SafePointer
    // instead of using this.
    juce::Component::SafePointer<GroupsPanel> safe (this);
    createDrumNoteMenu().showMenuAsync (getMenuOptions (drumKeyboard, at), [safe, note] (int result)
                                        {
                                            if (safe != nullptr)
                                                safe->handleDrumNoteMenuResult (note, result);
                                        });
}
} // namespace velmora::ui

/*
 * Runs a strip of numbered buttons of which exactly one is lit. The column's selected index is the
 * single source of truth: a click or a call from outside changes it first, and the buttons' toggle
 * states are then rewritten from it. Only the click path goes on to call the selection callback.
 * Scale and colours are handed down to the buttons, which paint themselves from their own copies.
 */
#include "ui/modulation/SectionToggleColumn.h"

#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
SectionToggleButton::SectionToggleButton (const juce::String& label) : juce::Button (label)
{
    setButtonText (label);
    // A click must not flip the state by itself: clicking the lit button would switch it off, and
    // buttonClicked returns early for that index without lighting it again.
    setClickingTogglesState (false);
}

SectionToggleButton::~SectionToggleButton() = default;

void SectionToggleButton::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    repaint();
}

void SectionToggleButton::setTextColour (juce::Colour colour)
{
    textColour = colour;
    repaint();
}

void SectionToggleButton::setUiScale (float scale)
{
    uiScale = scale;
    repaint();
}

void SectionToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    const auto s = uiScale;
    auto body = juce::Colour (on ? 0xFF222222 : 0xFF181818);
    if (down)
        body = body.brighter (0.12f);
    else if (highlighted)
        body = body.brighter (0.07f);
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (body);
    g.fillRoundedRectangle (bounds, 4.0f * s);
    // The cast selects the withAlpha overload that takes 0 to 255; the float one expects 0 to 1.
    g.setColour (accentColour.withAlpha ((juce::uint8) (on ? 0xC7 : 0x6B)));
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max (0.0f, bounds.getWidth() - 1.0f),
                            std::max (0.0f, bounds.getHeight() - 1.0f), 4.0f * s, 1.0f);
    g.setColour (textColour.withAlpha ((juce::uint8) (on ? 0xF0 : 0x7A)));
    g.setFont (juce::Font ("Montserrat", labelHeight(), juce::Font::bold));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

SectionToggleColumn::SectionToggleColumn (int count, juce::Colour accent) : accentColour (accent)
{
    // At least one button exists even for a count of 0, which keeps the upper bound
    // getNumButtons() - 1 used for clamping indices from going below 0.
    const int n = std::clamp (count, 1, maxButtons);
    for (int i = 0; i < n; ++i)
    {
        auto button = std::make_unique<SectionToggleButton> (juce::String (i + 1));
        button->setAccentColour (accentColour);
        // The callback gets the zero-based index, so the button labelled 3 reports 2.
        button->onClick = [this, i] { buttonClicked (i); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
    applyToggleStates();
}

SectionToggleColumn::~SectionToggleColumn()
{
    while (! buttons.empty())
        buttons.pop_back();
}

void SectionToggleColumn::applyToggleStates()
{
    // Without dontSendNotification, a state change would run onClick and so report selections made
    // by setSelectedIndex.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState ((int) i == selectedIndex, juce::dontSendNotification);
}

void SectionToggleColumn::buttonClicked (int index)
{
    const int idx = std::clamp (index, 0, getNumButtons() - 1);
    if (idx == selectedIndex)
        return;
    // The index and the lit button are updated before the callback, so a listener that asks
    // getSelectedIndex gets the new value.
    selectedIndex = idx;
    applyToggleStates();
    if (onSelectionChanged)
        onSelectionChanged (idx);
}

void SectionToggleColumn::setSelectedIndex (int index)
{
    const int idx = std::clamp (index, 0, getNumButtons() - 1);
    if (idx == selectedIndex)
        return;
    selectedIndex = idx;
    applyToggleStates();
}

void SectionToggleColumn::setHorizontal (bool shouldBeHorizontal)
{
    if (shouldBeHorizontal == horizontal)
        return;
    horizontal = shouldBeHorizontal;
    resized();
}

void SectionToggleColumn::setUiScale (float scale)
{
    // NaN would pass through std::clamp unchanged and end up in the layout and font sizes.
    if (std::isnan (scale))
        return;
    uiScale = std::clamp (scale, 0.5f, 2.0f);
    for (auto& button : buttons)
        button->setUiScale (uiScale);
    // The gap depends on the scale, so the buttons are laid out again although the column's own
    // bounds have not changed.
    resized();
    repaint();
}

void SectionToggleColumn::setTextColour (juce::Colour colour)
{
    for (auto& button : buttons)
        button->setTextColour (colour);
    repaint();
}

void SectionToggleColumn::setButtonAccentColour (int index, juce::Colour colour)
{
    if (index >= 0 && index < getNumButtons())
        buttons[(size_t) index]->setAccentColour (colour);
}

void SectionToggleColumn::resized()
{
    const int n = getNumButtons();
    if (n == 0)
        return;
    const int gap = std::max (1, roundHalfAway (uiScale * 4.0f));
    const int length = horizontal ? getWidth() : getHeight();
    const int cell = std::max (1, (length - (n - 1) * gap) / n);
    // Centres the pixels lost in the division: length 100 with 3 buttons and gap 4 gives cells of
    // 30 that use 98, so they start at 1, 35 and 69. If the length is too short, cells stay 1 px
    // and run past the end.
    const int first = std::max (0, (length - ((n - 1) * gap + n * cell)) / 2);
    for (int k = 0; k < n; ++k)
    {
        const int at = first + k * (cell + gap);
        buttons[(size_t) k]->setBounds (horizontal ? juce::Rectangle<int> (at, 0, cell, getHeight())
                                                   : juce::Rectangle<int> (0, at, getWidth(), cell));
    }
}
} // namespace velmora::ui

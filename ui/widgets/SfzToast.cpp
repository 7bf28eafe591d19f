#include "ui/widgets/SfzToast.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/Theme.h"

#include <algorithm>

namespace velmora::ui
{
using brevont::ui::Theme;

SfzToast::SfzToast()
{
    setVisible (false);
    setInterceptsMouseClicks (false, false);
}

SfzToast::~SfzToast()
{
    stopListening();
}

void SfzToast::startListening()
{
    // The window's own mouse listener hears every press in it; a desktop-wide one would keep the
    // toolkit polling the pointer for as long as the message shows.
    auto* window = getTopLevelComponent();
    if (window == listenedTo.getComponent())
        return;
    stopListening();
    if (window != this)
    {
        listenedTo = window;
        window->addMouseListener (this, true);
    }
}

void SfzToast::stopListening()
{
    if (auto* window = listenedTo.getComponent())
        window->removeMouseListener (this);
    listenedTo = nullptr;
}

void SfzToast::setUiScale (float newScale)
{
    uiScale = std::max (0.5f, newScale);
    repaint();
}

void SfzToast::show (const juce::String& text, bool large)
{
    message = text;
    detailsTitle = {};
    detailLines.clear();
    largeForm = large;
    shownAt = juce::Time::getCurrentTime();
    setVisible (true);
    toFront (false);
    repaint();

    // An error stays until the user has read it and goes on: a click on it or anywhere else.
    setInterceptsMouseClicks (large, false);
    if (large)
    {
        stopTimer();
        startListening();
    }
    else
    {
        stopListening();
        startTimer (normalMilliseconds);
    }
}

void SfzToast::offerDetails (juce::String title, juce::StringArray lines)
{
    detailsTitle = std::move (title);
    detailLines = std::move (lines);
    repaint();
}

juce::Rectangle<int> SfzToast::getDetailsButtonBounds() const
{
    if (! largeForm || detailLines.isEmpty())
        return {};
    const auto pad = juce::roundToInt (10.0f * uiScale);
    const auto w = std::min (getWidth() - 2 * pad, juce::roundToInt (96.0f * uiScale));
    const auto h = std::min (getHeight() - 2 * pad, juce::roundToInt (28.0f * uiScale));
    return { getWidth() - pad - w, getHeight() - pad - h, std::max (0, w), std::max (0, h) };
}

void SfzToast::timerCallback()
{
    dismiss();
}

void SfzToast::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == this && getDetailsButtonBounds().contains (e.getPosition()))
    {
        if (e.eventTime != detailsPressedAt && onDetailsRequested)
        {
            detailsPressedAt = e.eventTime;
            onDetailsRequested();
        }
        return;
    }
    // A dialog over the view (outside the toast's parent) is answered with the toast still up: what it
    // asks about is what the toast reports.
    if (auto* view = getParentComponent(); e.eventComponent != this && view != nullptr
                                           && e.eventComponent != view && ! view->isParentOf (e.eventComponent))
        return;
    // The press that led to the message (shown while it is handled) is not the next action.
    if (isVisible() && e.eventTime > shownAt)
        dismiss();
}

void SfzToast::dismiss()
{
    stopTimer();
    stopListening();
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void SfzToast::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    const auto corner = 8.0f * uiScale;
    g.setColour (Theme::popupPanelBg.withAlpha (0.96f));
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (largeForm ? Theme::destructiveText : Theme::accentPrimary);
    g.drawRoundedRectangle (bounds, corner, std::max (1.0f, 1.5f * uiScale));

    const juce::Font font (fonts::montserratFamily, (largeForm ? 16.0f : 15.0f) * uiScale, juce::Font::plain);
    g.setFont (font);
    g.setColour (Theme::interfaceText);
    const auto pad = juce::roundToInt (12.0f * uiScale);
    auto area = getLocalBounds().reduced (pad, std::max (1, pad / 3));
    const auto button = getDetailsButtonBounds();
    if (! button.isEmpty())
        area.setBottom (std::max (area.getY(), button.getY() - std::max (1, pad / 3)));
    const int lines = largeForm ? std::max (1, (int) ((float) area.getHeight() / font.getHeight())) : 1;
    g.drawFittedText (message, area, juce::Justification::centred, lines, 0.8f);

    if (button.isEmpty())
        return;
    const auto shape = button.toFloat().reduced (0.5f);
    g.setColour (Theme::dialogButtonBg);
    g.fillRoundedRectangle (shape, 5.0f * uiScale);
    g.setColour (Theme::accentPrimary.withAlpha ((juce::uint8) 0xDB));
    g.drawRoundedRectangle (shape, 5.0f * uiScale, std::max (1.0f, uiScale));
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xF0));
    g.setFont (juce::Font (fonts::montserratFamily, 14.0f * uiScale, juce::Font::bold));
    g.drawText ("Details", button, juce::Justification::centred, false);
}
} // namespace velmora::ui

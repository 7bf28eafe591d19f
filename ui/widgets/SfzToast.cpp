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

void SfzToast::timerCallback()
{
    dismiss();
}

void SfzToast::mouseDown (const juce::MouseEvent& e)
{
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
    const auto area = getLocalBounds().reduced (pad, std::max (1, pad / 3));
    const int lines = largeForm ? std::max (1, (int) ((float) area.getHeight() / font.getHeight())) : 1;
    g.drawFittedText (message, area, juce::Justification::centred, lines, 0.8f);
}
} // namespace velmora::ui

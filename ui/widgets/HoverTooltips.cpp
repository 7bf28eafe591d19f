#include "ui/widgets/HoverTooltips.h"

namespace velmora::ui
{
HoverTooltips::HoverTooltips (juce::Component& o, int delay) : juce::Component ("tooltip"), owner (o), delayMs (delay)
{
    setAlwaysOnTop (true);
    // Not opaque: the look and feel rounds the tip's corners, and the window shows through them.
    setAccessible (false);
    setInterceptsMouseClicks (false, false);
    owner.addChildComponent (this);
    owner.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    owner.removeMouseListener (this);
    owner.removeChildComponent (this);
}

juce::String HoverTooltips::tipFor (juce::Component& component, juce::ModifierKeys mods)
{
    // As the toolkit's tooltip window: no tip while a button is held, behind a modal component or while
    // another program has the keyboard.
    if (mods.isAnyMouseButtonDown() || ! juce::Process::isForegroundProcess())
        return {};
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        if (! component.isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();
    return {};
}

void HoverTooltips::mouseEnter (const juce::MouseEvent& e)
{
    pointerAt (e);
}

void HoverTooltips::mouseMove (const juce::MouseEvent& e)
{
    pointerAt (e);
}

void HoverTooltips::mouseDrag (const juce::MouseEvent& e)
{
    pointerAt (e);
}

void HoverTooltips::pointerAt (const juce::MouseEvent& e)
{
    if (e.eventComponent == nullptr || e.eventComponent == this)
        return;
    pointer = e.getScreenPosition();
    const auto tip = tipFor (*e.eventComponent, e.mods);
    const bool changed = e.eventComponent != hovered.getComponent() || tip != hoveredTip;
    const bool moved = pointer.getDistanceFrom (restingAt) > restRadius;
    hovered = e.eventComponent;
    hoveredTip = tip;
    if (changed || moved)
        restingAt = pointer;

    const bool justHidden = hiddenAt != 0 && juce::Time::getApproximateMillisecondCounter() - hiddenAt < (juce::uint32) followOnMs;
    if (isVisible() || justHidden)
    {
        // A tip shows (or just hid): the next one follows at once, none where there is none.
        stopTimer();
        if (tip.isEmpty())
            hideTip();
        else if (changed || ! isVisible())
            showTip (tip, pointer);
        return;
    }
    if (tip.isEmpty())
        stopTimer();
    else if (changed || moved || ! isTimerRunning())
        startTimer (delayMs);
}

void HoverTooltips::mouseExit (const juce::MouseEvent& e)
{
    // Moving between components the next one's enter follows at once; leaving the owner nothing does.
    if (e.eventComponent == hovered.getComponent())
    {
        stopTimer();
        hovered = nullptr;
        hoveredTip = {};
        hideTip();
    }
}

void HoverTooltips::mouseDown (const juce::MouseEvent&)
{
    // A press puts the tip away until the pointer moves on.
    stopTimer();
    hideTip();
    hiddenAt = 0;
}

void HoverTooltips::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    // A scroll puts the tip away; resting on, it comes back after the delay.
    hideTip();
    hiddenAt = 0;
    if (hoveredTip.isNotEmpty())
        startTimer (delayMs);
}

void HoverTooltips::timerCallback()
{
    stopTimer();
    auto* component = hovered.getComponent();
    if (component == nullptr || ! component->isShowing())
        return;
    const auto tip = tipFor (*component, juce::ModifierKeys::currentModifiers);
    if (tip.isNotEmpty())
        showTip (tip, pointer);
}

void HoverTooltips::showTip (const juce::String& tip, juce::Point<int> screenPosition)
{
    if (tipShown != tip)
    {
        tipShown = tip;
        repaint();
    }
    setBounds (getLookAndFeel().getTooltipBounds (tip, owner.getLocalPoint (nullptr, screenPosition), owner.getLocalBounds()));
    setVisible (true);
    toFront (false);
}

void HoverTooltips::hideTip()
{
    if (! isVisible())
        return;
    tipShown = {};
    setVisible (false);
    hiddenAt = juce::Time::getApproximateMillisecondCounter();
}

void HoverTooltips::paint (juce::Graphics& g)
{
    getLookAndFeel().drawTooltip (g, tipShown, getWidth(), getHeight());
}
} // namespace velmora::ui

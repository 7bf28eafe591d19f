/*
 * Shows drum layers as a column of chips and turns mouse gestures into selection, focus and order
 * changes. One geometry function feeds hit testing, the reorder helper and painting, so a chip's
 * index is also its layer index. A press selects at once or arms a reorder; the release then
 * toggles the chip or applies the drop, remaps the indices and reports the move. A single timer
 * serves both the drop slide and the scrolling of long names, and its period is chosen again when
 * either may have changed.
 */
#include "ui/groups/DrumLayerStrip.h"

#include "ui/kit/PanelFrame.h"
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

// Scales the alpha the colour already has instead of replacing it: a factor of 0.88 turns 255 into
// 224.
juce::Colour scaledAlpha (juce::Colour c, float alpha)
{
    return c.withAlpha ((juce::uint8) std::min (255, roundHalfAway (c.getAlpha() * alpha)));
}
} // namespace

DrumLayerStrip::DrumLayerStrip() = default;

DrumLayerStrip::~DrumLayerStrip()
{
    // The Timer base outlives this class's members during destruction, so ticks are stopped while
    // the members timerCallback reads still exist.
    stopTimer();
}

double DrumLayerStrip::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void DrumLayerStrip::setClock (std::function<double()> millisecondClock)
{
    // The copy must come before the move, which may leave the argument empty. Strip and reorder
    // helper then share one time base, as their timestamps are compared.
    clock = millisecondClock;
    reorder.setClock (std::move (millisecondClock));
}

std::vector<juce::Rectangle<int>> DrumLayerStrip::getReorderBounds() const
{
    // In design units the chips start at 6, 41, 76 and so on: a height of 28 plus a gap of 7. The
    // width is capped at 111 and never falls below 0 in a very narrow strip.
    const auto m = px (2, uiScale), t = px (6, uiScale), h = px (28, uiScale), g = px (7, uiScale);
    const auto w = std::max (0, std::min (getWidth() - 2 * m, px (111, uiScale)));
    std::vector<juce::Rectangle<int>> chips;
    for (int k = 0; k < layerNames.size(); ++k)
        chips.emplace_back (m, t + k * (h + g), w, h);
    return chips;
}

juce::Font DrumLayerStrip::getChipFont() const
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f * uiScale, juce::Font::bold);
}

int DrumLayerStrip::getTextWidth (const juce::String& name) const
{
    return (int) std::ceil (getChipFont().getStringWidthFloat (name)) + px (2, uiScale);
}

bool DrumLayerStrip::anyNameOverflows() const
{
    const auto chips = getReorderBounds();
    if (chips.empty())
        return false;
    // The chips share one width, so measuring the first is enough for the whole list.
    const auto textWidth = std::max (0, chips.front().getWidth() - 2 * px (3, uiScale));
    for (const auto& name : layerNames)
        if (getTextWidth (name) > textWidth)
            return true;
    return false;
}

int DrumLayerStrip::chipAt (juce::Point<int> position) const
{
    const auto chips = getReorderBounds();
    for (int k = 0; k < (int) chips.size(); ++k)
        if (chips[(std::size_t) k].contains (position))
            return k;
    // Gaps between chips, and the margins, count as no chip.
    return -1;
}

void DrumLayerStrip::notifySelection()
{
    // The selection callback runs before the focus callback. The focus is read again for the
    // second call, so a change made by the first listener is what gets passed on.
    repaint();
    if (onLayerSelectionChanged)
        onLayerSelectionChanged (selectedLayers, focusedLayer);
    if (onLayerFocused)
        onLayerFocused (focusedLayer);
}

void DrumLayerStrip::setLayerNames (const juce::StringArray& names)
{
    if (names != layerNames)
    {
        // The gesture refers to rows of the old list by index, so it can't survive a different
        // list. An equal list leaves a running gesture alone.
        reorder.reset();
        pressedChip = -1;
        layerNames = names;
    }
    const auto count = layerNames.size();
    if (focusedLayer >= count)
        focusedLayer = -1;
    // Selected indices past the new end are dropped, and an empty selection takes the focus with
    // it. No callback fires here, so the owner can push names without hearing an echo.
    selectedLayers.erase (std::remove_if (selectedLayers.begin(), selectedLayers.end(), [count] (int k) { return k >= count; }),
                          selectedLayers.end());
    if (selectedLayers.empty())
        focusedLayer = -1;
    restartMarquee();
    repaint();
}

void DrumLayerStrip::setUiScale (float scale)
{
    // NaN would pass through jlimit unchanged, because its comparisons are all false, and would
    // then spoil the layout.
    if (std::isnan (scale))
        return;
    uiScale = juce::jlimit (0.5f, 2.0f, scale);
    // Must follow the scale assignment, since the chip rectangles are computed from uiScale.
    refreshCapturedBounds();
    restartMarquee();
    repaint();
}

void DrumLayerStrip::refreshCapturedBounds()
{
    reorder.replaceRows (getReorderBounds());
}

void DrumLayerStrip::resized()
{
    refreshCapturedBounds();
    restartMarquee();
}

void DrumLayerStrip::restartMarquee()
{
    marqueeOffset = 0;
    // Eight pause steps of 120 ms hold the names still for about a second. A last-step time of 0
    // means no step has been taken, so the next tick counts as one without waiting.
    marqueePauseSteps = 8;
    lastMarqueeStepMs = 0.0;
    updateMarqueeTimer();
}

int DrumLayerStrip::wantedTimerPeriod() const
{
    // The slide takes precedence because it needs the faster tick; the marquee keeps its own pace
    // through the time check in timerCallback.
    if (reorder.isAnimating (now()))
        return 16;
    return anyNameOverflows() ? 120 : 0;
}

void DrumLayerStrip::updateMarqueeTimer()
{
    const auto period = isShowing() ? wantedTimerPeriod() : 0;
    // A timer already at the wanted period is left running, because startTimer would restart its
    // countdown and frequent calls could hold back the next tick.
    if (period == 0)
        stopTimer();
    else if (getTimerInterval() != period)
        startTimer (period);
}

void DrumLayerStrip::timerCallback()
{
    const auto t = now();
    // Once the slide has ended, this moves the timer from 16 ms to the marquee period or stops it.
    if (! reorder.isAnimating (t))
        updateMarqueeTimer();
    if (! anyNameOverflows())
    {
        if (! reorder.isAnimating (t))
            stopTimer();
        repaint();
        return;
    }
    // Ticks arriving every 16 ms during a slide still repaint, but the names advance only after
    // 120 ms have passed.
    if (lastMarqueeStepMs > 0.0 && t - lastMarqueeStepMs < 120.0)
    {
        repaint();
        return;
    }
    lastMarqueeStepMs = t;
    if (marqueePauseSteps > 0)
        --marqueePauseSteps;
    else
    {
        marqueeOffset += 3;
        auto cycle = 0;
        // The longest name plus a gap of five spaces sets one shared cycle. With a width of 150
        // and a gap of 20 the cycle is 170: the offset reaches 171 on the 57th move, returns to 0
        // and rests for 25 steps, about 3 seconds.
        const auto gap = std::max (1, getTextWidth ("     "));
        for (const auto& name : layerNames)
            cycle = std::max (cycle, getTextWidth (name) + gap);
        if (marqueeOffset >= cycle)
        {
            marqueeOffset = 0;
            marqueePauseSteps = 25;
        }
    }
    repaint();
}

//==============================================================================
void DrumLayerStrip::mouseDown (const juce::MouseEvent& e)
{
    reorder.reset();
    pressedChip = -1;
    const auto k = chipAt (e.getPosition());
    if (k < 0)
        return;

    if (e.mods.isShiftDown())
    {
        // The anchor stays put across shift-clicks. With anchor 1, a click on 4 selects 1 to 4,
        // and a following click on 0 selects 0 and 1. Without an anchor the focused layer is used,
        // or else the pressed chip.
        if (anchorLayer < 0)
            anchorLayer = focusedLayer >= 0 ? focusedLayer : k;
        selectedLayers.clear();
        for (auto i = std::min (k, anchorLayer); i <= std::max (k, anchorLayer); ++i)
            selectedLayers.push_back (i);
        focusedLayer = k;
        notifySelection();
    }
    else if (e.mods.isCommandDown())
    {
        // The selection is left alone at this point, because a press can still become a toggle or
        // a drag. pressedChip is set only if the helper accepts the gesture.
        if (reorder.begin (k, selectedLayers, getReorderBounds(), e.position.y, e.mods, uiScale))
            pressedChip = k;
        updateMarqueeTimer();
        repaint();
    }
    else
    {
        focusedLayer = anchorLayer = k;
        selectedLayers = { k };
        notifySelection();
    }
}

void DrumLayerStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (! reorder.isActive())
        return;
    // Read before updateDrag, which can start the drag; the check below needs to recognise that
    // first step.
    const auto wasDragging = reorder.isDragging();
    if (! reorder.updateDrag (e.mouseDownPosition, e.position))
        return;
    // Dragging a chip outside the selection makes it the sole selection, so the highlight matches
    // what moves.
    if (! wasDragging && std::find (selectedLayers.begin(), selectedLayers.end(), pressedChip) == selectedLayers.end())
    {
        selectedLayers = { pressedChip };
        focusedLayer = anchorLayer = pressedChip;
        notifySelection();
    }
    repaint();
}

void DrumLayerStrip::mouseUp (const juce::MouseEvent&)
{
    if (! reorder.isActive())
    {
        updateMarqueeTimer();
        repaint();
        return;
    }
    if (! reorder.isDragging())
    {
        // Released without a drag, the gesture is a toggle. The index is saved first because
        // pressedChip is cleared before it is used.
        const auto k = pressedChip;
        reorder.reset();
        pressedChip = -1;
        if (auto it = std::find (selectedLayers.begin(), selectedLayers.end(), k); it != selectedLayers.end())
        {
            selectedLayers.erase (it);
            // Removing the focused chip hands the focus to the last one left: {1, 3, 4} without 4
            // gives focus 3. An emptied selection gives -1, and an anchor on the removed chip
            // follows the focus.
            if (focusedLayer == k)
                focusedLayer = selectedLayers.empty() ? -1 : selectedLayers.back();
            if (anchorLayer == k)
                anchorLayer = focusedLayer;
        }
        else
        {
            selectedLayers.push_back (k);
            std::sort (selectedLayers.begin(), selectedLayers.end());
            focusedLayer = anchorLayer = k;
        }
        notifySelection();
        updateMarqueeTimer();
        return;
    }

    const auto drop = reorder.getDrop();
    juce::StringArray reordered;
    // Inverts the drop order, which lists old indices by new position. The order {1, 2, 0} gives
    // {2, 0, 1}, so old layer 0 ends at position 2. Indices not found in the order stay -1.
    std::vector<int> newPosition ((std::size_t) layerNames.size(), -1);
    for (int position = 0; position < (int) drop.order.size(); ++position)
    {
        const auto old = drop.order[(std::size_t) position];
        reordered.add (old >= 0 && old < layerNames.size() ? layerNames[old] : juce::String());
        if (old >= 0 && old < (int) newPosition.size())
            newPosition[(std::size_t) old] = position;
    }
    const auto moved = [&newPosition] (int old) { return old >= 0 && old < (int) newPosition.size() ? newPosition[(std::size_t) old] : -1; };
    // These are indices in the old order, collected before the names are replaced and the gesture
    // is reset.
    std::vector<int> dragged;
    for (int old = 0; old < layerNames.size(); ++old)
        if (reorder.isMoving (old))
            dragged.push_back (old);

    layerNames = reordered;
    focusedLayer = moved (focusedLayer);
    anchorLayer = moved (anchorLayer);
    for (auto& k : selectedLayers)
        k = moved (k);
    // Remapping can break the ascending order, so the list is sorted again.
    std::sort (selectedLayers.begin(), selectedLayers.end());

    // The slide is set up from the drop while the gesture still exists, and the timer is updated
    // afterwards so that it sees the animation.
    reorder.startAnimation (drop, getReorderBounds(), now());
    reorder.reset();
    pressedChip = -1;
    // The strip's own state is complete before the listener runs, so a setLayerNames call from
    // inside it meets the new order. A drop that changes nothing is not reported.
    if (drop.changed && onLayersMoved)
        onLayersMoved (dragged, drop.insertIndex);
    updateMarqueeTimer();
    repaint();
}

//==============================================================================
void DrumLayerStrip::paint (juce::Graphics& g)
{
    if (layerNames.isEmpty())
        return;
    g.setFont (getChipFont());
    const auto chips = getReorderBounds();
    const auto dragging = reorder.isDragging();
    // One timestamp for the whole pass keeps the sliding chips in step with each other.
    const auto t = now();
    for (int k = 0; k < (int) chips.size(); ++k)
        if (! (dragging && reorder.isMoving (k)))
            paintLayer (g, k, chips[(std::size_t) k].translated (0, reorder.getAnimationOffset (k, t)), 1.0f);
    if (! dragging)
        return;

    // Moving chips are painted after the resting ones so that they float above them, slightly
    // transparent; the drop bar then goes on top.
    for (int k = 0; k < (int) chips.size(); ++k)
        if (reorder.isMoving (k))
            paintLayer (g, k, chips[(std::size_t) k].translated (0, reorder.getDragOffset()), 0.88f);

    const auto b = std::max (2.0f, 2.0f * uiScale);
    const auto lineY = (float) reorder.getInsertionY();
    g.setColour (Theme::accentGroup.brighter (0.55f).withAlpha ((juce::uint8) 0xE0));
    g.fillRoundedRectangle (2.0f * uiScale, lineY - b / 2.0f, std::max (0.0f, (float) getWidth() - 4.0f * uiScale), b, b / 2.0f);
}

void DrumLayerStrip::paintLayer (juce::Graphics& g, int layer, juce::Rectangle<int> r, float alpha)
{
    const auto selected = std::find (selectedLayers.begin(), selectedLayers.end(), layer) != selectedLayers.end();
    const auto top = scaledAlpha (selected ? Theme::accentGroup.brighter (0.12f) : juce::Colour (0xFF323232), alpha);
    const auto bottom = scaledAlpha (selected ? Theme::accentGroup.darker (0.72f) : juce::Colour (0xFF141414), alpha);
    const auto area = r.toFloat();
    const auto corner = 4.0f * uiScale;
    g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
    g.fillRoundedRectangle (area, corner);
    brevont::ui::drawPanelFrameBorder (g, area, scaledAlpha (juce::Colour (0xFF050505), alpha),
                                       juce::Colour (0xFF464646).withAlpha (0.8f * alpha), corner);

    g.setColour (Theme::interfaceText.withAlpha (0.8f * alpha));
    const auto p = px (3, uiScale);
    // Limiting the inset to half the chip's size keeps the text area from turning negative on tiny
    // chips.
    const auto text = r.reduced (std::min (p, r.getWidth() / 2), std::min (p, r.getHeight() / 2));
    const auto name = layer >= 0 && layer < layerNames.size() ? layerNames[layer] : juce::String();
    const auto width = getTextWidth (name);
    if (width > text.getWidth())
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (text);
        // The box is as wide as the full name, so the text is cut by the clip region and not
        // shortened with an ellipsis. A long name that is not the longest scrolls out and stays
        // away until the shared cycle restarts.
        g.drawText (name, juce::Rectangle<int> (text.getX() - marqueeOffset, text.getY(), width + px (2, uiScale), text.getHeight()),
                    juce::Justification::centredLeft, true);
    }
    else
        g.drawText (name, text, juce::Justification::centred, true);
}
} // namespace velmora::ui

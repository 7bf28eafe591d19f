#pragma once

#include "ui/kit/ModifierReorder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace velmora::ui
{
/** The layers of the selected drum note as a vertical stack of named chips. Click selects one chip,
    shift-click a range from the anchor, Ctrl-click toggles, Ctrl-drag moves the chips (the selected
    ones, or the pressed one alone) with a drop bar and a 180 ms slide. Names wider than their chip
    scroll sideways together, 3 px per 120 ms step, with a pause before each pass.

    The strip holds no document data. The main view sets the names with setLayerNames whenever the
    note or its layers change, and after every onLayersMoved (applied or not) it must push the names
    back, since the strip has already reordered its own. An empty selection and onLayerFocused (-1)
    are legal results: -1 means "no layer" and must never be used as an index. Message thread only. */
class DrumLayerStrip : public juce::Component, private juce::Timer
{
public:
    DrumLayerStrip();
    ~DrumLayerStrip() override;

    std::function<void (int layer)> onLayerFocused;
    std::function<void (const std::vector<int>& selectedLayers, int focusedLayer)> onLayerSelectionChanged;
    std::function<void (const std::vector<int>& movedLayers, int insertIndex)> onLayersMoved;

    // Written by the groups panel (setSelectedDrumLayers) and read back by the main view.
    juce::StringArray layerNames;
    int focusedLayer = 0;
    std::vector<int> selectedLayers;
    int anchorLayer = -1;

    /** Takes the names: a list that differs cancels a gesture; focus and selection are trimmed to
        the new count; the marquee restarts. */
    void setLayerNames (const juce::StringArray& names);
    void setUiScale (float scale);
    float getUiScale() const noexcept { return uiScale; }

    std::vector<juce::Rectangle<int>> getReorderBounds() const;
    int getTextWidth (const juce::String& name) const;
    juce::Font getChipFont() const;
    bool anyNameOverflows() const;

    /** The timer period the strip wants: 16 ms while the drop slides, 120 ms while a name overflows,
        0 (stopped) otherwise. updateMarqueeTimer also stops it while the strip is not showing. */
    int wantedTimerPeriod() const;
    void updateMarqueeTimer();
    int getMarqueeOffset() const noexcept { return marqueeOffset; }
    int getMarqueePauseSteps() const noexcept { return marqueePauseSteps; }
    bool isReorderDragging() const noexcept { return reorder.isDragging(); }

    /** Replaces the millisecond clock of the marquee and the drop slide (the high-resolution counter). */
    void setClock (std::function<double()> millisecondClock);

    void paintLayer (juce::Graphics& g, int layer, juce::Rectangle<int> bounds, float alpha);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override { updateMarqueeTimer(); }
    void parentHierarchyChanged() override { updateMarqueeTimer(); }
    /** One tick: ends a finished slide, then steps the marquee at most once per 120 ms. */
    void timerCallback() override;

private:
    int chipAt (juce::Point<int> position) const;
    void notifySelection();
    void restartMarquee();
    void refreshCapturedBounds();
    double now() const;

    float uiScale = 1.0f;
    int marqueeOffset = 0;
    int marqueePauseSteps = 0;
    double lastMarqueeStepMs = 0.0;
    ModifierReorder reorder;
    int pressedChip = -1;
    std::function<double()> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumLayerStrip)
};
} // namespace velmora::ui

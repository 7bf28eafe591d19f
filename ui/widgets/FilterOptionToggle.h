#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace velmora::ui
{
/** A compact segmented switch: a dark rounded bar of equal segments, one per option, exactly one of
    them selected. Lit (active and not bypassed), the selected segment is a glowing pad; plain, a grey
    one. A press, every drag step and the release select the enabled segment under the pointer and fire
    onChange once per change. Paints itself, no child components; message thread only. */
class FilterOptionToggle : public juce::Component
{
public:
    struct Option
    {
        int id = 0;
        juce::String label;
        bool enabled = true;
    };

    FilterOptionToggle();
    ~FilterOptionToggle() override;

    std::function<void()> onChange;

    /** Replaces the options; keeps the selection when its id is still there, else selects the first
        option. No callback. */
    void setOptions (std::vector<Option>);
    /** Selects id, or the first option when id is not one of them. No callback. */
    void setSelectedId (int id);
    int getSelectedId() const noexcept { return selectedId; }
    const std::vector<Option>& getOptions() const noexcept { return options; }

    /** Inactive: the plain look, and the toggle ignores the mouse. */
    void setActive (bool);
    /** Bypassed: the plain look; still clickable. */
    void setBypassed (bool);
    void setAccentColour (juce::Colour);
    void setTextColour (juce::Colour);
    void setUiScale (float);

    bool isActive() const noexcept { return active; }
    bool isLit() const noexcept { return active && ! bypassed; }
    float getUiScale() const noexcept { return uiScale; }

    /** The segment under x (the vertical position plays no part) for a toggle width wide with count
        options: n * clamp (x, 0, w - 1) / w, w = max (width, 1). */
    static int segmentAt (int x, int width, int count);

    /** The label height: 12 x scale within 9 ... 16. */
    static float labelFontHeight (float scale);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void selectAt (const juce::MouseEvent&);
    void paintLitHighlight (juce::Graphics&, juce::Rectangle<float>) const;

    std::vector<Option> options;
    int selectedId = 0;
    float uiScale = 1.0f;
    juce::Colour accentColour { 0xFF2A517F };
    juce::Colour textColour { 0xFFCCCCCC };
    bool active = true;
    bool bypassed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterOptionToggle)
};
} // namespace velmora::ui

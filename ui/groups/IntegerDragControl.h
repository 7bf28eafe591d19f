#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::ui
{
/** A small box holding a whole number (the round-robin position): drag up to count up (5 px a step,
    14 px with shift), double-click for the lowest value, right-click to type one. Shows "MUL" when the
    selection holds different values. Every user change that moves the value calls onValueChange; the
    setters never do. Message thread only. */
class IntegerDragControl : public juce::Component
{
public:
    IntegerDragControl();
    ~IntegerDragControl() override;

    std::function<void (int)> onValueChange;

    /** Stores both bounds (the minimum wins when they cross), clears "MUL" and limits the value. */
    void setRange (int minimum, int maximum);
    /** Clears "MUL" and stores the value limited to the range. */
    void setValue (int newValue);
    int getValue() const noexcept { return value; }
    int getMinimum() const noexcept { return minimum; }
    int getMaximum() const noexcept { return maximum; }

    void setShowsMixed (bool);
    bool showsMixed() const noexcept { return mixed; }
    void setColours (juce::Colour accent, juce::Colour text);
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    juce::Colour getTextColour() const noexcept { return textColour; }
    /** Limited to 0.5 ... 2; NaN changes nothing. */
    void setUiScale (float);
    float getUiScale() const noexcept { return uiScale; }

    /** "MUL" or the decimal value. */
    juce::String getShownText() const;

    /** The typed-entry popup (what a right-click opens). */
    void showValueEditor();

    static constexpr int dragStepPixels = 5;
    static constexpr int fineDragStepPixels = 14;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void applyUserValue (long long candidate);
    int limited (long long v) const noexcept;

    int minimum = 1;
    int maximum = 2147483647;
    int value = 1;
    int dragStartValue = 1;
    int dragStartY = 0;
    bool mixed = false;
    float uiScale = 1.0f;
    juce::Colour accentColour{ 0xFF7F2A2A };
    juce::Colour textColour{ 0xF0CCCCCC };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IntegerDragControl)
};
} // namespace velmora::ui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::ui
{
/** One key of the microtuning editor's octave: a piano-key-shaped cell showing its pitch-class name and
    an offset in cents. Dragging up or down changes the offset by 10/9 cent a pixel, a double-click
    returns it to 0, a popup click opens a field for a typed value. The editor sets centsValue directly
    (then repaints) and reads it back; only the user's changes fire onCentsChanged. Message thread only. */
class MicrotuningScaleKeyCell : public juce::Component
{
public:
    MicrotuningScaleKeyCell (const juce::String& noteName, bool isBlackKey);
    ~MicrotuningScaleKeyCell() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Opens the typed-value field over the value box. */
    void showValueEditor();

    /** "0" below half a hundredth, else the cents to the hundredth with a sign ("+14", "-7", "-9.78",
        "+1.5"). */
    static juce::String formatCents (double cents);

    /** The value box, in the cell's coordinates. */
    juce::Rectangle<float> getValueBox() const;

    static constexpr double maxCents = 1200.0;
    static constexpr double centsPerPixel = 10.0 / 9.0;

    std::function<void()> onCentsChanged;
    juce::String noteName;
    bool isBlackKey = false;
    float uiScale = 1.0f;
    double centsValue = 0.0;

private:
    void setCentsFromUser (double newCents);

    int dragStartY = 0;
    double dragStartCents = 0.0;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicrotuningScaleKeyCell)
};
} // namespace velmora::ui

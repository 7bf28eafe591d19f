#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace velmora::ui
{
/** The editor's rotary control: a 270-degree ring open at the bottom, a value arc, the name inside the
    ring and the value text in its opening. A juce::Slider child (InternalSlider) supplies range, skew,
    dragging and text conversion and receives the mouse; the knob paints over it. On top it keeps a shown
    value that may lie beyond the slider's range (extended range for typed values), a mixed look ("MUL")
    with relative Shift-drags announced through numericKnobGestureState, an inactive look with an
    optional "Off", a bipolar arc, and typed entry through ValueEditDialog (right-click). Panels own it;
    message thread only. */
class SFZKnob : public juce::Component
{
public:
    class InternalSlider : public juce::Slider
    {
    public:
        explicit InternalSlider (SFZKnob& owner);
        ~InternalSlider() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override {}

    private:
        SFZKnob& knob;
    };

    SFZKnob();
    ~SFZKnob() override;

    InternalSlider& getSlider() noexcept { return slider; }
    const InternalSlider& getSlider() const noexcept { return slider; }

    /** The shown value: the value beyond the slider's range when one is shown, else the slider's. */
    double getValue() const;

    /** The only way to set the value. It is limited to the extended range when enabled (else the
        slider's); the slider takes the nearest value in its own range. A change the slider cannot see
        (beyond its range) calls onValueChange directly unless the notification is dontSendNotification.
        Non-finite values are ignored. */
    void setValueInternal (double value, juce::NotificationType notification);

    std::function<void()> onValueChange;
    /** The panel's parser for typed entries: the typed text and the shown value give the new value. */
    std::function<double (const juce::String&, double)> valueFromText;

    void setLabel (const juce::String&);
    void setAccentColour (juce::Colour);
    void setTextColour (juce::Colour);
    void setBipolar (bool);
    void setMixedValue (bool);
    void setInactive (bool isInactive, bool showOff);
    void setExtendedRange (double minimum, double maximum);
    void setUiScale (float);

    const juce::String& getLabel() const noexcept { return label; }
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    bool isMixedValue() const noexcept { return mixedValue; }
    bool isInactive() const noexcept { return inactive; }
    float getUiScale() const noexcept { return uiScale; }
    bool isDragging() const noexcept { return dragging; }

    /** The text in the ring's opening, as painted now. */
    juce::String getValueText();

    /** The default formatter: 100 x value rounded half away from zero, then "%" (0.25 gives "25%"). */
    static juce::String formatPercent (double value);

    /** The value text of a relative drag on a mixed knob: "MUL" with the sign and magnitude of the delta,
        the magnitude written by format with any sign and a trailing " L" / " R" dropped; "MUL" while
        the delta is zero. */
    static juce::String relativeDeltaText (double delta, const std::function<juce::String (double)>& format);

    /** The rectangle of the value text (also where the typed-value field goes), in the knob's
        coordinates; rowHeight is the value row's height L. */
    juce::Rectangle<int> getValueTextArea (float rowHeight) const;

    /** Applies typed text as a commit of the value editor would (exposed for tests and panels). initial
        is the text the editor opened with: committing it unchanged changes nothing. */
    void applyTypedText (const juce::String& text, const juce::String& initialText);

    /** Opens the typed-value editor beside the value text. */
    void showValueEditor();

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    friend class InternalSlider;

    void sliderValueChanged();
    std::optional<double> valueFromTypedText (const juce::String& text);
    bool usesDefaultFormatter() const;

    bool bipolar = false;
    float uiScale = 1.0f;
    InternalSlider slider;
    juce::Colour accentColour { 0xFFFFB3B3 };
    juce::Colour textColour;
    juce::String label;
    bool labelVisible = true;
    bool valueTextVisible = true;
    bool mixedValue = false;
    bool dragging = false;
    bool dragRelative = false;
    bool mixedAtDragStart = false;
    double dragStartValue = 0.0;
    double dragDelta = 0.0;
    bool inactive = false;
    bool showOffWhenInactive = false;
    bool extendedRangeEnabled = false;
    double extendedMinimum = 0.0;
    double extendedMaximum = 1.0;
    std::optional<double> displayOverride;
    std::function<juce::String (double)> textFromValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SFZKnob)
};
} // namespace velmora::ui

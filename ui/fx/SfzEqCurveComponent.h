#pragma once

#include "ui/fx/EqCurveMaths.h"
#include "ui/widgets/EnvelopeParameterControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace velmora::ui
{
/** The six-band EQ's graphical editor: the combined response of the enabled bands over a log frequency
    axis, one draggable node per band (frequency and gain; the wheel sets Q; a double-click resets), an
    "OUT" box for the output gain, and a numeric popup on a right-click. Every user edit leaves through
    onParametersChanged with all 25 values. Message thread only. */
class SfzEqCurveComponent : public juce::Component
{
public:
    using Values = fx::FxParameterValues;

    /** The floating popup with exact values for one band (Freq, Gain, Q) or the output gain. Owned by
        the curve, added to the window's outermost component; closes on Return, Escape, a click outside
        it, and whenever the curve closes it. */
    class ParameterEditor : public juce::Component
    {
    public:
        ParameterEditor (SfzEqCurveComponent& owner, int band);
        ~ParameterEditor() override;

        /** Refreshes the boxes from the owner's values without firing anything. */
        void syncValues();
        /** Starts hearing outside clicks, one message-loop pass from now. */
        void listenForDismissal();
        /** Hides at once; the owner destroys the popup on the next message-loop pass. */
        void dismiss();
        /** The owner's accent changed. */
        void refreshColours();

        int getBand() const noexcept { return band; }
        EnvelopeParameterControl& getControl (int index) noexcept { return controls[(size_t) index]; }

        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;

        /** Heard for every mouse-down in the program once listening: a click outside the popup and
            outside a typed-entry dialog closes it. */
        void mouseDown (const juce::MouseEvent&) override;

    private:
        eqcurve::BoxKind kindOf (int index) const noexcept;
        void applyBoxValue (int index, float position);
        int boxCount() const noexcept { return band < 0 ? 1 : 3; }

        SfzEqCurveComponent& owner;
        int band;
        float uiScale;
        juce::String frequencyTitle{ "Freq" }, gainTitle{ "Gain" }, qTitle{ "Q" };
        std::array<EnvelopeParameterControl, 3> controls{ EnvelopeParameterControl (juce::String()), EnvelopeParameterControl (juce::String()),
                                                          EnvelopeParameterControl (juce::String()) };
        JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterEditor)
        JUCE_DECLARE_NON_COPYABLE (ParameterEditor)
    };

    SfzEqCurveComponent();
    ~SfzEqCurveComponent() override;

    std::function<void (const Values&)> onParametersChanged;
    std::function<void (juce::Point<int>)> onContextMenuRequested;

    void setParameterValues (const Values&);
    const Values& getParameterValues() const noexcept { return parameters; }
    void setAccentColour (juce::Colour);
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    void setUiScale (float);
    float getUiScale() const noexcept { return uiScale; }

    int findBandAt (juce::Point<float>) const;
    void drawBandNode (juce::Graphics&, juce::Rectangle<float> area, int index, const fx::EqParameterLayout::Band&) const;
    /** Opens the popup for band 0 ... 5, or the output gain (-1), hanging below anchor (this curve's
        coordinates). */
    void openParameterEditor (int band, juce::Point<float> anchor);
    ParameterEditor* getParameterEditor() const noexcept { return parameterEditor.get(); }
    void closeParameterEditor() { parameterEditor.reset(); }

    int getSelectedBand() const noexcept { return selectedBand; }
    bool isReadoutVisible() const noexcept { return readoutVisible; }
    const juce::String& getReadoutText() const noexcept { return readoutText; }
    /** Where the read-out would be drawn now. */
    juce::Rectangle<float> getReadoutBounds() const;
    eqcurve::Plot getPlot() const noexcept { return eqcurve::Plot::of (getWidth(), getHeight()); }

    static juce::String formatGain (float db) { return eqcurve::formatGain (db); }
    static juce::String formatFrequency (float hz, bool compact) { return eqcurve::formatFrequency (hz, compact); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;

private:
    friend class ParameterEditor;
    void notify();
    bool isActive() const { return isEnabled(); }

    Values parameters{};
    juce::Colour accentColour;
    std::unique_ptr<ParameterEditor> parameterEditor;
    float uiScale = 1.0f;
    int draggedBand = -1;
    int selectedBand = -1;
    bool draggingOutput = false;
    float dragStartY = 0.0f;
    float dragStartOutputGain = 0.0f;
    bool readoutVisible = false;
    juce::Point<float> readoutAnchor;
    juce::String readoutText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfzEqCurveComponent)
};
} // namespace velmora::ui

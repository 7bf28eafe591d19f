#pragma once

#include "ui/kit/AccentComboBoxLookAndFeel.h"
#include "ui/kit/Theme.h"
#include "ui/models/PanelStateRecords.h"
#include "ui/modulation/LfoValueMapper.h"
#include "ui/widgets/EnvelopeParameterControl.h"

#include <functional>

namespace velmora::ui
{
/** The wave box's look: the accent combo look with a leading "S: " or "F: " taken off each popup row,
    so the open menu lists bare waveform names under "Sync" and "Free" while the closed box shows the
    prefixed choice. */
class LfoWaveComboBoxLookAndFeel : public AccentComboBoxLookAndFeel
{
public:
    /** The text without a leading "S: " or "F: ". */
    static juce::String stripModePrefix (const juce::String&);

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
};

/** One LFO of the sound editor: the waveform with sync ("S: ", restarts on note-on) or free running
    ("F: "), the rate, delay and fade-in ("Attack") boxes, and a drawing of the wave; a left click on the
    drawing toggles bipolar and unipolar with a glide of the zero line and a flash. Every user edit calls
    onChange; setState never does. The animation reads an injectable clock. Message thread only. */
class LfoEditor : public juce::Component, private juce::Timer
{
public:
    using State = LfoEditorState;
    using Clock = std::function<double()>; // milliseconds

    static constexpr const char* waveNames[] = { "Sine",     "Saw",       "Square",    "Random S&H",
                                                 "Triangle", "Pulse 75%", "Pulse 25%", "Pulse 12.5%" };
    static constexpr int freeIdOffset = 100;
    static constexpr const char* waveTooltip = "Sync restarts the LFO on note-on. Free runs independently of note-on.";
    static constexpr int timerIntervalMs = 16;

    LfoEditor();
    ~LfoEditor() override;

    std::function<void()> onChange;

    /** Shows a state without calling back: rate limited to 0.01 ... 20 Hz, times to 0 ... 10 s (a value
        that is not a number takes its default), any animation ended. */
    void setState (const State&);
    State getState() const { return state; }

    void setAccentColour (juce::Colour);
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    void setTextColour (juce::Colour);
    void setUiScale (float);
    float getUiScale() const noexcept { return uiScale; }

    /** Replaces the clock the animation reads (Time::getMillisecondCounterHiRes by default). */
    void setClock (Clock);

    /** The wave display and the inner rectangle the wave is drawn in. */
    juce::Rectangle<float> getDisplayArea() const;
    juce::Rectangle<float> getInnerArea() const;
    /** 0: the zero line in the middle (bipolar) ... 1: at the bottom (unipolar). */
    float getZeroLinePosition() const noexcept { return glidePosition; }
    float getFlash() const noexcept { return flash; }
    bool isAnimating() const { return isTimerRunning(); }

    juce::ComboBox& getWaveBox() noexcept { return waveBox; }
    EnvelopeParameterControl& getRateBox() noexcept { return rateBox; }
    EnvelopeParameterControl& getDelayBox() noexcept { return delayBox; }
    EnvelopeParameterControl& getAttackBox() noexcept { return attackBox; }

    /** The number of cycles drawn for a rate: 1 at 0.01 Hz ... 6 at 20 Hz. */
    static float cyclesShown (float rateHz) noexcept;
    /** The wave's path inside the inner rectangle for a state. */
    static juce::Path wavePath (const State&, juce::Rectangle<float> inner);

    /** One animation step (the timer calls it every 16 ms while an animation runs). */
    void timerCallback() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void configureWaveShapeBox();
    void configureValueBoxes();
    void syncControls();
    void selectWaveBoxId();
    void edited();
    juce::Rectangle<float> contentArea() const;

    juce::Colour accentColour = brevont::ui::Theme::accentPitch;
    juce::Colour textColour = brevont::ui::Theme::interfaceText;
    State state;
    float uiScale = 1.0f;
    bool settingState = false;
    float glidePosition = 0.0f;
    float flash = 0.0f;
    LfoToggleAnimation animation;
    Clock clock;
    LfoWaveComboBoxLookAndFeel waveLookAndFeel;
    juce::ComboBox waveBox;
    EnvelopeParameterControl rateBox{ "Rate" };
    EnvelopeParameterControl delayBox{ "Delay" };
    EnvelopeParameterControl attackBox{ "Attack" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoEditor)
};
} // namespace velmora::ui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** The short message the main view shows centred over the window: a rounded dark box with the text in
    it, in its normal form one line, in its large form (errors) several lines with a red outline. The
    owner places it, sets the message and starts it with show; it hides itself when its time is up.
    Takes no mouse clicks. Message thread only. */
class SfzToast : public juce::Component, private juce::Timer
{
public:
    SfzToast();
    ~SfzToast() override;

    /** Keeps max (0.5, scale) and repaints. */
    void setUiScale (float newScale);
    float getUiScale() const noexcept { return uiScale; }

    /** Stores the text and the form, makes the toast visible and brings it to the front without focus,
        and (re)starts its time: 3500 ms for the large form, 2200 ms otherwise. */
    void show (const juce::String& message, bool largeForm);
    const juce::String& getMessage() const noexcept { return message; }
    bool isLargeForm() const noexcept { return largeForm; }
    bool isTimerRunningForTest() const noexcept { return isTimerRunning(); }
    int getTimerIntervalForTest() const noexcept { return getTimerInterval(); }

    static constexpr int normalMilliseconds = 2200;
    static constexpr int largeMilliseconds = 3500;

    void paint (juce::Graphics&) override;
    /** The time is up: stops the timer and hides. */
    void timerCallback() override;

private:
    juce::String message;
    bool largeForm = false;
    float uiScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfzToast)
};
} // namespace velmora::ui

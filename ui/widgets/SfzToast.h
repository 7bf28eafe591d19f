#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** The short message the main view shows centred over the window: a rounded dark box with the text in
    it, in its normal form one line, in its large form (errors) several lines with a red outline. The
    owner places it, sets the message and starts it with show. The normal form hides itself when its
    time is up and takes no mouse clicks; the large form stays until it is clicked, the user presses a
    mouse button anywhere else in the window (the next action: it listens to the window's mouse while
    shown) or Escape (the owner passes the key on to dismiss), or until the next message replaces it.
    Message thread only. */
class SfzToast : public juce::Component, private juce::Timer
{
public:
    SfzToast();
    ~SfzToast() override;

    /** Keeps max (0.5, scale) and repaints. */
    void setUiScale (float newScale);
    float getUiScale() const noexcept { return uiScale; }

    /** Stores the text and the form, makes the toast visible and brings it to the front without focus;
        the normal form (re)starts its time of 2200 ms, the large form waits for the next click. */
    void show (const juce::String& message, bool largeForm);
    const juce::String& getMessage() const noexcept { return message; }
    bool isLargeForm() const noexcept { return largeForm; }
    bool isTimerRunningForTest() const noexcept { return isTimerRunning(); }
    int getTimerIntervalForTest() const noexcept { return getTimerInterval(); }

    static constexpr int normalMilliseconds = 2200;

    /** After show: the message has a longer report behind it. The large form then draws a "Details"
        button in its bottom right corner; a press on it calls onDetailsRequested and leaves the toast
        up. The next show drops the offer. */
    void offerDetails (juce::String title, juce::StringArray lines);
    bool hasDetails() const noexcept { return ! detailLines.isEmpty(); }
    const juce::String& getDetailsTitle() const noexcept { return detailsTitle; }
    const juce::StringArray& getDetailLines() const noexcept { return detailLines; }
    std::function<void()> onDetailsRequested;
    /** Where the "Details" button lies, in the toast's coordinates; empty without an offer. */
    juce::Rectangle<int> getDetailsButtonBounds() const;

    void paint (juce::Graphics&) override;
    /** The time is up: stops the timer and hides. */
    void timerCallback() override;
    /** A press on the toast, or (for the large form) anywhere in the view it lies in after it was shown:
        hides. A press in a dialog lying over that view (the question the load asks) leaves it up. */
    void mouseDown (const juce::MouseEvent&) override;
    /** Hides at once and stops listening. */
    void dismiss();
    /** Whether the toast listens to its window's mouse (the large form while shown). */
    bool isListeningForTest() const noexcept { return listenedTo != nullptr; }

private:
    void startListening();
    void stopListening();

    juce::String message;
    juce::String detailsTitle;
    juce::StringArray detailLines;
    juce::Time detailsPressedAt; // the window's listener hears a press on the toast a second time
    bool largeForm = false;
    juce::Component::SafePointer<juce::Component> listenedTo;
    juce::Time shownAt;
    float uiScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfzToast)
};
} // namespace velmora::ui

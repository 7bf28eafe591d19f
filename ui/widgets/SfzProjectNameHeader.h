#pragma once

#include "ui/kit/QuietTextEditor.h"
#include "ui/widgets/MarqueeTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::ui
{
/** The header display of the project name: green pixel-grid text with a faint glow, renamed in place
    (a hidden single-line editor supplies caret, selection and keys; clicking the header starts
    editing), scrolled as a marquee when too wide, and showing load progress instead of the name while
    an instrument loads (clicks are ignored then). The main view owns it and lets it hear clicks on the
    whole view (listenForClicksOn) so a click elsewhere ends editing. Message thread only. */
class SfzProjectNameHeader : public juce::Component, private juce::Timer
{
public:
    static constexpr juce::uint32 kDigitalGreen = 0xFF78FFDC;
    static constexpr juce::uint32 kLoadingGreen = 0xFF4EE87E;

    SfzProjectNameHeader();
    ~SfzProjectNameHeader() override;

    /** Called with the trimmed text after every edit of the name. */
    std::function<void (const juce::String&)> onNameChanged;

    /** Shows the (trimmed) name and ends editing; no callback. The notification is not used. */
    void setProjectName (const juce::String& name, juce::NotificationType = juce::dontSendNotification);
    juce::String getProjectName() const { return editor.getText().trim(); }

    /** At least 0.1. */
    void setUiScale (float);
    float getUiScale() const noexcept { return uiScale; }

    /** Shows text (trimmed; the name when empty) as the load-progress display from 0. */
    void showProgress (const juce::String& text);
    /** Progress within 0 ... 1 and whether the load reached its second phase. */
    void setProgress (double progress, bool secondPhase);
    void hideProgress();
    bool isProgressVisible() const noexcept { return progressVisible; }
    double getProgress() const noexcept { return progress; }
    bool isProgressSecondPhase() const noexcept { return progressSecondPhase; }

    /** Registers the header for clicks on view and all its children, until the header or view goes. */
    void listenForClicksOn (juce::Component& view);

    /** The progress text while progress shows (and is not empty), else the trimmed name, else "Empty". */
    juce::String getDisplayText() const;
    int getDisplayTextWidth() const;
    int getMarqueeGapWidth() const;

    /** The text size for a field editorHeight high at scale: 11 s, 0.68 h, at most 24 s; 24 for no field. */
    static float displaySize (float editorHeight, float scale);
    float getDisplaySize() const;

    /** The name's font: the embedded pixel-grid face (the default monospaced face when it is missing). */
    static juce::Font makeFont (float size);

    bool isEditing() const;
    bool isMarqueeRunning() const noexcept { return marqueeRunning; }
    /** The marquee's step interval while it runs, else 0. */
    int getMarqueeIntervalMs() const noexcept { return marqueeRunning ? MarqueeTicker::intervalMs : 0; }

    /** Hands the marquee's pace to the owner's own tick, which then calls advanceMarquee: the header
        starts no timer of its own, so a scrolling name adds no wake-up to the owner's. By default the
        header's own timer steps it. */
    void paceMarqueeFromOwnerTick();
    /** The owner's tick: one marquee step when a step is due at nowMs (the steps keep their interval on
        average, however the calls fall); nothing while the marquee does not run. */
    void advanceMarquee (juce::uint32 nowMs);
    const MarqueeTicker& getMarquee() const noexcept { return marquee; }
    juce::TextEditor& getEditor() noexcept { return editor; }

    /** Ends editing: no selection, no focus, editor hidden. */
    void dismissTextFocus();

    /** One marquee step (the timer's, callable by tests). */
    void timerCallback() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;

private:
    /** The name's field in front of the header's frame: opaque, it paints that part of the header as the
        header would, so that a marquee step paints the field alone and nothing behind it. Clicks go
        through to the header. */
    class NameField final : public juce::Component
    {
    public:
        explicit NameField (SfzProjectNameHeader& h) : header (h)
        {
            setOpaque (true);
            setInterceptsMouseClicks (false, false);
        }
        void paint (juce::Graphics& g) override
        {
            g.setOrigin (-getPosition());
            header.paint (g);
        }

    private:
        SfzProjectNameHeader& header;
    };

    void updateEditorFont();
    void applyMarqueeTimerRule();
    void runMarquee (bool shouldRun);
    void textChanged();
    void drawGlowText (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text, juce::Justification,
                       float size, juce::Colour colour, float glow) const;

    /** The outline of a text at a font size, built once for the text and size it was asked for last:
        the marquee draws the same name at each step. */
    const juce::Path& textOutline (const juce::String& text, float size) const;

    /** The scrolling name drawn once into an image of the field's height at the context's pixel scale
        (the glow and the text as paint draws them): each marquee step only places it. */
    const juce::Image& scrollingNameImage (const juce::String& text, float size, int width, int height,
                                           float pixelScale) const;

    /** A text's width at a font size (rounded up) and the marquee gap's at that size, measured once for the
        text and size asked for last: a marquee step measures nothing. */
    struct Measured
    {
        juce::String text;
        float size = -1.0f;
        int textWidth = 0, gapWidth = 1;
    };
    const Measured& measure (const juce::String& text, float size) const;

    mutable Measured measured;
    // The text outline kept by textOutline, and the image kept by scrollingNameImage.
    mutable juce::Path outline;
    mutable juce::String outlineText;
    mutable float outlineSize = -1.0f;
    mutable juce::Image nameImage;
    mutable juce::String nameImageText;
    mutable float nameImageSize = -1.0f, nameImageScale = 0.0f;

    juce::LookAndFeel_V4 editorLookAndFeel;
    NameField field { *this };
    QuietTextEditor editor;
    float uiScale = 1.0f;
    MarqueeTicker marquee;
    bool marqueeRunning = false;
    bool pacedByOwner = false;
    juce::uint32 nextMarqueeStepMs = 0; // while paced by the owner: when the next step is due
    juce::String progressText;
    double progress = 0.0;
    bool progressVisible = false;
    bool progressSecondPhase = false;
    juce::Component::SafePointer<juce::Component> clickSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfzProjectNameHeader)
};
} // namespace velmora::ui
